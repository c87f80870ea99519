#include "tools/t4t/SourceText.h"

#include "core/Encoding.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";
// The one byte Windows-1251 leaves unassigned.
constexpr unsigned char Cp1251Hole = 0x98;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[i], or 0 when it is ill-formed: no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(byte(i + k)))
            return 0;
    return length;
}

std::uint32_t DecodeAt(std::string_view text, std::size_t i) {
    const std::size_t length = SequenceLength(text, i);
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3:
        return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    case 4:
        return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
               (byte(3) & 0x3Fu);
    default:
        return 0xFFFD;
    }
}

// "строка L, столбец C" of a byte offset, as a text editor counts them: LF, CR LF and a lone CR
// each end one line; a column is one character (in UTF-8, one code point).
std::string PlaceOf(std::string_view text, std::size_t offset, bool utf8) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < offset && text[i + 1] == '\n')
                ++i;
            ++line;
            column = 1;
        } else if (!utf8 || !IsContinuation(c)) {
            ++column;
        }
    }
    return "строка " + std::to_string(line) + ", столбец " + std::to_string(column);
}

// Marks and format characters would vanish or garble the message if printed as they are.
bool Printable(std::uint32_t cp) {
    if (cp < 0xA0)
        return false;
    const bool invisible = (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) ||
                           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) ||
                           (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF;
    return !invisible;
}

std::string Source(const std::string& name) {
    return "«" + name + "»";
}

// The source's text as UTF-8 (without a mark) when it is a Unicode one; nullopt for
// Windows-1251.
std::optional<std::string> UnicodeText(std::string_view source, const std::string& sourceName) {
    switch (DetectSourceEncoding(source)) {
    case TTextEncoding::Utf8:
        return std::string(source);
    case TTextEncoding::Utf8Bom: {
        const std::string_view text = source.substr(Utf8Bom.size());
        const std::size_t bad = FindIllFormedUtf8(text);
        if (bad != std::string_view::npos)
            throw ESourceTextError(Source(sourceName) + ", " + PlaceOf(text, bad, true) +
                                   ": неправильная последовательность байтов UTF-8 (файл "
                                   "начинается с метки UTF-8)");
        return std::string(text);
    }
    case TTextEncoding::Utf16LeBom:
        return Utf16LeToUtf8(source.substr(Utf16LeBom.size()));
    case TTextEncoding::Cp1251:
        break;
    }
    return std::nullopt;
}

} // namespace

std::size_t FindIllFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

TTextEncoding DetectSourceEncoding(std::string_view bytes) {
    if (StartsWith(bytes, Utf8Bom))
        return TTextEncoding::Utf8Bom;
    if (StartsWith(bytes, Utf16LeBom))
        return TTextEncoding::Utf16LeBom;
    if (FindIllFormedUtf8(bytes) == std::string_view::npos)
        return TTextEncoding::Utf8;
    return TTextEncoding::Cp1251;
}

std::string MakePlainTest(std::string_view source, const std::string& sourceName, bool asUtf8) {
    if (StartsWith(source, Utf16BeBom))
        throw ESourceTextError(Source(sourceName) +
                               ": текст в кодировке UTF-16BE; сохраните его в UTF-8");

    if (std::optional<std::string> text = UnicodeText(source, sourceName)) {
        if (asUtf8)
            return std::string(Utf8Bom) + *text;
        std::size_t bad = 0;
        if (std::optional<std::string> cp1251 = Utf8ToCp1251(*text, bad))
            return *std::move(cp1251);
        const std::uint32_t cp = DecodeAt(*text, bad);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        const std::string shown =
            Printable(cp) ? "«" + text->substr(bad, SequenceLength(*text, bad)) + "» (" + code + ")"
                          : std::string(code);
        throw ESourceTextError(Source(sourceName) + ", " + PlaceOf(*text, bad, true) +
                               ": символа " + shown +
                               " нет в Windows-1251; чтобы записать тест в UTF-8, добавьте --utf8");
    }

    // Windows-1251: the bytes are the test already, unless one of them is no character at all.
    const std::size_t hole = source.find(static_cast<char>(Cp1251Hole));
    if (hole != std::string_view::npos)
        throw ESourceTextError(Source(sourceName) + ", " + PlaceOf(source, hole, false) +
                               ": байт 0x98 не является символом Windows-1251 (файл прочитан "
                               "как Windows-1251, потому что он не в UTF-8)");
    if (asUtf8)
        return std::string(Utf8Bom) + Cp1251ToUtf8(source);
    return std::string(source);
}

std::string PlainTestToUtf8(std::string_view plain) {
    if (StartsWith(plain, Utf8Bom))
        return SanitizeUtf8(plain.substr(Utf8Bom.size()));
    if (StartsWith(plain, Utf16LeBom))
        return Utf16LeToUtf8(plain.substr(Utf16LeBom.size()));
    return Cp1251ToUtf8(plain);
}
