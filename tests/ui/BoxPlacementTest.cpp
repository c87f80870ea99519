// SPDX-License-Identifier: GPL-3.0-or-later
// Where the real boxes come up and how wide: every message box and error box of the program is
// centred on the screen and leaves room in its title bar for the whole caption «Ученик -
// Viradava» beside the window's icon and buttons, whatever its text.

#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

struct TSeenPlace {
    bool Found = false;
    QRect Frame;
    QRect Screen;
};

void ReadPlaceAndCloseTheNextBox(TSeenPlace& seen) {
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {true, box->frameGeometry(), box->screen()->availableGeometry()};
        box->button(QMessageBox::Ok)->click();
    });
}

// The least a window manager needs for the caption: its text in a bold title font of 11
// points, and about 100 pixels for the icon and the three buttons (Openbox's own theme takes
// 90 for them, with a caption font of 8 points).
int CaptionRoom() {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSize(11);
    return QFontMetrics(font).horizontalAdvance(ApplicationTitle()) + 100;
}

void ExpectCentredAndWide(const TSeenPlace& seen) {
    ASSERT_TRUE(seen.Found);
    // The frame's middle is the screen's, to a pixel of rounding.
    const QPoint offCentre = seen.Frame.center() - seen.Screen.center();
    EXPECT_LE(std::abs(offCentre.x()), 1) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), 1) << offCentre.y();
    EXPECT_GE(seen.Frame.width(), CaptionRoom());
}

// A whole program with the real boxes.
class TRealBoxesTest : public TProgramTest {
protected:
    void SetUp() override {
        program_ = std::make_unique<TProgram>(
            boxes_, [] { return BuiltInCryptKey; }, [] {});
        form1_ = program_->Form1();
        form2_ = program_->Form2();
        form31_ = program_->Form31();
    }

    TQtDialogs boxes_;
};

} // namespace

TEST(BoxPlacement, EveryBoxIsCentredOnTheScreenAndWideEnoughForItsCaption) {
    struct TCase {
        const char* Name;
        std::function<void(IDialogs&)> Show;
        bool Wider; // a text wider than the caption's room widens the box
    };
    const QString longText = QStringLiteral("Не удаётся открыть файл «") + QString(60, u'ж') +
                             QStringLiteral(".t4t»: нет такого файла или каталога");
    const TCase cases[] = {
        {"a short message", [](IDialogs& d) { d.ShowMessage("Выбери ответ."); }, false},
        {"a short error", [](IDialogs& d) { d.ShowError("Сбой."); }, false},
        {"a long message", [&](IDialogs& d) { d.ShowMessage(longText); }, true},
        {"an error from a handler",
         [&](IDialogs& d) { Guarded(d, [&] { throw EFOpenError(longText.toStdString()); }); },
         true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TSeenPlace seen;
        ReadPlaceAndCloseTheNextBox(seen);
        TQtDialogs dialogs;
        row.Show(dialogs);
        ExpectCentredAndWide(seen);
        if (row.Wider) {
            EXPECT_GT(seen.Frame.width(), BoxWidthForCaption(ApplicationTitle()));
        }
    }
}

TEST_F(TRealBoxesTest, TheBoxOfTheTestingWindowIsCentredOnTheScreen) {
    // «Выбери ответ.» over the maximised testing window, as the pupil meets it.
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", TwoQuestions(1))));
    TSeenPlace seen;
    ReadPlaceAndCloseTheNextBox(seen);
    Click(form2_->Button1);
    ExpectCentredAndWide(seen);
}
