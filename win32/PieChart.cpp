// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/PieChart.h"

#include "layout/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace PieChart {

namespace {

// Turns values into the geometry of a pie in three calls that depend on each other. Arrange comes
// first, as it fills in the angles and marks the other two read; PieIn then finds the centre and
// radius, and PlaceMark uses that pie to place one mark at a time. Nothing is kept between calls,
// so a changed value or size means going through them again.
constexpr double StartAngle = 30;
constexpr double ExplodeFactor = 0.10;
constexpr double PieSize = 0.62;
// A gap between the slice's edge and its arm, and a pixel or two for the slices' edges.
constexpr double MarkGap = 5;
constexpr double Clearance = 3;

// Angle 0 points up and Y grows downwards, hence the minus: 0 degrees gives (0, -length), 90
// degrees gives (length, 0).
TPoint Towards(double angle, double length) {
    const double radians = angle * std::numbers::pi / 180;
    return {std::sin(radians) * length, -std::cos(radians) * length};
}

TPoint Plus(TPoint a, TPoint b) {
    return {a.X + b.X, a.Y + b.Y};
}

// Clamping the centre into the box gives the box's nearest point. With the centre at (0, 0) and a
// box from (10, 0) to (30, 10) that is (10, 0): clear of radius 9, but not of 10, since touching
// does not count as clear. A centre inside the box gives distance 0.
bool ClearOfDisc(const TBox& box, TPoint centre, double radius) {
    const double x = std::clamp(centre.X, box.Left, box.Left + box.Width);
    const double y = std::clamp(centre.Y, box.Top, box.Top + box.Height);
    const double dx = x - centre.X;
    const double dy = y - centre.Y;
    return dx * dx + dy * dy > radius * radius;
}

// The start of the arm lies on the slice's middle line, while the arm itself follows
// ChartArmAngle. The box stands on the arm's end: a 40 by 12 mark takes 44 by 16, so an arm ending
// at (200, 100) puts its top at 84 and its left at 200, or at 156 when it is left of the arm.
TMarkPlace MarkAt(TPoint sliceCentre, double radius, double angle, double armLength,
                  TTextSize mark) {
    TMarkPlace place;
    const double armAngle = Layout::ChartArmAngle(angle);
    place.ArmStart = Plus(sliceCentre, Towards(angle, radius + MarkGap));
    place.ArmEnd = Plus(place.ArmStart, Towards(armAngle, armLength));
    place.LeftOfArm = armAngle >= 180;
    const double width = mark.Width + 4;
    const double height = mark.Height + 4;
    place.Box = {place.LeftOfArm ? place.ArmEnd.X - width : place.ArmEnd.X, place.ArmEnd.Y - height,
                 width, height};
    return place;
}

} // namespace

std::vector<TSlice> Arrange(std::vector<TSlice> slices) {
    for (TSlice& slice : slices)
        slice.Value = std::max(0.0, slice.Value);
    std::stable_sort(slices.begin(), slices.end(),
                     [](const TSlice& a, const TSlice& b) { return a.Value < b.Value; });
    double sum = 0;
    // Points into slices, so it is set only after the sort and nothing may move the elements
    // afterwards.
    const TSlice* biggest = nullptr;
    for (const TSlice& slice : slices) {
        sum += slice.Value;
        if (biggest == nullptr || slice.Value > biggest->Value)
            biggest = &slice;
    }
    double angle = StartAngle;
    for (TSlice& slice : slices) {
        // Values 1 and 3 give a sum of 4: the shares are 25 and 75, the spans 90 and 270 degrees,
        // the starts 30 and 120. With a sum of 0 nothing is drawn and no division takes place.
        slice.Drawn = slice.Value > 0 && sum > 0;
        slice.Mark = slice.Drawn ? Layout::ChartMarkText(slice.Value / sum * 100) : std::string();
        slice.Exploded = slice.Drawn && &slice == biggest;
        slice.Edged = slice.Drawn && slice.Value < sum;
        slice.StartAngle = angle;
        slice.Span = sum > 0 ? slice.Value / sum * 360 : 0;
        angle += slice.Span;
    }
    return slices;
}

TPie PieIn(const TBox& plot, const TBox& room, const std::vector<TSlice>& slices,
           TTextSize largestMark) {
    TPie pie;
    pie.Centre = {plot.Left + plot.Width / 2, plot.Top + plot.Height / 2};
    // A mark beside the pie takes its box, its gap and a little air; the pulled-out slice
    // reaches a tenth further.
    const double across = largestMark.Width + 4 + MarkGap + 2;
    const double down = largestMark.Height + 4 + MarkGap + 2;
    const double roomLeft = pie.Centre.X - room.Left - across;
    const double roomRight = room.Left + room.Width - pie.Centre.X - across;
    const double roomUp = pie.Centre.Y - room.Top - down;
    const double roomDown = room.Top + room.Height - pie.Centre.Y - down;
    // The pulled-out slice reaches 1.1 times the radius. For a 300 by 200 plot that is also the
    // room, and a 40 by 12 mark, the tightest side leaves 77, so 70 fits, and the 62 of PieSize is
    // taken.
    const double fits = std::min({roomLeft, roomRight, roomUp, roomDown}) / (1 + ExplodeFactor);
    pie.Radius = std::max(0.0, std::min(std::min(plot.Width, plot.Height) / 2 * PieSize, fits));
    // Without a pulled-out slice both centres are the same, and PlaceMark simply tests one disc
    // twice.
    pie.PulledOutCentre = pie.Centre;
    for (const TSlice& slice : slices) {
        if (slice.Exploded)
            pie.PulledOutCentre = Plus(
                pie.Centre, Towards(slice.StartAngle + slice.Span / 2, pie.Radius * ExplodeFactor));
    }
    return pie;
}

TMarkPlace PlaceMark(const TPie& pie, const TSlice& slice, TTextSize mark) {
    const double angle = slice.StartAngle + slice.Span / 2;
    const TPoint sliceCentre = slice.Exploded ? pie.PulledOutCentre : pie.Centre;
    // Stands when the radius is 0 and the loop does not run.
    TMarkPlace place = MarkAt(sliceCentre, pie.Radius, angle, 0, mark);
    // The arm stays shorter than the radius; if no length clears both discs, the last place tried
    // is used.
    for (double armLength = 0; armLength < pie.Radius; armLength += 1) {
        place = MarkAt(sliceCentre, pie.Radius, angle, armLength, mark);
        if (ClearOfDisc(place.Box, pie.Centre, pie.Radius + Clearance) &&
            ClearOfDisc(place.Box, pie.PulledOutCentre, pie.Radius + Clearance))
            break;
    }
    return place;
}

} // namespace PieChart
