// SPDX-License-Identifier: GPL-3.0-or-later
// The real message box and error box, closed from a timer as the pupil would close them, and
// the accessible names a screen reader relies on.

#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

struct TSeenBox {
    bool Found = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    int Buttons = 0;
    bool Modal = false;
};

// Once the box that is about to open is up, notes what it shows and presses its OK.
void ReadAndCloseTheNextBox(TSeenBox& seen) {
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {true,
                box->windowTitle(),
                box->text(),
                box->icon(),
                static_cast<int>(box->buttons().size()),
                box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

TEST(QtDialogs, MessageBoxHasTheTitleNoIconAndOneOk) {
    TSeenBox seen;
    ReadAndCloseTheNextBox(seen);
    TQtDialogs().ShowMessage("Выбери ответ.");
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Title, "Ученик - Viradava");
    EXPECT_EQ(seen.Text, "Выбери ответ.");
    EXPECT_EQ(seen.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.Buttons, 1);
    EXPECT_TRUE(seen.Modal);
}

TEST(QtDialogs, ErrorBoxHasTheStopIcon) {
    TSeenBox seen;
    ReadAndCloseTheNextBox(seen);
    TQtDialogs dialogs;
    Guarded(dialogs, [] { throw EFOpenError("Не удаётся открыть файл «x»"); });
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Title, "Ученик - Viradava");
    EXPECT_EQ(seen.Text, "Не удаётся открыть файл «x»");
    EXPECT_EQ(seen.Icon, QMessageBox::Critical);
    EXPECT_EQ(seen.Buttons, 1);
}

TEST_F(TProgramTest, ScreenReaderFindsTheNamesAndTheCurrentQuestion) {
    EXPECT_EQ(form2_->StaticText1->accessibleName(), "Ответ а");
    EXPECT_EQ(form2_->StaticText4->accessibleName(), "Ответ г");
    EXPECT_EQ(form2_->Button1->accessibleName(), "ответил(а)");
    EXPECT_EQ(form2_->Memo1->accessibleName(), "Вопрос");
    EXPECT_EQ(form2_->Memo2->accessibleName(), "Текст ответа а");
    EXPECT_EQ(form2_->Label7->accessibleName(), "Номер вопроса");

    // The question frame takes no focus; the new question is announced through its
    // description (the events themselves need a platform with accessibility, not offscreen).
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t",
                                  "[INFO]\nNumberOfQuestions=2\n" + QuestionSection(1, "Один", 1) +
                                      QuestionSection(2, "Два", 1))));
    EXPECT_EQ(form2_->Memo1->accessibleDescription(), "Один");
    EXPECT_EQ(form2_->Memo3->accessibleDescription(), "Один, ответ 2");
    Answer(1);
    EXPECT_EQ(form2_->Memo1->accessibleDescription(), "Два");
}
