// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ImportText.h"

#include "core/format/Encoding.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>

namespace {

// How one line reads as UTF-8: the letters beyond ASCII that are well-formed, and the faults.
struct TUtf8Count {
    std::size_t Letters = 0;
    std::size_t Faults = 0;
};

TUtf8Count CountUtf8(std::string_view line) {
    TUtf8Count count;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (static_cast<unsigned char>(line[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const TUtf8Step step = DecodeUtf8(line, pos);
        ++(step.WellFormed ? count.Letters : count.Faults);
        pos += step.Length;
    }
    return count;
}

// Each line of bytes with its end (LF, CR LF or a lone CR), numbered as SplitLines numbers them.
template <class F> void ForEachLine(std::string_view bytes, F&& onLine) {
    std::int64_t number = 1;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::size_t next = end;
        if (next < bytes.size())
            next += bytes.substr(next).starts_with("\r\n") ? 2 : 1;
        onLine(bytes.substr(start, end - start), bytes.substr(end, next - end), number++);
        start = next;
    }
}

TSourceText DecodeUtf8Lines(std::string_view bytes) {
    TSourceText source;
    source.Text.reserve(bytes.size());
    ForEachLine(bytes, [&](std::string_view line, std::string_view end, std::int64_t number) {
        const TUtf8Count count = CountUtf8(line);
        if (count.Faults == 0) {
            source.Text += line;
        } else if (count.Letters == 0) {
            AppendCp1251AsUtf8(line, source.Text);
            source.Notes.push_back({number,
                                    {},
                                    "строка записана не в UTF-8, как остальной файл, и прочитана "
                                    "как Windows-1251: проверьте её буквы",
                                    true,
                                    true});
        } else {
            source.Text += SanitizeUtf8(line);
            source.Notes.push_back({number,
                                    {},
                                    "в строке есть байты, которые не складываются в буквы UTF-8: "
                                    "на их месте стоит знак «\uFFFD»",
                                    true,
                                    true});
        }
        source.Text += end;
    });
    return source;
}

} // namespace

TSourceText DecodeSource(std::string_view bytes) {
    if (bytes.starts_with(Utf8Bom))
        return DecodeUtf8Lines(bytes.substr(Utf8Bom.size()));
    if (bytes.starts_with(Utf16LeBom))
        return {Utf16LeToUtf8(bytes.substr(Utf16LeBom.size())), {}};
    if (bytes.starts_with(Utf16BeBom)) {
        std::string swapped(bytes.substr(Utf16BeBom.size()));
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return {Utf16LeToUtf8(swapped), {}};
    }
    if (FindIllFormedUtf8(bytes) == std::string_view::npos)
        return {std::string(bytes), {}};
    // A Windows-1251 line of Russian is hardly ever well-formed UTF-8, nor a UTF-8 one
    // Windows-1251 that reads as UTF-8: the lines vote.
    std::size_t utf8Lines = 0;
    std::size_t otherLines = 0;
    ForEachLine(bytes, [&](std::string_view line, std::string_view, std::int64_t) {
        const TUtf8Count count = CountUtf8(line);
        if (count.Faults > 0)
            ++otherLines;
        else if (count.Letters > 0)
            ++utf8Lines;
    });
    if (utf8Lines > otherLines)
        return DecodeUtf8Lines(bytes);
    return {Cp1251ToUtf8(bytes), {}};
}

std::string DecodeSourceText(std::string_view bytes) {
    return DecodeSource(bytes).Text;
}

std::string_view SourceStart(std::string_view text) {
    if (text.size() <= GuessedStart)
        return text;
    // Up to the last line end of the start, so that no line is cut.
    const std::size_t end = text.find_last_of("\r\n", GuessedStart);
    return text.substr(0, end == std::string_view::npos ? GuessedStart : end + 1);
}

// The lines are views, so the text must outlive them. "a\r\n\r\nb" gives "a", "" and "b" as 1, 2
// and 3: empty lines are kept, while a break at the very end opens no further line.
std::vector<TSourceLine> SplitLines(std::string_view text) {
    std::vector<TSourceLine> lines;
    std::int64_t number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back({text.substr(start, i - start), number++});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({text.substr(start), number});
    return lines;
}

TLineIndex::TLineIndex(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF counts once, as in SplitLines: for "a\r\nb\n" the starts are 3 and 5.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\n' || text[i] == '\r')
            starts_.push_back(i + 1);
    }
}

std::int64_t TLineIndex::LineAt(std::size_t offset) const {
    // The lines that begin at or before offset.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return 1 + static_cast<std::int64_t>(after - starts_.begin());
}

std::optional<double> ShareOfMarks(std::string_view text) {
    text = TrimSpaces(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Six ASCII characters only, so no byte of a longer UTF-8 character can pass for a blank.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

namespace {

constexpr std::string_view NoBreakSpace = "\xC2\xA0";

// Elements whose ends part words as a space would: paragraphs, line breaks, list items, cells.
bool PartsWords(std::string_view name) {
    // Inline elements such as sub are not listed, so H2O with a lowered 2 stays one word.
    static constexpr std::string_view Names[] = {
        "p",  "br", "div", "li", "ul", "ol", "tr", "td",  "th",         "table",   "h1",     "h2",
        "h3", "h4", "h5",  "h6", "hr", "dt", "dd", "pre", "blockquote", "section", "article"};
    for (const std::string_view known : Names)
        if (name == known)
            return true;
    return false;
}

// Runs of blanks (the no-break space too, which editors put in for a plain one) become one
// space; the ends are trimmed.
std::string CollapseBlanks(std::string_view text) {
    std::string out;
    bool blank = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSpace(text[i])) {
            blank = true;
            ++i;
        } else if (text.substr(i).starts_with(NoBreakSpace)) {
            blank = true;
            i += NoBreakSpace.size();
        } else {
            // A run is remembered and written only when something follows it, so neither end gets
            // a space.
            if (blank && !out.empty())
                out += ' ';
            blank = false;
            out += text[i++];
        }
    }
    return out;
}

void InitXml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

namespace {

// Whether a fragment is plain text that the HTML parser would give back as it is: no tag and no
// entity ("<", "&"), and only printable ASCII, the tab and the line ends, and well-formed
// two-byte letters past the C1 controls (Cyrillic, Latin and Greek ones).
bool PlainFragment(std::string_view html) {
    for (std::size_t i = 0; i < html.size(); ++i) {
        const auto b = static_cast<unsigned char>(html[i]);
        if (b >= 0x20 && b < 0x7F) {
            if (b == '<' || b == '&')
                return false;
            continue;
        }
        if (b == '\t' || b == '\n' || b == '\r')
            continue;
        // U+00A0..U+07FF: C2 A0..BF, then C3..DF with any continuation byte.
        if (b < 0xC2 || b > 0xDF || i + 1 == html.size())
            return false;
        const auto next = static_cast<unsigned char>(html[i + 1]);
        if ((next & 0xC0) != 0x80 || (b == 0xC2 && next < 0xA0))
            return false;
        ++i;
    }
    return true;
}

} // namespace

THtmlText ReduceHtml(std::string_view html) {
    // Most texts are plain: the parser would only collapse their blanks.
    if (PlainFragment(html)) {
        THtmlText result;
        result.Text = CollapseBlanks(html);
        return result;
    }
    return ReduceHtmlParsed(html);
}

THtmlText ReduceHtmlParsed(std::string_view html) {
    THtmlText result;
    if (TrimSpaces(html).empty() || html.size() > INT_MAX)
        return result;
    InitXml();
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (doc == nullptr)
        return result;
    std::string text;
    // Walked without recursion, so that no nesting can run the stack out.
    xmlNodePtr node = xmlDocGetRootElement(doc);
    while (node != nullptr) {
        bool descend = false;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr)
                text += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ELEMENT_NODE) {
            const std::string_view name = reinterpret_cast<const char*>(node->name);
            if (name == "img" || name == "image" || name == "svg" || name == "object" ||
                name == "video" || name == "audio")
                result.Image = true;
            else if (name == "math")
                result.Formula = true;
            else if (name != "script" && name != "style" && name != "head")
                descend = true;
            if (PartsWords(name))
                text += ' ';
        }
        if (descend && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // Up until there is a next sibling, parting words after each element left.
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node->type != XML_ELEMENT_NODE)
                node = nullptr;
            else if (PartsWords(reinterpret_cast<const char*>(node->name)))
                text += ' ';
        }
        if (node != nullptr)
            node = node->next;
    }
    xmlFreeDoc(doc);
    result.Text = CollapseBlanks(text);
    return result;
}

namespace {

// A value of a test is one line of at most 2047 characters (the reader cuts the rest). A text
// that begins and ends with the same quote is written inside one more pair of quotes, which the
// reader takes off after it has cut: such a text has one character less.
bool TooLong(std::string_view text) {
    // A lone quote is no pair, hence the size test. A text in quotes with 2047 characters is too
    // long, one with 2046 fits.
    const bool quoted = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                        text.back() == text.front();
    return Utf8Length(text) > (quoted ? 2046u : 2047u);
}

// The text as one line: each line break becomes one space (with the blanks around it), other
// control characters a space. Tells whether there was a line break.
std::string OneLine(std::string_view text, bool& hadBreak) {
    const std::string sane = SanitizeUtf8(text);
    std::string out;
    for (std::size_t i = 0; i < sane.size(); ++i) {
        const char c = sane[i];
        if (c == '\n' || c == '\r') {
            // Set but not cleared here, so Finish can pass one flag through the question and all
            // the answers.
            hadBreak = true;
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                out.pop_back();
            // "a \n\n b" becomes "a b": blanks before the break are taken back, blanks and further
            // breaks after it are skipped.
            while (i + 1 < sane.size() && IsSpace(sane[i + 1]))
                ++i;
            out += ' ';
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // A tab ends here too. The cast to unsigned keeps the bytes of Cyrillic letters, 0x80
            // and up, out of this branch.
            out += ' ';
        } else {
            out += c;
        }
    }
    return std::string(TrimSpaces(out));
}

// TeX as Moodle's filter takes it: $$...$$, \(...\) or \[...\].
bool HasTex(std::string_view text) {
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"$$", "$$"},
                                      {"\\(", "\\)"},
                                      {"\\[", "\\]"}}) {
        // The close is sought after the open, so a single "$$" does not count as a pair.
        const std::size_t start = text.find(open);
        if (start != std::string_view::npos &&
            text.find(close, start + open.size()) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string AnswerName(std::size_t index) {
    static constexpr const char* Letters[] = {"а", "б", "в", "г"};
    return std::string("ответ ") + Letters[index] + ")";
}

} // namespace

void TQuestionDraft::Reject(TImportResult& result, std::string reason) const {
    // The false makes it a note of a question left out, which TImportResult::Skipped counts.
    result.Notes.push_back({Line, Place, std::move(reason), false});
}

void TQuestionDraft::Finish(TImportResult& result) {
    bool hadBreak = false;
    std::string question = OneLine(Question, hadBreak);
    std::vector<std::string> answers;
    for (const std::string& answer : Answers)
        answers.push_back(OneLine(answer, hadBreak));
    bool tex = HasTex(question);
    for (const std::string& answer : answers)
        tex = tex || HasTex(answer);

    if (Image)
        return Reject(result, "в вопросе есть картинка, а тест держит только текст");
    if (Formula || tex)
        return Reject(result, "в вопросе есть формула, а тест держит только текст");
    if (answers.size() != 4)
        return Reject(result, "вариантов ответа " + std::to_string(answers.size()) +
                                  ", а нужно ровно четыре");
    if (Rights.empty())
        return Reject(result, "не указан верный ответ");
    if (Rights.size() > 1)
        return Reject(result,
                      "верных ответов " + std::to_string(Rights.size()) + ", а нужен ровно один");
    if (question.empty())
        return Reject(result, "нет текста вопроса");
    if (TooLong(question))
        return Reject(result, "текст вопроса длиннее 2047 символов: программа покажет только "
                              "начало");
    for (std::size_t i = 0; i < 4; ++i) {
        if (answers[i].empty())
            return Reject(result, "пустой " + AnswerName(i));
        if (TooLong(answers[i]))
            return Reject(result, AnswerName(i) +
                                      " длиннее 2047 символов: программа покажет только начало");
    }

    TTestQuestion made;
    made.Question = std::move(question);
    for (std::size_t i = 0; i < 4; ++i)
        made.Answers[i] = std::move(answers[i]);
    made.Right = static_cast<std::int32_t>(Rights.front() + 1);
    // A test too large for the pupil's program is refused at the first question that makes it
    // so, before the rest of the source is read.
    const std::uint64_t number = result.Questions.size() + 1;
    result.LeastSize += LeastQuestionSize(made, number);
    if (LeastInfoSize(number) + result.LeastSize > result.LargestTest)
        throw EImportError("вопросов в файле больше, чем вмещает тест: уже первые " +
                           std::to_string(number) + " дают тест больше " +
                           std::to_string(result.LargestTest / (1024 * 1024)) +
                           " МБ, а столь большой тест программа ученика не откроет");
    result.Questions.push_back(std::move(made));
    result.QuestionLines.push_back(Line);
    if (hadBreak)
        result.Notes.push_back(
            {Line, Place, "перевод строки заменён пробелом: в тесте у текста одна строка", true});
}
