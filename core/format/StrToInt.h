// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text -> 32-bit integer as the test format reads it: leading spaces, an optional sign, then
// decimal digits or hexadecimal ones after "$", "x", "X", "0x" or "0X", and nothing after them.
// A decimal number must fit the signed 32-bit range; a hexadecimal one is a 32-bit pattern of up
// to eight significant digits ("$FFFFFFFF" is -1).

#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::int32_t> TryStrToInt(std::string_view text);

// The same, raising EConvertError ("«text» не является целым числом") when it fails.
std::int32_t StrToInt(std::string_view text);
