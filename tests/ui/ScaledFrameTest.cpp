// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of the testing window scaled down: a control drawn inside a frame's edge stays
// inside it at every scale, so that the question's white box never covers the line of its
// frame, and that line is still drawn all along its right edge.

#include "tests/ui/UiTestSupport.h"
#include "ui/LayoutTables.h"

#include <QImage>

namespace {

struct TClientCase {
    const char* Name;
    QSize Client;
};

// The restored window without a window manager, a netbook, small screens and the drawn size.
const TClientCase clients[] = {
    {"restored without a window manager", Form2RestoredFrame.size()},
    {"netbook", QSize(1024, 570)},
    {"800 x 600", QSize(800, 570)},
    {"1280 x 720", QSize(1280, 690)},
    {"slightly too narrow", QSize(1000, 800)},
    {"drawn size", QSize(1920, 1080)},
};

// The frame's part inside its edge, in the frame's coordinates.
QRect InsideEdge(const QWidget* frame, QSize size) {
    const QRect contents = frame->contentsRect();
    const QMargins edge(contents.left(), contents.top(), frame->width() - contents.right() - 1,
                        frame->height() - contents.bottom() - 1);
    return QRect(QPoint(0, 0), size).marginsRemoved(edge);
}

} // namespace

TEST_F(TProgramTest, ControlsDrawnInsideAFrameStayInsideItsEdgeWhenScaled) {
    for (const TClientCase& client : clients) {
        SCOPED_TRACE(client.Name);
        form2_->ScaleLayout(client.Client);
        for (const TControlRow& row : Form2Layout()) {
            const TControlRow* frameRow =
                row.Parent ? Layout::FindRow(Form2Layout(), row.Parent) : nullptr;
            if (frameRow == nullptr || row.AutoSize())
                continue;
            auto* frame = form2_->findChild<QFrame*>(QString::fromUtf8(row.Parent));
            ASSERT_NE(frame, nullptr);
            // Only what the drawing put inside the edge; the rules of the answers cross it.
            if (!InsideEdge(frame, ToQRect(frameRow->Geometry).size())
                     .contains(ToQRect(row.Geometry)))
                continue;
            SCOPED_TRACE(row.Name);
            auto* control = form2_->findChild<QWidget*>(QString::fromUtf8(row.Name));
            const QRect inside = frame->contentsRect();
            EXPECT_TRUE(inside.contains(control->geometry()))
                << control->geometry().x() << "," << control->geometry().y() << " "
                << control->geometry().width() << "x" << control->geometry().height() << " in "
                << inside.width() << "x" << inside.height();
        }
    }
}

TEST_F(TProgramTest, TheQuestionsFrameKeepsItsRightEdgeWhenScaled) {
    form2_->SetQuestion("Какое озеро самое глубокое в мире?");
    for (const TClientCase& client : clients) {
        SCOPED_TRACE(client.Name);
        form2_->resize(client.Client);
        form2_->ScaleLayout(client.Client);
        const QImage frame = form2_->GroupBox1->grab().toImage();
        // The sunken line runs down the left edge in the same colours as down the right one,
        // one pixel in from each side; the memo's white covers neither.
        int drawn = 0;
        int rows = 0;
        const QRect memo = form2_->Memo1->geometry();
        for (int y = memo.top(); y <= memo.bottom(); ++y) {
            ++rows;
            if (frame.pixel(frame.width() - 2, y) == frame.pixel(0, y))
                ++drawn;
        }
        EXPECT_EQ(drawn, rows);
        EXPECT_NE(frame.pixel(0, memo.center().y()),
                  form2_->Memo1->palette().color(QPalette::Base).rgb());
    }
}
