// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's plain pieces, on Linux: the command line gives the pupil's flow what is
// not the hidden layout dump's, and the pie's geometry must keep every mark off the slices and
// inside the chart.

#include "win32/CommandLine.h"
#include "win32/PieChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Runs tables of cases through the command line parser and the pie's geometry, neither of which
// needs a window here. The parser must take out a --dump-layout pair and hand back the other
// arguments in their order. The pie tests follow the order of the work: Arrange sorts the slices
// and gives them marks and angles, PieIn fits the circle to the arranged slices, and PlaceMark
// finds the box of a slice's mark. Both pie tests start from Slices, so a change to its order or
// values reaches both.
TEST(WinCommandLine, TakesTheLayoutDumpBesideATest) {
    struct TCase {
        const char* Name;
        std::vector<std::wstring> Line;
        const wchar_t* Dump;            // nullptr: none
        std::vector<std::wstring> Rest; // for the pupil's flow
    };
    const TCase cases[] = {
        {"nothing", {}, nullptr, {}},
        {"a test only", {L"тест.t4t"}, nullptr, {L"тест.t4t"}},
        {"dump only", {L"--dump-layout", L"C:\\d.txt"}, L"C:\\d.txt", {}},
        {"dump and test", {L"--dump-layout", L"d.txt", L"t.t4t"}, L"d.txt", {L"t.t4t"}},
        {"test then dump", {L"t.t4t", L"--dump-layout", L"d.txt"}, L"d.txt", {L"t.t4t"}},
        {"an unknown option stays", {L"-x", L"--dump-layout", L"d.txt"}, L"d.txt", {L"-x"}},
        {"dump without its file stays, to be refused",
         {L"a.t4t", L"--dump-layout"},
         nullptr,
         {L"a.t4t", L"--dump-layout"}},
        {"after the end of options it is a path",
         {L"--", L"--dump-layout", L"d.txt"},
         nullptr,
         {L"--", L"--dump-layout", L"d.txt"}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const TWinCommandLine line = ParseWinCommandLine(row.Line);
        // Stops the test on a mismatch, since the next check dereferences the optional.
        ASSERT_EQ(line.LayoutDump.has_value(), row.Dump != nullptr);
        if (row.Dump) {
            EXPECT_EQ(*line.LayoutDump, row.Dump);
        }
        // The whole list is compared, so an argument lost, added or moved fails: -x,
        // --dump-layout, d.txt must leave just -x.
        EXPECT_EQ(line.Rest, row.Rest);
    }
}

namespace {

// Right goes first and wrong second. The row of equal values relies on this, as Arrange must then
// keep the order it was given.
std::vector<PieChart::TSlice> Slices(double right, double wrong) {
    PieChart::TSlice rightSlice;
    rightSlice.Value = right;
    rightSlice.Name = "Правильно";
    rightSlice.Color = 0x008000;
    PieChart::TSlice wrongSlice;
    wrongSlice.Value = wrong;
    wrongSlice.Name = "Неправильно";
    wrongSlice.Color = 0xFF0000;
    return {rightSlice, wrongSlice};
}

} // namespace

TEST(PieChart, SlicesAreOrderedMarkedAndPulledOutAsInTheQtChart) {
    // What Arrange must return for one slice; the rows of a case stand in the expected order,
    // smaller value first.
    struct TSliceRow {
        const char* Name;
        double Value;
        // Empty for a slice that is not drawn; the check of Drawn is derived from it.
        const char* Mark;
        // Set for the largest slice, or the first of two equal ones; with nothing to draw, no
        // slice is pulled out.
        bool Exploded;
        // Set where two slices are drawn; a slice that fills the circle alone has no edge.
        bool Edged;
    };
    struct TCase {
        const char* Name;
        double Right;
        double Wrong;
        std::vector<TSliceRow> Slices;
    };
    const TCase cases[] = {
        {"more right",
         2,
         1,
         {{"Неправильно", 1, "33,33 %", false, true}, {"Правильно", 2, "66,67 %", true, true}}},
        {"more wrong",
         1,
         3,
         {{"Правильно", 1, "25 %", false, true}, {"Неправильно", 3, "75 %", true, true}}},
        {"equal keeps the order",
         1,
         1,
         {{"Правильно", 1, "50 %", true, true}, {"Неправильно", 1, "50 %", false, true}}},
        {"no right answer",
         0,
         4,
         {{"Правильно", 0, "", false, false}, {"Неправильно", 4, "100 %", true, false}}},
        {"negative drawn as none",
         3,
         -1,
         {{"Неправильно", 0, "", false, false}, {"Правильно", 3, "100 %", true, false}}},
        {"nothing at all",
         0,
         0,
         {{"Правильно", 0, "", false, false}, {"Неправильно", 0, "", false, false}}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::vector<PieChart::TSlice> slices =
            PieChart::Arrange(Slices(row.Right, row.Wrong));
        // The loop indexes the expected rows by the slice's number, so a different count must stop
        // the test.
        ASSERT_EQ(slices.size(), row.Slices.size());
        double angle = 30;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(slices[i].Name, row.Slices[i].Name);
            EXPECT_EQ(slices[i].Value, row.Slices[i].Value);
            EXPECT_EQ(slices[i].Mark, row.Slices[i].Mark);
            EXPECT_EQ(slices[i].Drawn, !std::string(row.Slices[i].Mark).empty());
            EXPECT_EQ(slices[i].Exploded, row.Slices[i].Exploded);
            EXPECT_EQ(slices[i].Edged, row.Slices[i].Edged);
            // Clockwise from 30 degrees, each slice where the one before it ended.
            EXPECT_DOUBLE_EQ(slices[i].StartAngle, angle);
            // For 1 and 3 the first slice's quarter is 90 degrees, so the starts are 30 and 120
            // and the end is 390.
            angle += slices[i].Span;
        }
        const double sum = std::max(0.0, row.Right) + std::max(0.0, row.Wrong);
        // 390 is the start of 30 plus a full turn. With no positive value the spans must add up to
        // nothing, and the angle stays at 30.
        EXPECT_DOUBLE_EQ(angle, sum > 0 ? 390 : 30);
    }
}

TEST(PieChart, MarksKeepOffThePieAndInsideTheChart) {
    struct TCase {
        const char* Name;
        double Right;
        double Wrong;
    };
    const TCase cases[] = {
        {"every answer right", 10, 0}, {"no answer right", 0, 10}, {"half", 1, 1},
        {"eight of ten", 8, 2},        {"two of ten", 2, 8},       {"one of ten", 1, 9},
        {"nine of ten", 9, 1},         {"one of three", 1, 2},     {"one of a hundred", 1, 99},
    };
    // The chart's place in the result window: a square plot area left of the legend.
    const PieChart::TBox plot{11, 10, 317, 317};
    // The plot ends at 328 across and 327 down, which leaves 27 to its right and 10 below. A mark
    // 62 wide does not fit into such margins, so the pie has to leave room for it within the plot.
    const PieChart::TBox room{0, 0, 355, 337};
    const PieChart::TTextSize mark{62, 18}; // "66,67 %" in Arial 16, about
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::vector<PieChart::TSlice> slices =
            PieChart::Arrange(Slices(row.Right, row.Wrong));
        const PieChart::TPie pie = PieChart::PieIn(plot, room, slices, mark);
        // Without a lower bound, a pie shrunk to almost nothing would pass the checks on the
        // marks.
        EXPECT_GT(pie.Radius, 60);
        EXPECT_LE(pie.Radius, 317 / 2.0 * 0.62);
        // The pulled-out slice moves a tenth of the radius off the centre.
        EXPECT_NEAR(
            std::hypot(pie.PulledOutCentre.X - pie.Centre.X, pie.PulledOutCentre.Y - pie.Centre.Y),
            pie.Radius * 0.10, 1e-9);
        for (const PieChart::TSlice& slice : slices) {
            if (!slice.Drawn)
                continue;
            SCOPED_TRACE(slice.Name);
            const PieChart::TMarkPlace place = PieChart::PlaceMark(pie, slice, mark);
            const PieChart::TBox& box = place.Box;
            // Clamping the centre to the box gives the box's point nearest to it: for a centre at
            // 100, 100 and a box from 180, 90 with a height of 18 that is 180, 100, at a distance
            // of 80. A centre inside the box gives 0 and fails. Both circles are tried for each
            // mark, since a mark must clear the pulled-out slice as well as the rest.
            for (PieChart::TPoint centre : {pie.Centre, pie.PulledOutCentre}) {
                const double x = std::clamp(centre.X, box.Left, box.Left + box.Width);
                const double y = std::clamp(centre.Y, box.Top, box.Top + box.Height);
                EXPECT_GT(std::hypot(x - centre.X, y - centre.Y), pie.Radius);
            }
            // Touching the chart's border is allowed, unlike touching the pie.
            EXPECT_GE(box.Left, room.Left);
            EXPECT_GE(box.Top, room.Top);
            EXPECT_LE(box.Left + box.Width, room.Left + room.Width);
            EXPECT_LE(box.Top + box.Height, room.Top + room.Height);
        }
    }
}
