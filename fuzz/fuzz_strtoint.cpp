// SPDX-License-Identifier: GPL-3.0-or-later
// The integer conversion on any text: equal to the rules written out plainly with 128-bit
// arithmetic, and never overflowing (the undefined-behaviour sanitizer watches).

#include "core/format/StrToInt.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::int32_t> ByTheRules(const std::string& text) {
    std::size_t i = 0;
    // Only spaces are skipped, so a leading tab makes the text no number.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    // The two-character prefix is tried first, and the sign has been taken by now, so "-0x10" is
    // read as hexadecimal. At the end of the text compare sees an empty piece and does not throw.
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        i += 1;
    }
    // Nothing is left after the blanks, sign and prefix: "", "-" and "$" are not numbers.
    if (i == text.size())
        return std::nullopt;
    __int128 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > (__int128(1) << 40))
            return std::nullopt; // far past either limit; also keeps the arithmetic bounded
    }
    // Hexadecimal digits give a 32-bit pattern, not a magnitude: "$FFFFFFFF" is -1, and "-$10" is
    // 0 - 16 in unsigned arithmetic, which wraps to 0xFFFFFFF0, that is -16.
    if (base == 16) {
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
        auto pattern = static_cast<std::uint32_t>(value);
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }
    // The sign goes on before the range check, so "-2147483648" is taken while "2147483648" is
    // refused.
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (TryStrToInt(text) != ByTheRules(text))
        std::abort();
    return 0;
}
