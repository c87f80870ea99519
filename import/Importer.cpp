// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/Importer.h"

#include "import/Formats.h"
#include "import/ImportText.h"

#include "core/format/Encoding.h"

#include <algorithm>

namespace {

// Turns the bytes of a quiz source into test questions, and works out the fewest bytes a test of
// them can take. ImportQuestions checks the size, decodes the bytes, settles the format and hands
// the text with one shared result to the reader for that format. The reader fills the result, and
// notes on the source's encoding are merged in last. GuessImportFormat takes the same path only as
// far as the guess. The size functions build on each other, from the digits of a number up to the
// whole test.
struct TFormatNames {
    TImportFormat Format;
    std::string_view Name;
    std::string_view Title;
};
constexpr TFormatNames FormatNames[] = {
    {TImportFormat::Aiken, "aiken", "Aiken"},
    {TImportFormat::Gift, "gift", "GIFT"},
    {TImportFormat::MoodleXml, "moodle-xml", "Moodle XML"},
    {TImportFormat::Csv, "csv", "CSV"},
};

std::optional<TImportFormat> GuessFromText(std::string_view text) {
    text = SourceStart(text);
    // A leading "<" after any blanks settles the matter before a line format is counted.
    if (TrimSpaces(text).starts_with('<'))
        return TImportFormat::MoodleXml;
    // The format with the most questions recognised wins; GIFT before Aiken before CSV, since a
    // GIFT question may well hold a ";" and an Aiken one a comma.
    const std::pair<TImportFormat, std::size_t> counts[] = {
        {TImportFormat::Gift, CountGiftMarks(text)},
        {TImportFormat::Aiken, CountAikenMarks(text)},
        {TImportFormat::Csv, CountCsvRows(text)},
    };
    // max_element keeps the first of equal counts, so the order of the array breaks ties: GIFT 2,
    // Aiken 2, CSV 1 gives GIFT.
    const auto best =
        std::max_element(std::begin(counts), std::end(counts),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (best->second == 0)
        return std::nullopt;
    return best->first;
}

} // namespace

std::string_view ImportFormatName(TImportFormat format) {
    for (const TFormatNames& names : FormatNames)
        if (names.Format == format)
            return names.Name;
    // A value without a row in the table gives an empty name, not an error.
    return {};
}

std::string_view ImportFormatTitle(TImportFormat format) {
    for (const TFormatNames& names : FormatNames)
        if (names.Format == format)
            return names.Title;
    return {};
}

std::optional<TImportFormat> ImportFormatByName(std::string_view name) {
    // Only the argument is lowered, so the names in the table must stay in lower case to be found.
    const std::string lower = AsciiLower(name);
    for (const TFormatNames& names : FormatNames)
        if (lower == names.Name)
            return names.Format;
    if (lower == "xml" || lower == "moodle")
        return TImportFormat::MoodleXml;
    return std::nullopt;
}

std::size_t TImportResult::Skipped() const {
    // Counted afresh from Notes on each call, so it follows any change made to them.
    return static_cast<std::size_t>(std::count_if(
        Notes.begin(), Notes.end(), [](const TImportNote& n) { return !n.Imported; }));
}

namespace {

std::uint64_t Digits(std::uint64_t n) {
    // Starting at 1 gives zero its one digit; 120 goes to 12, then 1, and gives 3.
    std::uint64_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

// "[INFO]" and "NumberOfQuestions=n", then for each question "[Question_i]", "Question=", four
// "Answer_k=" and "Right=r", each line ended by CR LF.
// A text is cut to 2047 characters, or 2046 when it needs its quotes; Right 0 is written empty.
std::uint64_t LeastQuestionSize(const TTestQuestion& q, std::uint64_t number) {
    constexpr std::uint64_t Eol = 2;
    const auto text = [](const std::string& value) {
        return std::min<std::uint64_t>(Utf8Length(value), 2046);
    };
    // Question 12 with a text of 20 characters and Right 3 takes 15 + 31 + 9 = 55 bytes here; four
    // answers of 5 characters add 16 each, 119 in all.
    std::uint64_t size =
        (11 + Digits(number) + Eol) + (9 + text(q.Question) + Eol) +
        (6 + (q.Right > 0 ? Digits(static_cast<std::uint64_t>(q.Right)) : 0) + Eol);
    for (const std::string& answer : q.Answers)
        size += 9 + text(answer) + Eol;
    return size;
}

std::uint64_t LeastInfoSize(std::uint64_t count) {
    constexpr std::uint64_t Eol = 2;
    // For 25 questions this is 8 + 22 = 30 bytes.
    return (6 + Eol) + (18 + Digits(count) + Eol);
}

std::uint64_t LeastTestSize(const std::vector<TTestQuestion>& questions) {
    std::uint64_t size = LeastInfoSize(questions.size());
    // Numbers in the test start at 1, and the tenth question's header is a byte longer than the
    // ninth's.
    for (std::size_t i = 0; i < questions.size(); ++i)
        size += LeastQuestionSize(questions[i], i + 1);
    return size;
}

std::optional<TImportFormat> GuessImportFormat(std::string_view bytes) {
    // Too large a source gives no guess here, while ImportQuestions throws for it.
    if (bytes.size() > MaxImportSize)
        return std::nullopt;
    return GuessFromText(DecodeSourceText(bytes));
}

TImportResult ImportQuestions(std::string_view bytes, std::optional<TImportFormat> format,
                              std::uint64_t largestTest) {
    if (bytes.size() > MaxImportSize)
        throw EImportError("файл больше 64 МБ: такой не импортируется");
    // Must outlive the reader's call, since text below only refers into it.
    TSourceText source = DecodeSource(bytes);
    const std::string& text = source.Text;
    if (!format)
        format = GuessFromText(text);
    if (!format)
        throw EUnknownImportFormat("не удаётся узнать формат: это не похоже ни на Aiken, ни на "
                                   "GIFT, ни на Moodle XML, ни на CSV");
    TImportResult result;
    result.Format = *format;
    // Set before the reader runs, because the reader is given its limit through result.
    result.LargestTest = largestTest;
    switch (*format) {
    case TImportFormat::Aiken:
        ReadAiken(text, result);
        break;
    case TImportFormat::Gift:
        ReadGift(text, result);
        break;
    case TImportFormat::MoodleXml:
        ReadMoodleXml(text, result);
        break;
    case TImportFormat::Csv:
        ReadCsv(text, result);
        break;
    }
    // The lines that are not in the source's encoding, among the questions' notes by line.
    if (!source.Notes.empty()) {
        // Put in front before a stable sort, so on the same line the encoding note precedes the
        // question's.
        result.Notes.insert(result.Notes.begin(), source.Notes.begin(), source.Notes.end());
        std::stable_sort(
            result.Notes.begin(), result.Notes.end(),
            [](const TImportNote& a, const TImportNote& b) { return a.Line < b.Line; });
    }
    return result;
}
