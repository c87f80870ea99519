// SPDX-License-Identifier: GPL-3.0-or-later
// The road of one test through the three windows, as the pupil takes it: opening, picking,
// confirming, the hand-overs, the result window with its summary, log and chart, and the ends.

#include "tests/ui/UiTestSupport.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const std::string ThreeQuestions =
    "[INFO]\nNumberOfQuestions=3\n" + QuestionSection(1, "Сколько будет 2+2?", 3) +
    QuestionSection(2, "Столица Франции?", 1) + QuestionSection(3, "Сколько ног у паука?", 2);

QStringList LogLines(const QPlainTextEdit* memo) {
    return memo->toPlainText().split(QLatin1Char('\n'));
}

struct TSliceView {
    QString Mark;
    QString Legend;
    double Value;
    bool Exploded;
    bool MarkVisible;
    QColor Color;
};

std::vector<TSliceView> Slices(TForm31* form31) {
    std::vector<TSliceView> slices;
    const QList<QLegendMarker*> markers =
        form31->Chart1->chart()->legend()->markers(form31->Series1);
    const QList<QPieSlice*> pie = form31->Series1->slices();
    EXPECT_EQ(markers.size(), pie.size());
    for (qsizetype i = 0; i < pie.size(); ++i)
        slices.push_back({pie[i]->label(), markers.value(i) ? markers[i]->label() : QString(),
                          pie[i]->value(), pie[i]->isExploded(), pie[i]->isLabelVisible(),
                          pie[i]->brush().color()});
    return slices;
}

} // namespace

TEST_F(TProgramTest, WholeTestWithOneWrongAnswer) {
    const std::string path = MakeTestFile(dir_, "Арифметика.t4t", ThreeQuestions);
    ASSERT_TRUE(Open(path));

    // Hand-over from the start window; question 1 shown.
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_TRUE(form2_->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form2_->Label11->text(), "Арифметика.t4t");
    EXPECT_EQ(form2_->Label11->toolTip(), QString::fromStdString(path));
    EXPECT_EQ(form2_->Label9->text(), "3");
    EXPECT_EQ(form2_->Label7->text(), "1");
    EXPECT_EQ(form2_->Memo1->Text(), "Сколько будет 2+2?");
    EXPECT_EQ(form2_->Memo4->Text(), "Сколько будет 2+2?, ответ 3");
    EXPECT_TRUE(WorkingCopyExists());

    // Picking в: its box lime and its answer blue, the others sky blue and black.
    Click(form2_->StaticText3);
    EXPECT_EQ(program_->Run().SelectedAnswer, 3);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ColorOf(form2_->AnswerBoxes[k - 1], QPalette::Window).rgba(),
                  k == 3 ? Colors::Lime : Colors::SkyBlue);
        // The answers sit in a disabled frame and must still be drawn in these colours.
        EXPECT_EQ(ColorOf(form2_->AnswerMemos[k - 1], QPalette::Text, QPalette::Disabled).rgba(),
                  k == 3 ? Colors::Blue : Colors::Black);
    }
    Click(form2_->Button1);
    EXPECT_EQ(form2_->Label7->text(), "2");
    EXPECT_EQ(form2_->Memo1->Text(), "Столица Франции?");
    EXPECT_EQ(program_->Run().SelectedAnswer, 0);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(ColorOf(form2_->AnswerBoxes[k - 1], QPalette::Window).rgba(), Colors::SkyBlue);
        EXPECT_EQ(ColorOf(form2_->AnswerMemos[k - 1], QPalette::Text).rgba(), Colors::Black);
    }

    // б, then г, then confirm: the answer sent is 4.
    Click(form2_->StaticText2);
    Click(form2_->StaticText4);
    EXPECT_EQ(ColorOf(form2_->StaticText2, QPalette::Window).rgba(), Colors::SkyBlue);
    EXPECT_EQ(ColorOf(form2_->StaticText4, QPalette::Window).rgba(), Colors::Lime);
    Click(form2_->Button1);
    EXPECT_EQ(form31_->Label5->text(), " 2");
    EXPECT_FALSE(form31_->isVisible());

    Answer(2);
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
    EXPECT_TRUE(dialogs_.Errors.isEmpty());

    // Hand-over to the result window.
    ASSERT_TRUE(WaitForResult());
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_TRUE(form31_->isVisible());
    EXPECT_EQ(form31_->Label11->text(), "Арифметика.t4t");
    EXPECT_EQ(form31_->Label6->text(), "3");
    EXPECT_EQ(form31_->Label7->text(), "2");
    EXPECT_EQ(form31_->Label5->text(), " 2");
    EXPECT_EQ(form31_->Label9->text(), "4"); // 66,67 % right
    EXPECT_TRUE(form31_->Memo1->isVisible());
    EXPECT_EQ(form31_->height(), 577);
    const QStringList expectedLog{"4 - Столица Франции?",          "4 - Столица Франции?, ответ 1",
                                  "4 - Столица Франции?, ответ 2", "4 - Столица Франции?, ответ 3",
                                  "4 - Столица Франции?, ответ 4", ""};
    EXPECT_EQ(LogLines(form31_->Memo1), expectedLog);

    // Ascending order of value; the biggest slice pulled out; the legend names the slices.
    const std::vector<TSliceView> slices = Slices(form31_);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].Legend, "Неправильно");
    EXPECT_EQ(slices[0].Value, 1.0);
    EXPECT_EQ(slices[0].Mark, "33,33 %");
    EXPECT_FALSE(slices[0].Exploded);
    EXPECT_EQ(slices[0].Color.rgba(), Colors::Red);
    EXPECT_EQ(slices[1].Legend, "Правильно");
    EXPECT_EQ(slices[1].Value, 2.0);
    EXPECT_EQ(slices[1].Mark, "66,67 %");
    EXPECT_TRUE(slices[1].Exploded);
    EXPECT_DOUBLE_EQ(form31_->Series1->slices()[1]->explodeDistanceFactor(), 0.10);
    EXPECT_EQ(slices[1].Color.rgba(), Colors::Green);

    // Closing the result window ends the program and leaves no plain copy behind.
    EXPECT_TRUE(WorkingCopyExists());
    form31_->close();
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(WorkingCopyExists());
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

TEST_F(TProgramTest, AllRightShrinksTheResultWindow) {
    const std::string path = MakeTestFile(dir_, "Два.t4t", TwoQuestions(4));
    ASSERT_TRUE(Open(path));
    Answer(1);
    Answer(4);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(form31_->Label5->text(), "нет");
    EXPECT_EQ(form31_->Label9->text(), "5");
    EXPECT_FALSE(form31_->Memo1->isVisible());
    EXPECT_EQ(form31_->frameGeometry().height(), 382);
    EXPECT_EQ(form31_->width(), 809);

    // The empty slice stays in the legend and draws no mark.
    const std::vector<TSliceView> slices = Slices(form31_);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].Legend, "Неправильно");
    EXPECT_EQ(slices[0].Value, 0.0);
    EXPECT_FALSE(slices[0].MarkVisible);
    EXPECT_EQ(slices[1].Legend, "Правильно");
    EXPECT_EQ(slices[1].Mark, "100 %");
    EXPECT_TRUE(slices[1].MarkVisible);
    EXPECT_TRUE(slices[1].Exploded);
}

TEST_F(TProgramTest, ConfirmWithNothingPickedAsksForAnAnswerEachTime) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", ThreeQuestions)));
    Click(form2_->Button1);
    Click(form2_->Button1);
    EXPECT_EQ(dialogs_.Messages, QStringList({"Выбери ответ.", "Выбери ответ."}));
    EXPECT_EQ(form2_->Label7->text(), "1");

    // After a confirmed answer nothing is picked any more.
    Answer(3);
    Click(form2_->Button1);
    EXPECT_EQ(dialogs_.Messages.size(), 3);
    EXPECT_EQ(form2_->Label7->text(), "2");
}

TEST_F(TProgramTest, QuestionAndAnswerTextsTakeNoClicks) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", ThreeQuestions)));
    EXPECT_FALSE(form2_->GroupBox1->isEnabled());
    EXPECT_FALSE(form2_->GroupBox2->isEnabled());
    Click(form2_->Memo2);
    Click(form2_->Memo1);
    EXPECT_EQ(program_->Run().SelectedAnswer, 0);
    // Drawn in the normal colours all the same.
    EXPECT_EQ(ColorOf(form2_->Memo1, QPalette::Text, QPalette::Disabled).rgba(), Colors::Black);
    EXPECT_EQ(ColorOf(form2_->Label1, QPalette::WindowText, QPalette::Disabled).rgba(),
              Colors::Black);
}

TEST_F(TProgramTest, ClosingTheTestingWindowMidwayEndsAndWipes) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", ThreeQuestions)));
    Answer(3);
    ASSERT_TRUE(WorkingCopyExists());
    form2_->close();
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(WorkingCopyExists());
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

TEST_F(TProgramTest, ClosingWithTheWorkingCopyGoneShowsTheErrorAndStillEnds) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", ThreeQuestions)));
    std::filesystem::remove(program_->Run().WorkFileName);
    form2_->close();
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(dialogs_.Errors.size(), 1);
}

TEST_F(TProgramTest, ErrorInAHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
    MakeProgram([]() -> TCryptKey { throw EKeySettingError("Настройка ключа испорчена."); });
    const std::string path = MakeTestFile(dir_, "t.t4t", ThreeQuestions);
    program_->Start();
    form1_->FileOpen1Accept(QString::fromStdString(path));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs_.Errors.isEmpty(); }));
    EXPECT_EQ(dialogs_.Errors, QStringList{"Настройка ключа испорчена."});
    // The handler was abandoned; the window stays, with no question to answer (FailedStartTest).
    EXPECT_TRUE(form2_->isVisible());
    Click(form2_->Button1);
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
    // Activating the window again does not start the run again.
    form2_->FormActivate();
    EXPECT_EQ(dialogs_.Errors.size(), 1);
}

TEST_F(TProgramTest, GradeErrorLeavesTheSummaryFilledAndTheGradeTwo) {
    // No [INFO]: the total reads "Ошибка", which is no number; the test ends after one answer.
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", QuestionSection(1, "Один", 2))));
    EXPECT_EQ(form2_->Label9->text(), "Ошибка");
    Answer(2);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(form31_->Label6->text(), "Ошибка");
    EXPECT_EQ(form31_->Label7->text(), "1");
    EXPECT_EQ(form31_->Label5->text(), "нет");
    EXPECT_EQ(form31_->Label9->text(), "2");
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains("Ошибка")) << dialogs_.Errors[0].toStdString();
    EXPECT_TRUE(form31_->isVisible());
}
