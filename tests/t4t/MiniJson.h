/*
 * Turns JSON text into a tree of TJson values by recursive descent. ParseJson makes a reader for
 * one text and asks it for the document; ReadValue picks the kind from the first character and
 * calls itself for members and elements. The reading methods share one position, which only moves
 * forward, so a reader serves for one document. A breach of the grammar is thrown from whatever
 * depth it is found at, and ReadDocument turns it into an empty optional. The tree holds its own
 * strings and does not depend on the text afterwards.
 */
#pragma once
// A small strict JSON reader for the tool's tests: it accepts exactly the JSON grammar (no
// trailing commas, no raw control characters in strings, nothing after the value), so a test
// that parses the tool's output also proves the output is valid JSON.

#include "core/Encoding.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Kind tells which one of the other fields holds the value; the rest keep their defaults. A null
// has no field of its own.
struct TJson {
    enum class TKind { Null, Bool, Number, String, Array, Object };
    TKind Kind = TKind::Null;
    bool Bool = false;
    double Number = 0;
    std::string String;
    std::vector<TJson> Array;
    // Members stay in the order of the text. A repeated key is kept twice, and look-ups find the
    // first one.
    std::vector<std::pair<std::string, TJson>> Object;

    bool Has(const std::string& key) const {
        for (const auto& [name, value] : Object)
            if (name == key)
                return true;
        return false;
    }
    // A missing key throws, and so does a value that is no object, since its member list is empty.
    // The reference is good as long as the tree is.
    const TJson& operator[](const std::string& key) const {
        for (const auto& [name, value] : Object)
            if (name == key)
                return value;
        throw std::out_of_range("no key " + key);
    }
    const TJson& operator[](std::size_t i) const { return Array.at(i); }
};

class TJsonReader {
public:
    explicit TJsonReader(std::string_view text) : text_(text) {}

    std::optional<TJson> ReadDocument() {
        try {
            TJson value = ReadValue();
            SkipBlanks();
            // Blanks may follow the value, but nothing else: "{} x" stops at the x, short of the
            // end, and is refused.
            if (pos_ != text_.size())
                return std::nullopt;
            return value;
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
    }

private:
    [[noreturn]] static void Fail() { throw std::invalid_argument("bad JSON"); }

    // These four are all the blanks JSON has; isspace would let through more.
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Running out of text is an error here, so a caller may step over the character it has just
    // peeked at.
    char Peek() {
        if (pos_ >= text_.size())
            Fail();
        return text_[pos_];
    }
    // Near the end substr gives a shorter piece, so a cut word such as "tru" compares unequal and
    // fails.
    void Expect(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            Fail();
        pos_ += word.size();
    }

    TJson ReadValue() {
        SkipBlanks();
        TJson value;
        switch (Peek()) {
        case '{': {
            value.Kind = TJson::TKind::Object;
            ++pos_;
            SkipBlanks();
            // The empty object is settled before the loop, because after a comma a key is
            // required: in {"a":1,} ReadString meets the brace and fails.
            if (Peek() == '}') {
                ++pos_;
                return value;
            }
            for (;;) {
                SkipBlanks();
                std::string key = ReadString();
                SkipBlanks();
                Expect(":");
                TJson member = ReadValue();
                value.Object.emplace_back(std::move(key), std::move(member));
                SkipBlanks();
                if (Peek() == '}') {
                    ++pos_;
                    return value;
                }
                Expect(",");
            }
        }
        case '[': {
            value.Kind = TJson::TKind::Array;
            ++pos_;
            SkipBlanks();
            if (Peek() == ']') {
                ++pos_;
                return value;
            }
            // Here too a comma must be followed by a value: in [1,] the bracket goes to
            // ReadNumber, which finds no digit.
            for (;;) {
                value.Array.push_back(ReadValue());
                SkipBlanks();
                if (Peek() == ']') {
                    ++pos_;
                    return value;
                }
                Expect(",");
            }
        }
        case '"':
            value.Kind = TJson::TKind::String;
            value.String = ReadString();
            return value;
        case 't':
            Expect("true");
            value.Kind = TJson::TKind::Bool;
            value.Bool = true;
            return value;
        case 'f':
            Expect("false");
            value.Kind = TJson::TKind::Bool;
            return value;
        case 'n':
            Expect("null");
            return value;
        default:
            value.Kind = TJson::TKind::Number;
            value.Number = ReadNumber();
            return value;
        }
    }

    // The form is checked by hand before the conversion, because stod also takes hexadecimal,
    // "inf" and a leading plus.
    double ReadNumber() {
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            if (pos_ == from)
                Fail();
        };
        if (Peek() == '-')
            ++pos_;
        // A leading zero stands alone. In "012" the number ends after the 0, and the 1 is then
        // refused where a comma, a bracket or the end is due.
        if (Peek() == '0')
            ++pos_;
        else
            digits();
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            digits();
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (Peek() == '+' || Peek() == '-')
                ++pos_;
            digits();
        }
        return std::stod(std::string(text_.substr(start, pos_ - start)));
    }

    // The digits come highest first: for 0416 the value grows as 0, 4, 0x41, 0x416.
    unsigned ReadHex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            ++pos_;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                Fail();
        }
        return value;
    }

    std::string ReadString() {
        Expect("\"");
        std::string out;
        for (;;) {
            const char c = Peek();
            ++pos_;
            if (c == '"')
                return out;
            // With a signed char the bytes of UTF-8 letters are negative; without the cast they
            // would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail();
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = Peek();
            ++pos_;
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = ReadHex4();
                // Characters above U+FFFF are written as two escapes. For D83D and DE00 the sum is
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A second half that is missing or out
                // of range fails, as does one that comes first.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    Expect("\\u");
                    const std::uint32_t low = ReadHex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    Fail();
                }
                AppendUtf8(static_cast<char32_t>(cp), out);
                break;
            }
            default:
                Fail();
            }
        }
    }

    // A view, not a copy: the text must outlive the reader.
    std::string_view text_;
    std::size_t pos_ = 0;
};

inline std::optional<TJson> ParseJson(std::string_view text) {
    return TJsonReader(text).ReadDocument();
}
