// SPDX-License-Identifier: GPL-3.0-or-later
// CSV: one question a row, "question;answer 1;answer 2;answer 3;answer 4;right", the right one as
// 1-4, а-г or A-D. The separator is ";" unless "," or a tab fits the rows better; a first row of
// column names is skipped. Quoting is libcsv's: fields in double quotes, "" for a quote, line
// breaks inside quotes.

#include "import/Formats.h"
#include "import/ImportText.h"

#include "core/format/Encoding.h"

#include <csv.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace {

struct TRow {
    std::int64_t Line = 0;
    std::vector<std::string> Fields;
    // A quote that kept the row open past the end of a line: the line it opened on, the line
    // the row ended on, and whether the lines it took into a field look like rows of their own.
    std::int64_t QuoteLine = 0;
    std::int64_t EndLine = 0;
    bool TookRows = false;
    // Read on its own line because a quote was never closed: the quote opened here is open at
    // its end (Unclosed), and was the one that never closed (NeverClosed).
    bool Unclosed = false;
    bool NeverClosed = false;
};

// A quoted field over several lines took rows when a line of it has as many separators as a row
// has: a text broken over lines hardly has.
bool TookRows(const std::vector<std::string>& fields, char separator) {
    for (const std::string& field : fields) {
        if (field.find('\n') == std::string::npos)
            continue;
        for (const TSourceLine& line : SplitLines(field))
            if (std::count(line.Text.begin(), line.Text.end(), separator) >= 5)
                return true;
    }
    return false;
}

// The rows of text cut at separator, each with the line it begins on; rows that are nothing but
// blanks hold no question and are left out, and a spreadsheet's empty columns on the right are
// dropped. libcsv lets a quoted field go on over line ends; a quote that never closes would take
// every row after it, so then the lines from the row it opened in on are each read on their own.
// Each row goes to onRow as it is read, so that no copy of a large source is held; without one
// the rows of six fields are only counted (for the choice of the separator).
using TRowSink = std::function<void(const TRow&)>;
std::size_t ReadRows(std::string_view text, char separator, const TRowSink* onRow = nullptr) {
    struct TState {
        const TRowSink* Sink = nullptr;
        std::size_t Fitting = 0;
        bool Unclosed = false; // the row now read on its own line has an open quote at its end
        bool NeverClosed = false;
        std::vector<std::string> Fields;
        std::int64_t Line = 0;
        std::int64_t QuoteLine = 0;
        std::int64_t CurrentLine = 0;
        bool InRow = false;
        char Separator = ';';
        // What a callback raised: no exception may pass through libcsv's C, so it waits here
        // until libcsv has returned.
        std::exception_ptr Failure;
    } state;
    state.Sink = onRow;
    state.Separator = separator;
    const auto onField = [](void* field, std::size_t size, void* data) {
        auto& s = *static_cast<TState*>(data);
        if (s.Failure)
            return;
        try {
            s.Fields.emplace_back(static_cast<const char*>(field), size);
        } catch (...) {
            s.Failure = std::current_exception();
        }
    };
    static constexpr auto takeRow = [](TState& s) {
        TRow row{s.Line, std::move(s.Fields)};
        s.Fields.clear();
        const std::int64_t quoteLine = s.QuoteLine;
        s.InRow = false;
        s.QuoteLine = 0;
        if (s.Unclosed && !row.Fields.empty() && row.Fields.back().ends_with('\n'))
            row.Fields.back().pop_back();
        if (std::all_of(row.Fields.begin(), row.Fields.end(),
                        [](const std::string& field) { return TrimSpaces(field).empty(); }))
            return;
        while (row.Fields.size() > 6 && TrimSpaces(row.Fields.back()).empty())
            row.Fields.pop_back();
        s.Fitting += row.Fields.size() == 6;
        if (s.Sink == nullptr)
            return;
        if (quoteLine != 0) {
            row.QuoteLine = quoteLine;
            row.EndLine = s.CurrentLine;
            row.TookRows = TookRows(row.Fields, s.Separator);
        }
        row.Unclosed = s.Unclosed;
        row.NeverClosed = s.NeverClosed;
        (*s.Sink)(row);
    };
    const auto onCsvRow = [](int, void* data) {
        auto& s = *static_cast<TState*>(data);
        if (s.Failure)
            return;
        try {
            takeRow(s);
        } catch (...) {
            s.Failure = std::current_exception();
        }
    };
    const auto start = [&](csv_parser& parser) {
        if (csv_init(&parser, 0) != 0)
            throw std::bad_alloc();
        csv_set_delim(&parser, static_cast<unsigned char>(separator));
    };
    const auto raised = [&](csv_parser& parser) {
        if (state.Failure) {
            csv_free(&parser);
            std::rethrow_exception(state.Failure);
        }
    };
    const auto feed = [&](csv_parser& parser, std::string_view piece) {
        if (csv_parse(&parser, piece.data(), piece.size(), onField, onCsvRow, &state) !=
            piece.size()) {
            csv_free(&parser);
            throw std::bad_alloc(); // without CSV_STRICT only memory can fail
        }
        raised(parser);
    };
    const auto finish = [&](csv_parser& parser) {
        csv_fini(&parser, onField, onCsvRow, &state);
        raised(parser);
    };
    const std::vector<TSourceLine> lines = SplitLines(text);
    csv_parser parser;
    start(parser);
    std::size_t rowStart = 0; // the index in lines of the line the open row began on
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TSourceLine& line = lines[i];
        state.CurrentLine = line.Number;
        // libcsv passes over empty lines; a row begins on the first line with anything on it.
        if (!state.InRow && !TrimSpaces(line.Text).empty()) {
            state.InRow = true;
            state.Line = line.Number;
            rowStart = i;
        }
        feed(parser, line.Text);
        feed(parser, "\n");
        // Only a quote keeps a row open over the end of a line.
        if (state.InRow && state.QuoteLine == 0)
            state.QuoteLine = line.Number;
    }
    if (!state.InRow) {
        finish(parser);
        csv_free(&parser);
    } else {
        // A quote never closed: the row it is in is dropped, and its lines are read again.
        csv_free(&parser);
        const std::int64_t neverClosed = state.QuoteLine;
        state.Fields.clear();
        state.QuoteLine = 0;
        start(parser);
        for (std::size_t i = rowStart; i < lines.size(); ++i) {
            const TSourceLine& line = lines[i];
            if (TrimSpaces(line.Text).empty())
                continue;
            state.InRow = true;
            state.Line = line.Number;
            state.CurrentLine = line.Number;
            feed(parser, line.Text);
            feed(parser, "\n");
            if (!state.InRow)
                continue;
            state.Unclosed = true;
            state.NeverClosed = line.Number == neverClosed;
            finish(parser);
            state.Unclosed = false;
            state.NeverClosed = false;
        }
        csv_free(&parser);
    }
    return state.Fitting;
}

// The separator that gives the most rows of six fields in the start of the text (how many, in
// fitting): ";" unless "," or a tab gives more.
char Separator(std::string_view text, std::size_t* fitting = nullptr) {
    text = SourceStart(text);
    char best = ';';
    std::size_t bestCount = ReadRows(text, ';', nullptr);
    for (const char other : {',', '\t'}) {
        const std::size_t count = ReadRows(text, other, nullptr);
        if (count > bestCount) {
            best = other;
            bestCount = count;
        }
    }
    if (fitting != nullptr)
        *fitting = bestCount;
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
    bool first = true;
    const TRowSink onRow = [&](const TRow& row) {
        if (std::exchange(first, false) && IsHeader(row))
            return;
        TQuestionDraft draft;
        draft.Line = row.Line;
        std::string quote;
        if (row.NeverClosed)
            quote = "кавычка, открытая в этой строке, не закрыта до конца файла: строки после неё "
                    "прочитаны каждая отдельно";
        else if (row.Unclosed)
            quote = "кавычка, открытая в этой строке, не закрыта до её конца";
        if (row.TookRows) {
            const std::int64_t first = row.QuoteLine + 1;
            draft.Reject(result,
                         "кавычка, открытая в строке " + std::to_string(row.QuoteLine) +
                             ", закрыта только в строке " + std::to_string(row.EndLine) + ", и " +
                             (first == row.EndLine ? "строка " + std::to_string(first) + " вошла"
                                                   : "строки " + std::to_string(first) + "–" +
                                                         std::to_string(row.EndLine) + " вошли") +
                             " в одно поле");
            return;
        }
        if (row.Fields.size() != 6) {
            draft.Reject(result, !quote.empty()
                                     ? quote
                                     : "полей в строке " + std::to_string(row.Fields.size()) +
                                           ", а нужно шесть: вопрос, четыре ответа и верный");
            return;
        }
        // A row of six fields read on its own line is taken, and the quote named all the same.
        if (!quote.empty())
            result.Notes.push_back({row.Line, {}, quote, true, true});
        draft.Question = row.Fields[0];
        for (std::size_t i = 1; i <= 4; ++i)
            draft.Answers.push_back(row.Fields[i]);
        const std::string_view right = TrimSpaces(row.Fields[5]);
        const std::optional<std::vector<std::size_t>> indexes = RightIndexes(right);
        if (!indexes) {
            draft.Reject(result, "верный ответ «" + std::string(right) +
                                     "» — не номер от 1 до 4 и не буква от а до г");
            return;
        }
        draft.Rights = *indexes;
        draft.Finish(result);
    };
    ReadRows(text, Separator(text), &onRow);
}

std::size_t CountCsvRows(std::string_view text) {
    std::size_t fitting = 0;
    Separator(text, &fitting);
    return fitting;
}
