// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A corpus of plain tests as teachers' files come, for the checks that an edit undone gives back
// the very bytes: each encoding a test is read in (Windows-1251, UTF-8 with a mark, UTF-16LE with
// a mark, and for a teacher's .txt UTF-8 without one), every kind of line end and runs of blank
// lines, values in quotes or with blanks around them, a Right of 0x03, 7 or nothing, keys missing,
// repeated, in another case or without "=", unknown keys and sections, comments, sections
// missing, named twice or in another case, [INFO] missing or last, ill-formed UTF-8 (a cut E2 82,
// a lone 0x80), letters Windows-1251 lacks, the byte 0x98 it leaves unassigned, a NUL. The same
// seed gives the same files on every platform.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TCorpusTest {
    std::string Name;  // "corpus-N.txt" (a teacher's source) or "corpus-N.t4t" (a test)
    std::string Bytes; // the plain text as it is on disk, before any encryption
};

namespace corpus {

// A small generator of its own, so that the files do not hang on the library's distributions.
class TRandom {
public:
    explicit TRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }
    bool Chance(std::size_t percent) { return Below(100) < percent; }
    template <class T> const T& Pick(const std::vector<T>& items) {
        return items[Below(items.size())];
    }

private:
    std::uint32_t state_;
};

// UTF-8 (well-formed) as UTF-16LE with its mark; an unpaired surrogate when asked.
inline std::string ToUtf16LeWithMark(const std::string& utf8, bool loneSurrogate) {
    std::string out = "\xFF\xFE";
    auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = b;
        std::size_t length = 1;
        if (b >= 0xF0) {
            cp = b & 0x07;
            length = 4;
        } else if (b >= 0xE0) {
            cp = b & 0x0F;
            length = 3;
        } else if (b >= 0xC0) {
            cp = b & 0x1F;
            length = 2;
        }
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    if (loneSurrogate)
        unit(0xD83D);
    return out;
}

// Windows-1251 bytes of the Russian and ASCII letters the corpus writes in that encoding.
inline std::string ToCp1251(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += utf8[i++];
            continue;
        }
        const std::uint32_t cp =
            ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        i += 2;
        if (cp >= 0x410 && cp <= 0x44F)
            out += static_cast<char>(cp - 0x410 + 0xC0);
        else if (cp == 0x401)
            out += '\xA8';
        else if (cp == 0x451)
            out += '\xB8';
        else if (cp == 0xAB)
            out += '\xAB';
        else if (cp == 0xBB)
            out += '\xBB';
        else
            out += '?';
    }
    return out;
}

enum class TEncoding { Cp1251, Utf8Bom, Utf16LeBom, Utf8 };

struct TLineOut {
    std::string Content;
    std::string End;
};

class TCorpusWriter {
public:
    TCorpusWriter(std::uint32_t seed, bool source) : random_(seed), source_(source) {}

    std::string Make() {
        const std::vector<TEncoding> encodings =
            source_
                ? std::vector<TEncoding>{TEncoding::Cp1251, TEncoding::Utf8Bom,
                                         TEncoding::Utf16LeBom, TEncoding::Utf8, TEncoding::Utf8}
                : std::vector<TEncoding>{TEncoding::Cp1251, TEncoding::Cp1251, TEncoding::Utf8Bom,
                                         TEncoding::Utf16LeBom};
        encoding_ = random_.Pick(encodings);
        const std::vector<std::string> ends{"\r\n", "\r\n", "\n", "\r"};
        eol_ = random_.Pick(ends);
        mixedEnds_ = random_.Chance(20);

        const int count = 1 + static_cast<int>(random_.Below(6));
        std::vector<int> numbers;
        for (int n = 1; n <= count; ++n)
            numbers.push_back(n);
        if (count > 2 && random_.Chance(20))
            numbers.erase(
                numbers.begin() + 1 +
                static_cast<std::ptrdiff_t>(random_.Below(static_cast<std::size_t>(count - 2))));
        if (numbers.size() > 2 && random_.Chance(20))
            std::swap(numbers[numbers.size() - 1], numbers[numbers.size() - 2]);

        const bool infoFirst = random_.Chance(80);
        const bool info = infoFirst || random_.Chance(50);
        if (random_.Chance(15))
            Line("; " + Text(), true);
        if (info && infoFirst)
            Info(count);
        for (const int n : numbers) {
            Question(n);
            if (random_.Chance(10))
                Unknown();
            if (random_.Chance(8))
                Question(n); // the same name again, never read
        }
        if (info && !infoFirst)
            Info(count);
        if (!lines_.empty() && random_.Chance(30))
            lines_.back().End.clear();
        std::string text;
        for (const TLineOut& line : lines_)
            text += line.Content + line.End;
        switch (encoding_) {
        case TEncoding::Cp1251:
            return cp1251_;
        case TEncoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case TEncoding::Utf16LeBom:
            return ToUtf16LeWithMark(text, random_.Chance(10));
        case TEncoding::Utf8:
            return text;
        }
        return text;
    }

private:
    // A line in the corpus's text; for Windows-1251 the bytes are kept beside, with raw bytes
    // such as 0x98 that no UTF-8 letter gives.
    void Line(const std::string& content, bool blankAfter = false, const std::string& raw = {}) {
        std::string end =
            mixedEnds_ ? random_.Pick(std::vector<std::string>{"\r\n", "\n", "\r"}) : eol_;
        if (blankAfter || random_.Chance(12))
            end += end.substr(0, end.size() == 2 ? 2 : 1) + (random_.Chance(30) ? end : "");
        lines_.push_back({content, end});
        cp1251_ += (raw.empty() ? ToCp1251(content) : raw) + end;
    }

    std::string Text() {
        static const std::vector<std::string> words{
            "Столица", "России", "Москва", "Казань", "ёж",   "Пушкин", "«Онегин»", "x^2",
            "река",    "Волга",  "1812",   "Омск",   "поле", "a+b",    "Тверь",    "Ё"};
        std::string text = random_.Pick(words);
        for (std::size_t k = random_.Below(4); k > 0; --k)
            text += " " + random_.Pick(words);
        return text;
    }

    // A value of a text key with what makes it odd, and its Windows-1251 bytes.
    std::pair<std::string, std::string> Value() {
        std::string text = Text();
        std::string raw;
        const bool utf8 = encoding_ == TEncoding::Utf8Bom || encoding_ == TEncoding::Utf8;
        switch (random_.Below(14)) {
        case 0:
            text = "\"" + text + "\"";
            break;
        case 1:
            text = "'" + text + "'";
            break;
        case 2:
            text = "  " + text + " \t";
            break;
        case 3:
            text.clear();
            break;
        case 4:
            if (utf8)
                text += "\xE2\x82"; // a letter cut short
            else if (encoding_ == TEncoding::Cp1251)
                raw = ToCp1251(text) + "\x98";
            break;
        case 5:
            if (utf8)
                text = "\x80" + text;
            break;
        case 6:
            if (encoding_ != TEncoding::Cp1251)
                text += " \xD3\x99 \xCE\xA9"; // ә and Ω, which Windows-1251 lacks
            break;
        case 7:
            text = "\"" + text + " \"\"в\"\" кавычках\"";
            break;
        default:
            break;
        }
        if (raw.empty())
            raw = ToCp1251(text);
        return {text, raw};
    }

    void Key(const std::string& key, const std::string& value, const std::string& raw) {
        static const std::vector<std::string> forms{"=", "=", "=", " = ", "= ", " ="};
        const std::string form = random_.Pick(forms);
        std::string name = key;
        if (random_.Chance(8))
            for (char& c : name)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        const std::string lead = random_.Chance(10) ? "  " : "";
        const std::string tail = random_.Chance(8) ? " " : "";
        Line(lead + name + form + value + tail, false,
             ToCp1251(lead + name + form) + raw + ToCp1251(tail));
    }

    void Info(int count) {
        Line(random_.Chance(85) ? "[INFO]" : "[info]");
        static const std::vector<std::string> totals{"", "", "", "0x0", " ", "Ошибка", "00"};
        std::string total = std::to_string(count);
        const std::string odd = random_.Pick(totals);
        if (odd == "0x0")
            total = "0x0" + total;
        else if (odd == "00")
            total = "0" + total;
        else if (!odd.empty())
            total = odd == " " ? " " + total + " " : odd;
        if (random_.Chance(92))
            Key("NumberOfQuestions", total, ToCp1251(total));
        if (random_.Chance(20)) {
            const std::string author = Text();
            Key("Author", author, ToCp1251(author));
        }
    }

    void Question(int n) {
        static const std::vector<std::string> headers{"[Question_%]",   "[Question_%]",
                                                      "[Question_%]",   "[question_%]",
                                                      "[ Question_% ]", "[QUESTION_%] ; ещё"};
        std::string header = random_.Pick(headers);
        header.replace(header.find('%'), 1, std::to_string(n));
        Line(header);
        std::vector<std::string> keys{"Question", "Answer_1", "Answer_2",
                                      "Answer_3", "Answer_4", "Right"};
        if (random_.Chance(15))
            std::swap(keys[random_.Below(keys.size())], keys[random_.Below(keys.size())]);
        for (const std::string& key : keys) {
            if (random_.Chance(8))
                continue; // missing
            if (key == "Right") {
                static const std::vector<std::string> rights{"1", "2",   "3", "4",    "1",
                                                             "2", "3",   "4", "0x03", "7",
                                                             "",  " 2 ", "x", "$2",   "02"};
                const std::string right = random_.Pick(rights);
                Key(key, right, ToCp1251(right));
            } else {
                const auto [value, raw] = Value();
                Key(key, value, raw);
            }
            if (random_.Chance(5)) {
                const auto [again, raw] = Value();
                Key(key, again, raw); // repeated: the first is read
            }
            if (random_.Chance(5))
                Line("; " + Text());
            if (random_.Chance(4))
                Line("Orphan");
            if (random_.Chance(4))
                Key("Picture", "a.png", "a.png");
            if (random_.Chance(2) && encoding_ == TEncoding::Cp1251)
                Line("Note=a", false, std::string("Note=a\0b", 8));
        }
    }

    void Unknown() {
        Line("[Автор]");
        const std::string name = Text();
        Key("Name", name, ToCp1251(name));
    }

    TRandom random_;
    bool source_;
    TEncoding encoding_ = TEncoding::Cp1251;
    std::string eol_;
    bool mixedEnds_ = false;
    std::vector<TLineOut> lines_;
    std::string cp1251_;
};

} // namespace corpus

// count files, a third of them teachers' sources (.txt), the rest tests (.t4t).
inline std::vector<TCorpusTest> VariedTests(std::size_t count, std::uint32_t seed) {
    std::vector<TCorpusTest> tests;
    for (std::size_t i = 0; i < count; ++i) {
        const bool source = i % 3 == 2;
        corpus::TCorpusWriter writer(seed + static_cast<std::uint32_t>(i) * 7919u, source);
        tests.push_back(
            {"corpus-" + std::to_string(i) + (source ? ".txt" : ".t4t"), writer.Make()});
    }
    return tests;
}
