// SPDX-License-Identifier: GPL-3.0-or-later
// GIFT: questions parted by blank lines, each "::Title:: text {=right ~wrong ~wrong ~wrong}",
// with "//" comment lines, "$CATEGORY:" lines, "#feedback" after an answer, and "\" before the
// characters ~ = # { } : that stand for themselves ("\n" is a line break). Only the choice of one
// right answer among several is a test's question; the other kinds are named as misfits.

#include "import/Formats.h"
#include "import/ImportText.h"

#include <optional>

namespace {

// Cuts GIFT source into chunks at blank lines and turns each chunk into a TQuestionDraft, which
// ends as a question or as a note with the reason it did not fit. The cutting is done with the
// backslashes still in place, because only then can braces and answer markers be told from literal
// characters; Unescape comes last, on pieces already cut out. CountGiftMarks applies a looser test
// to the same chunks, for the guesser.
bool IsGiftSpecial(char c) {
    return c == '~' || c == '=' || c == '#' || c == '{' || c == '}' || c == ':' || c == '\\';
}

// The position of the first c at or after from that no backslash escapes; npos when none.
std::size_t FindUnescaped(std::string_view text, char c, std::size_t from = 0) {
    // A backslash and the character after it are passed over together: in "a\}b}" the search for
    // "}" gives 4, not 2. So from must not point between the two.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == c)
            return i;
    }
    return std::string_view::npos;
}

std::size_t FindUnescaped(std::string_view text, std::string_view what, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text.substr(i).starts_with(what))
            return i;
    }
    return std::string_view::npos;
}

// One pass that does not look at its own output again, so an escaped backslash followed by n gives
// a backslash and an n, not a line break. A backslash before other characters stays, which leaves
// TeX such as \( whole for Finish to find.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (IsGiftSpecial(next)) {
                out += next;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// {T}, {F}, {TRUE}, {FALSE}: a true-or-false question, feedback after "#" aside.
bool IsTruth(std::string_view block) {
    // With no "#" the search gives npos, and substr then takes the whole block.
    const std::string truth = AsciiLower(TrimSpaces(block.substr(0, FindUnescaped(block, '#'))));
    return truth == "t" || truth == "f" || truth == "true" || truth == "false";
}

struct TChunk {
    std::int64_t Line = 0;
    std::string Text;
};

// The questions' texts: comment lines dropped, "$CATEGORY:" lines skipped, blank lines parting.
std::vector<TChunk> Chunks(std::string_view text) {
    std::vector<TChunk> chunks;
    bool open = false;
    for (const TSourceLine& line : SplitLines(text)) {
        const std::string_view trimmed = TrimSpaces(line.Text);
        // Such a line does not close the chunk, so a question may have a comment between its
        // lines.
        if (trimmed.starts_with("//") || trimmed.starts_with("$CATEGORY:"))
            continue;
        if (trimmed.empty()) {
            open = false;
            continue;
        }
        if (!open) {
            chunks.push_back({line.Number, {}});
            open = true;
        } else {
            chunks.back().Text += '\n';
        }
        chunks.back().Text += line.Text;
    }
    return chunks;
}

enum class TTextFormat { Plain, Html };

std::string AsText(std::string_view raw, TTextFormat format, TQuestionDraft& draft) {
    // Trimming comes before unescaping, so a "\n" written at either end survives it. Unescaping
    // comes before the HTML is parsed, so that src\="a.png" reaches the parser as a plain
    // attribute.
    std::string text = Unescape(TrimSpaces(raw));
    if (format == TTextFormat::Plain)
        return text;
    THtmlText html = ReduceHtml(text);
    draft.Image = draft.Image || html.Image;
    draft.Formula = draft.Formula || html.Formula;
    return std::move(html.Text);
}

void ReadQuestion(const TChunk& chunk, TImportResult& result) {
    TQuestionDraft draft;
    draft.Line = chunk.Line;
    std::string_view rest = TrimSpaces(chunk.Text);
    if (rest.starts_with("::")) {
        const std::size_t end = FindUnescaped(rest, "::", 2);
        if (end == std::string_view::npos)
            return draft.Reject(result, "у названия вопроса нет закрывающих «::»");
        const std::string title = Unescape(TrimSpaces(rest.substr(2, end - 2)));
        if (!title.empty())
            draft.Place = "«" + title + "»";
        rest = TrimSpaces(rest.substr(end + 2));
    }
    TTextFormat format = TTextFormat::Plain;
    for (const auto& [marker, markerFormat] :
         {std::pair<std::string_view, TTextFormat>{"[html]", TTextFormat::Html},
          {"[moodle]", TTextFormat::Plain},
          {"[plain]", TTextFormat::Plain},
          {"[markdown]", TTextFormat::Plain}}) {
        if (rest.starts_with(marker)) {
            format = markerFormat;
            rest.remove_prefix(marker.size());
            break;
        }
    }

    const std::size_t open = FindUnescaped(rest, '{');
    if (open == std::string_view::npos)
        return draft.Reject(result, "нет вариантов ответа в фигурных скобках {…}: это описание, "
                                    "а не вопрос");
    const std::size_t close = FindUnescaped(rest, '}', open + 1);
    if (close == std::string_view::npos)
        return draft.Reject(result, "нет закрывающей скобки «}» у вариантов ответа");
    const std::string_view after = rest.substr(close + 1);
    if (FindUnescaped(after, '{') != std::string_view::npos)
        return draft.Reject(result, "в вопросе больше одного блока ответов {…}");

    // Text after the answers makes a sentence with a gap where the answer goes.
    draft.Question = AsText(rest.substr(0, open), format, draft);
    const std::string tail = AsText(after, format, draft);
    if (!tail.empty()) {
        draft.Question += " _____";
        if (std::string_view(".,;:!?)»").find(tail.front()) == std::string_view::npos)
            draft.Question += ' ';
        draft.Question += tail;
    }

    const std::string_view block = TrimSpaces(rest.substr(open + 1, close - open - 1));
    if (block.empty())
        return draft.Reject(result, "вопрос-эссе без вариантов ответа");
    if (block.starts_with('#'))
        return draft.Reject(result, "числовой вопрос, а не выбор из вариантов");
    if (IsTruth(block))
        return draft.Reject(result, "вопрос «верно или неверно», а не выбор из четырёх вариантов");

    // The answers: each begins with an unescaped = (right) or ~ (wrong), either with a share of
    // the marks in per cent before its text ("~%-50%", "~%100%"). A share of 100 is a right
    // answer and one of zero or below a wrong one (Moodle takes marks off for it, the test gives
    // nothing), so that those keep a question one of a single right answer; a share between
    // them is no answer a test can have.
    if (block.front() != '=' && block.front() != '~')
        return draft.Reject(result, "варианты ответа должны начинаться с «=» или «~»");
    bool weights = false;
    bool matching = false;
    bool wrongSeen = false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        const char marker = block[pos];
        std::size_t end = pos + 1;
        while (end < block.size() && block[end] != '=' && block[end] != '~')
            end += block[end] == '\\' ? 2 : 1;
        end = std::min(end, block.size());
        std::string_view answer = block.substr(pos + 1, end - pos - 1);
        answer = answer.substr(0, FindUnescaped(answer, '#')); // the feedback goes
        answer = TrimSpaces(answer);
        bool right = marker == '=';
        if (answer.starts_with('%')) {
            const std::size_t close = answer.find('%', 1);
            const std::optional<double> share = close == std::string_view::npos
                                                    ? std::nullopt
                                                    : ShareOfMarks(answer.substr(1, close - 1));
            if (share && (*share == 100 || *share <= 0)) {
                right = *share == 100;
                answer = TrimSpaces(answer.substr(close + 1));
            } else {
                weights = true;
            }
        }
        if (marker == '=' && FindUnescaped(answer, "->") != std::string_view::npos)
            matching = true;
        if (right)
            draft.Rights.push_back(draft.Answers.size());
        else
            wrongSeen = true;
        draft.Answers.push_back(AsText(answer, format, draft));
        pos = end;
    }
    if (matching)
        return draft.Reject(result, "вопрос на соответствие, а не выбор из вариантов");
    if (weights)
        return draft.Reject(result, "у ответов доли баллов (%…%), а в тесте ответ либо верный, "
                                    "либо нет");
    if (!wrongSeen)
        return draft.Reject(result, "вопрос с кратким ответом (только «=»), а не выбор из "
                                    "вариантов");
    draft.Finish(result);
}

} // namespace

void ReadGift(std::string_view text, TImportResult& result) {
    for (const TChunk& chunk : Chunks(text))
        ReadQuestion(chunk, result);
}

std::size_t CountGiftMarks(std::string_view text) {
    std::size_t count = 0;
    for (const TChunk& chunk : Chunks(text)) {
        const std::string_view chunkText = chunk.Text;
        const std::size_t open = FindUnescaped(chunkText, '{');
        const std::size_t close =
            open == std::string_view::npos ? open : FindUnescaped(chunkText, '}', open + 1);
        if (close == std::string_view::npos) {
            if (TrimSpaces(chunkText).starts_with("::"))
                ++count;
            continue;
        }
        const std::string_view block = chunkText.substr(open + 1, close - open - 1);
        // Kinds that ReadQuestion rejects count too: a numeric {#5} or a {T} still speaks for
        // GIFT.
        if (block.find_first_of("=~#") != std::string_view::npos || IsTruth(block))
            ++count;
        else if (TrimSpaces(chunkText).starts_with("::"))
            ++count;
    }
    return count;
}
