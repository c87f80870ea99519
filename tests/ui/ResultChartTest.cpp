// SPDX-License-Identifier: GPL-3.0-or-later
// The result chart: percentage marks in the form "##0.## %" with a decimal comma, slices in
// ascending order of value, the biggest pulled out, empty and negative slices drawn as none.

#include "tests/ui/UiTestSupport.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>

// Checks the numbers, order and look of the result window's pie chart. The text of a percentage is
// tested through a static function that needs no window, while the other tests read the chart of
// the fixture's form31_. Slices go in through ClearChart and AddChartSlice and are read back from
// the Qt series and from the legend's markers, which must agree index by index.
TEST(PercentText, FormatsAsTheChartMarks) {
    struct TCase {
        const char* Name;
        double Percent;
        const char* Text;
    };
    const TCase cases[] = {
        {"half", 50, "50 %"},
        {"two thirds rounded", 200.0 / 3, "66,67 %"},
        {"one third", 100.0 / 3, "33,33 %"},
        {"whole", 100, "100 %"},
        {"one decimal", 12.5, "12,5 %"},
        {"trailing zero dropped", 10.10, "10,1 %"},
        {"nothing", 0, "0 %"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TForm31::PercentText(row.Percent), QString::fromUtf8(row.Text));
    }
}

TEST_F(TProgramTest, SlicesAreOrderedMarkedAndPulledOut) {
    struct TSliceRow {
        QString Legend;
        // The value the slice ends up holding, not the one sent: -1 goes in and 0 is expected.
        double Value;
        QString Mark; // empty: no mark drawn
        bool Exploded;
    };
    struct TCase {
        const char* Name;
        double Right;
        double Wrong;
        std::vector<TSliceRow> Slices; // in drawing order
    };
    const QString right = "Правильно";
    const QString wrong = "Неправильно";
    // With 2 right and 1 wrong the total is 3, so the wrong slice comes first with 1/3, "33,33 %".
    // In a tie the slice added first stays first and is the one pulled out. A negative value adds
    // nothing to the total: 3 and -1 give 100 %.
    const TCase cases[] = {
        {"more right", 2, 1, {{wrong, 1, "33,33 %", false}, {right, 2, "66,67 %", true}}},
        {"more wrong", 1, 3, {{right, 1, "25 %", false}, {wrong, 3, "75 %", true}}},
        {"equal keeps the order", 1, 1, {{right, 1, "50 %", true}, {wrong, 1, "50 %", false}}},
        {"no right answer", 0, 4, {{right, 0, "", false}, {wrong, 4, "100 %", true}}},
        {"negative drawn as none", 3, -1, {{wrong, 0, "", false}, {right, 3, "100 %", true}}},
    };
    // Fetched once and read for every row, so ClearChart has to empty this series, not replace it.
    QPieSeries* series = form31_->Series1;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // As the test run sends them after each answer.
        form31_->ClearChart();
        form31_->AddChartSlice(row.Right, right, QColor(0x008000));
        form31_->AddChartSlice(row.Wrong, wrong, QColor(0xFF0000));
        const QList<QPieSlice*> slices = series->slices();
        const QList<QLegendMarker*> markers = form31_->Chart1->chart()->legend()->markers(series);
        // The loop below uses one index for all three lists, so a difference in size has to end
        // the test here.
        ASSERT_EQ(slices.size(), static_cast<qsizetype>(row.Slices.size()));
        ASSERT_EQ(markers.size(), slices.size());
        for (qsizetype i = 0; i < slices.size(); ++i) {
            const TSliceRow& expected = row.Slices[static_cast<std::size_t>(i)];
            EXPECT_EQ(markers[i]->label(), expected.Legend);
            EXPECT_EQ(slices[i]->value(), expected.Value);
            EXPECT_EQ(slices[i]->isLabelVisible(), !expected.Mark.isEmpty());
            if (!expected.Mark.isEmpty()) {
                EXPECT_EQ(slices[i]->label(), expected.Mark);
            }
            EXPECT_EQ(slices[i]->isExploded(), expected.Exploded);
            // The colour is matched to the caption, not the position, since it must move with its
            // slice when the order changes.
            EXPECT_EQ(slices[i]->brush().color(),
                      expected.Legend == right ? QColor(0x008000) : QColor(0xFF0000));
        }
    }
}

TEST_F(TProgramTest, ChartIsAFlatPieWithoutTitleOrZoom) {
    QChart* chart = form31_->Chart1->chart();
    EXPECT_TRUE(chart->title().isEmpty());
    EXPECT_EQ(chart->animationOptions(), QChart::NoAnimation);
    EXPECT_TRUE(chart->axes().isEmpty());
    EXPECT_EQ(chart->series(), QList<QAbstractSeries*>{form31_->Series1});
    EXPECT_EQ(form31_->Series1->objectName(), "Series1");
    // From 30 to 390 degrees is a full circle, its start turned 30 degrees clockwise from the top.
    EXPECT_EQ(form31_->Series1->pieStartAngle(), 30);
    EXPECT_EQ(form31_->Series1->pieEndAngle(), 390);
    EXPECT_EQ(form31_->Chart1->rubberBand(), QChartView::NoRubberBand);
    EXPECT_EQ(chart->plotAreaBackgroundBrush().color(), QColor(0xFFFBF0));
    // Checked apart from the brush, which keeps its colour even when the background is not drawn.
    EXPECT_TRUE(chart->isPlotAreaBackgroundVisible());
    EXPECT_EQ(chart->backgroundBrush().color(), QColor(Qt::white));
    EXPECT_TRUE(chart->legend()->isVisible());
    // Qt gives -1 here for a font sized in points, so the size must have been set in pixels.
    EXPECT_EQ(chart->legend()->font().pixelSize(), 16);
}
