// SPDX-License-Identifier: GPL-3.0-or-later
// The percentage marks of the result chart keep off the slices: for every share, 100 % and 0 %
// included, the box of each mark drawn lies clear of every slice of the pie, pulled-out one
// included, and inside the chart's plot area, where Qt Charts draws it at all. Read from the
// chart's own items: the marks' text items and the slices' shapes.

#include "tests/ui/UiTestSupport.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPieSeries>
#include <QPieSlice>

namespace {

struct TMark {
    QString Text; // the slice's mark, of which the text item may show the start only
    QRectF Box;   // in the scene
    bool Visible; // Qt Charts hides a mark that would leave the plot area
    QList<QPainterPath> Slices;
};

// The marks that the chart draws, each with the shapes of all the slices of its pie.
std::vector<TMark> Marks(QChartView* view, const QPieSeries* series) {
    QStringList labels;
    for (const QPieSlice* slice : series->slices()) {
        if (slice->isLabelVisible())
            labels << slice->label();
    }
    std::vector<TMark> marks;
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (text == nullptr || !text->parentItem() || !text->parentItem()->parentItem())
            continue;
        // Qt Charts cuts a mark that meets the plot area's side short with "...".
        QString shown = text->toPlainText();
        if (shown.endsWith(QStringLiteral("...")))
            shown.chop(3);
        const auto label = std::find_if(labels.begin(), labels.end(), [&](const QString& mark) {
            return !shown.isEmpty() && mark.startsWith(shown);
        });
        if (label == labels.end())
            continue;
        // The text item sits in its slice's item, and the slices in the pie's.
        TMark mark{*label, {}, text->isVisible(), {}};
        const qreal margin = text->document()->documentMargin();
        mark.Box =
            text->mapRectToScene(text->boundingRect().adjusted(margin, margin, -margin, -margin));
        for (QGraphicsItem* slice : text->parentItem()->parentItem()->childItems())
            mark.Slices << slice->mapToScene(slice->shape());
        marks.push_back(mark);
    }
    return marks;
}

} // namespace

TEST_F(TProgramTest, PercentageMarksKeepOffTheSlices) {
    struct TCase {
        const char* Name;
        double Right;
        double Wrong;
        QStringList Marks;
    };
    const TCase cases[] = {
        {"every answer right", 10, 0, {"100 %"}},
        {"no answer right", 0, 10, {"100 %"}},
        {"one of one", 1, 0, {"100 %"}},
        {"half", 1, 1, {"50 %", "50 %"}},
        {"eight of ten", 8, 2, {"20 %", "80 %"}},
        {"two of ten", 2, 8, {"20 %", "80 %"}},
        {"one of ten", 1, 9, {"10 %", "90 %"}},
        {"nine of ten", 9, 1, {"10 %", "90 %"}},
        {"one of three", 1, 2, {"33,33 %", "66,67 %"}},
        {"one of a hundred", 1, 99, {"1 %", "99 %"}},
    };
    form31_->show();
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        form31_->ClearChart();
        form31_->AddChartSlice(row.Right, "Правильно", QColor(0x008000));
        form31_->AddChartSlice(row.Wrong, "Неправильно", QColor(0xFF0000));
        QCoreApplication::processEvents();
        const QRectF plot =
            form31_->Chart1->chart()->mapRectToScene(form31_->Chart1->chart()->plotArea());
        const std::vector<TMark> marks = Marks(form31_->Chart1, form31_->Series1);
        QStringList texts;
        for (const TMark& mark : marks) {
            SCOPED_TRACE(mark.Text.toStdString());
            texts << mark.Text;
            EXPECT_TRUE(mark.Visible);
            EXPECT_TRUE(plot.contains(mark.Box));
            for (const QPainterPath& slice : mark.Slices) {
                EXPECT_FALSE(slice.intersects(mark.Box))
                    << mark.Box.x() << "," << mark.Box.y() << " " << mark.Box.width() << "x"
                    << mark.Box.height() << " over a slice of " << slice.boundingRect().width()
                    << "x" << slice.boundingRect().height();
            }
        }
        texts.sort();
        EXPECT_EQ(texts, row.Marks);
    }
}
