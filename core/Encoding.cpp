/*
 * Converts text between Windows-1251, UTF-16LE and UTF-8, and repairs, counts and cuts UTF-8.
 * AppendUtf8 does the encoding here and DecodeUtf8 the strict decoding. Cp1251High serves both
 * directions of Windows-1251: it is indexed directly on the way to UTF-8 and turned into a hash
 * map for the way back. Conversions to UTF-8 put U+FFFD where the input makes no sense and go on,
 * while Utf8ToCp1251 stops at the first place it cannot convert.
 */
#include "core/Encoding.h"

#include <array>
#include <cstdint>
#include <unordered_map>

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

// Decodes one well-formed UTF-8 sequence at text[pos]; returns its length, or 0 when the bytes
// there are ill-formed (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp) {
    // The caller must pass pos below text.size(). cp may be overwritten even when 0 is returned,
    // so use it only with a nonzero length.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length;
    // The smallest value that needs this length; anything lower is an overlong form. The bytes C0
    // AF decode to 0x2F, below 0x80, and are refused at the end.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed. This has to precede the loop, which
    // indexes text without a check.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

// Picks the shortest form by range, with six bits in each trailing byte: U+0416 gives 0xC0 | 0x10
// and 0x80 | 0x16, the bytes D0 96. cp is not checked, so callers must keep surrogates and values
// past U+10FFFF out.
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

void AppendCp1251AsUtf8(std::string_view text, std::string& out) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            AppendUtf8(Cp1251High[b - 0x80], out);
    }
}

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    AppendCp1251AsUtf8(text, out);
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i
                // steps over the low half, which would otherwise be taken for an unpaired
                // surrogate.
                AppendUtf8(0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00), out);
                ++i;
                continue;
            }
        }
        AppendUtf8(u >= 0xD800 && u <= 0xDFFF ? Replacement : char32_t(u), out);
    }
    return out;
}

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0) {
            AppendUtf8(Replacement, out);
            // Moves on by one byte, not by the length the lead byte promised, so that valid text
            // right after the damage survives: a cut-off E2 82 before "A" gives two U+FFFD and
            // then the A.
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (; pos < text.size(); ++pos) {
        // The end is noticed at the next lead byte, so the last character keeps its continuation
        // bytes: with two-byte letters and a count of 1, the loop passes bytes 0 and 1 and stops
        // at 2.
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            if (count == 0)
                break;
            --count;
        }
    }
    return text.substr(0, pos);
}

std::optional<std::string> Utf8ToCp1251(std::string_view text, std::size_t& badOffset) {
    // Built at the first call and only read afterwards. The unassigned slot is left out, so U+FFFD
    // in the input is refused, not written as 0x98.
    static const std::unordered_map<char32_t, unsigned char> reverse = [] {
        std::unordered_map<char32_t, unsigned char> map;
        for (std::size_t i = 0; i < Cp1251High.size(); ++i)
            if (Cp1251High[i] != Replacement)
                map.emplace(Cp1251High[i], static_cast<unsigned char>(0x80 + i));
        return map;
    }();
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0) {
            // Ill-formed input is reported just like a character without a Windows-1251 byte; the
            // result does not tell the two apart.
            badOffset = pos;
            return std::nullopt;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            const auto found = reverse.find(cp);
            if (found == reverse.end()) {
                badOffset = pos;
                return std::nullopt;
            }
            out += static_cast<char>(found->second);
        }
        pos += length;
    }
    return out;
}
