// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/Importer.h"

#include "import/Formats.h"
#include "import/ImportText.h"

#include <algorithm>

namespace {

// Settles which format a source is in and hands the decoded text to that format's reader.
// ImportQuestions checks the size, decodes, guesses only if no format was given, then runs one
// reader over one result. GuessImportFormat goes the same way but stops at the guess. FormatNames
// serves the lookups by value and by name.
struct TFormatNames {
    TImportFormat Format;
    std::string_view Name;
    std::string_view Title;
};
// Name has to be in lower case, since ImportFormatByName lowers what it is given before comparing.
constexpr TFormatNames FormatNames[] = {
    {TImportFormat::Aiken, "aiken", "Aiken"},
    {TImportFormat::Gift, "gift", "GIFT"},
    {TImportFormat::MoodleXml, "moodle-xml", "Moodle XML"},
    {TImportFormat::Csv, "csv", "CSV"},
};

std::optional<TImportFormat> GuessFromText(std::string_view text) {
    // XML is known by its first character alone and takes no part in the count below.
    if (TrimSpaces(text).starts_with('<'))
        return TImportFormat::MoodleXml;
    // The format with the most questions recognised wins; GIFT before Aiken before CSV, since a
    // GIFT question may well hold a ";" and an Aiken one a comma.
    const std::pair<TImportFormat, std::size_t> counts[] = {
        {TImportFormat::Gift, CountGiftMarks(text)},
        {TImportFormat::Aiken, CountAikenMarks(text)},
        {TImportFormat::Csv, CountCsvRows(text)},
    };
    // max_element gives the first of equal largest counts, so the order of the array settles ties:
    // GIFT 2 and Aiken 2 give GIFT.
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
    return {};
}

std::string_view ImportFormatTitle(TImportFormat format) {
    for (const TFormatNames& names : FormatNames)
        if (names.Format == format)
            return names.Title;
    return {};
}

std::optional<TImportFormat> ImportFormatByName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    for (const TFormatNames& names : FormatNames)
        if (lower == names.Name)
            return names.Format;
    if (lower == "xml" || lower == "moodle")
        return TImportFormat::MoodleXml;
    return std::nullopt;
}

std::size_t TImportResult::Skipped() const {
    // Notes on questions that did go in, such as the one about line breaks, are not counted.
    return static_cast<std::size_t>(std::count_if(
        Notes.begin(), Notes.end(), [](const TImportNote& n) { return !n.Imported; }));
}

std::optional<TImportFormat> GuessImportFormat(std::string_view bytes) {
    // Too large a source is no error here, only no guess; ImportQuestions throws for the same
    // size.
    if (bytes.size() > MaxImportSize)
        return std::nullopt;
    return GuessFromText(DecodeSourceText(bytes));
}

TImportResult ImportQuestions(std::string_view bytes, std::optional<TImportFormat> format) {
    // Checked before decoding, which makes a second copy of the whole source.
    if (bytes.size() > MaxImportSize)
        throw EImportError("файл больше 64 МБ: такой не импортируется");
    const std::string text = DecodeSourceText(bytes);
    // A format given by the caller is taken without a look at the text.
    if (!format)
        format = GuessFromText(text);
    if (!format)
        throw EImportError("не удаётся узнать формат: это не похоже ни на Aiken, ни на GIFT, "
                           "ни на Moodle XML, ни на CSV");
    TImportResult result;
    result.Format = *format;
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
    return result;
}
