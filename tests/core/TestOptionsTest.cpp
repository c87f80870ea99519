// SPDX-License-Identifier: GPL-3.0-or-later
// The options a test sets in [INFO]: how they are read, the attempt's plan drawn from a seed, and
// the run that follows it (the order shown, the places the answers speak of, the counts, the
// grade, the log), then the time limit on a clock of the test's own.

#include "core/run/AttemptPlan.h"
#include "core/run/Summary.h"
#include "tests/support/TestRunFixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Question n's right answer is the one numbered RightOf(n).
int RightOf(int n) {
    // Questions 1 to 6 get 4, 3, 2, 1, 4, 3. The result stays within 1 to 4 for any n from 1 up,
    // and two neighbouring questions never share it.
    return (n * 3) % 4 + 1;
}

// Each answer's text carries its question and its own number in the file, "Ответ 3.2" being answer
// 2 of question 3, so whatever a shuffled window shows can be traced back to the file.
std::string Question(int n) {
    const std::string q = std::to_string(n);
    std::string text = "[Question_" + q + "]\nQuestion=Вопрос " + q + "\n";
    for (int k = 1; k <= 4; ++k)
        text += "Answer_" + std::to_string(k) + "=Ответ " + q + "." + std::to_string(k) + "\n";
    return text + "Right=" + std::to_string(RightOf(n)) + "\n";
}

// A test of `count` questions (NumberOfQuestions as countText) with these lines in [INFO].
std::string TestText(const std::string& options, int count = 6, const std::string& countText = "") {
    // The options come after NumberOfQuestions and before the first question's header, which is
    // what puts them in [INFO]. Each option line must bring its own newline, or the next header
    // would be glued to it. A countText lets the claimed count differ from the sections really
    // written.
    std::string text = "\xEF\xBB\xBF[INFO]\nNumberOfQuestions=" +
                       (countText.empty() ? std::to_string(count) : countText) + "\n" + options;
    for (int n = 1; n <= count; ++n)
        text += Question(n);
    return text;
}

TEST(TestOptionsTest, AreReadWithTheReadersRulesAndTakenOnlyWithinTheirRanges) {
    struct TCase {
        const char* Name;
        std::string Lines;
        TTestOptions Expected;
    };
    // Expected holds the two shuffles, the number drawn and the minutes; {} is everything off. A
    // value out of range is dropped, not cut to the nearest bound: 0x258 is 600 and is taken,
    // while 601 reads as no limit. The file has 6 questions, so a draw of 6 is taken and one of 7
    // is not.
    const TCase cases[] = {
        {"none", "", {}},
        {"all four",
         "ShuffleQuestions=1\nShuffleAnswers=1\nQuestionsPerAttempt=4\nTimeLimit=30\n",
         {true, true, 4, 30}},
        {"names in any case, hexadecimal values",
         "shufflequestions=0x1\nSHUFFLEANSWERS=$1\nquestionsperattempt=X3\ntimelimit=0x258\n",
         {true, true, 3, 600}},
        {"zero is off", "ShuffleQuestions=0\nShuffleAnswers=0\n", {}},
        {"not integers are as absent",
         "ShuffleQuestions=да\nShuffleAnswers=1.0\nQuestionsPerAttempt=3 \"\nTimeLimit=\n",
         {}},
        {"a key without = is as absent", "ShuffleQuestions\nTimeLimit\n", {}},
        {"shuffles other than 0 and 1", "ShuffleQuestions=2\nShuffleAnswers=-1\n", {}},
        {"N from 1 to the count", "QuestionsPerAttempt=1\n", {false, false, 1, 0}},
        {"N the count itself", "QuestionsPerAttempt=6\n", {false, false, 6, 0}},
        {"N past the count", "QuestionsPerAttempt=7\n", {}},
        {"N zero or below", "QuestionsPerAttempt=0\n", {}},
        {"the time limit's bounds", "TimeLimit=1\n", {false, false, 0, 1}},
        {"a time limit too long", "TimeLimit=601\n", {}},
        {"a time limit of nothing", "TimeLimit=0\n", {}},
        {"the first key of a name wins", "TimeLimit=10\nTimeLimit=20\n", {false, false, 0, 10}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTestOptions read = ReadTestOptions(TIniFile::FromBytes(TestText(c.Lines)));
        EXPECT_EQ(read.ShuffleQuestions, c.Expected.ShuffleQuestions);
        EXPECT_EQ(read.ShuffleAnswers, c.Expected.ShuffleAnswers);
        EXPECT_EQ(read.QuestionsPerAttempt, c.Expected.QuestionsPerAttempt);
        EXPECT_EQ(read.TimeLimitMinutes, c.Expected.TimeLimitMinutes);
    }
    // Outside [INFO] the keys mean nothing; a test claiming more questions than a plan can hold
    // keeps its order, and its time limit.
    EXPECT_FALSE(ReadTestOptions(TIniFile::FromBytes(TestText("") + "ShuffleQuestions=1\n")).Any());
    // The file still has its 6 sections and only the claimed count goes one past the maximum. That
    // alone turns off both shuffles and the draw, though a draw of 5 would fit either number.
    const TTestOptions huge = ReadTestOptions(TIniFile::FromBytes(
        TestText("ShuffleQuestions=1\nShuffleAnswers=1\nQuestionsPerAttempt=5\nTimeLimit=9\n", 6,
                 std::to_string(MaxPlannedQuestions + 1))));
    EXPECT_EQ(huge, (TTestOptions{false, false, 0, 9}));
}

TEST(AttemptPlanTest, ASeedGivesOnePlanEverywhere) {
    const TTestOptions all{true, true, 4, 0};
    const TAttemptPlan plan = MakeAttemptPlan(all, 10, 42);
    // Pinned: the draw is the project's own, so every machine and both programs make this plan
    // of this seed, and a journal's seed says which attempt it was.
    EXPECT_EQ(plan.Questions, (std::vector<std::int32_t>{7, 1, 5, 8}));
    // Asserted and not just expected, because element 0 is read next.
    ASSERT_EQ(plan.Answers.size(), 4u);
    EXPECT_EQ(plan.Answers[0], (std::array<std::int32_t, 4>{2, 4, 3, 1}));
    EXPECT_EQ(plan.Seed, 42u);
    EXPECT_EQ(MakeAttemptPlan(all, 10, 42), plan);
    // Other seeds give other plans: of 50, nearly all differ from each other.
    std::set<std::vector<std::int32_t>> orders;
    for (std::uint64_t seed = 1; seed <= 50; ++seed)
        orders.insert(MakeAttemptPlan(all, 10, seed).Questions);
    // Four questions out of 10 can be drawn in 10 * 9 * 8 * 7 = 5040 orders, so 50 seeds seldom
    // meet; the bound leaves room for two repeats. The seeds are fixed, so the outcome is the same
    // on each run.
    EXPECT_GE(orders.size(), 48u);
}

TEST(AttemptPlanTest, DrawsWithoutRepeatsKeepingTheFilesOrderUnlessShuffled) {
    struct TCase {
        const char* Name;
        TTestOptions Options;
        std::int32_t Count;
        std::size_t Size;
        // Whether the positions must come in rising order. A single question is in order even when
        // shuffled, so the count of 0 sets this with both shuffles on.
        bool FileOrder;
    };
    const TCase cases[] = {
        {"answers only", {false, true, 0, 0}, 5, 5, true},
        {"questions shuffled", {true, false, 0, 0}, 5, 5, false},
        {"3 of 8 in the file's order", {false, false, 3, 0}, 8, 3, true},
        {"3 of 8 shuffled", {true, false, 3, 0}, 8, 3, false},
        {"N the count", {false, false, 8, 0}, 8, 8, true},
        {"a count of 0 asks one question", {true, true, 0, 0}, 0, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::set<std::vector<std::int32_t>> seen;
        std::set<std::int32_t> firsts;
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            const TAttemptPlan plan = MakeAttemptPlan(c.Options, c.Count, seed);
            ASSERT_EQ(plan.Questions.size(), c.Size);
            // Sorting a copy brings equal numbers side by side for adjacent_find and puts the
            // smallest and largest at the ends. With no repeats, the bounds 1 and Count, and a
            // size equal to Count, the plan can only be a full reordering of the questions.
            std::vector<std::int32_t> sorted = plan.Questions;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
            EXPECT_GE(sorted.front(), 1);
            EXPECT_LE(sorted.back(), std::max(c.Count, 1));
            if (c.FileOrder) {
                EXPECT_EQ(plan.Questions, sorted);
            }
            seen.insert(plan.Questions);
            firsts.insert(plan.Questions.front());
            // Answer orders exist only when the answers are shuffled; otherwise the vector is
            // empty and must not be indexed by position.
            EXPECT_EQ(plan.Answers.empty(), !c.Options.ShuffleAnswers);
            for (const auto& order : plan.Answers) {
                // An order that is a true permutation sorts to 1, 2, 3, 4; an answer lost or shown
                // twice would break this.
                std::array<std::int32_t, 4> places = order;
                std::sort(places.begin(), places.end());
                EXPECT_EQ(places, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
            }
        }
        // A draw or a shuffle gives many attempts; every question comes first in some.
        if (c.Size < static_cast<std::size_t>(c.Count) || !c.FileOrder) {
            // Three of 8 can be chosen in 56 ways even in the file's order, and 5 questions have
            // 120 orders, so more than 20 among 200 seeds is a modest demand. The cases skipped
            // here can each give one order only.
            EXPECT_GT(seen.size(), 20u);
        }
        if (!c.FileOrder) {
            // A shuffle that left some question out of first place would give fewer firsts than
            // questions, even if it gave many different orders.
            EXPECT_EQ(firsts.size(), static_cast<std::size_t>(c.Count));
        }
    }
    // Every answer order of the 24 comes up.
    std::set<std::array<std::int32_t, 4>> orders;
    // 500 questions over 24 orders is about 21 of each, so one that never comes up points to a
    // biased shuffle, not to chance.
    for (const auto& order : MakeAttemptPlan({false, true, 0, 0}, 500, 7).Answers)
        orders.insert(order);
    EXPECT_EQ(orders.size(), 24u);
}

class TestOptionsRunTest : public TTestRunFixture {
protected:
    // The seed source is set before the start because the plan is already there when StartTestRun
    // returns; a source set later would come too late for it.
    void Start(const std::string& plain, std::uint64_t seed = 42) {
        run.SeedSource = [seed] { return seed; };
        run.TestFileName = MakeTest(plain);
        run.StartTestRun();
    }
};

TEST_F(TestOptionsRunTest, TheRunFollowsThePlanAndGradesByWhatWasShown) {
    struct TCase {
        const char* Name;
        std::string Options;
        std::string Total; // as the testing and result windows show it
        std::int32_t Asked;
        const char* Grade; // where known whatever the draw; "" otherwise
    };
    const TCase cases[] = {
        {"questions shuffled", "ShuffleQuestions=1\n", "6", 6, "5"},
        {"answers shuffled", "ShuffleAnswers=1\n", "6", 6, ""},
        // 4 right of the 4 asked: 5, where 4 of the test's 6 would give 4.
        {"4 of 6 drawn", "QuestionsPerAttempt=4\n", "4", 4, "5"},
        {"all three", "ShuffleQuestions=1\nShuffleAnswers=1\nQuestionsPerAttempt=5\n", "5", 5, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share the fixture's view, so it is emptied first; otherwise the log and slices
        // of the case before would be compared too.
        view = TRecordingView{};
        TTestRun fresh{view, [] { return TestKey; }};
        fresh.SeedSource = [] { return 20270101; };
        fresh.TestFileName = MakeTest(TestText(c.Options));
        fresh.StartTestRun();
        // The optional is read on the next line, so an absent plan has to stop the test here.
        ASSERT_TRUE(fresh.Plan().has_value());
        const TAttemptPlan plan = *fresh.Plan();
        // The plan is made again from the same options, count and seed, which ties the run to
        // MakeAttemptPlan: a run that drew in its own way or passed another count would differ.
        EXPECT_EQ(plan, MakeAttemptPlan(ReadTestOptions(TIniFile::FromBytes(TestText(c.Options))),
                                        6, 20270101));
        ASSERT_EQ(plan.Size(), c.Asked);

        // The expected list, log and count are built up beside the run from the plan alone, and
        // compared with the run's own after the last answer.
        std::string wrongList;
        std::vector<std::string> log;
        int right = 0;
        for (std::int32_t p = 1; p <= c.Asked; ++p) {
            SCOPED_TRACE(p);
            // From here p is the position shown to the pupil and n the question's number in the
            // file. Mixing them up goes unnoticed in a test that isn't shuffled.
            const std::int32_t n = plan.QuestionAt(p);
            const std::string q = std::to_string(n);
            // The position is the number shown, the question and its answers in their places.
            EXPECT_EQ(view.CurrentNumber, std::to_string(p));
            EXPECT_EQ(view.Total, c.Total);
            EXPECT_EQ(view.Question, "Вопрос " + q);
            for (int place = 1; place <= 4; ++place)
                EXPECT_EQ(view.Answers[place - 1],
                          "Ответ " + q + "." + std::to_string(plan.AnswerAt(p, place)));
            // Odd positions are answered in the place where the right answer stands, even ones
            // in the place of the right answer's file number, which is wrong once shuffled.
            const std::int32_t rightPlace = plan.PlaceOf(p, RightOf(n));
            // Where the answers keep their order both branches pick the same place, so every
            // position is answered right; that is how two of the cases know their grade
            // beforehand.
            const std::int32_t chosen = p % 2 == 1 ? rightPlace : RightOf(n);
            const TAnswerStep step = fresh.ProcessAnswer(chosen);
            EXPECT_EQ(step.Question, p);
            EXPECT_EQ(step.Chosen, chosen);
            EXPECT_EQ(step.FileQuestion, n);
            EXPECT_EQ(step.FileChosen, plan.AnswerAt(p, chosen));
            // Compared with the place and not with p being odd, since a shuffle may leave the
            // right answer where it was and make an even position right as well.
            EXPECT_EQ(step.Right, chosen == rightPlace);
            if (step.Right) {
                ++right;
            } else {
                // The wrong list names positions, as the pupil saw them, and not the file's
                // question numbers.
                wrongList += " " + std::to_string(p);
                const std::string a = std::to_string(chosen) + " - ";
                // One wrong answer logs six lines: the question, its four answers in the order
                // shown, and an empty line. The number in front is the place chosen, the same on
                // the first five.
                log.push_back(a + "Вопрос " + q);
                for (int place = 1; place <= 4; ++place)
                    log.push_back(a + "Ответ " + q + "." + std::to_string(plan.AnswerAt(p, place)));
                log.push_back("");
            }
            EXPECT_EQ(step.Finished, p == c.Asked);
            EXPECT_EQ(step.Total, c.Total);
        }
        EXPECT_TRUE(view.ResultShown);
        EXPECT_EQ(fresh.RightCount, right);
        EXPECT_EQ(fresh.WrongList, wrongList);
        EXPECT_EQ(view.Log, log);
        ASSERT_EQ(view.Slices.size(), 2u);
        // The second slice is the number asked less the right ones, so with 4 of 6 drawn it is
        // counted from 4.
        EXPECT_EQ(view.Slices[1].Value, c.Asked - right);
        // The grade's share is of the questions asked.
        EXPECT_EQ(ComputeGrade(std::to_string(fresh.RightCount), view.Total),
                  ComputeGrade(std::to_string(right), std::to_string(c.Asked)));
        if (c.Grade[0] != '\0') {
            EXPECT_EQ(ComputeGrade(std::to_string(fresh.RightCount), view.Total), c.Grade);
        }
        EXPECT_TRUE(view.Messages.empty());
    }
}

TEST_F(TestOptionsRunTest, ATestWhoseOptionsDoNotTakeRunsAsOneWithout) {
    // Every event of the run the same, byte for byte, as the test without the keys.
    const std::vector<int> answers{2, 1, 4, 3, 3, 1};
    TRecordingView plainView;
    {
        // The inner block destroys this run before the next one starts; two file runs alive at
        // once would meet over the working copy, and the second would be refused as busy. The view
        // is declared outside so that its events outlive the run.
        TTestRun plainRun{plainView, [] { return TestKey; }};
        plainRun.TestFileName = MakeTest(TestText(""), "plain.t4t");
        plainRun.StartTestRun();
        for (const int a : answers)
            plainRun.ProcessAnswer(a);
    }

    // Four ways of not taking: no integer, a plain 0, more than the 6 questions there are, and a
    // limit of 0 minutes. Together they must leave neither a plan nor a clock.
    Start(TestText("ShuffleQuestions=да\nShuffleAnswers=0\nQuestionsPerAttempt=60\nTimeLimit=0\n"));
    EXPECT_FALSE(run.Plan().has_value());
    EXPECT_FALSE(run.SecondsLeft().has_value());
    for (const int a : answers)
        run.ProcessAnswer(a);
    std::vector<std::string> events = view.Events;
    ASSERT_FALSE(events.empty());
    // The first event holds the file's name and path, which differ because the two tests were
    // written under different names; it is evened out so that the rest can be compared whole.
    events[0] = plainView.Events[0]; // the test's name
    EXPECT_EQ(events, plainView.Events);
}

TEST_F(TestOptionsRunTest, EndingEarlyListsThePositionsNotAnswered) {
    Start(TestText("ShuffleQuestions=1\nQuestionsPerAttempt=4\n", 6));
    const TAttemptPlan plan = *run.Plan();
    run.ProcessAnswer(plan.PlaceOf(1, RightOf(plan.QuestionAt(1))));
    const TAnswerStep step = run.EndNow();
    EXPECT_TRUE(step.Finished);
    EXPECT_FALSE(step.TimedOut);
    EXPECT_EQ(step.Total, "4");
    // Position 1 was answered right, so 2 to 4 remain. The list stops at the 4 asked, though the
    // file has 6 questions.
    EXPECT_EQ(run.WrongList, " 2 3 4");
    EXPECT_EQ(view.Slices[1].Value, 3);
    EXPECT_EQ(view.TimeOutLine, "");
}

class TimeLimitTest : public TestOptionsRunTest {
protected:
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    void SetUp() override {
        // The lambda reads the member at each call, so adding to now is all it takes to move the
        // run's time on; nothing here waits.
        run.Clock = [this] { return now; };
    }
};

TEST_F(TimeLimitTest, CountsDownOnTheRunsClockAndEndsAtZeroWithTheRestWrong) {
    using namespace std::chrono;
    Start(TestText("TimeLimit=10\nShuffleQuestions=1\n", 4));
    ASSERT_EQ(run.SecondsLeft(), 600);
    now += milliseconds(1);
    EXPECT_EQ(run.SecondsLeft(), 600); // rounded up: the last second counts as long as it lasts
    // 600 seconds less 180.001 leaves 419.999, shown as 420.
    now += seconds(3 * 60);
    EXPECT_EQ(run.SecondsLeft(), 420);
    const TAttemptPlan plan = *run.Plan();
    run.ProcessAnswer(plan.PlaceOf(1, RightOf(plan.QuestionAt(1))));
    // The next number round, 4 going to 1, is always another answer from 1 to 4. It can be given
    // as a place because this test shuffles only the questions.
    run.ProcessAnswer(RightOf(plan.QuestionAt(2)) % 4 + 1); // wrong
    // The steps now add up to 599.999 seconds, so one millisecond is left and still shows as 1;
    // the next millisecond makes it 0.
    now += minutes(7) - milliseconds(2);
    EXPECT_EQ(run.SecondsLeft(), 1);
    EXPECT_FALSE(run.Finished());
    now += milliseconds(1);
    EXPECT_EQ(run.SecondsLeft(), 0);

    const std::size_t logLines = view.Log.size();
    // Reading zero seconds does not end the run; this call does, and that is why its step reports
    // Finished.
    const TAnswerStep step = run.EndOnTime();
    EXPECT_TRUE(step.Finished);
    EXPECT_TRUE(step.TimedOut);
    EXPECT_EQ(step.RightCount, 1);
    EXPECT_TRUE(run.Finished());
    // Position 2 was answered wrong, while 3 and 4 were never reached. All three are listed alike,
    // but the time running out adds nothing to the log.
    EXPECT_EQ(run.WrongList, " 2 3 4");
    EXPECT_EQ(view.Log.size(), logLines);
    EXPECT_EQ(view.TimeOutLine, TTestRun::TimeOutLine);
    // The order matters: the line about the time is given before the testing window is hidden and
    // the result shown.
    const std::vector<std::string> tail(view.Events.end() - 3, view.Events.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"time out [" + std::string(TTestRun::TimeOutLine) + "]",
                                        "hide testing", "show result"}));
    EXPECT_EQ(MakeSummary("t", view.Total, run.RightCount, run.WrongList).Grade, "2");
    // Past zero the time stays at zero, and the run ends once.
    now += hours(5);
    EXPECT_EQ(run.SecondsLeft(), 0);
    EXPECT_FALSE(run.EndOnTime().Finished);
}

TEST(TimeLimitTextTest, ShowsMinutesAndSecondsAndWarnsAtFiveAndOneMinuteLeft) {
    EXPECT_EQ(TTestRun::TimeLeftText(600), "Осталось 10:00");
    EXPECT_EQ(TTestRun::TimeLeftText(61), "Осталось 1:01");
    EXPECT_EQ(TTestRun::TimeLeftText(9), "Осталось 0:09");
    // 36000 seconds are the 600 minutes of the longest limit. Once there are hours the minutes get
    // two digits as well; below an hour they stand unpadded.
    EXPECT_EQ(TTestRun::TimeLeftText(36000), "Осталось 10:00:00");
    EXPECT_EQ(TTestRun::TimeLeftText(3605), "Осталось 1:00:05");
    struct TCase {
        std::int64_t Before, Now;
        const char* Warning;
    };
    // A warning comes when the time passes from above a mark to the mark or below: 301 to 300
    // warns, 300 to 299 does not, having been there already. A jump over both marks, 400 to 30,
    // gives only the one minute warning, and a time that rises, -1 to 600, gives none.
    const TCase cases[] = {
        {301, 300, "Осталось 5 минут"},
        {320, 299, "Осталось 5 минут"},
        {300, 299, ""},
        {61, 60, "Осталась 1 минута"},
        {400, 30, "Осталась 1 минута"},
        {60, 59, ""},
        {2, 1, ""},
        {1, 0, ""},
        {-1, 600, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TTestRun::TimeLeftWarning(c.Before, c.Now), c.Warning)
            << c.Before << " -> " << c.Now;
}

} // namespace
