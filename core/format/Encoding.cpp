// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/format/Encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Windows-1251 bytes 0x80..0xFF as Unicode code points; 0x98 is unassigned.
constexpr std::array<char16_t, 128> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

TTextEncoding TestTextEncoding(std::string_view bytes, std::size_t& markSize) {
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) {
        markSize = Utf8Bom.size();
        return TTextEncoding::Utf8Bom;
    }
    if (bytes.substr(0, Utf16LeBom.size()) == Utf16LeBom) {
        markSize = Utf16LeBom.size();
        return TTextEncoding::Utf16LeBom;
    }
    markSize = 0;
    return TTextEncoding::Cp1251;
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

TUtf8Step DecodeUtf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const unsigned char lead = byte(0);
    TUtf8Step step;
    step.Length = 1;
    if (lead < 0x80) {
        step.CodePoint = lead;
        step.WellFormed = true;
        return step;
    }
    // The ranges of the second byte that keep a sequence well-formed: they exclude overlong
    // forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return step;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (pos + k == text.size()) {
            step.Truncated = true;
            return step;
        }
        const unsigned char b = byte(k);
        if (k == 1 ? (b < low || b > high) : !IsContinuation(b))
            return step;
        cp = (cp << 6) | (b & 0x3F);
        step.Length = k + 1;
    }
    step.CodePoint = cp;
    step.WellFormed = true;
    return step;
}

namespace {

// The UTF-8 of each Windows-1251 byte 0x80..0xFF: two or three bytes, the length last.
struct TCp1251Utf8 {
    std::array<char, 3> Bytes{};
    unsigned char Length = 0;
};
constexpr std::array<TCp1251Utf8, 128> Cp1251HighUtf8 = [] {
    std::array<TCp1251Utf8, 128> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char32_t cp = Cp1251High[i];
        TCp1251Utf8& entry = table[i];
        if (cp < 0x800) {
            entry.Bytes = {static_cast<char>(0xC0 | (cp >> 6)),
                           static_cast<char>(0x80 | (cp & 0x3F)), 0};
            entry.Length = 2;
        } else {
            entry.Bytes = {static_cast<char>(0xE0 | (cp >> 12)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
            entry.Length = 3;
        }
    }
    return table;
}();

} // namespace

namespace {

// The UTF-8 of every Windows-1251 byte, its bytes in the low ones of a word, for a store of four
// bytes whatever the length; the length apart.
struct TCp1251Word {
    std::array<std::uint32_t, 256> Bytes{};
    std::array<unsigned char, 256> Length{};
};
static_assert(std::endian::native == std::endian::little, "the words are stored low byte first");
constexpr TCp1251Word Cp1251Words = [] {
    TCp1251Word table{};
    for (std::size_t b = 0; b < 256; ++b) {
        if (b < 0x80) {
            table.Bytes[b] = static_cast<std::uint32_t>(b);
            table.Length[b] = 1;
            continue;
        }
        const TCp1251Utf8& entry = Cp1251HighUtf8[b - 0x80];
        for (std::size_t k = 0; k < entry.Length; ++k)
            table.Bytes[b] |= std::uint32_t(static_cast<unsigned char>(entry.Bytes[k])) << (8 * k);
        table.Length[b] = entry.Length;
    }
    return table;
}();

} // namespace

void AppendCp1251AsUtf8(std::string_view text, std::string& out) {
    // The result's exact size first: a byte from 0x80 on takes two, and those below 0xC0 (signs,
    // not letters) may take three, which are counted one by one only when there are any.
    std::size_t high = 0;
    std::size_t signs = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        high += b >= 0x80;
        signs += b >= 0x80 && b < 0xC0;
    }
    std::size_t size = text.size() + high;
    if (signs > 0)
        for (const char c : text)
            size += Cp1251Words.Length[static_cast<unsigned char>(c)] == 3;
    // Each character stored as a word of four bytes; the room for the last one's spare bytes is
    // taken off at the end.
    const std::size_t start = out.size();
    out.resize(start + size + 3);
    char* to = out.data() + start;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const std::uint32_t word = Cp1251Words.Bytes[b];
        std::memcpy(to, &word, sizeof word);
        to += Cp1251Words.Length[b];
    }
    out.resize(start + size);
}

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    AppendCp1251AsUtf8(text, out);
    return out;
}

namespace {

// The letters above U+007F all lie below U+2123 (the last is U+2122, the trade mark sign), so a
// table indexed by the code point answers in one load; 0 where Windows-1251 has no byte.
constexpr char32_t Cp1251TableSize = 0x2123;
constexpr std::array<unsigned char, Cp1251TableSize> Cp1251Reverse = [] {
    std::array<unsigned char, Cp1251TableSize> table{};
    for (std::size_t i = 0; i < Cp1251High.size(); ++i)
        if (Cp1251High[i] != Replacement)
            table[Cp1251High[i]] = static_cast<unsigned char>(0x80 + i);
    return table;
}();

} // namespace

std::optional<unsigned char> Cp1251Byte(char32_t cp) {
    if (cp < 0x80)
        return static_cast<unsigned char>(cp);
    if (cp >= Cp1251TableSize || Cp1251Reverse[cp] == 0)
        return std::nullopt;
    return Cp1251Reverse[cp];
}

namespace {

// Whether the eight bytes at p are all ASCII.
bool AsciiWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

} // namespace

namespace {

// The Windows-1251 byte of each two-byte UTF-8 sequence, by its lead byte (C2..DF) and the low six
// bits of its second; 0 where there is none.
constexpr std::array<std::array<unsigned char, 64>, 0xE0 - 0xC2> Cp1251OfTwoBytes = [] {
    std::array<std::array<unsigned char, 64>, 0xE0 - 0xC2> table{};
    for (std::size_t lead = 0; lead < table.size(); ++lead)
        for (std::size_t low = 0; low < 64; ++low) {
            const char32_t cp = char32_t((lead + 0xC2 - 0xC0) << 6) | char32_t(low);
            table[lead][low] = cp < Cp1251TableSize ? Cp1251Reverse[cp] : 0;
        }
    return table;
}();

// Most of a Russian text is ASCII and the letters А..я, U+0410..U+044F: D0 90..BF and D1 80..8F.
// A block of such text alone is told, and converted, without a branch per character.
constexpr std::size_t PlainBlock = 64;

// The length of the block of such text at c (PlainBlock bytes, or one less when the last is a
// lead byte, whose character the next block takes), or 0 when it holds anything else.
std::size_t PlainRussianBlock(const unsigned char* c) {
    // The first byte begins a character.
    if ((c[0] & 0xC0) == 0x80 || (c[0] >= 0x80 && c[0] != 0xD0 && c[0] != 0xD1))
        return 0;
    // Each pair of neighbours: a lead byte D0 or D1 is followed by its one continuation byte in
    // the letters' range, and nothing else is a continuation byte. Bytes and no branch, so that
    // the compiler makes vector code of it.
    std::uint8_t bad = 0;
    for (std::size_t i = 1; i < PlainBlock; ++i) {
        const std::uint8_t a = c[i - 1];
        const std::uint8_t b = c[i];
        const std::uint8_t afterD0 = a == 0xD0;
        const std::uint8_t afterD1 = a == 0xD1;
        const std::uint8_t continuation = (b & 0xC0) == 0x80;
        const std::uint8_t known = (b < 0x80) | (b == 0xD0) | (b == 0xD1) | continuation;
        bad |= static_cast<std::uint8_t>((known ^ 1) | (continuation ^ (afterD0 | afterD1)) |
                                         (afterD0 & (b < 0x90)) | (afterD1 & (b >= 0x90)));
    }
    if (bad != 0)
        return 0;
    const std::uint8_t last = c[PlainBlock - 1];
    return last == 0xD0 || last == 0xD1 ? PlainBlock - 1 : PlainBlock;
}

// The Windows-1251 bytes of the first `length` bytes of a block that PlainRussianBlock took,
// written at out; returns the number written.
std::size_t ConvertPlainRussianBlock(const unsigned char* c, std::size_t length, char* out) {
    // Each byte goes where the bytes before it that stay put it; a lead byte is written there
    // too, and its continuation byte, which comes next, writes over it.
    std::size_t written = 0;
    unsigned previous = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned b = c[i];
        // А..п (D0 90..BF) are C0..EF, р..я (D1 80..8F) F0..FF; ASCII stays.
        const unsigned letter = previous == 0xD0 ? b + 0x30 : b + 0x70;
        out[written] = static_cast<char>(b < 0x80 ? b : letter);
        written += static_cast<unsigned>(b != 0xD0) & static_cast<unsigned>(b != 0xD1);
        previous = b;
    }
    return written;
}

// The run of characters from pos that have a Windows-1251 byte, each written at `to` when Write.
template <bool Write> std::size_t Cp1251Run(std::string_view text, std::size_t pos, char*& to) {
    const char* const bytes = text.data();
    const auto* const unsignedBytes = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t size = text.size();
    char* out = to;
    while (pos < size) {
        if (size - pos >= PlainBlock) {
            if (const std::size_t length = PlainRussianBlock(unsignedBytes + pos)) {
                if constexpr (Write)
                    out += ConvertPlainRussianBlock(unsignedBytes + pos, length, out);
                pos += length;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        if (lead < 0x80) {
            if constexpr (Write)
                *out++ = bytes[pos];
            ++pos;
            continue;
        }
        unsigned char byte = 0;
        std::size_t length = 2;
        if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < size) {
            // Two bytes: well-formed whenever the second continues.
            const auto second = static_cast<unsigned char>(bytes[pos + 1]);
            if (IsContinuation(second))
                byte = Cp1251OfTwoBytes[lead - 0xC2][second & 0x3F];
        } else {
            const TUtf8Step step = DecodeUtf8(text, pos);
            if (step.WellFormed && step.CodePoint < Cp1251TableSize)
                byte = Cp1251Reverse[step.CodePoint];
            length = step.Length;
        }
        if (byte == 0)
            break;
        if constexpr (Write)
            *out++ = static_cast<char>(byte);
        pos += length;
    }
    to = out;
    return pos;
}

} // namespace

std::size_t Utf8ToCp1251Run(std::string_view text, std::size_t pos, char*& to) {
    return Cp1251Run<true>(text, pos, to);
}

std::size_t Utf8Cp1251Span(std::string_view text, std::size_t pos) {
    char* none = nullptr;
    return Cp1251Run<false>(text, pos, none);
}

void TUtf16LeDecoder::Unit(char16_t u, std::string& out) {
    if (highSurrogate_ != 0) {
        const char16_t high = std::exchange(highSurrogate_, 0);
        if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(0x10000 + ((char32_t(high) - 0xD800) << 10) + (u - 0xDC00), out);
            return;
        }
        AppendUtf8(Replacement, out);
    }
    if (u >= 0xD800 && u <= 0xDBFF)
        highSurrogate_ = u;
    else
        AppendUtf8(u >= 0xD800 && u <= 0xDFFF ? Replacement : char32_t(u), out);
}

void TUtf16LeDecoder::Feed(std::string_view piece, std::string& out) {
    std::size_t i = 0;
    if (oddByte_ >= 0 && !piece.empty()) {
        Unit(static_cast<char16_t>(oddByte_ | (static_cast<unsigned char>(piece[0]) << 8)), out);
        oddByte_ = -1;
        i = 1;
    }
    for (; i + 1 < piece.size(); i += 2)
        Unit(static_cast<char16_t>(static_cast<unsigned char>(piece[i]) |
                                   (static_cast<unsigned char>(piece[i + 1]) << 8)),
             out);
    if (i < piece.size())
        oddByte_ = static_cast<unsigned char>(piece[i]);
}

void TUtf16LeDecoder::Finish(std::string& out) {
    if (highSurrogate_ != 0)
        AppendUtf8(Replacement, out);
    if (oddByte_ >= 0)
        AppendUtf8(Replacement, out); // half a code unit
    highSurrogate_ = 0;
    oddByte_ = -1;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    TUtf16LeDecoder decoder;
    decoder.Feed(bytes, out);
    decoder.Finish(out);
    return out;
}

void AppendSanitized(const TUtf8Step& step, std::string_view bytes, std::string& out) {
    if (step.WellFormed) {
        out.append(bytes);
        return;
    }
    // One replacement for the longest start of a sequence that cannot be completed.
    AppendUtf8(Replacement, out);
}

std::string SanitizeUtf8(std::string_view text) {
    // Most texts are well-formed: they are found so at speed and copied whole.
    std::size_t pos = FindIllFormedUtf8(text);
    if (pos == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, pos));
    while (pos < text.size()) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        AppendSanitized(step, text.substr(pos, step.Length), out);
        pos += step.Length;
    }
    return out;
}

void TTestTextDecoder::Decide() {
    encoding_ = TestTextEncoding(head_, mark_);
    decided_ = true;
}

void TTestTextDecoder::Pass(std::string_view text, const TTextSink& onText) {
    if (encoding_ != TTextEncoding::Utf16LeBom) {
        if (!text.empty())
            onText(text);
        return;
    }
    buffer_.clear();
    utf16_.Feed(text, buffer_);
    if (!buffer_.empty())
        onText(buffer_);
}

void TTestTextDecoder::Feed(std::string_view piece, const TTextSink& onText) {
    if (decided_) {
        Pass(piece, onText);
        return;
    }
    // The byte-order mark decides the encoding; it may take the first three bytes.
    head_.append(piece);
    if (head_.size() < Utf8Bom.size())
        return;
    Decide();
    const std::string head = std::move(head_);
    head_.clear();
    Pass(std::string_view(head).substr(mark_), onText);
}

void TTestTextDecoder::Finish(const TTextSink& onText) {
    if (!decided_) {
        Decide();
        Pass(std::string_view(head_).substr(std::min(mark_, head_.size())), onText);
        head_.clear();
    }
    if (encoding_ == TTextEncoding::Utf16LeBom) {
        buffer_.clear();
        utf16_.Finish(buffer_);
        if (!buffer_.empty())
            onText(buffer_);
    }
}

void TPlainTestToUtf8::Convert(std::string_view text, std::string& out) {
    switch (decoder_.Encoding()) {
    case TTextEncoding::Utf8Bom:
        utf8_.Feed(text, [&](const TUtf8Step& step, std::string_view bytes) {
            AppendSanitized(step, bytes, out);
        });
        break;
    case TTextEncoding::Utf16LeBom:
        out.append(text); // UTF-8 already, and well-formed
        break;
    default:
        AppendCp1251AsUtf8(text, out);
    }
}

void TPlainTestToUtf8::Feed(std::string_view piece, std::string& out) {
    decoder_.Feed(piece, [&](std::string_view text) { Convert(text, out); });
}

void TPlainTestToUtf8::Finish(std::string& out) {
    decoder_.Finish([&](std::string_view text) { Convert(text, out); });
    utf8_.Finish(
        [&](const TUtf8Step& step, std::string_view bytes) { AppendSanitized(step, bytes, out); });
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if (!IsContinuation(static_cast<unsigned char>(c)))
            ++count;
    return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsContinuation(static_cast<unsigned char>(text[pos]))) {
            if (count == 0)
                break;
            --count;
        }
    }
    return text.substr(0, pos);
}

std::size_t FindIllFormedUtf8(std::string_view text) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        if (pos + 8 <= size && AsciiWord(bytes + pos)) {
            pos += 8;
            continue;
        }
        if (size - pos >= PlainBlock) {
            // ASCII and the Russian letters, a block at a time.
            if (const std::size_t length =
                    PlainRussianBlock(reinterpret_cast<const unsigned char*>(bytes) + pos)) {
                pos += length;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < size &&
            IsContinuation(static_cast<unsigned char>(bytes[pos + 1]))) {
            pos += 2;
            continue;
        }
        const TUtf8Step step = DecodeUtf8(text, pos);
        if (!step.WellFormed)
            return pos;
        pos += step.Length;
    }
    return std::string_view::npos;
}

std::optional<std::string> Utf8ToCp1251(std::string_view text, std::size_t& badOffset) {
    // Never more bytes than the UTF-8 has.
    std::string out(text.size(), '\0');
    char* to = out.data();
    const std::size_t stop = Utf8ToCp1251Run(text, 0, to);
    if (stop < text.size()) {
        badOffset = stop;
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}
