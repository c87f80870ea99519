// SPDX-License-Identifier: GPL-3.0-or-later
// The result window comes up once, at its final size: without a wrong answer it has shrunk, log
// hidden, before it is first shown, so that nothing changes while a window manager frames it
// (the offscreen platform frames windows too, with 2 pixels all round). Its frame stays where it
// was placed, centred across on the start window.

#include "tests/ui/UiTestSupport.h"

#include <QPlainTextEdit>

#include <optional>

namespace {

// What the window was like the moment it was first shown.
class TFirstShow : public QObject {
public:
    explicit TFirstShow(QWidget* window) : window_(window) { window->installEventFilter(this); }

    struct TSeen {
        QSize Size;
        bool LogVisible;
    };
    std::optional<TSeen> Seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && !Seen) {
            auto* log = window_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            Seen = TSeen{window_->size(), log->isVisibleTo(window_)};
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

} // namespace

TEST_F(TProgramTest, TheResultWindowIsShownAtItsFinalSize) {
    struct TCase {
        const char* Name;
        int SecondAnswer; // the right one is 4
        bool Shrunk;
    };
    const TCase cases[] = {
        {"every answer right: shrunk", 4, true},
        {"one wrong answer: as drawn", 2, false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        MakeProgram();
        TFirstShow firstShow(form31_);
        ASSERT_TRUE(Open(MakeTestFile(dir_, "Два.t4t", TwoQuestions(4))));
        Answer(1);
        Answer(row.SecondAnswer);
        ASSERT_TRUE(firstShow.Seen.has_value());
        ASSERT_TRUE(WaitForResult());

        // Shown at the size it keeps.
        EXPECT_EQ(firstShow.Seen->Size, form31_->size());
        EXPECT_EQ(firstShow.Seen->LogVisible, !row.Shrunk);
        EXPECT_EQ(form31_->Memo1->isVisible(), !row.Shrunk);
        EXPECT_EQ(form31_->width(), 809);
        if (row.Shrunk) {
            EXPECT_EQ(form31_->frameGeometry().height(), 382);
        } else {
            EXPECT_EQ(form31_->height(), 577);
        }
        // The frame where it was put: centred across on the start window, its top where the
        // window as drawn would have it.
        const QPoint centre = form1_->frameGeometry().center();
        EXPECT_EQ(form31_->frameGeometry().topLeft(), centre - QPoint(809 / 2, 577 / 2));
    }
}
