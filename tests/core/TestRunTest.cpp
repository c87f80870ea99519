// SPDX-License-Identifier: GPL-3.0-or-later
// The test run from its start to the result, through real scrambled files in a private
// directory, with a recording stand-in for the windows.

#include "core/run/Summary.h"
#include "core/run/WorkingCopy.h"
#include "core/system/Errors.h"
#include "tests/support/TestRunFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

std::string Question(int n, const std::string& right) {
    const std::string q = std::to_string(n);
    std::string text = "[Question_" + q + "]\r\nQuestion=Вопрос " + q + "\r\n";
    for (int k = 1; k <= 4; ++k)
        text += "Answer_" + std::to_string(k) + "=Ответ " + q + "." + std::to_string(k) + "\r\n";
    // A lone dash leaves the Right line out altogether, while an empty string writes the key with
    // no value; the tests tell the two apart.
    if (right != "-")
        text += "Right=" + right + "\r\n";
    return text;
}

class TestRunTest : public TTestRunFixture {
protected:
    // Scrambles a plain UTF-8 test, marked as such.
    std::string MakeTest(const std::string& plain, const std::string& name = "test.t4t") {
        // The qualified name is needed: this function hides the fixture's, and a plain call would
        // call itself without end.
        return TTestRunFixture::MakeTest("\xEF\xBB\xBF" + plain, name);
    }

    void Start(const std::string& plain) {
        run.TestFileName = MakeTest(plain);
        run.StartTestRun();
    }

    // Gives the events from index from to the end. Tests note the size of Events before a step and
    // pass it here, so from is never past the end.
    std::vector<std::string> EventsSince(std::size_t from) const {
        return {view.Events.begin() + static_cast<std::ptrdiff_t>(from), view.Events.end()};
    }
};

TEST_F(TestRunTest, RunsThreeQuestionsRightWrongRight) {
    Start("[INFO]\r\nNumberOfQuestions=3\r\n" + Question(1, "1") + Question(2, "2") +
          Question(3, "3"));
    const std::string path = dir / "test.t4t";
    // At the start the number comes before the question's texts; after an answer, as below, it
    // comes last. Whole lists are compared, so any change in the order of the calls to the view
    // shows up here.
    EXPECT_EQ(view.Events, (std::vector<std::string>{"name test.t4t | " + path, "total 3",
                                                     "number 1", "question Вопрос 1",
                                                     "answer1 Ответ 1.1", "answer2 Ответ 1.2",
                                                     "answer3 Ответ 1.3", "answer4 Ответ 1.4"}));
    EXPECT_EQ(run.WorkFileName, WorkCopy());
    EXPECT_EQ(run.QuestionNo, 1);

    std::size_t mark = view.Events.size();
    run.ProcessAnswer(1);
    // The slices are the right answers and the total less those: after one right of three they are
    // 1 and 2, so questions still to come count as wrong until answered.
    EXPECT_EQ(EventsSince(mark),
              (std::vector<std::string>{
                  "chart clear", "slice 1 Правильно #008000", "slice 2 Неправильно #FF0000",
                  "total 3", "question Вопрос 2", "answer1 Ответ 2.1", "answer2 Ответ 2.2",
                  "answer3 Ответ 2.3", "answer4 Ответ 2.4", "number 2"}));

    mark = view.Events.size();
    run.ProcessAnswer(4);
    // A wrong answer first updates the list and the log, then redraws the chart. The slices stay
    // at 1 and 2, since the right count has not moved.
    EXPECT_EQ(EventsSince(mark),
              (std::vector<std::string>{
                  "wrong list [ 2]", "log [4 - Вопрос 2]", "log [4 - Ответ 2.1]",
                  "log [4 - Ответ 2.2]", "log [4 - Ответ 2.3]", "log [4 - Ответ 2.4]", "log []",
                  "chart clear", "slice 1 Правильно #008000", "slice 2 Неправильно #FF0000",
                  "total 3", "question Вопрос 3", "answer1 Ответ 3.1", "answer2 Ответ 3.2",
                  "answer3 Ответ 3.3", "answer4 Ответ 3.4", "number 3"}));

    mark = view.Events.size();
    run.ProcessAnswer(3);
    // The run still loads the next question after showing the result. There is no fourth section,
    // so its texts fall back to the default, in windows already hidden.
    EXPECT_EQ(EventsSince(mark),
              (std::vector<std::string>{
                  "chart clear", "slice 2 Правильно #008000", "slice 1 Неправильно #FF0000",
                  "hide testing", "show result", "total 3", "question Ошибка", "answer1 Ошибка",
                  "answer2 Ошибка", "answer3 Ошибка", "answer4 Ошибка", "number 4"}));

    EXPECT_EQ(run.RightCount, 2);
    EXPECT_EQ(run.WrongList, " 2");
    EXPECT_EQ(view.Log.size(), 6u);
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(view.Messages.empty());
}

TEST_F(TestRunTest, EndsAfterTheCountWhateverFollowsInTheFile) {
    Start("[INFO]\nNumberOfQuestions=1\n" + Question(1, "2") + Question(2, "2"));
    EXPECT_EQ(view.Total, "1");
    run.ProcessAnswer(2);
    EXPECT_TRUE(view.ResultShown);
    EXPECT_EQ(run.RightCount, 1);
    // The wrong slice is 1 less 1: the second section in the file counts for nothing.
    EXPECT_EQ(view.Slices[1].Value, 0);
}

TEST_F(TestRunTest, AsksMissingQuestionsWithDefaultTextsAndCountsThemWrong) {
    Start("[INFO]\nNumberOfQuestions=2\n" + Question(1, "1"));
    run.ProcessAnswer(1);
    // The count says 2 but only one section exists, so the second question appears with default
    // texts and still has to be answered before the run ends.
    EXPECT_EQ(view.Question, "Ошибка");
    EXPECT_EQ(view.Answers[3], "Ошибка");
    EXPECT_FALSE(view.ResultShown);

    run.ProcessAnswer(3);
    EXPECT_EQ(view.Messages, std::vector<std::string>{"Неправильно считан ответ!"});
    // With no right answer to be read, the log keeps its usual shape of five lines and an empty
    // one, the five holding the reading error in place of the question and its answers.
    EXPECT_EQ(view.Log, (std::vector<std::string>{
                            "3 - Ошибка при считывания ответа", "3 - Ошибка при считывания ответа",
                            "3 - Ошибка при считывания ответа", "3 - Ошибка при считывания ответа",
                            "3 - Ошибка при считывания ответа", ""}));
    EXPECT_EQ(run.WrongList, " 2");
    EXPECT_TRUE(view.ResultShown);
}

TEST_F(TestRunTest, WithoutInfoShowsErrorAsTotalAndEndsAfterOneAnswer) {
    Start(Question(1, "1") + Question(2, "1"));
    // The window shows the error text as the total, yet the run counts it as 1: the first answer
    // ends it, and the slices become 0 and 1.
    EXPECT_EQ(view.Total, "Ошибка");
    run.ProcessAnswer(2);
    EXPECT_TRUE(view.ResultShown);
    ASSERT_EQ(view.Slices.size(), 2u);
    EXPECT_EQ(view.Slices[0].Value, 0);
    EXPECT_EQ(view.Slices[1].Value, 1);
}

TEST_F(TestRunTest, ReadsTheRightAnswerOrReportsItUnreadable) {
    struct TCase {
        const char* Name;
        std::string Right; // "-" for no Right line
        int Answer;
        bool CountedRight;
        // The value must be an integer, and 88 is treated as unreadable although it is one.
        // Unreadable values count as wrong with a message; a readable right answer that was not
        // picked counts as wrong without one.
        bool Message;
    } cases[] = {
        {"missing", "-", 1, false, true},        {"empty", "", 1, false, true},
        {"hexadecimal", "0x02", 2, true, false}, {"the mark itself", "88", 1, false, true},
        {"decimal", "4", 4, true, false},        {"wrong pick", "4", 3, false, false},
        {"not a number", "два", 2, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingView caseView;
        // Each case has a run of its own, destroyed at the end of the turn, so the next one finds
        // the working copy free.
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName = MakeTest("[INFO]\nNumberOfQuestions=1\n" + Question(1, c.Right));
        caseRun.StartTestRun();
        caseRun.ProcessAnswer(c.Answer);
        EXPECT_EQ(caseRun.RightCount, c.CountedRight ? 1 : 0);
        EXPECT_EQ(caseView.Messages.size(), c.Message ? 1u : 0u);
        EXPECT_EQ(caseView.Log.size(), c.CountedRight ? 0u : 6u);
    }
}

TEST_F(TestRunTest, AWorkingCopyThatVanishesGivesDefaultsAtEveryStep) {
    Start("[INFO]\nNumberOfQuestions=2\n" + Question(1, "1") + Question(2, "1"));
    // The run goes back to the working copy at each step and keeps no question in memory, so once
    // the file is gone even the right answer, 1, is counted as wrong.
    std::filesystem::remove(run.WorkFileName);
    run.ProcessAnswer(1);
    EXPECT_EQ(view.Messages, std::vector<std::string>{"Неправильно считан ответ!"});
    EXPECT_EQ(run.RightCount, 0);
    EXPECT_EQ(view.Log.front(), "1 - Ошибка при считывания ответа");
    EXPECT_EQ(view.Total, "Ошибка");
    // The count now reads as 1, so the run ends.
    EXPECT_TRUE(view.ResultShown);
}

TEST_F(TestRunTest, AMissingTestAbandonsTheStartAtThePreparation) {
    run.TestFileName = dir / "missing.t4t";
    try {
        run.StartTestRun();
        FAIL() << "no error raised";
    } catch (const EFOpenError& error) {
        EXPECT_NE(std::string(error.what()).find(run.TestFileName), std::string::npos);
    }
    // The path is set before the file is opened and so survives the failure, while the view has
    // been told nothing and no question is current.
    EXPECT_EQ(run.TestPath, run.TestFileName);
    EXPECT_TRUE(view.Events.empty());
    EXPECT_EQ(run.QuestionNo, 0);
}

TEST_F(TestRunTest, ANewRunWipesTheCopyLeftByAnEarlierOne) {
    const std::string leftover = WorkCopy();
    // The leftover claims 9 questions; a start that read it instead of writing its own copy would
    // show 9 as the total.
    WriteBytes(leftover, "[INFO]\nNumberOfQuestions=9\n");
    Start("[INFO]\nNumberOfQuestions=1\n" + Question(1, "1"));
    EXPECT_EQ(view.Total, "1");
}

TEST_F(TestRunTest, AStartingProgramWipesALeftoverCopyUnlessAnotherRunHoldsIt) {
    WriteBytes(WorkCopy(), "[INFO]\nNumberOfQuestions=9\n");
    WipeLeftoverWorkingCopy();
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));

    run.TestFileName = MakeTest("[INFO]\nNumberOfQuestions=2\n" + Question(1, "1"));
    run.StartTestRun();
    // The copy is compared byte for byte and not just looked for, so a wipe that blanked the file
    // but left it in place would be caught as well.
    const std::string running = ReadBytes(WorkCopy());
    WipeLeftoverWorkingCopy();
    EXPECT_EQ(ReadBytes(WorkCopy()), running);
}

TEST_F(TestRunTest, ASecondRunWaitsForTheFirstAndLeavesItsCopyAlone) {
    // Held by pointer so that it can be destroyed halfway through the test, which is what frees
    // the second run to start.
    auto first = std::make_unique<TTestRun>(view, [] { return TestKey; });
    first->TestFileName = MakeTest("[INFO]\nNumberOfQuestions=2\n" + Question(1, "1"));
    first->StartTestRun();
    const std::string firstCopy = ReadBytes(first->WorkFileName);

    TRecordingView otherView;
    TTestRun second(otherView, [] { return TestKey; });
    second.TestFileName = first->TestFileName;
    // The refusal leaves the second object usable: the same one starts below, with no new
    // settings, once the first is gone.
    EXPECT_THROW(second.StartTestRun(), ERunBusyError);
    second.WipeWorkingCopy(); // its window closing must not wipe the first program's copy
    EXPECT_EQ(ReadBytes(first->WorkFileName), firstCopy);
    EXPECT_TRUE(otherView.Events.empty());

    // A lock dies with its holder: once the first run is gone, the second starts.
    first->WipeWorkingCopy();
    first.reset();
    second.StartTestRun();
    EXPECT_EQ(otherView.Total, "2");
    second.WipeWorkingCopy();
    EXPECT_FALSE(std::filesystem::exists(second.WorkFileName));
}

TEST_F(TestRunTest, RefusesATestFileFarLargerThanAnyTestAtOnce) {
    const std::string huge = dir / "video.t4t";
    WriteBytes(huge, "");
    // 4 shifted by 30 is 4294967296 bytes, 64 times the 64 MB named in the message. It would not
    // fit a 32-bit int, hence the ull.
    std::filesystem::resize_file(huge, 4ull << 30); // sparse: nothing is really written
    run.TestFileName = huge;
    try {
        run.StartTestRun();
        FAIL() << "no error raised";
    } catch (const EFOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("64 МБ: это не тест."), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(run.WorkFileName));
}

TEST(ExtractTestNameTest, TakesWhatFollowsTheLastSeparator) {
    // A path ending in a separator gives an empty name, and one without any separator is the name
    // itself. Outside Windows a backslash is an ordinary character, so there the whole of
    // C:\tests\math.t4t is the name.
    const struct {
        const char* Path;
        const char* Name;
    } cases[] = {
        {"/home/pupil/tests/math.t4t", "math.t4t"},
        {"math.t4t", "math.t4t"},
        {"/home/pupil/tests/", ""},
        {"", ""},
#ifdef _WIN32
        // Windows takes both separators.
        {"C:\\tests\\math.t4t", "math.t4t"},
        {"C:/tests\\7/math.t4t", "math.t4t"},
        {"\\\\school\\tests\\", ""},
#else
        {"C:\\tests\\math.t4t", "C:\\tests\\math.t4t"},
#endif
        {"/тесты/физика 7.t4t", "физика 7.t4t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExtractTestName(c.Path), c.Name);
    }
}

TEST(SummaryTest, GradesOnTheSchoolScaleWithStrictBounds) {
    // The rows stand on either side of the bounds: half is still 2 and 0.6 is 3; 0.64 is 3 and two
    // thirds is 4; exactly 0.8 is still 4 and 0.84 is 5. The total may be hexadecimal, 0x0A being
    // 10, and a negative one gives a share below zero and so a 2.
    const struct {
        const char* Right;
        const char* Total;
        const char* Grade;
    } cases[] = {
        {"5", "10", "2"},  {"6", "10", "3"},  {"7", "10", "4"},   {"8", "10", "4"},
        {"9", "10", "5"},  {"10", "10", "5"}, {"16", "25", "3"},  {"17", "25", "4"},
        {"20", "25", "4"}, {"21", "25", "5"}, {"0", "1", "2"},    {"1", "1", "5"},
        {"1", "2", "2"},   {"2", "3", "4"},   {"0", "0x0A", "2"}, {"3", "-1", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Right) + " of " + c.Total);
        EXPECT_EQ(ComputeGrade(c.Right, c.Total), c.Grade);
    }
}

TEST(SummaryTest, RaisesWhenTheTotalIsNoIntegerOrZero) {
    EXPECT_THROW(ComputeGrade("1", "Ошибка"), EConvertError);
    // A space after the digits is enough to make the total no integer.
    EXPECT_THROW(ComputeGrade("1", "3 "), EConvertError);
    EXPECT_THROW(ComputeGrade("1", "0"), EZeroDivide);
    // Zero of zero raises as well and does not pass as some grade.
    EXPECT_THROW(ComputeGrade("0", "0"), EZeroDivide);
    try {
        ComputeGrade("1", "Ошибка");
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "«Ошибка» не является целым числом");
    }
}

TEST(SummaryTest, FillsTheFieldsAndHidesTheLogWhenNothingWasWrong) {
    const TSummary allRight = MakeSummary("math.t4t", "10", 10, "");
    EXPECT_EQ(allRight.TestName, "math.t4t");
    EXPECT_EQ(allRight.Total, "10");
    EXPECT_EQ(allRight.RightAnswers, "10");
    EXPECT_EQ(allRight.WrongList, "нет");
    EXPECT_TRUE(allRight.LogHidden);
    EXPECT_EQ(allRight.Grade, "2"); // until the grade is computed

    // A total that is no number raises nothing here, since MakeSummary only carries the text over;
    // the error comes from ComputeGrade. A list that is not empty is kept as it is, its leading
    // space included.
    const TSummary oneWrong = MakeSummary("math.t4t", "Ошибка", 0, " 3");
    EXPECT_EQ(oneWrong.WrongList, " 3");
    EXPECT_FALSE(oneWrong.LogHidden);
}

} // namespace

TEST_F(TestRunTest, EachStepReportsWhatItDid) {
    // Three questions, the second's right answer unreadable, the count shown as the file says it.
    Start("[INFO]\r\nNumberOfQuestions= 3\r\n" + Question(1, "2") + Question(2, "x") +
          Question(3, "4"));
    struct TRow {
        int Answer;
        int Question;
        bool Right;
        bool Finished;
        int RightCount;
    };
    // The second row gives answer 2 to a question whose Right is x: it counts as wrong, and the
    // right count stays at 1 until the third row brings it to 2.
    const TRow rows[] = {
        {2, 1, true, false, 1},
        {2, 2, false, false, 1},
        {4, 3, true, true, 2},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Question);
        const TAnswerStep step = run.ProcessAnswer(row.Answer);
        EXPECT_EQ(step.Question, row.Question);
        EXPECT_EQ(step.Chosen, row.Answer);
        EXPECT_EQ(step.Right, row.Right);
        EXPECT_EQ(step.Finished, row.Finished);
        // The two agree here because each step is compared right after it was made. A call on a
        // run that has already ended reports false in the step while the run stays finished.
        EXPECT_EQ(step.Finished, run.Finished());
        EXPECT_EQ(step.RightCount, row.RightCount);
        EXPECT_EQ(step.RightCount, run.RightCount);
        // The total as the testing window was given it.
        EXPECT_EQ(step.Total, view.Total);
    }
}

TEST_F(TestRunTest, TheFirstStepAnswersNothing) {
    Start("[INFO]\nNumberOfQuestions=2\n" + Question(1, "1") + Question(2, "1"));
    // Zero is no answer's number: the step reports question 0 with nothing right, and the run goes
    // on with its total of 2.
    const TAnswerStep first = run.ProcessAnswer(0);
    EXPECT_EQ(first.Question, 0);
    EXPECT_EQ(first.Chosen, 0);
    EXPECT_FALSE(first.Right);
    EXPECT_FALSE(first.Finished);
    EXPECT_EQ(first.Total, "2");
}

TEST_F(TestRunTest, ARunOverATestInMemoryShowsWhatTheFileShowsAndWritesNothing) {
    const std::string plain = "[INFO]\r\nNumberOfQuestions=3\r\n" + Question(1, "1") +
                              Question(2, "x") + Question(3, "3");
    const int answers[] = {1, 4, 2};
    Start(plain);
    for (const int answer : answers)
        run.ProcessAnswer(answer);
    // Wiped before the second run, so that a copy found at the end could only be the second run's
    // doing.
    run.WipeWorkingCopy();
    ASSERT_FALSE(std::filesystem::exists(WorkCopy()));

    TRecordingView memoryView;
    // The key source throws, so the run gets through only if it never asks for a key.
    TTestRun inMemory{memoryView, []() -> TCryptKey { throw EKeySettingError("no key"); }};
    // The mark that MakeTest puts before the text is added by hand here, and the path is the first
    // run's, so that the name event comes out the same in both.
    inMemory.StartTestRun(TIniFile::FromBytes("\xEF\xBB\xBF" + plain), run.TestPath);
    for (const int answer : answers)
        inMemory.ProcessAnswer(answer);

    EXPECT_EQ(memoryView.Events, view.Events);
    EXPECT_EQ(memoryView.Messages, view.Messages);
    // Question 2 has an unreadable right answer, and question 3 was answered 2 where 3 is right.
    EXPECT_EQ(inMemory.WrongList, " 2 3");
    EXPECT_TRUE(inMemory.Finished());
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
    // Nothing to wipe, and no error for it.
    EXPECT_NO_THROW(inMemory.WipeWorkingCopy());
}

TEST_F(TestRunTest, EndingEarlyCountsEveryQuestionNotAnsweredAsWrong) {
    struct TCase {
        const char* Name;
        std::string Info;
        std::vector<int> Answers;
        std::string WrongList;
        int RightCount;
        double WrongSlice;
        bool Ends;
    };
    const TCase cases[] = {
        {"after one right", "NumberOfQuestions=4", {1}, " 2 3 4", 1, 3, true},
        {"after a wrong one", "NumberOfQuestions=3", {1, 3}, " 2 3", 1, 2, true},
        {"before any answer", "NumberOfQuestions=2", {}, " 1 2", 0, 2, true},
        // A count far beyond the file's questions lists no more than the cap.
        {"a huge count", "NumberOfQuestions=2000000000", {1}, "", 1, 2e9 - 1, true},
        {"after the last answer", "NumberOfQuestions=1", {1}, "", 1, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        view = TRecordingView{};
        // A new run for each turn, destroyed before the next one starts, keeps the cases from
        // finding the working copy held.
        TTestRun fresh{view, [] { return TestKey; }};
        fresh.TestFileName = MakeTest("[INFO]\n" + c.Info + "\n" + Question(1, "1") +
                                      Question(2, "1") + Question(3, "1") + Question(4, "1"));
        fresh.StartTestRun();
        for (const int answer : c.Answers)
            fresh.ProcessAnswer(answer);
        const std::size_t logLines = view.Log.size();
        const std::size_t mark = view.Events.size();
        const TAnswerStep step = fresh.EndNow();
        // Finished in the step means that this call ended the run. After the last answer the run
        // is over already, so the step says false while the run says true.
        EXPECT_EQ(step.Finished, c.Ends);
        EXPECT_TRUE(fresh.Finished());
        EXPECT_EQ(step.Question, 0);
        EXPECT_EQ(step.RightCount, c.RightCount);
        EXPECT_EQ(view.Log.size(), logLines); // nothing was chosen, nothing is logged
        if (!c.Ends) {
            // Ending a finished run must not reach the view at all, or the result would be shown
            // twice.
            EXPECT_EQ(view.Events.size(), mark);
            continue;
        }
        if (std::string(c.Name) == "a huge count") {
            const std::string& list = fresh.WrongList;
            // Each number in the list has one space before it, so counting spaces counts the
            // questions listed. Question 1 was right, so the list starts at 2 and is made up of
            // unanswered ones only.
            EXPECT_EQ(std::count(list.begin(), list.end(), ' '), TTestRun::MaxListedUnanswered);
            EXPECT_EQ(list.substr(0, 6), " 2 3 4");
        } else {
            EXPECT_EQ(fresh.WrongList.substr(fresh.WrongList.size() - c.WrongList.size()),
                      c.WrongList);
        }
        EXPECT_EQ(view.Events.back(), "show result");
        EXPECT_EQ(view.Events[view.Events.size() - 2], "hide testing");
        char slice[64];
        std::snprintf(slice, sizeof slice, "slice %g Неправильно #FF0000", c.WrongSlice);
        EXPECT_EQ(view.Events[view.Events.size() - 3], slice);
        // A second end does nothing.
        const std::size_t after = view.Events.size();
        EXPECT_FALSE(fresh.EndNow().Finished);
        EXPECT_EQ(view.Events.size(), after);
    }
}
