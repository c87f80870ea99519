// SPDX-License-Identifier: GPL-3.0-or-later
// CSV: one question a row, "question;answer 1;answer 2;answer 3;answer 4;right", the right one as
// 1-4, а-г or A-D. The separator is ";" unless "," or a tab fits the rows better; a first row of
// column names is skipped. Quoting is libcsv's: fields in double quotes, "" for a quote, line
// breaks inside quotes.

#include "import/Formats.h"
#include "import/ImportText.h"

#include "core/format/Encoding.h"

#include <csv.h>

#include <optional>

namespace {

struct TRow {
    std::int64_t Line = 0;
    std::vector<std::string> Fields;
};

// Every row of text cut at separator, each with the line it begins on.
std::vector<TRow> Rows(std::string_view text, char separator) {
    struct TState {
        std::vector<TRow> Rows;
        std::vector<std::string> Fields;
        std::int64_t Line = 0;
        bool InRow = false;
    } state;
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        throw std::bad_alloc();
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    const auto onField = [](void* field, std::size_t size, void* data) {
        static_cast<TState*>(data)->Fields.emplace_back(static_cast<const char*>(field), size);
    };
    const auto onRow = [](int, void* data) {
        auto& s = *static_cast<TState*>(data);
        s.Rows.push_back({s.Line, std::move(s.Fields)});
        s.Fields.clear();
        s.InRow = false;
    };
    for (const TSourceLine& line : SplitLines(text)) {
        // libcsv passes over empty lines; a row begins on the first line with anything on it.
        if (!state.InRow && !TrimSpaces(line.Text).empty()) {
            state.InRow = true;
            state.Line = line.Number;
        }
        const std::string piece = std::string(line.Text) + '\n';
        if (csv_parse(&parser, piece.data(), piece.size(), onField, onRow, &state) !=
            piece.size()) {
            csv_free(&parser);
            throw std::bad_alloc(); // without CSV_STRICT only memory can fail
        }
    }
    csv_fini(&parser, onField, onRow, &state);
    csv_free(&parser);
    // A row that was nothing but blanks holds no question.
    std::erase_if(state.Rows, [](const TRow& row) {
        for (const std::string& field : row.Fields)
            if (!TrimSpaces(field).empty())
                return false;
        return true;
    });
    for (TRow& row : state.Rows) {
        while (row.Fields.size() > 6 && TrimSpaces(row.Fields.back()).empty())
            row.Fields.pop_back(); // a spreadsheet's empty columns on the right
    }
    return state.Rows;
}

std::size_t Fitting(const std::vector<TRow>& rows) {
    std::size_t count = 0;
    for (const TRow& row : rows)
        count += row.Fields.size() == 6;
    return count;
}

char Separator(std::string_view text, std::vector<TRow>& rows) {
    rows = Rows(text, ';');
    char best = ';';
    std::size_t bestCount = Fitting(rows);
    for (const char other : {',', '\t'}) {
        std::vector<TRow> otherRows = Rows(text, other);
        const std::size_t count = Fitting(otherRows);
        if (count > bestCount) {
            best = other;
            bestCount = count;
            rows = std::move(otherRows);
        }
    }
    return best;
}

// 1-4, а-г or A-D (either case), with a ")" or "." after it allowed: "2", "б)", "B.".
std::optional<std::size_t> RightIndex(std::string_view text) {
    text = TrimSpaces(text);
    if (text.ends_with(')') || text.ends_with('.'))
        text.remove_suffix(1);
    static constexpr std::string_view Marks[4][5] = {{"1", "а", "А", "a", "A"},
                                                     {"2", "б", "Б", "b", "B"},
                                                     {"3", "в", "В", "c", "C"},
                                                     {"4", "г", "Г", "d", "D"}};
    for (std::size_t i = 0; i < 4; ++i)
        for (const std::string_view mark : Marks[i])
            if (text == mark)
                return i;
    return std::nullopt;
}

// Several right answers, parted by commas, blanks or "и"; nullopt when one of them is none.
std::optional<std::vector<std::size_t>> RightIndexes(std::string_view text) {
    std::vector<std::size_t> indexes;
    std::string word;
    const auto take = [&]() {
        if (word.empty() || word == "и")
            return true;
        const std::optional<std::size_t> index = RightIndex(word);
        word.clear();
        if (!index)
            return false;
        indexes.push_back(*index);
        return true;
    };
    for (const char c : text) {
        if (c == ',' || c == ';' || IsSpace(c)) {
            if (!take())
                return std::nullopt;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!take())
        return std::nullopt;
    return indexes;
}

// Lower case for the ASCII and the Russian letters, enough to know column names.
std::string RussianLower(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        char32_t c = step.WellFormed ? step.CodePoint : U'\uFFFD';
        if ((c >= U'A' && c <= U'Z') || (c >= U'А' && c <= U'Я'))
            c += 0x20;
        else if (c == U'Ё')
            c = U'ё';
        AppendUtf8(c, out);
        pos += step.Length;
    }
    return out;
}

bool IsHeader(const TRow& row) {
    if (row.Fields.size() < 6 || RightIndex(row.Fields[5]))
        return false;
    const std::string first = RussianLower(TrimSpaces(row.Fields[0]));
    const std::string last = RussianLower(TrimSpaces(row.Fields[5]));
    if (first.starts_with("вопрос") || first.starts_with("question") || first == "текст")
        return true;
    for (const std::string_view word : {"верн", "прав", "ответ", "right", "correct", "answer"})
        if (last.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

void ReadCsv(std::string_view text, TImportResult& result) {
    std::vector<TRow> rows;
    Separator(text, rows);
    if (!rows.empty() && IsHeader(rows.front()))
        rows.erase(rows.begin());
    for (const TRow& row : rows) {
        TQuestionDraft draft;
        draft.Line = row.Line;
        if (row.Fields.size() != 6) {
            draft.Reject(result, "полей в строке " + std::to_string(row.Fields.size()) +
                                     ", а нужно шесть: вопрос, четыре ответа и верный");
            continue;
        }
        draft.Question = row.Fields[0];
        for (std::size_t i = 1; i <= 4; ++i)
            draft.Answers.push_back(row.Fields[i]);
        const std::string_view right = TrimSpaces(row.Fields[5]);
        const std::optional<std::vector<std::size_t>> indexes = RightIndexes(right);
        if (!indexes) {
            draft.Reject(result, "верный ответ «" + std::string(right) +
                                     "» — не номер от 1 до 4 и не буква от а до г");
            continue;
        }
        draft.Rights = *indexes;
        draft.Finish(result);
    }
}

std::size_t CountCsvRows(std::string_view text) {
    std::vector<TRow> rows;
    Separator(text, rows);
    return Fitting(rows);
}
