// SPDX-License-Identifier: GPL-3.0-or-later
// Aiken: a question on its first line, then one line per answer beginning with a capital letter
// and "." or ")" ("A. Москва", "Б) Казань"), then "ANSWER: B" (or "ОТВЕТ: Б"). A blank line ends
// a question. Lines of the question after its first are joined to it.

#include "import/Formats.h"
#include "import/ImportText.h"

#include "core/format/Encoding.h"

#include <optional>

namespace {

// The capital letter that begins text, Latin A-Z or Cyrillic А-Я (Ё too), and its length.
std::optional<char32_t> LeadingCapital(std::string_view text, std::size_t& length) {
    if (text.empty())
        return std::nullopt;
    const TUtf8Step step = DecodeUtf8(text, 0);
    if (!step.WellFormed)
        return std::nullopt;
    const char32_t c = step.CodePoint;
    if ((c >= U'A' && c <= U'Z') || (c >= U'А' && c <= U'Я') || c == U'Ё') {
        length = step.Length;
        return c;
    }
    return std::nullopt;
}

// Cyrillic capitals that look like Latin ones, taken as those: a teacher cannot see which of
// the two an "A" or a "C" is.
char32_t LookAlike(char32_t c) {
    switch (c) {
    case U'А':
        return U'A';
    case U'В':
        return U'B';
    case U'С':
        return U'C';
    case U'Е':
        return U'E';
    case U'Н':
        return U'H';
    case U'К':
        return U'K';
    case U'М':
        return U'M';
    case U'О':
        return U'O';
    case U'Р':
        return U'P';
    case U'Т':
        return U'T';
    case U'Х':
        return U'X';
    default:
        return c;
    }
}

struct TAnswerLine {
    char32_t Letter = 0;
    std::string_view Text;
};

// "A. text", "A) text", "A." alone.
std::optional<TAnswerLine> AnswerLine(std::string_view line) {
    line = TrimSpaces(line);
    std::size_t length = 0;
    const std::optional<char32_t> letter = LeadingCapital(line, length);
    if (!letter || length >= line.size() || (line[length] != '.' && line[length] != ')'))
        return std::nullopt;
    const std::string_view rest = line.substr(length + 1);
    if (!rest.empty() && !IsSpace(rest.front()))
        return std::nullopt;
    return TAnswerLine{*letter, TrimSpaces(rest)};
}

// "ANSWER: B" or "ОТВЕТ: Б" in any case; the value after the colon.
std::optional<std::string_view> RightLine(std::string_view line) {
    line = TrimSpaces(line);
    static constexpr std::string_view Words[] = {"ANSWER", "ОТВЕТ", "Ответ", "ответ"};
    for (const std::string_view word : Words) {
        if (line.size() < word.size() ||
            AsciiLower(line.substr(0, word.size())) != AsciiLower(word))
            continue;
        const std::string_view rest = TrimSpaces(line.substr(word.size()));
        if (!rest.starts_with(':'))
            continue;
        return TrimSpaces(rest.substr(1));
    }
    return std::nullopt;
}

class TAikenReader {
public:
    explicit TAikenReader(TImportResult& result) : result_(result) {}

    void Line(const TSourceLine& line) {
        const std::string_view text = TrimSpaces(line.Text);
        if (text.empty()) {
            EndWithoutRight();
            return;
        }
        if (const std::optional<std::string_view> right = RightLine(text)) {
            if (!open_) {
                TQuestionDraft lone;
                lone.Line = line.Number;
                lone.Reject(result_, "строка ответа без вопроса перед ней");
                return;
            }
            Finish(*right);
            return;
        }
        if (!open_) {
            open_ = true;
            draft_ = {};
            letters_.clear();
            broken_.clear();
            draft_.Line = line.Number;
            draft_.Question = std::string(text);
            return;
        }
        if (const std::optional<TAnswerLine> answer = AnswerLine(text)) {
            letters_.push_back(answer->Letter);
            draft_.Answers.emplace_back(answer->Text);
            return;
        }
        if (draft_.Answers.empty()) {
            draft_.Question += '\n';
            draft_.Question += text;
        } else if (broken_.empty()) {
            broken_ = "строка " + std::to_string(line.Number) +
                      " после вариантов ответа — не вариант (A. …) и не строка ANSWER:";
        }
    }

    void End() { EndWithoutRight(); }

private:
    void EndWithoutRight() {
        if (!open_)
            return;
        open_ = false;
        if (!broken_.empty())
            draft_.Reject(result_, broken_);
        else if (draft_.Answers.empty())
            draft_.Reject(result_, "нет вариантов ответа (строк вида «A. …»)");
        else
            draft_.Reject(result_, "нет строки «ANSWER: …» с буквой верного ответа");
    }

    void Finish(std::string_view right) {
        open_ = false;
        if (!broken_.empty())
            return draft_.Reject(result_, broken_);
        // The letters of the right answers, parted by commas or blanks.
        std::size_t pos = 0;
        while (pos < right.size()) {
            if (right[pos] == ',' || right[pos] == ';' || IsSpace(right[pos])) {
                ++pos;
                continue;
            }
            std::size_t length = 0;
            const std::optional<char32_t> letter = LeadingCapital(right.substr(pos), length);
            const std::size_t end = pos + (letter ? length : DecodeUtf8(right, pos).Length);
            const bool alone = end == right.size() || right[end] == ',' || right[end] == ';' ||
                               right[end] == '.' || right[end] == ')' || IsSpace(right[end]);
            std::optional<std::size_t> index;
            if (letter && alone)
                index = AnswerOf(*letter);
            if (!index) {
                std::size_t tokenEnd = end;
                while (tokenEnd < right.size() && right[tokenEnd] != ',' &&
                       !IsSpace(right[tokenEnd]))
                    ++tokenEnd;
                return draft_.Reject(result_, "верный ответ «" +
                                                  std::string(right.substr(pos, tokenEnd - pos)) +
                                                  "»: такой буквы нет среди вариантов");
            }
            draft_.Rights.push_back(*index);
            pos = end;
            if (pos < right.size() && (right[pos] == '.' || right[pos] == ')'))
                ++pos;
        }
        draft_.Finish(result_);
    }

    // The answer a letter names: the one with that very letter, else the one whose letter looks
    // the same.
    std::optional<std::size_t> AnswerOf(char32_t letter) const {
        for (std::size_t i = 0; i < letters_.size(); ++i)
            if (letters_[i] == letter)
                return i;
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < letters_.size(); ++i) {
            if (LookAlike(letters_[i]) == LookAlike(letter)) {
                if (found)
                    return std::nullopt;
                found = i;
            }
        }
        return found;
    }

    TImportResult& result_;
    bool open_ = false;
    TQuestionDraft draft_;
    std::vector<char32_t> letters_;
    std::string broken_;
};

} // namespace

void ReadAiken(std::string_view text, TImportResult& result) {
    TAikenReader reader(result);
    for (const TSourceLine& line : SplitLines(text))
        reader.Line(line);
    reader.End();
}

std::size_t CountAikenMarks(std::string_view text) {
    std::size_t count = 0;
    for (const TSourceLine& line : SplitLines(text))
        if (RightLine(line.Text))
            ++count;
    return count;
}
