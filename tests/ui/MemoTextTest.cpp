// SPDX-License-Identifier: GPL-3.0-or-later
// The font fit of the question and the answers: FitFontPixelSize against texts laid out here
// size by size, and the memos of the testing window drawing each text at the size
// FitFontPixelSize chooses for their box, one text after another, in a window not yet shown,
// a shown one and one scaled down to a small screen.

#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"
#include "ui/Look.h"

#include <QTextDocument>

namespace {

// Phrases of about 54 letters and blanks.
QString Repeated(int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += "Очень длинный вопрос, который не помещается в рамку. ";
    return text;
}

// Whether text, laid out on its own at this size, fits into box.
bool FitsAt(const QString& text, QFont font, int pixelSize, QSize box, const QTextOption& option,
            qreal documentMargin) {
    QTextDocument document;
    document.setDocumentMargin(documentMargin);
    document.setDefaultTextOption(option);
    font.setPixelSize(pixelSize);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setTextWidth(box.width());
    return document.size().height() <= box.height();
}

enum class TFit { Base, Smaller, Minimum };

const char* FitName(TFit fit) {
    switch (fit) {
    case TFit::Base:
        return "the base size";
    case TFit::Smaller:
        return "a smaller size";
    case TFit::Minimum:
        return "the minimum";
    }
    return "";
}

struct TFitCase {
    const char* Name;
    QString Text;
    QSize Box;
    int MinimumPx;
    TFit Fit;
};

// The memo as the testing window's own code sees it: the size its fit chose.
int ExpectedPixelSize(const TMemoText* memo, const QString& text) {
    return FitFontPixelSize(text, memo->BaseFont(), memo->contentsRect().size(),
                            memo->document()->defaultTextOption(),
                            memo->document()->documentMargin());
}

// The font, the size apart, is the base font, and the memo's own document, the one drawn,
// fits into the box at that size unless the text is too long for any.
void ExpectDrawnAsFitted(const TMemoText* memo, const QString& text) {
    const int px = ExpectedPixelSize(memo, text);
    EXPECT_EQ(memo->font().pixelSize(), px);
    EXPECT_EQ(memo->font().family(), memo->BaseFont().family());
    EXPECT_EQ(memo->font().bold(), memo->BaseFont().bold());
    EXPECT_EQ(memo->toPlainText(), text);
    if (px > TMemoText::MinimumPixelSize) {
        EXPECT_LE(memo->document()->size().height(), memo->contentsRect().height());
    }
}

} // namespace

TEST_F(TProgramTest, FitFontPixelSizeTakesTheLargestSizeThatFits) {
    // The question's box and font at the drawn size.
    const QFont font = ArialPx(29, true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const qreal margin = 2;
    const QSize box(1009, 215);
    const TFitCase cases[] = {
        {"AnEmptyTextKeepsTheBaseSize", "", box, 6, TFit::Base},
        {"AnEmptyBoxKeepsTheBaseSize", Repeated(60), QSize(0, 0), 6, TFit::Base},
        {"AShortTextKeepsTheBaseSize", "Сколько будет 2+2?", box, 6, TFit::Base},
        {"ALongTextGetsTheLargestSizeThatFits", Repeated(8), box, 6, TFit::Smaller},
        {"AVeryLongTextGetsASmallSizeThatFits", Repeated(60), box, 6, TFit::Smaller},
        {"AWordLongerThanALineIsBrokenAndFits", QString(300, QChar(u'ж')), box, 6, TFit::Smaller},
        {"ATextTooLongForAnySizeGetsTheMinimum", Repeated(400), box, 6, TFit::Minimum},
        {"TheMinimumIsTheCallersOwn", Repeated(60), box, 20, TFit::Minimum},
    };
    for (const TFitCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const int px = FitFontPixelSize(row.Text, font, row.Box, option, margin, row.MinimumPx);
        switch (row.Fit) {
        case TFit::Base:
            EXPECT_EQ(px, 29);
            break;
        case TFit::Smaller:
            EXPECT_LT(px, 29);
            EXPECT_GT(px, row.MinimumPx);
            EXPECT_TRUE(FitsAt(row.Text, font, px, row.Box, option, margin));
            break;
        case TFit::Minimum:
            EXPECT_EQ(px, row.MinimumPx);
            break;
        }
        // No size above the one chosen fits: it is the first from the top.
        for (int larger = px + 1; larger <= 29 && !row.Box.isEmpty() && !row.Text.isEmpty();
             ++larger) {
            EXPECT_FALSE(FitsAt(row.Text, font, larger, row.Box, option, margin)) << larger;
        }
    }
}

TEST_F(TProgramTest, MemosDrawEachTextAtTheSizeFitFontPixelSizeChooses) {
    struct TTextCase {
        const char* Name;
        QString Question;
        TFit QuestionFit;
        QString Answer;
        TFit AnswerFit;
    };
    // One text after another in the same memos: smaller after the base size, the base size
    // after a smaller one, the minimum and back.
    const TTextCase texts[] = {
        {"Short", "Сколько будет 2+2?", TFit::Base, "Четыре", TFit::Base},
        {"Long", Repeated(8), TFit::Smaller, Repeated(5), TFit::Smaller},
        {"ShortAfterLong", "Столица Франции?", TFit::Base, "Париж", TFit::Base},
        {"VeryLong", Repeated(20), TFit::Smaller, Repeated(6), TFit::Smaller},
        {"LongAfterVeryLong", Repeated(9), TFit::Smaller, Repeated(4), TFit::Smaller},
        {"TooLongForAnySize", Repeated(400), TFit::Minimum, Repeated(80), TFit::Minimum},
        {"EmptyAfterTooLong", "", TFit::Base, "", TFit::Base},
        {"LongAfterEmpty", Repeated(10), TFit::Smaller, Repeated(6), TFit::Smaller},
    };
    struct TWindowState {
        const char* Name;
        std::function<void(TForm2*)> Apply;
    };
    const TWindowState states[] = {
        {"NotYetShown", [](TForm2*) {}},
        {"Shown",
         [](TForm2* form2) {
             form2->show();
             form2->ScaleLayout(QSize(1920, 1080));
         }},
        {"ScaledDownToANetbook", [](TForm2* form2) { form2->ScaleLayout(QSize(1024, 570)); }},
        {"BackAtTheDrawnSize", [](TForm2* form2) { form2->ScaleLayout(QSize(1920, 1080)); }},
    };
    const auto fitOf = [](const TMemoText* memo) {
        const int px = memo->font().pixelSize();
        if (px == memo->BaseFont().pixelSize())
            return TFit::Base;
        return px == TMemoText::MinimumPixelSize ? TFit::Minimum : TFit::Smaller;
    };
    for (const TWindowState& state : states) {
        SCOPED_TRACE(state.Name);
        state.Apply(form2_);
        // The text left from the state before is fitted again to the new box and size.
        ExpectDrawnAsFitted(form2_->Memo1, form2_->Memo1->Text());
        ExpectDrawnAsFitted(form2_->Memo3, form2_->Memo3->Text());
        for (const TTextCase& row : texts) {
            SCOPED_TRACE(row.Name);
            form2_->SetQuestion(row.Question);
            form2_->SetAnswer(2, row.Answer);
            ExpectDrawnAsFitted(form2_->Memo1, row.Question);
            ExpectDrawnAsFitted(form2_->Memo3, row.Answer);
            EXPECT_STREQ(FitName(fitOf(form2_->Memo1)), FitName(row.QuestionFit));
            EXPECT_STREQ(FitName(fitOf(form2_->Memo3)), FitName(row.AnswerFit));
        }
    }
}
