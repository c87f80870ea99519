// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result window's pie chart rules that both window layers draw by.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Layout {

// The angle, in degrees clockwise from straight up, of the arm that leads from a slice to its
// mark: the slice's middle, except that an arm pointing nearly straight down is bent to
// 10 degrees from it.
inline double ChartArmAngle(double angle) {
    angle = std::fmod(angle, 360);
    if (angle < 0)
        angle += 360;
    if (angle > 170 && angle < 180)
        return 170;
    if (angle > 180 && angle < 190)
        return 190;
    return angle;
}

// A slice's mark: its share of the whole in the form "##0.## %" with a decimal comma, at most two
// decimals, trailing zeros dropped.
inline std::string ChartMarkText(double percent) {
    // Rounded at two decimals half away from zero, as the platform's format does, on the value
    // itself in integers: the double is m * 2^e exactly, and m * 100 fits in 64 bits, so an exact
    // half is told from a value just below or above it whatever the C library's printf does (it
    // rounds a half to even) and however wide a long double is.
    const double size = std::fabs(percent);
    if (!std::isfinite(size) || size >= 1e15) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.0f", percent);
        return std::string(buffer) + " %";
    }
    int exponent = 0;
    const double fraction = std::frexp(size, &exponent); // size = fraction * 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent; // size = mantissa / 2^shift, shift > 0 below 2^53
    const std::uint64_t scaled = mantissa * 100;
    std::uint64_t count = 0;
    if (shift < 64) {
        count = scaled >> shift;
        const std::uint64_t rest = scaled - (count << shift);
        if (rest >= (std::uint64_t{1} << (shift - 1)))
            ++count;
    }
    std::string text = std::to_string(count / 100);
    const std::uint64_t cents = count % 100;
    if (cents != 0) {
        text += ',';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0)
            text += static_cast<char>('0' + cents % 10);
    }
    if (percent < 0 && count != 0)
        text.insert(text.begin(), '-');
    return text + " %";
}

} // namespace Layout
