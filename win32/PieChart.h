// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result window's pie chart as plain geometry, by the rules the Qt chart follows: the slices
// in ascending order of value from 30 degrees clockwise, the largest pulled out by a tenth of
// the radius, a percentage mark «##0.## %» outside each drawn slice on an arm just long enough to
// keep it off the pie, and a legend of the slices' names. The Win32 window paints what this
// works out with GDI; nothing here knows of a toolkit.

#include <cstdint>
#include <string>
#include <vector>

namespace PieChart {

struct TPoint {
    double X = 0;
    double Y = 0;
};

struct TBox {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

struct TSlice {
    double Value = 0;
    std::string Name;        // for the legend, UTF-8
    std::uint32_t Color = 0; // 0xRRGGBB

    // Worked out by Arrange.
    std::string Mark; // "" for a slice that is not drawn
    bool Drawn = false;
    bool Exploded = false;
    bool Edged = false;    // a black edge: a drawn slice that is not the whole pie
    double StartAngle = 0; // degrees clockwise from twelve o'clock
    double Span = 0;       // degrees
};

// Negative values are drawn as none; slices of equal value keep the order they came in, and of
// those the first is the one pulled out.
std::vector<TSlice> Arrange(std::vector<TSlice> slices);

// Measures a mark's text: its width and height in pixels.
struct TTextSize {
    double Width = 0;
    double Height = 0;
};

struct TMarkPlace {
    TPoint ArmStart; // just outside the slice's edge
    TPoint ArmEnd;   // where the mark's underline begins
    TBox Box;        // the mark's text with its margins
    bool LeftOfArm = false;
};

struct TPie {
    TPoint Centre;
    double Radius = 0;
    TPoint PulledOutCentre; // the centre of the pulled-out slice
};

// The pie of the arranged slices in the middle of the plot area, its radius 62 % of the half of
// the shorter side, or less where marks of this size would not fit into room beside it.
TPie PieIn(const TBox& plot, const TBox& room, const std::vector<TSlice>& slices,
           TTextSize largestMark);

// Where a drawn slice's mark goes: the arm grows a pixel at a time until the mark's box keeps
// off every slice, the pulled-out one included.
TMarkPlace PlaceMark(const TPie& pie, const TSlice& slice, TTextSize mark);

} // namespace PieChart
