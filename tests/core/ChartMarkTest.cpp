// SPDX-License-Identifier: GPL-3.0-or-later
// The percentage marks of the result window's chart, which both programs draw from layout/: two
// decimals at most, rounded half away from zero on the double's exact value, whatever the C
// library's printf does with a half (on Linux and under Wine alike).

#include "layout/Chart.h"

#include <gtest/gtest.h>

TEST(ChartMark, ShareOfTheWholeWithADecimalComma) {
    struct TCase {
        double Percent;
        const char* Mark;
    };
    const TCase cases[] = {
        {0, "0 %"},
        {100, "100 %"},
        {12.5, "12,5 %"},
        {10.10, "10,1 %"},
        {100.0 / 3, "33,33 %"},
        {200.0 / 3, "66,67 %"},
        // Exact halves in binary: away from zero, where printf would go to the even digit.
        {100.0 / 32, "3,13 %"},
        {300.0 / 32, "9,38 %"},
        {500.0 / 32, "15,63 %"},
        {100.0 / 16, "6,25 %"},
        {2.5, "2,5 %"},
        // Decimal halves that the double holds a little below or above.
        {0.005, "0,01 %"},
        {0.004, "0 %"},
        {99.995, "100 %"},
        {99.994, "99,99 %"},
        {33.335, "33,34 %"},
        {2.675, "2,67 %"},
        {99.985, "99,98 %"},
        {1.005, "1 %"},
        {-0.001, "0 %"},
        {-12.5, "-12,5 %"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Percent);
        EXPECT_EQ(Layout::ChartMarkText(c.Percent), c.Mark);
    }
}
