// SPDX-License-Identifier: GPL-3.0-or-later
// The testing and result windows of a test with options: the answers in the places the attempt
// shows them, the keys and the boxes speaking of those places, and a timed test's countdown in a
// place of its own, ending the test at zero; a test without options has none of it.

#include "tests/ui/UiTestSupport.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <chrono>

namespace {

void Press(QWidget* target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

const std::string ThreeQuestions = QuestionSection(1, "Первый", 1) +
                                   QuestionSection(2, "Второй", 2) +
                                   QuestionSection(3, "Третий", 3);

} // namespace

TEST_F(TProgramTest, ShuffledAnswersAreShownAndAnsweredByTheirPlaces) {
    program_->Run().SeedSource = [] { return 7; };
    const std::string path = MakeTestFile(
        dir_, "t.t4t",
        "[INFO]\nNumberOfQuestions=3\nShuffleQuestions=1\nShuffleAnswers=1\n" + ThreeQuestions);
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(program_->Run().Plan().has_value());
    const TAttemptPlan plan = *program_->Run().Plan();
    const char* names[] = {"Первый", "Второй", "Третий"};
    QStringList log;
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        const int n = plan.QuestionAt(p);
        const QString question = QString::fromUtf8(names[n - 1]);
        EXPECT_EQ(form2_->Label7->text(), QString::number(p));
        EXPECT_EQ(form2_->Memo1->Text(), question);
        for (int place = 1; place <= 4; ++place)
            EXPECT_EQ(form2_->AnswerMemos[place - 1]->Text(),
                      question + ", ответ " + QString::number(plan.AnswerAt(p, place)));
        // The right answer of question n is its answer n: picked by the key of its place at the
        // first position, by the letter of the place after it (wrong) at the others.
        const int rightPlace = plan.PlaceOf(p, n);
        const int chosen = p == 1 ? rightPlace : rightPlace % 4 + 1;
        const char* keys[] = {"а", "б", "в", "г"};
        if (p == 1)
            Press(form2_->Button1, Qt::Key_1 + chosen - 1, QString::number(chosen));
        else
            Press(form2_->Button1, 0, QString::fromUtf8(keys[chosen - 1]));
        EXPECT_EQ(ColorOf(form2_->AnswerBoxes[chosen - 1], QPalette::Window).rgba(), Colors::Lime);
        if (p > 1) {
            const QString a = QString::number(chosen) + " - ";
            log << a + question;
            for (int place = 1; place <= 4; ++place)
                log << a + question + ", ответ " + QString::number(plan.AnswerAt(p, place));
            log << QString();
        }
        Press(form2_->Button1, Qt::Key_Return, "\r");
    }
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(form31_->Label7->text(), "1");
    EXPECT_EQ(form31_->Label5->text(), " 2 3");
    EXPECT_EQ(form31_->Memo1->toPlainText().split(QLatin1Char('\n')).mid(0, log.size()), log);
    EXPECT_EQ(form31_->TimeOutLine, nullptr);
}

TEST_F(TProgramTest, ATimedTestCountsDownInAPlaceOfItsOwnAndEndsAtZero) {
    using namespace std::chrono;
    steady_clock::time_point now{hours(1)};
    program_->Run().Clock = [&now] { return now; };
    const std::string path =
        MakeTestFile(dir_, "t.t4t", "[INFO]\nNumberOfQuestions=3\nTimeLimit=10\n" + ThreeQuestions);
    ASSERT_TRUE(Open(path));
    QLabel* label = form2_->TimeLeft;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "Осталось 10:00");
    EXPECT_EQ(label->accessibleName(), "Оставшееся время");
    EXPECT_EQ(label->accessibleDescription(), "Осталось 10:00");
    EXPECT_EQ(label->parentWidget(), form2_->GroupBox3);
    EXPECT_TRUE(form2_->GroupBox3->rect().contains(label->geometry()));
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), Colors::Navy);
    // It takes nothing from the places of the controls beside it.
    for (QWidget* other : form2_->GroupBox3->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == label)
            continue;
        SCOPED_TRACE(other->objectName().toStdString());
        EXPECT_FALSE(other->geometry().intersects(label->geometry()));
    }

    Answer(1);
    now += minutes(5) + seconds(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == "Осталось 4:59"; }));
    EXPECT_EQ(label->accessibleDescription(), "Осталось 5 минут");
    now += minutes(5);
    ASSERT_TRUE(WaitForResult());
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_TRUE(form31_->isVisible());
    EXPECT_EQ(form31_->Label6->text(), "3");
    EXPECT_EQ(form31_->Label7->text(), "1");
    EXPECT_EQ(form31_->Label5->text(), " 2 3");
    EXPECT_EQ(form31_->Label9->text(), "2");
    ASSERT_NE(form31_->TimeOutLine, nullptr);
    EXPECT_EQ(form31_->TimeOutLine->text(), QString::fromUtf8(TTestRun::TimeOutLine));
    EXPECT_TRUE(form31_->TimeOutLine->isVisible());
    // Below the log, inside the window.
    EXPECT_GT(form31_->TimeOutLine->geometry().top(), form31_->Memo1->geometry().bottom());
    EXPECT_LE(form31_->TimeOutLine->geometry().bottom(), form31_->height());
}

TEST_F(TProgramTest, ATestWithoutOptionsHasNoCountdown) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", TwoQuestions(2))));
    EXPECT_FALSE(program_->Run().Plan().has_value());
    Answer(1);
    QTest::qWait(300);
    EXPECT_EQ(form2_->TimeLeft, nullptr);
    Answer(3);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(form31_->TimeOutLine, nullptr);
}
