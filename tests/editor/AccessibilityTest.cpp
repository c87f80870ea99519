// SPDX-License-Identifier: GPL-3.0-or-later
// Every control the keyboard reaches has a name a screen reader reads, and the keyboard alone
// reaches the three parts of the window.

#include "editor/KeyDialog.h"
#include "editor/PreviewWindow.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/Unit2.h"

#include <QAccessible>
#include <QApplication>

#include <algorithm>

namespace {

// The controls of a window the Tab key stops at, each with the name a screen reader reads.
QStringList UnnamedControls(QWidget& window) {
    QStringList unnamed;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                           widget->objectName();
    }
    return unnamed;
}

} // namespace

TEST_F(TEditorTest, EveryControlHasAName) {
    OpenThree();
    EXPECT_EQ(UnnamedControls(*window_), QStringList{});
    TKeyDialog key;
    EXPECT_EQ(UnnamedControls(key), QStringList{});
    TPreviewWindow preview(window_->Document(), window_->DocumentName(), window_->FilePath(), 0);
    EXPECT_EQ(UnnamedControls(preview), QStringList{});
    // Nothing of the pupil's window takes the focus in the preview.
    for (QWidget* widget : preview.Form2->findChildren<QWidget*>())
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->objectName().toStdString();
}

// The labels that say where the teacher is are heard with their texts, the new ones too: the
// preview's «Вопрос 1 из 3» and the key line of the status bar.
TEST_F(TEditorTest, AScreenReaderHearsThePositionAndTheKeyLine) {
    const auto heard = [](QWidget* label) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        EXPECT_NE(accessible, nullptr);
        return accessible == nullptr ? QString() : accessible->text(QAccessible::Name);
    };
    OpenThree();
    TPreviewWindow preview(window_->Document(), window_->DocumentName(), window_->FilePath(), 0);
    EXPECT_EQ(heard(preview.Position), QStringLiteral("Вопрос 1 из 3"));
    preview.ForwardButton->click();
    EXPECT_EQ(heard(preview.Position), QStringLiteral("Вопрос 2 из 3"));

    EXPECT_EQ(heard(window_->KeyStatus), QStringLiteral("Ключ: из настройки школы или встроенный"));
    dialogs_.Keys.push_back(TCryptKey{1, 2, 3});
    window_->KeyAction->trigger();
    EXPECT_EQ(heard(window_->KeyStatus), QStringLiteral("Ключ: введённый ключ школы"));
}

TEST_F(TEditorTest, KeyboardReachesEveryPart) {
    const std::string path =
        MakeTest("Пример.t4t", ReadBytes(std::string(VIRADAVA_EXAMPLES_SOURCE) + "/oshibki.txt"));
    ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window_->ProblemList);
    // Down to the second problem (question 4), Enter: its question is shown.
    QTest::keyClick(window_->ProblemList, Qt::Key_Down);
    QTest::keyClick(window_->ProblemList, Qt::Key_Return);
    EXPECT_EQ(window_->CurrentQuestion(), 3);
    QTest::keyClick(window_->ProblemList, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window_->QuestionList);
    QTest::keyClick(window_->QuestionList, Qt::Key_Up);
    EXPECT_EQ(window_->CurrentQuestion(), 2);
    QTest::keyClick(window_->QuestionList, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window_->QuestionEdit);
    // Tab goes on through the four answers to the right-answer buttons; Space chooses one.
    QTest::keyClick(window_->QuestionEdit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window_->AnswerEdits[0]);
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window_->RightButtons[0]);
    QTest::keyClick(window_->RightButtons[0], Qt::Key_Space);
    EXPECT_EQ(window_->Document().Question(2).Right, 1);
}

// Whichever answer is right, or none, Tab from the question stops at the four answers in turn
// and then once at the round buttons: typing after each Tab fills the answers.
TEST_F(TEditorTest, TabVisitsTheAnswersWhateverTheRightOne) {
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    const auto onRoundButton = [this] {
        return std::find(window_->RightButtons.begin(), window_->RightButtons.end(),
                         QApplication::focusWidget()) != window_->RightButtons.end();
    };
    for (int right = 0; right <= 4; ++right) {
        SCOPED_TRACE(right);
        window_->AddQuestion();
        if (right > 0)
            window_->SetRight(right);
        window_->QuestionEdit->setFocus();
        for (int k = 0; k < 4; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), window_->AnswerEdits[k]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(onRoundButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(onRoundButton());
    }
}
