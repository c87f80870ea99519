// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result window's pie chart rules that both window layers draw by.

#include <cmath>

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

} // namespace Layout
