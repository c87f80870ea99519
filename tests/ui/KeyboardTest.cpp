// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard in the testing window: digits and letters pick an answer as a click on its box
// does, Enter and Space confirm as the button does.

#include "tests/ui/UiTestSupport.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

const std::string FiveQuestions = [] {
    std::string text = "[INFO]\nNumberOfQuestions=5\n";
    for (int n = 1; n <= 5; ++n)
        text += QuestionSection(n, "Вопрос " + std::to_string(n), 1);
    return text;
}();

void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text,
              bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

TEST(AnswerForKey, DigitsAndLettersPickAnswers) {
    struct TCase {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
        int Answer;
    };
    const TCase cases[] = {
        {"main row 1", Qt::Key_1, Qt::NoModifier, "1", 1},
        {"main row 4", Qt::Key_4, Qt::NoModifier, "4", 4},
        {"keypad 2", Qt::Key_2, Qt::KeypadModifier, "2", 2},
        {"digit 5 picks nothing", Qt::Key_5, Qt::NoModifier, "5", 0},
        {"letter а", 0x0410, Qt::NoModifier, "а", 1},
        {"letter в", 0x0412, Qt::NoModifier, "в", 3},
        {"capital Г", 0x0413, Qt::ShiftModifier, "Г", 4},
        {"letter д picks nothing", 0x0414, Qt::NoModifier, "д", 0},
        {"Ctrl+1 is no pick", Qt::Key_1, Qt::ControlModifier, "1", 0},
        {"Latin a is no pick", Qt::Key_A, Qt::NoModifier, "a", 0},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const QKeyEvent event(QEvent::KeyPress, row.Key, row.Modifiers, row.Text);
        EXPECT_EQ(TForm2::AnswerForKey(event), row.Answer);
    }
}

TEST_F(TProgramTest, KeysPickAndConfirmLikeTheMouse) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", FiveQuestions)));
    // The keys reach the window whether the button has the focus or not.
    PressKey(form2_, Qt::Key_2, Qt::NoModifier, "2");
    EXPECT_EQ(program_->Run().SelectedAnswer, 2);
    EXPECT_EQ(ColorOf(form2_->StaticText2, QPalette::Window).rgba(), Colors::Lime);
    EXPECT_EQ(ColorOf(form2_->Memo3, QPalette::Text).rgba(), Colors::Blue);
    PressKey(form2_->Button1, 0x0413, Qt::NoModifier, "г");
    EXPECT_EQ(program_->Run().SelectedAnswer, 4);
    EXPECT_EQ(ColorOf(form2_->StaticText2, QPalette::Window).rgba(), Colors::SkyBlue);

    PressKey(form2_, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(form2_->Label7->text(), "2");
    EXPECT_EQ(program_->Run().SelectedAnswer, 0);

    PressKey(form2_, Qt::Key_1, Qt::KeypadModifier, "1");
    PressKey(form2_, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    EXPECT_EQ(form2_->Label7->text(), "3");

    // Space on the focused button confirms once, not once on press and again on release.
    PressKey(form2_->Button1, Qt::Key_1, Qt::NoModifier, "1");
    PressKey(form2_->Button1, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(form2_->Label7->text(), "4");
    EXPECT_TRUE(dialogs_.Messages.isEmpty());

    // A held Enter does not answer question after question.
    PressKey(form2_, Qt::Key_1, Qt::NoModifier, "1");
    PressKey(form2_, Qt::Key_Return, Qt::NoModifier, "\r", true);
    EXPECT_EQ(form2_->Label7->text(), "4");

    // Enter with nothing picked asks for an answer, as the button does.
    PressKey(form2_, Qt::Key_Return, Qt::NoModifier, "\r");
    PressKey(form2_, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(dialogs_.Messages, QStringList{"Выбери ответ."});
    EXPECT_EQ(program_->Run().RightCount, 3);
}
