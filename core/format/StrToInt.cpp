// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/format/StrToInt.h"

#include "core/system/Errors.h"

#include <string>

namespace {

// Reads text into a signed 32-bit integer in one pass from left to right: spaces, sign and
// hexadecimal prefix are stepped over, then one of two digit loops must consume all the rest. A
// failure is an empty optional, which StrToInt turns into an exception.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    bool hex = false;
    if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
        hex = true;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' &&
               (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        hex = true;
        pos += 2;
    }
    // Also met by empty text, a lone sign and a bare "$" or "0x".
    if (pos == text.size())
        return std::nullopt; // no digits

    if (hex) {
        // A 32-bit pattern: leading zeros are free, a ninth significant digit is too many.
        std::uint32_t value = 0;
        int significant = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = HexDigit(text[pos]);
            if (digit < 0)
                return std::nullopt;
            if (significant > 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        // Unsigned subtraction wraps, so "-$1" becomes 0xFFFFFFFF, returned as -1.
        if (negative)
            value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The sign is applied later, so the limit is one above the maximum to let "-2147483648"
        // through. Testing at each digit also keeps the 64-bit value from overflowing.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Stops 2147483648 without a minus.
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
    // Tests presence, not the number, so "0" returns 0.
    if (const auto value = TryStrToInt(text))
        return *value;
    throw EConvertError("«" + std::string(text) + "» не является целым числом");
}
