// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text encodings of test files: Windows-1251 (the classic one), UTF-8 and UTF-16LE. Everything
// inside the program is UTF-8; these convert at the edges. The decoders also take a text in
// pieces, so that a file of any size goes through them in fixed blocks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How a text is written. A test is read by its byte-order mark alone (UTF-8 or UTF-16LE with
// one, Windows-1251 otherwise); a teacher's source without a mark may also be plain UTF-8.
enum class TTextEncoding { Cp1251, Utf8, Utf8Bom, Utf16LeBom };

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view Utf16LeBom = "\xFF\xFE";
inline constexpr std::string_view Utf16BeBom = "\xFE\xFF";

// The encoding of a test's bytes as the reader takes them (Cp1251, Utf8Bom or Utf16LeBom), from
// their first bytes; markSize is set to the length of the byte-order mark.
TTextEncoding TestTextEncoding(std::string_view bytes, std::size_t& markSize);

// Appends one code point as UTF-8.
void AppendUtf8(char32_t codePoint, std::string& out);

// One step of UTF-8: a well-formed sequence, or the longest start of one that cannot be
// completed (a byte that begins nothing counts alone). Ill-formed: overlong forms, surrogates,
// values past U+10FFFF, a lead byte without its continuation bytes.
struct TUtf8Step {
    std::size_t Length = 0; // bytes taken, at least 1
    char32_t CodePoint = 0; // when WellFormed
    bool WellFormed = false;
    // The text ended inside a sequence that could still be completed; Length bytes are its start.
    bool Truncated = false;
};
// The step at text[pos], pos < text.size().
TUtf8Step DecodeUtf8(std::string_view text, std::size_t pos);

// Windows-1251 -> UTF-8. The byte 0x98, which Windows-1251 leaves unassigned, becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view text);
void AppendCp1251AsUtf8(std::string_view text, std::string& out);

// The Windows-1251 byte of a code point; nullopt when Windows-1251 has none.
std::optional<unsigned char> Cp1251Byte(char32_t codePoint);

// UTF-16LE (no byte-order mark) -> UTF-8. Unpaired surrogates become U+FFFD, and so does an odd
// last byte.
std::string Utf16LeToUtf8(std::string_view bytes);

// UTF-16LE -> UTF-8 in pieces: a code unit or a surrogate pair cut by the end of one piece is
// finished by the next, so the pieces together give what Utf16LeToUtf8 gives for the whole.
class TUtf16LeDecoder {
public:
    void Feed(std::string_view piece, std::string& out);
    void Finish(std::string& out);

private:
    void Unit(char16_t unit, std::string& out);

    int oddByte_ = -1;           // the first byte of a unit cut in two, or -1
    char16_t highSurrogate_ = 0; // waiting for its low half, or 0
};

// UTF-8 fed in pieces, step by step: a sequence cut by the end of one piece is decoded whole
// with the start of the next. onStep(const TUtf8Step&, std::string_view bytes) gets every step;
// after Finish, a sequence cut by the end of the text comes as an ill-formed, truncated step.
class TUtf8Reader {
public:
    template <class F> void Feed(std::string_view piece, F&& onStep);
    template <class F> void Finish(F&& onStep);

private:
    std::string carry_; // the start of a sequence cut by the end of the last piece
};

// Replaces ill-formed UTF-8 with U+FFFD, one for each longest start of a sequence that cannot be
// completed and one for each byte that can start none ("maximal subparts"): E2 82 is one, and a
// surrogate in UTF-8, ED A0 80, three.
std::string SanitizeUtf8(std::string_view text);
// Appends the replacements of one step of SanitizeUtf8.
void AppendSanitized(const TUtf8Step& step, std::string_view bytes, std::string& out);

// A test's bytes fed in pieces, turned into the text the reader parses: the byte-order mark
// taken off, UTF-16LE turned into UTF-8, anything else as it is. onText gets the text in pieces.
class TTestTextDecoder {
public:
    using TTextSink = std::function<void(std::string_view text)>;
    void Feed(std::string_view piece, const TTextSink& onText);
    void Finish(const TTextSink& onText);
    // Known once three bytes or the end have come.
    TTextEncoding Encoding() const { return encoding_; }

private:
    void Decide();
    void Pass(std::string_view text, const TTextSink& onText);

    bool decided_ = false;
    std::string head_; // the first bytes, until the byte-order mark is known
    TTextEncoding encoding_ = TTextEncoding::Cp1251;
    std::size_t mark_ = 0;
    TUtf16LeDecoder utf16_;
    std::string buffer_;
};

// A plain test turned into UTF-8 without a byte-order mark, read the way the program reads it (a
// mark decides between UTF-8 and UTF-16LE, anything else is Windows-1251), fed in pieces.
class TPlainTestToUtf8 {
public:
    void Feed(std::string_view piece, std::string& out);
    void Finish(std::string& out);

private:
    void Convert(std::string_view text, std::string& out);

    TTestTextDecoder decoder_;
    TUtf8Reader utf8_;
};

// The number of characters (code points) of well-formed UTF-8.
std::size_t Utf8Length(std::string_view text);
// The first `count` characters of well-formed UTF-8.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

// The byte offset of the first ill-formed UTF-8 sequence, or npos when there is none.
std::size_t FindIllFormedUtf8(std::string_view text);

// UTF-8 -> Windows-1251 from text[pos] on, each character's byte written at `to`, up to the first
// character that has none: one Windows-1251 lacks, an ill-formed sequence, or one cut by the end
// of the text. Returns that character's offset, or text.size() when all were written; `to` moves
// past the bytes written, never more than the bytes read.
std::size_t Utf8ToCp1251Run(std::string_view text, std::size_t pos, char*& to);
// The same run, only found: where Utf8ToCp1251Run would stop.
std::size_t Utf8Cp1251Span(std::string_view text, std::size_t pos);

// UTF-8 -> Windows-1251. On a character Windows-1251 cannot hold, returns nullopt and sets
// badOffset to its byte offset in `text`.
std::optional<std::string> Utf8ToCp1251(std::string_view text, std::size_t& badOffset);

template <class F> void TUtf8Reader::Feed(std::string_view piece, F&& onStep) {
    if (!carry_.empty()) {
        // The cut sequence is at most four bytes long; a step of its start and the piece's
        // first bytes uses all of the carried ones, as they begin a sequence that could go on.
        const std::size_t carried = carry_.size();
        carry_.append(piece.substr(0, 4 - carried));
        const TUtf8Step step = DecodeUtf8(carry_, 0);
        if (step.Truncated) {
            return; // the piece was shorter than the rest of the sequence
        }
        onStep(step, std::string_view(carry_).substr(0, step.Length));
        piece.remove_prefix(step.Length - carried);
        carry_.clear();
    }
    std::size_t pos = 0;
    while (pos < piece.size()) {
        const TUtf8Step step = DecodeUtf8(piece, pos);
        if (step.Truncated) {
            carry_.assign(piece.substr(pos));
            return;
        }
        onStep(step, piece.substr(pos, step.Length));
        pos += step.Length;
    }
}

template <class F> void TUtf8Reader::Finish(F&& onStep) {
    if (carry_.empty())
        return;
    const TUtf8Step step = DecodeUtf8(carry_, 0);
    onStep(step, std::string_view(carry_));
    carry_.clear();
}
