// SPDX-License-Identifier: GPL-3.0-or-later
// The windows against their drawn layout: every control of the tables in place, with its font
// and colours; a few values written out as drawn, so that a slip in a table shows; the testing
// window scaled down on a small screen; long texts drawn smaller until they fit.

#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"
#include "ui/LayoutTables.h"

#include <QChartView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace {

// Checks the live windows against two independent sources: the layout tables, walked row by row,
// and numbers typed in by hand. The helpers come first because a colour or font size sits in a
// different place for different widgets. Rows hold unscaled pixels relative to the parent control,
// so an exact comparison needs the testing window at factor 1. The later tests change that window
// through ScaleLayout, SetQuestion and SetAnswer, and check that a small screen or a long text
// leaves no trace once it is gone.
struct TWindowCase {
    const char* Name;
    std::function<QWidget*(TProgram&)> Window;
    // A view of the rows, not a copy: the table must outlive the case.
    std::span<const TControlRow> Table;
};

// Text edits draw their text with the Text role, labels with WindowText; asking for the wrong role
// would compare a colour that is not on screen.
QColor TextColor(const QWidget* control, QPalette::ColorGroup group) {
    // QPlainTextEdit does not derive from QTextEdit, so each needs its own cast.
    const bool edit =
        qobject_cast<const QTextEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control);
    return ColorOf(control, edit ? QPalette::Text : QPalette::WindowText, group);
}

int PixelSize(const QWidget* control) {
    // A memo's font() may already be shrunk to fit its text; BaseFont() keeps the drawn size,
    // which is what the table states.
    if (auto* memo = dynamic_cast<const TMemoText*>(control))
        return memo->BaseFont().pixelSize();
    return control->font().pixelSize();
}

} // namespace

TEST_F(TProgramTest, EveryControlIsWhereTheTablesPutIt) {
    // The rows are compared pixel for pixel, so the layout must not be scaled down for the screen
    // the test happens to run on.
    form2_->ScaleLayout(QSize(1920, 1080));
    const TWindowCase windows[] = {
        {"Form1", [](TProgram& p) -> QWidget* { return p.Form1(); }, Form1Layout()},
        {"Form2", [](TProgram& p) -> QWidget* { return p.Form2(); }, Form2Layout()},
        {"Form31", [](TProgram& p) -> QWidget* { return p.Form31(); }, Form31Layout()},
    };
    for (const TWindowCase& window : windows) {
        QWidget* form = window.Window(*program_);
        for (const TControlRow& row : window.Table) {
            SCOPED_TRACE(std::string(window.Name) + "." + row.Name);
            const QRect geometry = ToQRect(row.Geometry);
            // The search goes through all levels, so controls inside group boxes are found too.
            auto* control = form->findChild<QWidget*>(QString::fromUtf8(row.Name));
            ASSERT_NE(control, nullptr);
            // A row without a parent sits directly on the form. Positions count from the parent,
            // so the right numbers under the wrong parent would still be the wrong place.
            const QWidget* parent =
                row.Parent ? form->findChild<QWidget*>(QString::fromUtf8(row.Parent)) : form;
            EXPECT_EQ(control->parentWidget(), parent);
            // Such a control takes its size from its text and the installed font; only its corner
            // is fixed, and it must be at least one line high.
            if (row.AutoSize()) {
                EXPECT_EQ(control->pos(), geometry.topLeft());
                EXPECT_GE(control->height(), QFontMetrics(control->font()).height());
            } else {
                EXPECT_EQ(control->geometry(), geometry);
            }
            if (row.FontPx != 0) {
                EXPECT_EQ(PixelSize(control), row.FontPx);
            }
            EXPECT_EQ(control->font().bold(), row.Bold);
            // family() returns the family asked for, not the one found, so this holds on a machine
            // without Arial.
            EXPECT_EQ(control->font().family(), "Arial");
            if (row.Kind == TKind::Label || row.Kind == TKind::Memo ||
                row.Kind == TKind::StaticText) {
                EXPECT_EQ(TextColor(control, QPalette::Active).rgba(), ToQRgb(row.TextColor));
                // Qt greys disabled text by default; the drawn colour has to be set for that group
                // as well.
                EXPECT_EQ(TextColor(control, QPalette::Disabled).rgba(), ToQRgb(row.TextColor));
            }
            if (row.Background != Layout::Transparent) {
                // Without this flag a plain child widget does not paint its Window colour, and the
                // colour check below would pass on a background nobody sees.
                EXPECT_TRUE(control->autoFillBackground());
                EXPECT_EQ(ColorOf(control, QPalette::Window).rgba(), ToQRgb(row.Background));
            }
            if (auto* label = qobject_cast<QLabel*>(control); label && *row.Text) {
                EXPECT_EQ(label->text(), QString::fromUtf8(row.Text));
            }
            if (row.HandCursor) {
                EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
            }
        }
    }
}

TEST_F(TProgramTest, WindowsAndControlsAsDrawn) {
    // Written out from the design rather than read from the tables.
    EXPECT_EQ(form1_->windowTitle(), "Viradava - Ученик");
    EXPECT_EQ(form1_->size(), QSize(334, 113));
    // Equal limits mean the window cannot be resized.
    EXPECT_EQ(form1_->minimumSize(), form1_->maximumSize());
    EXPECT_TRUE(form1_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form1_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form1_->Label1->geometry(), QRect(16, 4, 305, 49));
    EXPECT_EQ(form1_->Label1->font().pixelSize(), 19);
    EXPECT_EQ(form1_->Label1->text(), "Для начала тестирования откройте тестовый файл");
    EXPECT_TRUE(form1_->Label1->wordWrap());
    EXPECT_EQ(form1_->Button1->geometry(), QRect(100, 68, 137, 33));
    EXPECT_EQ(form1_->Button1->text(), "Открыть тест");
    EXPECT_EQ(form1_->font().pixelSize(), 16);
    EXPECT_EQ(ColorOf(form1_, QPalette::Window).rgba(), 0xFFFFFFFFu);

    EXPECT_EQ(form2_->windowTitle(), "Viradava - Ученик");
    EXPECT_FALSE(form2_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form2_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form2_->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form2_->Label11->geometry(), QRect(32, 8, 965, 25));
    // Colours read 0xAARRGGBB: here opaque, no red, no green, blue 0x80.
    EXPECT_EQ(ColorOf(form2_->Label11, QPalette::WindowText).rgba(), 0xFF000080u);
    EXPECT_EQ(form2_->GroupBox3->geometry(), QRect(4, 624, 1009, 73));
    EXPECT_EQ(form2_->StaticText1->geometry(), QRect(296, 16, 53, 50));
    // One pixel less high than its neighbours, 49 against 50, as drawn.
    EXPECT_EQ(form2_->StaticText2->geometry(), QRect(364, 16, 53, 49));
    EXPECT_EQ(form2_->StaticText4->geometry(), QRect(660, 16, 53, 50));
    EXPECT_EQ(form2_->StaticText3->text(), "в");
    EXPECT_EQ(ColorOf(form2_->StaticText3, QPalette::Window).rgba(), 0xFFA6CAF0u);
    EXPECT_EQ(form2_->StaticText3->font().pixelSize(), 37);
    EXPECT_EQ(form2_->Button1->geometry(), QRect(436, 16, 137, 49));
    EXPECT_EQ(form2_->Button1->text(), "ответил(а)");
    EXPECT_EQ(form2_->Button1->font().pixelSize(), 21);
    EXPECT_EQ(form2_->Memo1->BaseFont().pixelSize(), 29);
    EXPECT_TRUE(form2_->Memo1->BaseFont().bold());
    EXPECT_EQ(form2_->Memo5->geometry(), QRect(32, 256, 969, 70));
    EXPECT_EQ(form2_->Label4->pos(), QPoint(12, 252));
    EXPECT_EQ(form2_->Label7->pos(), QPoint(40, 24));
    EXPECT_EQ(ColorOf(form2_->Label7, QPalette::WindowText).rgba(), 0xFF008000u);
    EXPECT_EQ(form2_->Label9->pos(), QPoint(922, 23));
    EXPECT_EQ(form2_->Memo1->toolTip(), "Выберите правильный ответ на данный вопрос");
    EXPECT_EQ(form2_->Label7->toolTip(), "Номер текущего вопроса");

    EXPECT_EQ(form31_->windowTitle(), "Viradava - Ученик - Результат");
    EXPECT_EQ(form31_->size(), QSize(809, 577));
    // The window type is a number in the low bits, not a single flag. Qt::Tool shares bits with
    // other types, so a plain AND would also accept an ordinary window; mask first, then compare.
    EXPECT_EQ(form31_->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(form31_->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form31_->font().pixelSize(), 21);
    EXPECT_EQ(form31_->Label1->text(), "Результат");
    EXPECT_EQ(form31_->Label1->font().pixelSize(), 27);
    EXPECT_EQ(form31_->Label9->pos(), QPoint(165, 188));
    EXPECT_EQ(form31_->Label9->font().pixelSize(), 64);
    EXPECT_EQ(ColorOf(form31_->Label9, QPalette::WindowText).rgba(), 0xFFFF0000u);
    EXPECT_EQ(ColorOf(form31_->Label6, QPalette::WindowText).rgba(), 0xFF800000u);
    EXPECT_EQ(form31_->Label5->geometry(), QRect(12, 296, 305, 53));
    EXPECT_EQ(form31_->Label4->text(), "Ошибки допущены в вопросах:");
    EXPECT_EQ(form31_->Bevel6->geometry(), QRect(324, 4, 485, 349));
    EXPECT_EQ(form31_->Bevel6->Shape(), TBevel::TShape::Box);
    // Inside the bevel: 4 pixels in from its left and top edges, and on the right 805 against 809.
    EXPECT_EQ(form31_->Chart1->geometry(), QRect(328, 8, 477, 337));
    EXPECT_EQ(form31_->Memo1->geometry(), QRect(12, 356, 793, 217));
    EXPECT_TRUE(form31_->Memo1->isReadOnly());
    EXPECT_EQ(form31_->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form31_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form31_->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(TProgramTest, SmallScreenScalesTheTestingWindowDown) {
    // A 1024 x 600 netbook, less the window's caption.
    const QSize client(1024, 570);
    // GroupBox3 ends at 624 + 73 = 697, so a height of 570 allows at most about 0.82; the width of
    // 1013 would still fit.
    const double factor = form2_->ScaleLayout(client);
    EXPECT_LT(factor, 1.0);
    const QRect area(QPoint(0, 0), client);
    for (QWidget* control : form2_->findChildren<QWidget*>()) {
        // Qt's own inner widgets, such as viewports and scroll bars, turn up here too; only
        // controls with a table row are checked.
        if (control->objectName().isEmpty() ||
            !Layout::FindRow(Form2Layout(), control->objectName().toStdString()))
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        // A control in a group box has coordinates relative to that box; they are mapped to the
        // window before comparing.
        const QRect inWindow(control->mapTo(form2_, QPoint(0, 0)), control->size());
        EXPECT_TRUE(area.contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " "
                                             << inWindow.width() << "x" << inWindow.height();
    }
    EXPECT_LT(form2_->StaticText1->font().pixelSize(), 37);
    // Guards against shrinking too far: the button is drawn 137 wide, so this needs a factor above
    // about 0.73.
    EXPECT_GT(form2_->Button1->width(), 100);

    // Back on a large screen: the drawn positions from the top left corner, the drawn fonts.
    EXPECT_EQ(form2_->ScaleLayout(QSize(1600, 1200)), 1.0);
    // Exact again after the small screen: scaling has to start from the drawn numbers, since
    // scaling the current ones would pile up rounding.
    EXPECT_EQ(form2_->Button1->geometry(), QRect(436, 16, 137, 49));
    EXPECT_EQ(form2_->GroupBox3->geometry(), QRect(4, 624, 1009, 73));
    EXPECT_EQ(form2_->StaticText1->font().pixelSize(), 37);
}

TEST_F(TProgramTest, LongTextsGetASmallerFontUntilTheyFit) {
    const QString shortText = "Сколько будет 2+2?";
    QString longText;
    for (int i = 0; i < 20; ++i)
        longText += "Очень длинный вопрос, который не помещается в рамку. ";

    form2_->SetQuestion(shortText);
    EXPECT_EQ(form2_->Memo1->font().pixelSize(), 29);
    EXPECT_TRUE(form2_->Memo1->font().bold());

    form2_->SetQuestion(longText);
    EXPECT_LT(form2_->Memo1->font().pixelSize(), 29);
    EXPECT_TRUE(form2_->Memo1->font().bold());
    // Measures the text in a separate document, so the check does not rest on the memo's own
    // fitting. Margin, font, wrapping and width must all match the memo's, or the height would be
    // that of another layout.
    QTextDocument shown;
    shown.setDocumentMargin(form2_->Memo1->document()->documentMargin());
    shown.setDefaultFont(form2_->Memo1->font());
    shown.setDefaultTextOption(form2_->Memo1->document()->defaultTextOption());
    shown.setPlainText(longText);
    // The width makes the text wrap; without it the height would count unwrapped lines.
    shown.setTextWidth(form2_->Memo1->contentsRect().width());
    EXPECT_LE(shown.size().height(), form2_->Memo1->contentsRect().height());

    // Answer 2 is shown in Memo3, as Memo1 holds the question.
    form2_->SetAnswer(2, longText.left(600));
    EXPECT_LT(form2_->Memo3->font().pixelSize(), 21);
    form2_->SetAnswer(2, "Коротко");
    // Fitting starts again from the drawn size, so a short answer does not inherit the small font
    // of the long one before it.
    EXPECT_EQ(form2_->Memo3->font().pixelSize(), 21);
}
