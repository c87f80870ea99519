// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/format/TestDocument.h"

#include "core/format/IniFile.h"
#include "core/format/StrToInt.h"
#include "core/system/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace {

using IniLine::CutAtNul;
using IniLine::IsBlank;
using IniLine::Trim;
using IniLine::Unquote;

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Fold(std::string_view name) {
    std::string folded = IsAscii(name) ? std::string(name) : SanitizeUtf8(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::size_t OffsetIn(std::string_view whole, std::string_view part) {
    return static_cast<std::size_t>(part.data() - whole.data());
}

// One line as the reader sees it. Offsets are into the line's content.
struct TLineParse {
    enum class TKind { Blank, Header, Entry } Kind = TKind::Blank;
    std::string_view Name; // of a header: trimmed, cut at a NUL
    std::string_view Key;  // of an entry: trimmed, cut at a NUL
    bool HasValue = false;
    std::string_view Value;     // trimmed, cut at a NUL, quotes still on
    std::size_t ValueBegin = 0; // where the value starts (after the blanks behind "=")
    std::size_t TrimmedEnd = 0; // where the line's trailing blanks start
};

TLineParse ParseLine(std::string_view content) {
    TLineParse p;
    const std::string_view line = Trim(content);
    if (line.empty())
        return p;
    p.TrimmedEnd = OffsetIn(content, line) + line.size();
    if (line.front() == '[') {
        const std::size_t close = line.rfind(']');
        if (close != std::string_view::npos) {
            p.Kind = TLineParse::TKind::Header;
            p.Name = CutAtNul(Trim(line.substr(1, close - 1)));
            return p;
        }
    }
    p.Kind = TLineParse::TKind::Entry;
    const std::size_t equals = line.find('=');
    p.Key = CutAtNul(Trim(equals == std::string_view::npos ? line : line.substr(0, equals)));
    if (equals != std::string_view::npos) {
        const std::string_view raw = Trim(line.substr(equals + 1));
        p.HasValue = true;
        p.ValueBegin = raw.empty() ? p.TrimmedEnd : OffsetIn(content, raw);
        p.Value = CutAtNul(raw);
    }
    return p;
}

// The question number of a section name read as the pupil's program asks for it: "Question_"
// (any case) and decimal digits without sign or leading zero, at most INT32_MAX; 0 otherwise.
std::int64_t QuestionNumberOf(std::string_view name) {
    const std::size_t prefix = QuestionSectionPrefix.size();
    if (name.size() <= prefix || name.size() > prefix + 10 ||
        !SameIniName(name.substr(0, prefix), QuestionSectionPrefix))
        return 0;
    const std::string_view digits = name.substr(prefix);
    if (digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const std::int64_t n = std::stoll(std::string(digits));
    return n <= INT32_MAX ? n : 0;
}

// A value as ReadString gives it: quotes off, ill-formed UTF-8 replaced, at most 2047
// characters.
std::string ReadValue(std::string_view value, bool wellFormed) {
    const std::string_view raw = Unquote(value);
    std::string text = wellFormed ? std::string(raw) : SanitizeUtf8(raw);
    if (text.size() > TIniFile::MaxValueLength)
        text.resize(Utf8Prefix(text, TIniFile::MaxValueLength).size());
    return text;
}

// ReadInteger on a value, 0 where it does not convert.
std::int32_t ReadRight(const std::string& text) {
    std::string number = text;
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
        number.replace(0, 2, "$");
    return TryStrToInt(number).value_or(0);
}

// A text written so that the reader gives it back: inside double quotes when the reader would
// otherwise trim its blanks or take off its quotes.
bool NeedsQuotes(const std::string& text) {
    return !text.empty() &&
           (IsBlank(text.front()) || IsBlank(text.back()) || Unquote(text).size() != text.size());
}

std::string EncodeText(const std::string& text) {
    return NeedsQuotes(text) ? "\"" + text + "\"" : text;
}

std::string EncodeRight(std::int32_t right) {
    return right == 0 ? std::string() : std::to_string(right);
}

std::string NormalizeText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            plain += ' ';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            plain += ' ';
        } else if (c != '\0') {
            plain += c;
        }
    }
    plain = SanitizeUtf8(plain);
    if (plain.size() > TIniFile::MaxValueLength)
        plain.resize(Utf8Prefix(plain, TIniFile::MaxValueLength).size());
    // The Windows profile reader loses the last character of a quoted value of exactly 2047, so
    // a text that needs its quotes keeps 2046.
    if (NeedsQuotes(plain) && Utf8Length(plain) == TIniFile::MaxValueLength)
        plain.resize(Utf8Prefix(plain, TIniFile::MaxValueLength - 1).size());
    return plain;
}

// The first line end of a run of CR and LF: CR LF, or one of them.
std::string FirstLineEnd(std::string_view run) {
    if (run.substr(0, 2) == "\r\n")
        return "\r\n";
    return std::string(run.substr(0, 1));
}

// A missing question section stands for this many questions at most; past it a file is refused
// rather than a gap of millions of empty questions made in memory.
constexpr std::int64_t MaxMissingQuestions = 10000;

// Windows-1251 bytes of UTF-8 text: U+FFFD and ill-formed bytes become 0x98, which reads back as
// U+FFFD. nullopt, with the offset, for a character Windows-1251 has no byte for.
// Writes the Windows-1251 bytes of text at `to` (room for text.size() bytes); returns the offset
// of the first character that has none, or npos.
std::size_t WriteCp1251(std::string_view text, char*& to) {
    std::size_t pos = 0;
    while ((pos = Utf8ToCp1251Run(text, pos, to)) < text.size()) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        if (step.WellFormed && step.CodePoint != 0xFFFD)
            return pos;
        *to++ = '\x98';
        pos += step.Length;
    }
    return std::string_view::npos;
}

// The offset of the first character of text that WriteCp1251 has no byte for, or npos.
std::size_t FindUnfitForCp1251(std::string_view text) {
    std::size_t pos = 0;
    while ((pos = Utf8Cp1251Span(text, pos)) < text.size()) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        if (step.WellFormed && step.CodePoint != 0xFFFD)
            return pos;
        pos += step.Length;
    }
    return std::string_view::npos;
}

// Whether a line is a header, told the way Reindex tells it.
bool IsHeaderLine(const std::string& content, TLineParse& parse) {
    const auto first =
        std::find_if(content.begin(), content.end(), [](char c) { return !IsBlank(c); });
    if (first == content.end() || *first != '[')
        return false;
    parse = ParseLine(content);
    return parse.Kind == TLineParse::TKind::Header;
}

std::string ToUtf16Le(std::string_view text) {
    std::string out(Utf16LeBom);
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        const char32_t cp = step.WellFormed ? step.CodePoint : 0xFFFD;
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(cp);
        }
        pos += step.Length;
    }
    return out;
}

} // namespace

TTestQuestion NormalizeQuestion(TTestQuestion q) {
    q.Question = NormalizeText(q.Question);
    for (std::string& answer : q.Answers)
        answer = NormalizeText(answer);
    return q;
}

TTestDocument::TTestDocument() = default;

TTestDocument TTestDocument::FromPlainText(std::string bytes) {
    return Parse(std::move(bytes), false);
}

TTestDocument TTestDocument::FromSourceText(std::string bytes) {
    return Parse(std::move(bytes), true);
}

TTestDocument TTestDocument::Parse(std::string bytes, bool sourceRules) {
    if (bytes.size() > MaxTestFileSize)
        throw ETestDocumentError("Тест не открыт: он больше " +
                                 std::to_string(MaxTestFileSize / (1024 * 1024)) +
                                 " МБ, а столь больших тестов не бывает.");
    TTestDocument doc;
    doc.original_ = std::move(bytes);
    const std::string_view original = doc.original_;
    std::size_t mark = 0;
    doc.encoding_ = TestTextEncoding(original, mark);
    std::string converted;   // the text in UTF-8, for UTF-16LE
    std::string_view text;   // the text the lines are cut from
    bool fromCp1251 = false; // each line converted from Windows-1251 as it is cut
    switch (doc.encoding_) {
    case TTextEncoding::Utf8Bom:
        text = original.substr(mark);
        doc.wellFormed_ = FindIllFormedUtf8(text) == std::string::npos;
        break;
    case TTextEncoding::Utf16LeBom:
        // The conversion gives well-formed UTF-8.
        converted = Utf16LeToUtf8(original.substr(mark));
        text = converted;
        break;
    default:
        text = original;
        if (sourceRules && !IsAscii(original) && FindIllFormedUtf8(original) == std::string::npos) {
            doc.encoding_ = TTextEncoding::Utf8;
        } else {
            // Every Windows-1251 byte becomes a well-formed character (0x98 U+FFFD).
            doc.encoding_ = TTextEncoding::Cp1251;
            fromCp1251 = true;
        }
    }
    // Edits only ever add well-formed text, so a text read well-formed stays so.

    // Lines end at the first CR or LF; the whole run of them is the line's end. CR and LF are
    // the same bytes in Windows-1251 as in UTF-8.
    bool endSeen = false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    IniLine::TLineEndFinder lineEnds(begin, end);
    const char* pos = begin;
    while (pos < end) {
        const char* const lineEnd = lineEnds.Next(pos);
        const char* next = lineEnd;
        while (next < end && (*next == '\r' || *next == '\n'))
            ++next;
        TLine line;
        const std::string_view content(pos, static_cast<std::size_t>(lineEnd - pos));
        if (fromCp1251) {
            AppendCp1251AsUtf8(content, line.Content);
            line.Source = static_cast<std::uint32_t>(pos - begin);
            line.SourceSize = static_cast<std::uint32_t>(content.size());
        } else {
            line.Content.assign(content);
        }
        line.End.assign(lineEnd, next);
        if (!endSeen && !line.End.empty()) {
            doc.eol_ = FirstLineEnd(line.End);
            endSeen = true;
        }
        doc.lines_.push_back(std::move(line));
        pos = next;
    }
    doc.Reindex();

    const bool looksLikeTest =
        doc.infoSection_.has_value() ||
        (!doc.questionSection_.empty() && doc.questionSection_[0].has_value());
    if (!looksLikeTest)
        throw ETestDocumentError("Тест не открыт: " + std::string(NotATestReason) + ".");
    // The questions up to the highest section, against the sections there are.
    std::int64_t highest = 0;
    std::int64_t present = 0;
    for (const TSectionInfo& section : doc.sections_) {
        if (!section.First || section.Question == 0)
            continue;
        highest = std::max(highest, section.Question);
        ++present;
    }
    if (highest - present > MaxMissingQuestions)
        throw ETestDocumentError("Тест не открыт: в нём есть раздел [" + QuestionSection(highest) +
                                 "], но до него нет разделов " + std::to_string(highest - present) +
                                 " вопросов; редактор открывает тесты, где их недостаёт не "
                                 "больше " +
                                 std::to_string(MaxMissingQuestions) + ".");
    return doc;
}

TTestDocument TTestDocument::FromQuestions(const std::vector<TTestQuestion>& questions) {
    TTestDocument doc;
    doc.modified_ = true;
    doc.lines_.push_back({"[" + std::string(InfoSection) + "]", doc.eol_});
    doc.lines_.push_back(
        {std::string(NumberOfQuestionsKey) + "=" + std::to_string(questions.size()), doc.eol_});
    for (std::size_t i = 0; i < questions.size(); ++i) {
        std::vector<TLine> lines =
            doc.SectionLines(NormalizeQuestion(questions[i]), static_cast<std::int64_t>(i) + 1);
        doc.lines_.insert(doc.lines_.end(), std::make_move_iterator(lines.begin()),
                          std::make_move_iterator(lines.end()));
    }
    doc.Reindex();
    return doc;
}

void TTestDocument::Reindex() {
    sections_.clear();
    infoSection_.reset();
    std::unordered_set<std::string> seen;
    std::int64_t highest = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Only a line whose first character but blanks is "[" can be a header.
        const std::string& content = lines_[i].Content;
        const auto first =
            std::find_if(content.begin(), content.end(), [](char c) { return !IsBlank(c); });
        if (first == content.end() || *first != '[')
            continue;
        const TLineParse p = ParseLine(content);
        if (p.Kind != TLineParse::TKind::Header)
            continue;
        if (!sections_.empty())
            sections_.back().End = i;
        TSectionInfo section;
        section.Header = i;
        section.End = lines_.size();
        const std::string folded = Fold(p.Name);
        section.First = seen.insert(folded).second;
        section.Question = QuestionNumberOf(p.Name);
        if (section.First && section.Question > highest)
            highest = section.Question;
        if (section.First && folded == "info")
            infoSection_ = sections_.size();
        sections_.push_back(section);
    }
    // A gap larger than any file could hold questions for is left out rather than allocated; a
    // file read is refused before it gets here (MaxMissingQuestions).
    questionSection_.assign(
        static_cast<std::size_t>(std::min<std::int64_t>(
            highest, static_cast<std::int64_t>(sections_.size()) + MaxMissingQuestions + 1)),
        std::nullopt);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const TSectionInfo& section = sections_[s];
        if (section.First && section.Question > 0 &&
            static_cast<std::size_t>(section.Question) <= questionSection_.size())
            questionSection_[static_cast<std::size_t>(section.Question) - 1] = s;
    }
    questions_.assign(questionSection_.size(), TTestQuestion{});
    questionProblems_.assign(questionSection_.size(), {});
    for (std::size_t i = 0; i < questionSection_.size(); ++i)
        if (questionSection_[i])
            questions_[i] = ReadQuestion(*questionSection_[i], static_cast<std::int64_t>(i) + 1,
                                         questionProblems_[i]);
}

std::optional<std::size_t> TTestDocument::FindEntry(std::size_t section,
                                                    std::string_view key) const {
    const TSectionInfo& s = sections_[section];
    for (std::size_t i = s.Header + 1; i < s.End; ++i) {
        const TLineParse p = ParseLine(lines_[i].Content);
        if (p.Kind == TLineParse::TKind::Entry && SameIniName(p.Key, key))
            return i;
    }
    return std::nullopt;
}

// The facts the check reads of a value (trimmed, cut at a NUL, quotes still on), as TIniFile
// gives them for the text the document would write.
TValueFacts TTestDocument::ReadFacts(std::string_view value) const {
    TValueFacts facts;
    facts.Exists = true;
    facts.Text = ReadValue(value, wellFormed_);
    facts.Empty = facts.Text.empty();
    const std::string_view raw = Unquote(value);
    facts.Cut =
        raw.size() > TIniFile::MaxValueLength &&
        (wellFormed_ ? Utf8Length(raw) : Utf8Length(SanitizeUtf8(raw))) > TIniFile::MaxValueLength;
    return facts;
}

TTestQuestion TTestDocument::ReadQuestion(std::size_t section, std::int64_t number,
                                          std::vector<TTestProblem>& problems) const {
    // One pass over the section: the first line of each key is the one read.
    constexpr std::size_t Keys = 2 + AnswerKeys.size();
    const std::array<std::string_view, Keys> names{QuestionKey,   AnswerKeys[0], AnswerKeys[1],
                                                   AnswerKeys[2], AnswerKeys[3], RightKey};
    std::array<bool, Keys> found{};
    std::array<TValueFacts, Keys> values;
    const TSectionInfo& s = sections_[section];
    for (std::size_t i = s.Header + 1; i < s.End; ++i) {
        const TLineParse p = ParseLine(lines_[i].Content);
        if (p.Kind != TLineParse::TKind::Entry)
            continue;
        for (std::size_t k = 0; k < Keys; ++k) {
            if (found[k] || !SameIniName(p.Key, names[k]))
                continue;
            found[k] = true;
            if (p.HasValue)
                values[k] = ReadFacts(p.Value);
        }
    }
    TQuestionFacts facts;
    for (std::size_t k = 0; k + 1 < Keys; ++k)
        facts.Texts[k] = {values[k].Exists, values[k].Empty, values[k].Cut, {}};
    facts.Right = values[Keys - 1];
    problems.clear();
    CheckQuestionFacts(number, facts, problems);

    TTestQuestion q;
    q.Question = std::move(values[0].Text);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        q.Answers[k] = std::move(values[k + 1].Text);
    q.Right = ReadRight(values[Keys - 1].Text);
    return q;
}

void TTestDocument::MarkChanged() {
    modified_ = true;
}

// Puts value in the section's first line of key, keeping the rest of the line as it was, or adds
// the key after the section's last line that is not blank.
void TTestDocument::WriteValue(std::size_t section, std::string_view key,
                               const std::string& value) {
    if (const std::optional<std::size_t> found = FindEntry(section, key)) {
        TLine& line = lines_[*found];
        line.Source = NoSource;
        std::string& content = line.Content;
        const TLineParse p = ParseLine(content);
        if (p.HasValue)
            content = content.substr(0, p.ValueBegin) + value + content.substr(p.TrimmedEnd);
        else
            content = content.substr(0, p.TrimmedEnd) + "=" + value + content.substr(p.TrimmedEnd);
        return;
    }
    const TSectionInfo& s = sections_[section];
    std::size_t after = s.Header;
    for (std::size_t i = s.Header + 1; i < s.End; ++i)
        if (!Trim(lines_[i].Content).empty())
            after = i;
    TLine line{std::string(key) + "=" + value, lines_[after].End};
    lines_[after].End = lines_[after].End.empty() ? eol_ : FirstLineEnd(lines_[after].End);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(line));
    // Later sections moved down by one line.
    for (TSectionInfo& other : sections_) {
        if (other.Header > after)
            ++other.Header;
        if (other.End > after)
            ++other.End;
    }
}

std::vector<TTestDocument::TLine> TTestDocument::SectionLines(const TTestQuestion& q,
                                                              std::int64_t n) const {
    std::vector<TLine> lines;
    lines.push_back({"[" + QuestionSection(n) + "]", eol_});
    lines.push_back({std::string(QuestionKey) + "=" + EncodeText(q.Question), eol_});
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        lines.push_back({std::string(AnswerKeys[k]) + "=" + EncodeText(q.Answers[k]), eol_});
    lines.push_back({std::string(RightKey) + "=" + EncodeRight(q.Right), eol_});
    return lines;
}

std::size_t TTestDocument::QuestionCount() const {
    return questions_.size();
}

const TTestQuestion& TTestDocument::Question(std::size_t index) const {
    return questions_.at(index);
}

bool TTestDocument::Modified() const {
    return modified_;
}

TTextEncoding TTestDocument::SourceEncoding() const {
    return encoding_;
}

void TTestDocument::SetQuestion(std::size_t index, const TTestQuestion& question) {
    if (index >= questions_.size())
        throw std::out_of_range("TTestDocument::SetQuestion");
    const TTestQuestion q = NormalizeQuestion(question);
    if (q == questions_[index])
        return;
    if (!questionSection_[index]) {
        // A missing section: written whole where it belongs.
        std::vector<std::optional<std::size_t>> order;
        for (std::size_t i = 0; i < questions_.size(); ++i)
            order.push_back(i == index ? std::nullopt : std::optional<std::size_t>(i));
        Renumber(order, q);
        return;
    }
    const std::size_t section = *questionSection_[index];
    const TTestQuestion& old = questions_[index];
    // Each line is written only when the reader would give another value.
    if (q.Question != old.Question)
        WriteValue(section, QuestionKey, EncodeText(q.Question));
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        if (q.Answers[k] != old.Answers[k])
            WriteValue(section, AnswerKeys[k], EncodeText(q.Answers[k]));
    if (q.Right != old.Right)
        WriteValue(section, RightKey, EncodeRight(q.Right));
    MarkChanged();
    // Only the lines of this section changed (WriteValue moved the later sections along).
    questions_[index] =
        ReadQuestion(section, static_cast<std::int64_t>(index) + 1, questionProblems_[index]);
}

std::optional<TTestDocument::TQuestionLines>
TTestDocument::SaveQuestionLines(std::size_t index) const {
    if (index >= questions_.size())
        throw std::out_of_range("TTestDocument::SaveQuestionLines");
    if (!questionSection_[index])
        return std::nullopt;
    const TSectionInfo& s = sections_[*questionSection_[index]];
    TQuestionLines saved;
    saved.index_ = index;
    saved.lines_.assign(lines_.begin() + static_cast<std::ptrdiff_t>(s.Header),
                        lines_.begin() + static_cast<std::ptrdiff_t>(s.End));
    saved.modified_ = modified_;
    return saved;
}

void TTestDocument::RestoreQuestionLines(const TQuestionLines& saved) {
    if (saved.index_ >= questions_.size() || !questionSection_[saved.index_])
        throw std::out_of_range("TTestDocument::RestoreQuestionLines");
    // SetQuestion changed only the lines of this section; the sections after it move along.
    const std::size_t section = *questionSection_[saved.index_];
    const std::size_t header = sections_[section].Header;
    const std::size_t end = sections_[section].End;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(header), saved.lines_.begin(),
                  saved.lines_.end());
    const std::size_t newEnd = header + saved.lines_.size();
    for (TSectionInfo& other : sections_) {
        if (other.Header > header) {
            other.Header = other.Header - end + newEnd;
            other.End = other.End - end + newEnd;
        }
    }
    sections_[section].End = newEnd;
    modified_ = saved.modified_;
    questions_[saved.index_] = ReadQuestion(section, static_cast<std::int64_t>(saved.index_) + 1,
                                            questionProblems_[saved.index_]);
}

void TTestDocument::InsertQuestion(std::size_t index, const TTestQuestion& q) {
    if (index > questions_.size())
        throw std::out_of_range("TTestDocument::InsertQuestion");
    std::vector<std::optional<std::size_t>> order;
    for (std::size_t i = 0; i < questions_.size(); ++i) {
        if (i == index)
            order.push_back(std::nullopt);
        order.push_back(i);
    }
    if (index == questions_.size())
        order.push_back(std::nullopt);
    Renumber(order, NormalizeQuestion(q));
}

void TTestDocument::RemoveQuestion(std::size_t index) {
    if (index >= questions_.size())
        throw std::out_of_range("TTestDocument::RemoveQuestion");
    std::vector<std::optional<std::size_t>> order;
    for (std::size_t i = 0; i < questions_.size(); ++i)
        if (i != index)
            order.push_back(i);
    Renumber(order, std::nullopt);
}

void TTestDocument::MoveQuestion(std::size_t from, std::size_t to) {
    if (from >= questions_.size() || to >= questions_.size())
        throw std::out_of_range("TTestDocument::MoveQuestion");
    if (from == to)
        return;
    std::vector<std::optional<std::size_t>> order;
    for (std::size_t i = 0; i < questions_.size(); ++i)
        if (i != from)
            order.push_back(i);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), from);
    Renumber(order, std::nullopt);
}

// Renumber's steps, each a member function that works out what the steps after it read: the
// new numbers, the sections to add, the blocks in the order of their new numbers, the places
// they fill in file order, which block fills which place, and the lines written out.
class TTestDocument::TRenumbering {
public:
    TRenumbering(TTestDocument& document, const std::vector<std::optional<std::size_t>>& order,
                 const std::optional<TTestQuestion>& fresh)
        : document_(document), order_(order), fresh_(fresh), lines_(document.lines_),
          sections_(document.sections_), questionSection_(document.questionSection_),
          oldCount_(document.questions_.size()), sectionCount_(document.sections_.size()) {}

    void NumberQuestions();
    void AddSections();
    void OrderBlocks();
    void PlaceInFileOrder();
    void FillPlaces();
    void FindLaterSections();
    std::vector<TLine> Write();

private:
    struct TNewBlock {
        std::int64_t Number;
        bool Bare;
    };
    static constexpr std::size_t BeforeFirst = SIZE_MAX - 1;
    static constexpr std::size_t AtEnd = SIZE_MAX;

    bool HasSection(std::size_t p) const { return order_[p] && questionSection_[*order_[p]]; }
    void Take(std::size_t from, std::size_t to, std::vector<TLine>& out);
    void Renamed(std::size_t section, std::int64_t n, std::vector<TLine>& out);
    void EmitBlock(std::size_t b, std::vector<TLine>& out);
    void EmitAt(std::size_t place, std::optional<std::size_t> endOf, std::vector<TLine>& out);

    TTestDocument& document_;
    const std::vector<std::optional<std::size_t>>& order_;
    const std::optional<TTestQuestion>& fresh_;
    std::vector<TLine>& lines_;
    const std::vector<TSectionInfo>& sections_;
    const std::vector<std::optional<std::size_t>>& questionSection_;
    const std::size_t oldCount_;
    const std::size_t sectionCount_;

    std::vector<std::int64_t> newNumber_; // by old index; 0: removed
    std::vector<TNewBlock> added_;
    // Blocks: old questions with a section, by old index, and the new ones as oldCount_ + k; in
    // the order of their new numbers.
    std::vector<std::size_t> blocks_;
    std::vector<std::size_t> anchor_; // the section a new one follows
    std::vector<std::size_t> slots_;  // sections of old questions that stay, in file order
    std::vector<std::size_t> beforeFirst_, atEnd_;
    std::vector<std::vector<std::size_t>> after_;
    // place ids: a slot's section index, or sectionCount_ + k for the k-th new one.
    std::vector<std::size_t> places_;
    std::vector<std::size_t> blockAt_;
    std::vector<bool> gathered_;
    std::vector<std::vector<std::size_t>> copiesOf_;
    std::vector<std::string> placeEnd_;
};

void TTestDocument::TRenumbering::NumberQuestions() {
    newNumber_.assign(oldCount_, 0);
    for (std::size_t p = 0; p < order_.size(); ++p)
        if (order_[p])
            newNumber_[*order_[p]] = static_cast<std::int64_t>(p) + 1;
}

// The new sections: the fresh question, and bare headers for questions left at the end without
// one.
void TTestDocument::TRenumbering::AddSections() {
    std::size_t lastWithSection = 0; // one past the last position that will have a section
    for (std::size_t p = 0; p < order_.size(); ++p)
        if (HasSection(p) || !order_[p])
            lastWithSection = p + 1;
    for (std::size_t p = 0; p < order_.size(); ++p)
        if (!order_[p] ||
            (!HasSection(p) && (p >= lastWithSection || (p == 0 && !document_.infoSection_))))
            added_.push_back({static_cast<std::int64_t>(p) + 1, order_[p].has_value()});
}

// The blocks in the order of their new numbers, and the section each new one follows.
void TTestDocument::TRenumbering::OrderBlocks() {
    anchor_.resize(added_.size());
    for (std::size_t s = 0; s < sectionCount_; ++s) {
        const TSectionInfo& section = sections_[s];
        if (section.First && section.Question > 0 &&
            static_cast<std::size_t>(section.Question) <= oldCount_ &&
            newNumber_[static_cast<std::size_t>(section.Question) - 1] != 0)
            slots_.push_back(s);
    }
    std::size_t k = 0;
    std::optional<std::size_t> before; // section of the last question with one so far
    for (std::size_t p = 0; p < order_.size(); ++p) {
        if (HasSection(p)) {
            blocks_.push_back(*order_[p]);
            before = *questionSection_[*order_[p]];
        } else if (k < added_.size() && added_[k].Number == static_cast<std::int64_t>(p) + 1) {
            blocks_.push_back(oldCount_ + k);
            anchor_[k] = before ? *before : slots_.empty() ? AtEnd : BeforeFirst;
            ++k;
        }
    }
}

// The places, in file order.
void TTestDocument::TRenumbering::PlaceInFileOrder() {
    after_.resize(sectionCount_);
    for (std::size_t k = 0; k < added_.size(); ++k) {
        if (anchor_[k] == BeforeFirst)
            beforeFirst_.push_back(k);
        else if (anchor_[k] == AtEnd)
            atEnd_.push_back(k);
        else
            after_[anchor_[k]].push_back(k);
    }
    for (const std::size_t k : beforeFirst_)
        places_.push_back(sectionCount_ + k);
    for (const std::size_t s : slots_) {
        places_.push_back(s);
        for (const std::size_t k : after_[s])
            places_.push_back(sectionCount_ + k);
    }
    for (const std::size_t k : atEnd_)
        places_.push_back(sectionCount_ + k);
}

// Which block fills each place; a block that keeps its number and its place keeps its later
// sections of the same name where they are, any other takes them along.
void TTestDocument::TRenumbering::FillPlaces() {
    blockAt_.assign(sectionCount_ + added_.size(), SIZE_MAX);
    gathered_.assign(oldCount_, false);
    for (std::size_t j = 0; j < places_.size() && j < blocks_.size(); ++j) {
        blockAt_[places_[j]] = blocks_[j];
        const std::size_t b = blocks_[j];
        if (b < oldCount_)
            gathered_[b] = places_[j] != *questionSection_[b] ||
                           newNumber_[b] != static_cast<std::int64_t>(b) + 1;
    }
}

// The later sections of each question's name, never read.
void TTestDocument::TRenumbering::FindLaterSections() {
    copiesOf_.resize(oldCount_);
    for (std::size_t s = 0; s < sectionCount_; ++s)
        if (!sections_[s].First && sections_[s].Question > 0 &&
            static_cast<std::size_t>(sections_[s].Question) <= oldCount_)
            copiesOf_[static_cast<std::size_t>(sections_[s].Question) - 1].push_back(s);
}

void TTestDocument::TRenumbering::Take(std::size_t from, std::size_t to, std::vector<TLine>& out) {
    out.insert(out.end(),
               std::make_move_iterator(lines_.begin() + static_cast<std::ptrdiff_t>(from)),
               std::make_move_iterator(lines_.begin() + static_cast<std::ptrdiff_t>(to)));
}

void TTestDocument::TRenumbering::Renamed(std::size_t section, std::int64_t n,
                                          std::vector<TLine>& out) {
    const TSectionInfo& s = sections_[section];
    TLine header = std::move(lines_[s.Header]);
    header.Source = NoSource;
    const TLineParse p = ParseLine(header.Content);
    const std::size_t begin = OffsetIn(header.Content, p.Name);
    header.Content = header.Content.substr(0, begin) +
                     std::string(p.Name.substr(0, QuestionSectionPrefix.size())) +
                     std::to_string(n) + header.Content.substr(begin + p.Name.size());
    out.push_back(std::move(header));
    Take(s.Header + 1, s.End, out);
}

void TTestDocument::TRenumbering::EmitBlock(std::size_t b, std::vector<TLine>& out) {
    if (b >= oldCount_) {
        const TNewBlock& block = added_[b - oldCount_];
        if (block.Bare) {
            out.push_back({"[" + QuestionSection(block.Number) + "]", document_.eol_});
            return;
        }
        std::vector<TLine> lines = document_.SectionLines(*fresh_, block.Number);
        out.insert(out.end(), lines.begin(), lines.end());
        return;
    }
    const std::int64_t n = newNumber_[b];
    Renamed(*questionSection_[b], n, out);
    if (gathered_[b])
        for (const std::size_t s : copiesOf_[b])
            Renamed(s, n, out);
}

// A block takes the line end of the place it fills, so that the blank lines after a section stay
// where they were; a new one, that of the section it follows.
void TTestDocument::TRenumbering::EmitAt(std::size_t place, std::optional<std::size_t> endOf,
                                         std::vector<TLine>& out) {
    if (blockAt_[place] == SIZE_MAX)
        return;
    EmitBlock(blockAt_[place], out);
    if (endOf)
        out.back().End = placeEnd_[*endOf];
}

// The lines in their new order. Each section's lines are taken (moved) once; the line ends of the
// places are kept first.
std::vector<TTestDocument::TLine> TTestDocument::TRenumbering::Write() {
    placeEnd_.resize(sectionCount_);
    for (std::size_t s = 0; s < sectionCount_; ++s)
        placeEnd_[s] = lines_[sections_[s].End - 1].End;

    std::vector<TLine> out;
    const std::size_t firstHeader = sections_.empty() ? lines_.size() : sections_.front().Header;
    Take(0, firstHeader, out);
    for (std::size_t s = 0; s < sectionCount_; ++s) {
        const TSectionInfo& section = sections_[s];
        if (!slots_.empty() && s == slots_.front())
            for (const std::size_t k : beforeFirst_)
                EmitAt(sectionCount_ + k, s, out);
        const bool question =
            section.Question > 0 && static_cast<std::size_t>(section.Question) <= oldCount_;
        if (question && section.First) {
            EmitAt(s, s, out); // nothing when its question was removed
            for (const std::size_t k : after_[s])
                EmitAt(sectionCount_ + k, s, out);
            continue;
        }
        if (question) {
            const std::size_t b = static_cast<std::size_t>(section.Question) - 1;
            if (newNumber_[b] == 0 || gathered_[b])
                continue; // removed with its question, or gone with it
        }
        Take(section.Header, section.End, out);
    }
    for (const std::size_t k : atEnd_)
        EmitAt(sectionCount_ + k, std::nullopt, out);

    // Every line but the last ends; one that was last and now stands before others gets an end.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i].End.empty())
            out[i].End = document_.eol_;
    return out;
}

// Lays the questions out in a new order: order[p] is the old index of the question that becomes
// question p + 1, or nullopt for the fresh one. The sections of questions (each with the later
// sections of the same name, never read, that go with it) fill the places question sections had,
// in the order of the new numbers; a new section is placed after the section of the question
// before it (before the first question section when none is, at the end when there is none).
// Questions without a section that come to stand after the last one with a section get a bare
// header, which reads as a missing section does, so that the number of questions holds; so does
// question 1 of a test without [INFO], which would no longer look like a test without it.
// Everything else stays where it is.
void TTestDocument::Renumber(const std::vector<std::optional<std::size_t>>& order,
                             const std::optional<TTestQuestion>& fresh) {
    const std::size_t oldCount = questions_.size();
    TRenumbering renumbering(*this, order, fresh);
    renumbering.NumberQuestions();
    renumbering.AddSections();
    renumbering.OrderBlocks();
    renumbering.PlaceInFileOrder();
    renumbering.FillPlaces();
    renumbering.FindLaterSections();
    lines_ = renumbering.Write();
    MarkChanged();
    Reindex();
    if (questions_.size() != oldCount)
        SetCountValue();
}

std::optional<std::string> TTestDocument::InfoValue(std::string_view key) const {
    if (!infoSection_)
        return std::nullopt;
    const std::optional<std::size_t> line = FindEntry(*infoSection_, key);
    if (!line)
        return std::nullopt;
    const TLineParse p = ParseLine(lines_[*line].Content);
    if (!p.HasValue)
        return std::nullopt;
    return ReadValue(p.Value, wellFormed_);
}

void TTestDocument::SetInfoValue(std::string_view key, const std::optional<std::string>& value) {
    if (InfoValue(key) == value)
        return;
    if (!infoSection_)
        SetCountValue();
    const std::optional<std::size_t> line = FindEntry(*infoSection_, key);
    if (!value) {
        if (!line)
            return;
        // The line end of the line removed stays with the line before, when it was the last.
        if (lines_[*line].End.empty() && *line > 0)
            lines_[*line - 1].End.clear();
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
    } else {
        WriteValue(*infoSection_, key, *value);
    }
    MarkChanged();
    Reindex();
}

TTestOptions TTestDocument::Options() const {
    std::array<std::optional<std::string>, 4> values;
    for (std::size_t i = 0; i < OptionKeys.size(); ++i)
        values[i] = InfoValue(OptionKeys[i]);
    return TestOptionsOf(values, static_cast<std::int32_t>(questions_.size()));
}

// [INFO] NumberOfQuestions set to the number of questions; an [INFO] is added before the first
// section when the test has none.
void TTestDocument::SetCountValue() {
    const std::string count = std::to_string(questions_.size());
    if (infoSection_) {
        const std::optional<std::size_t> line = FindEntry(*infoSection_, NumberOfQuestionsKey);
        if (line) {
            const TLineParse p = ParseLine(lines_[*line].Content);
            if (p.HasValue && ReadValue(p.Value, wellFormed_) == count)
                return;
        }
        WriteValue(*infoSection_, NumberOfQuestionsKey, count);
    } else {
        const std::size_t at = sections_.empty() ? lines_.size() : sections_.front().Header;
        if (at > 0 && lines_[at - 1].End.empty())
            lines_[at - 1].End = eol_;
        const std::vector<TLine> info{{"[" + std::string(InfoSection) + "]", eol_},
                                      {std::string(NumberOfQuestionsKey) + "=" + count, eol_}};
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), info.begin(), info.end());
    }
    Reindex();
}

bool TTestDocument::FitsCp1251() const {
    return !FirstUnfitLetter().has_value();
}

std::optional<TUnfitLetter> TTestDocument::FirstUnfitLetter() const {
    std::int64_t question = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& content = lines_[i].Content;
        TLineParse p;
        if (IsHeaderLine(content, p))
            question = QuestionNumberOf(p.Name);
        if (lines_[i].Source != NoSource)
            continue; // read from Windows-1251, every letter has its byte
        const std::size_t bad = FindUnfitForCp1251(content);
        if (bad == std::string_view::npos)
            continue;
        const TUtf8Step step = DecodeUtf8(content, bad);
        TUnfitLetter letter;
        letter.Letter = content.substr(bad, step.Length);
        letter.CodePoint = step.CodePoint;
        letter.Line = i + 1;
        letter.QuestionNumber = question;
        return letter;
    }
    return std::nullopt;
}

std::string TTestDocument::ToPlainText(TTextEncoding encoding) const {
    if (!modified_ && encoding == encoding_)
        return original_;
    std::string text;
    std::size_t size = 0;
    for (const TLine& line : lines_)
        size += line.Content.size() + line.End.size();
    if (encoding == TTextEncoding::Cp1251) {
        // Each line written straight into the bytes: one for each character of well-formed
        // UTF-8, never more than its bytes otherwise.
        if (wellFormed_) {
            size = 0;
            for (const TLine& line : lines_)
                size += (line.Source != NoSource ? line.SourceSize : Utf8Length(line.Content)) +
                        line.End.size();
        }
        text.resize(size);
        char* to = text.data();
        for (const TLine& line : lines_) {
            if (line.Source != NoSource) {
                // Unchanged since it was read in Windows-1251: its bytes as they were.
                std::memcpy(to, original_.data() + line.Source, line.SourceSize);
                to += line.SourceSize;
            } else if (WriteCp1251(line.Content, to) != std::string_view::npos) {
                const std::optional<TUnfitLetter> letter = FirstUnfitLetter();
                throw ETestDocumentError(
                    "Тест нельзя записать в Windows-1251: в этой кодировке нет буквы «" +
                    (letter ? letter->Letter : std::string("?")) + "»" +
                    (letter && letter->QuestionNumber > 0
                         ? " (вопрос " + std::to_string(letter->QuestionNumber) + ")"
                         : std::string()) +
                    ". Запишите его в UTF-8.");
            }
            std::memcpy(to, line.End.data(), line.End.size());
            to += line.End.size();
        }
        text.resize(static_cast<std::size_t>(to - text.data()));
        return text;
    }
    if (encoding == TTextEncoding::Utf8Bom)
        text = Utf8Bom;
    text.reserve(text.size() + size);
    for (const TLine& line : lines_) {
        text += line.Content;
        text += line.End;
    }
    if (encoding == TTextEncoding::Utf16LeBom)
        return ToUtf16Le(text);
    return text;
}

std::vector<TTestProblem> TTestDocument::Problems() const {
    // What TIniFile would read of the text as it stands (in UTF-8: the reader gives the same
    // texts from Windows-1251, so this serves for whichever encoding the test is saved in).
    TTestFacts facts;
    facts.InfoExists = infoSection_.has_value();
    facts.LooksLikeTest =
        facts.InfoExists || (!questionSection_.empty() && questionSection_[0].has_value());
    if (infoSection_) {
        if (const std::optional<std::size_t> line =
                FindEntry(*infoSection_, NumberOfQuestionsKey)) {
            const TLineParse p = ParseLine(lines_[*line].Content);
            if (p.HasValue)
                facts.Count = ReadFacts(p.Value);
        }
        for (std::size_t i = 0; i < OptionKeys.size(); ++i) {
            if (const std::optional<std::size_t> line = FindEntry(*infoSection_, OptionKeys[i])) {
                const TLineParse p = ParseLine(lines_[*line].Content);
                if (p.HasValue)
                    facts.Options[i] = ReadFacts(p.Value);
            }
        }
    }
    for (std::size_t i = 0; i < questionSection_.size(); ++i)
        if (questionSection_[i])
            facts.Numbers.push_back(static_cast<std::int64_t>(i) + 1);
    const std::size_t prefix = QuestionSectionPrefix.size();
    for (const TSectionInfo& section : sections_) {
        if (!section.First || section.Question != 0)
            continue;
        const TLineParse p = ParseLine(lines_[section.Header].Content);
        if (p.Name.size() >= prefix && SameIniName(p.Name.substr(0, prefix), QuestionSectionPrefix))
            facts.Strays.push_back(IsAscii(p.Name) ? std::string(p.Name) : SanitizeUtf8(p.Name));
    }
    return CheckTestFacts(facts, [this](std::int64_t n, std::vector<TTestProblem>& problems) {
        const std::vector<TTestProblem>& found = questionProblems_[static_cast<std::size_t>(n) - 1];
        problems.insert(problems.end(), found.begin(), found.end());
    });
}
