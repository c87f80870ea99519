// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/t4t/SourceText.h"

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint64_t Nowhere = UINT64_MAX;
// The one byte Windows-1251 leaves unassigned.
constexpr char Cp1251Hole = '\x98';

bool IsUnicode(TTextEncoding encoding) {
    return encoding != TTextEncoding::Cp1251;
}

// The source's text, pass by pass: the byte-order mark off, UTF-16LE as UTF-8. Returns the
// encoding the mark gives (Cp1251 when there is none).
TTextEncoding TextPass(const TSourcePass& source, const TTestTextDecoder::TTextSink& onText) {
    TTestTextDecoder decoder;
    source([&](std::string_view bytes) { decoder.Feed(bytes, onText); });
    decoder.Finish(onText);
    return decoder.Encoding();
}

// What the first pass finds, as byte offsets into the text.
struct TFindings {
    TTextEncoding Encoding = TTextEncoding::Cp1251;
    bool Utf16Be = false;
    std::uint64_t IllFormed = Nowhere; // the first ill-formed UTF-8
    std::uint64_t Unfit = Nowhere;     // the first character Windows-1251 lacks, in UTF-8
    char32_t UnfitCodePoint = 0;
    std::string UnfitBytes;
    std::uint64_t Hole = Nowhere; // the first 0x98, read as Windows-1251
    // What the bytes themselves are, told only for a source without a byte-order mark.
    bool LooksLikeTest = false;     // the source as it is reads as a test
    bool DecryptsToTest = false;    // decrypted with the key, it reads as a test
    std::uint64_t Size = 0;         // bytes
    std::uint64_t Nuls[2] = {0, 0}; // NUL bytes at even and odd offsets
    std::uint64_t ControlBytes = 0; // bytes below 0x20 that no text holds, NUL included
};

// A text holds tabs, line ends, form feeds and the old end-of-file mark among its control bytes;
// anything else below 0x20 is a sign of another kind of file.
bool IsTextControl(unsigned char b) {
    return (b >= 0x09 && b <= 0x0D) || b == 0x1A;
}

// NULs at even and odd offsets and control bytes no text holds, counted in the next bytes. The
// control bytes are counted without a branch (a loop the compiler turns into vector code); the
// offsets of NULs, which a text hardly ever holds, only where memchr finds one.
void CountControlBytes(std::string_view bytes, TFindings& found) {
    std::uint64_t control = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        control += static_cast<unsigned>(b < 0x20 && !IsTextControl(b));
    }
    found.ControlBytes += control;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* nul = begin; (nul = static_cast<const char*>(std::memchr(
                                       nul, 0, static_cast<std::size_t>(end - nul)))) != nullptr;
         ++nul)
        ++found.Nuls[(found.Size + static_cast<std::uint64_t>(nul - begin)) % 2];
    found.Size += bytes.size();
}

// The UTF-8 of a text fed in pieces, checked as if whole: the first ill-formed sequence and the
// first character Windows-1251 lacks, as byte offsets into the text.
class TUtf8Check {
public:
    explicit TUtf8Check(TFindings& found) : found_(found) {}
    void Feed(std::string_view text) {
        if (found_.IllFormed != Nowhere)
            return; // past the first ill-formed byte the text is not UTF-8
        const std::uint64_t base = offset_ - carry_.size();
        offset_ += text.size();
        if (carry_.empty()) {
            Scan(text, base, false);
            return;
        }
        // A sequence cut by the end of the last piece goes on in this one.
        std::string joined = std::move(carry_);
        carry_.clear();
        joined.append(text);
        Scan(joined, base, false);
    }
    void Finish() {
        if (found_.IllFormed != Nowhere || carry_.empty())
            return;
        const std::string rest = std::move(carry_);
        carry_.clear();
        Scan(rest, offset_ - rest.size(), true);
    }

private:
    void Scan(std::string_view text, std::uint64_t base, bool last) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            pos = Utf8Cp1251Span(text, pos);
            if (pos == text.size())
                break;
            const TUtf8Step step = DecodeUtf8(text, pos);
            if (step.Truncated && !last) {
                carry_.assign(text.substr(pos)); // text is never carry_ itself
                return;
            }
            if (!step.WellFormed) {
                found_.IllFormed = base + pos;
                break;
            }
            if (found_.Unfit == Nowhere) {
                found_.Unfit = base + pos;
                found_.UnfitCodePoint = step.CodePoint;
                found_.UnfitBytes = text.substr(pos, step.Length);
            }
            pos += step.Length;
        }
    }

    TFindings& found_;
    std::string carry_; // the start of a sequence cut by the end of the last piece
    std::uint64_t offset_ = 0;
};

TFindings Inspect(const TSourcePass& source, const TCryptKey& key) {
    TFindings found;
    TIniSectionFinder plainMarks(TestMarkSections());
    TIniSectionFinder decryptedMarks(TestMarkSections());
    TCipherStream cipher(key, false);
    std::string decrypted;
    const auto onBytes = [&](std::string_view bytes) {
        // Whether the bytes decrypt to a test matters only for a source that is none itself:
        // they are decrypted until either is known.
        if (plainMarks.Found())
            return CountControlBytes(bytes, found);
        plainMarks.Feed(bytes);
        if (!plainMarks.Found() && !decryptedMarks.Found()) {
            decrypted.resize(bytes.size());
            cipher.Process(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           reinterpret_cast<std::uint8_t*>(decrypted.data()), bytes.size());
            decryptedMarks.Feed(decrypted);
        }
        CountControlBytes(bytes, found);
    };
    TUtf8Check utf8(found);
    std::uint64_t textOffset = 0;
    bool first = true;
    TTestTextDecoder decoder;
    const auto onText = [&](std::string_view text) {
        if (first && decoder.Encoding() == TTextEncoding::Cp1251 &&
            text.substr(0, Utf16BeBom.size()) == Utf16BeBom)
            found.Utf16Be = true;
        first = false;
        utf8.Feed(text);
        if (found.Hole == Nowhere) {
            const std::size_t hole = text.find(Cp1251Hole);
            if (hole != std::string_view::npos)
                found.Hole = textOffset + hole;
        }
        textOffset += text.size();
    };
    source([&](std::string_view bytes) {
        onBytes(bytes);
        decoder.Feed(bytes, onText);
    });
    decoder.Finish(onText);
    utf8.Finish();
    plainMarks.Finish();
    decryptedMarks.Finish();
    found.LooksLikeTest = plainMarks.Found();
    found.DecryptsToTest = decryptedMarks.Found();
    found.Encoding = decoder.Encoding();
    if (found.Encoding == TTextEncoding::Cp1251 && found.IllFormed == Nowhere)
        found.Encoding = TTextEncoding::Utf8;
    return found;
}

// "строка L, столбец C" of a byte offset into the text, as a text editor counts them: LF, CR LF
// and a lone CR each end one line; a column is one character (in UTF-8, one code point).
std::string PlaceOf(const TSourcePass& source, std::uint64_t offset, bool utf8) {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::uint64_t at = 0;
    bool afterCr = false;
    TextPass(source, [&](std::string_view text) {
        for (const char c : text) {
            if (at == offset)
                return;
            ++at;
            const auto b = static_cast<unsigned char>(c);
            if (b == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = b == '\r';
            if (b == '\n' || b == '\r') {
                ++line;
                column = 1;
            } else if (!utf8 || (b & 0xC0) != 0x80) {
                ++column;
            }
        }
    });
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

// What a file without a byte-order mark is when it is no source: a test already, UTF-16 written
// without its mark (the ASCII letters of the keys leave a NUL in every other byte), or no text.
void RefuseNonSource(const std::string& sourceName, const TFindings& found) {
    if (found.Encoding != TTextEncoding::Cp1251 && found.Encoding != TTextEncoding::Utf8)
        return;
    if (!found.LooksLikeTest && found.DecryptsToTest)
        throw ESourceTextError(Source(sourceName) +
                               ": это уже тест .t4t, а не его текст; чтобы изменить тест, "
                               "расшифруйте его: t4t decrypt");
    const std::uint64_t nuls = found.Nuls[0] + found.Nuls[1];
    if (nuls * 16 >= found.Size && nuls > 0 &&
        std::max(found.Nuls[0], found.Nuls[1]) * 4 >= nuls * 3)
        throw ESourceTextError(Source(sourceName) +
                               ": похоже, это текст в кодировке UTF-16 без метки BOM (в нём много "
                               "нулевых байтов); сохраните его в UTF-8");
    if (found.ControlBytes * 20 > found.Size)
        throw ESourceTextError(Source(sourceName) +
                               ": это не текст (в нём много управляющих байтов); тест делается "
                               "из обычного текста");
}

void Refuse(const TSourcePass& source, const std::string& sourceName, const TFindings& found,
            bool asUtf8) {
    if (found.Utf16Be)
        throw ESourceTextError(Source(sourceName) +
                               ": текст в кодировке UTF-16BE; сохраните его в UTF-8");
    RefuseNonSource(sourceName, found);
    if (found.Encoding == TTextEncoding::Utf8Bom && found.IllFormed != Nowhere)
        throw ESourceTextError(Source(sourceName) + ", " + PlaceOf(source, found.IllFormed, true) +
                               ": неправильная последовательность байтов UTF-8 (файл "
                               "начинается с метки UTF-8)");
    if (IsUnicode(found.Encoding) && !asUtf8 && found.Unfit != Nowhere) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(found.UnfitCodePoint));
        const std::string shown = Printable(found.UnfitCodePoint)
                                      ? "«" + found.UnfitBytes + "» (" + code + ")"
                                      : std::string(code);
        throw ESourceTextError(Source(sourceName) + ", " + PlaceOf(source, found.Unfit, true) +
                               ": символа " + shown +
                               " нет в Windows-1251; чтобы записать тест в UTF-8, добавьте --utf8");
    }
    // Windows-1251: the bytes are the test already, unless one of them is no character at all.
    if (found.Encoding == TTextEncoding::Cp1251 && found.Hole != Nowhere)
        throw ESourceTextError(Source(sourceName) + ", " + PlaceOf(source, found.Hole, false) +
                               ": байт 0x98 не является символом Windows-1251 (файл прочитан "
                               "как Windows-1251, потому что он не в UTF-8)");
}

} // namespace

void MakePlainTest(const TSourcePass& source, const std::string& sourceName, bool asUtf8,
                   const TCryptKey& key, const TBytesSink& sink) {
    const TFindings found = Inspect(source, key);
    Refuse(source, sourceName, found, asUtf8);

    const bool unicode = IsUnicode(found.Encoding);
    if (asUtf8)
        sink(Utf8Bom);
    std::string out;
    std::string carry; // the start of a character cut by the end of the last piece
    TextPass(source, [&](std::string_view text) {
        if (asUtf8 == unicode) {
            sink(text); // UTF-8 to UTF-8, or Windows-1251 as it is
            return;
        }
        out.clear();
        if (asUtf8) {
            AppendCp1251AsUtf8(text, out);
            sink(out);
            return;
        }
        // Every character was found to fit, so the run stops only at one cut by the end.
        std::string_view whole = text;
        if (!carry.empty()) {
            carry.append(text);
            whole = carry;
        }
        out.resize(whole.size());
        char* to = out.data();
        const std::size_t stop = Utf8ToCp1251Run(whole, 0, to);
        out.resize(static_cast<std::size_t>(to - out.data()));
        std::string rest(whole.substr(stop));
        carry = std::move(rest);
        sink(out);
    });
}
