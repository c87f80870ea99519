// SPDX-License-Identifier: GPL-3.0-or-later
// A text too long to fit at the smallest size that still reads: the memo shrinks its font no
// further than TMemoText::MinimumPixelSize and gives the text a vertical scroll bar, one that the
// pupil can use although the frames of the question and the answers are disabled, and through
// which the last line can be read. A text that fits stays as it was, without a bar.

#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QString Letters(int count) {
    const QString word = QStringLiteral("Ответ длинный, как сама жизнь. ");
    QString text;
    while (text.size() < count)
        text += word;
    text.truncate(count);
    return text;
}

enum class TExpect { BaseSize, Smaller, Scrolls };

struct TTextCase {
    const char* Name;
    QString Question;
    TExpect QuestionDrawn;
    QString Answer;
    TExpect AnswerDrawn;
};

// The last line of the memo's text, in the viewport's coordinates.
QRect LastLine(TMemoText* memo) {
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    return memo->cursorRect(end);
}

void ExpectDrawn(TMemoText* memo, TExpect expect, QWidget* window) {
    const int px = memo->font().pixelSize();
    const int basePx = memo->BaseFont().pixelSize();
    QScrollBar* bar = memo->ReaderScrollBar();
    switch (expect) {
    case TExpect::BaseSize:
        EXPECT_EQ(px, basePx);
        EXPECT_FALSE(memo->Scrolls());
        EXPECT_EQ(bar, nullptr);
        EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
        break;
    case TExpect::Smaller:
        EXPECT_LT(px, basePx);
        EXPECT_GE(px, TMemoText::MinimumPixelSize);
        EXPECT_FALSE(memo->Scrolls());
        EXPECT_EQ(bar, nullptr);
        EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
        EXPECT_LE(memo->document()->size().height(), memo->viewport()->height());
        break;
    case TExpect::Scrolls: {
        EXPECT_EQ(px, std::min(basePx, TMemoText::MinimumPixelSize));
        EXPECT_TRUE(memo->Scrolls());
        EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
        ASSERT_NE(bar, nullptr);
        // The pupil's bar works, lies over the memo's right edge and scrolls the text.
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->isEnabled());
        const QRect memoInWindow(memo->mapTo(window, QPoint(0, 0)), memo->size());
        const QRect barInWindow(bar->mapTo(window, QPoint(0, 0)), bar->size());
        EXPECT_TRUE(memoInWindow.contains(barInWindow));
        EXPECT_EQ(barInWindow.right(), memoInWindow.right());
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
        // A click at the bar's lower end scrolls down, as on any bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        EXPECT_GT(memo->verticalScrollBar()->value(), 0);
        // Scrolled to the end, the last line is inside the viewport, not cut.
        bar->setValue(bar->maximum());
        EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
        const QRect lastLine = LastLine(memo);
        EXPECT_TRUE(memo->viewport()->rect().contains(lastLine))
            << lastLine.y() << "+" << lastLine.height() << " in " << memo->viewport()->height();
        bar->setValue(0);
        break;
    }
    }
}

} // namespace

TEST_F(TProgramTest, ATextTooLongToReadSmallerScrollsInstead) {
    const TTextCase texts[] = {
        {"short", "Какое озеро самое глубокое?", TExpect::BaseSize, "Байкал", TExpect::BaseSize},
        {"long enough to be drawn smaller", Letters(600), TExpect::Smaller, Letters(300),
         TExpect::Smaller},
        {"too long for the smallest size", Letters(8000), TExpect::Scrolls, Letters(2047),
         TExpect::Scrolls},
        {"short after one that scrolls", "Где?", TExpect::BaseSize, "Ладожское", TExpect::BaseSize},
        {"too long once more", Letters(5000), TExpect::Scrolls, Letters(1000), TExpect::Scrolls},
        {"smaller after one that scrolls", Letters(600), TExpect::Smaller, Letters(300),
         TExpect::Smaller},
    };
    struct TScale {
        const char* Name;
        QSize Client;
    };
    const TScale scales[] = {
        {"drawn size", QSize(1920, 1080)},
        {"netbook", QSize(1024, 570)},
    };
    form2_->show();
    for (const TScale& scale : scales) {
        SCOPED_TRACE(scale.Name);
        form2_->resize(scale.Client);
        form2_->ScaleLayout(scale.Client);
        for (const TTextCase& row : texts) {
            SCOPED_TRACE(row.Name);
            form2_->SetQuestion(row.Question);
            form2_->SetAnswer(1, row.Answer);
            QCoreApplication::processEvents();
            {
                SCOPED_TRACE("question");
                ExpectDrawn(form2_->Memo1, row.QuestionDrawn, form2_);
            }
            {
                SCOPED_TRACE("answer а");
                ExpectDrawn(form2_->Memo2, row.AnswerDrawn, form2_);
            }
        }
    }
}
