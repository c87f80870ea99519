// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/PupilName.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace {

struct TRange {
    char32_t First;
    char32_t Last;
};

// Format characters (the kind that holds the marks and overrides of direction, the joiners and
// the invisible operators), lines' and paragraphs' separators and controls, by code point.
constexpr TRange Hidden[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// White space as the box trims it: the separators of words, lines and paragraphs, the tab and
// the line ends, and U+0085.
bool IsSpace(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool IsHidden(char32_t c) {
    const auto* it = std::upper_bound(std::begin(Hidden), std::end(Hidden), c,
                                      [](char32_t v, const TRange& r) { return v < r.First; });
    return it != std::begin(Hidden) && c <= std::prev(it)->Last;
}

// The code point at text[pos] and the number of its bytes; nullopt for bytes that are no UTF-8
// (a stray or missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
std::optional<std::pair<char32_t, std::size_t>> Decode(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    if (lead < 0x80)
        return std::pair<char32_t, std::size_t>{lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return std::pair<char32_t, std::size_t>{c, length};
}

} // namespace

std::string TrimPupilName(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto decoded = Decode(text, begin);
        if (!decoded || !IsSpace(decoded->first))
            break;
        begin += decoded->second;
    }
    std::size_t end = begin; // the end of the last character that is no space
    for (std::size_t pos = begin; pos < text.size();) {
        const auto decoded = Decode(text, pos);
        const std::size_t length = decoded ? decoded->second : 1;
        pos += length;
        if (!decoded || !IsSpace(decoded->first))
            end = pos;
    }
    return std::string(text.substr(begin, end - begin));
}

bool HoldsHiddenCharacter(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = Decode(text, pos);
        if (!decoded || IsHidden(decoded->first))
            return true;
        pos += decoded->second;
    }
    return false;
}

std::string PupilNameProblem(std::string_view text, std::size_t maxLength) {
    if (HoldsHiddenCharacter(text))
        return "Недопустимый знак: управляющий или невидимый.";
    const std::string trimmed = TrimPupilName(text);
    if (trimmed.empty())
        return "Поле не заполнено.";
    std::size_t units = 0; // UTF-16 code units, as the box counts
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const auto decoded = Decode(trimmed, pos);
        units += decoded->first > 0xFFFF ? 2 : 1;
        pos += decoded->second;
    }
    if (units > maxLength)
        return "Не больше " + std::to_string(maxLength) + " знаков.";
    return {};
}
