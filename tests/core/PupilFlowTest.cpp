// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's flow that both programs forward their handlers to, through real scrambled tests in
// a private folder, with one recorder standing in for the windows, the boxes and the journal:
// what each handler decides, and in which order it tells the windows and the journal.

#include "core/run/PupilFlow.h"
#include "core/run/CommandLine.h"
#include "core/system/Errors.h"
#include "tests/support/TestRunFixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The windows, the boxes and the journal as one recorder: every call is a line of Events, in the
// order the flow made them (the run's own lines come from TRecordingView).
class TFlowRecorder : public TRecordingView, public IPupilWindows, public IAttemptRecord {
public:
    // The journal's answers: off, on, or on and asking the pupil's name.
    bool JournalOn = false;
    // Has an effect only together with JournalOn, as AskName needs both.
    bool JournalAsksName = false;
    // An empty optional is the pupil going back from the name box without giving a name.
    std::optional<TPupil> NameBoxAnswer = TPupil{"Иванова Мария", "7а"};
    // What kept records from moving into the folder at the start; empty for nothing.
    std::string KeptProblem;
    // Runs while the journal opens, as a signal to go may come while its box is up.
    std::function<void()> WhileOpening;
    // How often the error box runs out of memory before it shows.
    int ErrorBoxFailures = 0;
    // The texts of the boxes that were really shown, without the other events around them.
    std::vector<std::string> Errors;

    // A test takes Events.size() as a mark before it acts and passes it here to get just the lines
    // that the action added. The mark must not be past the end. The cast is there because
    // iterators move by a signed distance.
    std::vector<std::string> Since(std::size_t from) const {
        return {Events.begin() + static_cast<std::ptrdiff_t>(from), Events.end()};
    }

    // IErrorBox
    void ShowError(const char* text) override {
        // Throws before anything is recorded, so a box that failed leaves no trace. With
        // ErrorBoxFailures at 1 the first call throws and the second one shows its text.
        if (ErrorBoxFailures > 0) {
            --ErrorBoxFailures;
            throw std::bad_alloc();
        }
        Errors.push_back(text);
        Events.push_back(std::string("error ") + text);
    }
    // IPupilWindows
    void ShowStartWindow() override { Events.push_back("show start"); }
    // The line is kept exactly as given, its newline included, so the tests also see that the flow
    // ends it.
    void SayOnStandardError(const std::string& line) override {
        Events.push_back("stderr " + line);
    }
    std::optional<TPupil> AskPupilName() override {
        // Recorded before the answer is given, so the question is seen even when the pupil goes
        // back.
        Events.push_back("ask name");
        return NameBoxAnswer;
    }
    void OpenTestingWindow() override { Events.push_back("open testing"); }
    void RefuseAnswers() override { Events.push_back("refuse answers"); }
    void ShowAnswerColors(int picked) override {
        Events.push_back("colours " + std::to_string(picked));
    }
    void SetJournalLine(const std::string& line) override {
        // The brackets make an empty line visible: with the journal off the event reads "journal
        // line []".
        Events.push_back("journal line [" + line + "]");
    }
    void CloseStartWindow() override { Events.push_back("close start"); }
    void SetTimeLeft(const std::string& text) override { Events.push_back("time left " + text); }
    void AnnounceTimeLeft(const std::string& text) override { Events.push_back("say " + text); }
    // IAttemptRecord
    void Open(IErrorBox&) override {
        // Recorded before WhileOpening runs, so whatever that causes comes after "journal open" in
        // the list.
        Events.push_back("journal open");
        if (WhileOpening)
            WhileOpening();
    }
    std::string DeliverKept() override {
        Events.push_back("journal delivers");
        return KeptProblem;
    }
    bool Enabled() const override { return JournalOn; }
    bool AskName() const override { return JournalOn && JournalAsksName; }
    void SetPupil(const TPupil& pupil) override {
        Events.push_back("journal pupil " + pupil.Name + " | " + pupil.ClassName);
    }
    void Begin(const TTestRun& run) override { Events.push_back("journal begin " + run.TestPath); }
    // Puts the whole step into one line. A right last answer reads "journal answer 2:3 right end
    // 2", and a test ended by the clock "journal answer 0:0 wrong end 3 timed out".
    void Answered(const TAnswerStep& step) override {
        Events.push_back("journal answer " + std::to_string(step.Question) + ":" +
                         std::to_string(step.Chosen) + (step.Right ? " right" : " wrong") +
                         (step.Finished ? " end " + step.Total : "") +
                         (step.TimedOut ? " timed out" : ""));
    }
    void Abandon() override { Events.push_back("journal abandon"); }
    std::string Line() const override { return JournalOn ? "kept" : ""; }
};

// Writes one section of the test file. Question(2, 3) gives [Question_2] with the text Вопрос 2,
// the answers Ответ 2.1 to Ответ 2.4 and Right=3. No two texts are alike, so an event shows which
// question and which answer the window was given.
std::string Question(int n, int right) {
    const std::string q = std::to_string(n);
    std::string text = "[Question_" + q + "]\nQuestion=Вопрос " + q + "\n";
    for (int k = 1; k <= 4; ++k)
        text += "Answer_" + std::to_string(k) + "=Ответ " + q + "." + std::to_string(k) + "\n";
    return text + "Right=" + std::to_string(right) + "\n";
}

// Two questions, whose right answers are 2 and 3.
const std::string TwoQuestions =
    "\xEF\xBB\xBF[INFO]\nNumberOfQuestions=2\n" + Question(1, 2) + Question(2, 3);

class PupilFlowTest : public TTestRunFixture {
protected:
    TFlowRecorder recorder;
    // An optional because the flow is made in SetUp, not with the fixture. It is declared after
    // the recorder that it is given, so it is destroyed before it.
    std::optional<TPupilFlow> flow;

    // The one recorder plays all three parts, which puts the calls to windows, boxes and journal
    // into a single list with their true order. The journal goes in as a pointer: null means that
    // there is none.
    void MakeFlow(TTestRun::TKeySource keySource = [] { return TestKey; }) {
        flow.emplace(recorder, recorder, &recorder, std::move(keySource));
    }
    void SetUp() override { MakeFlow(); }

    // The test chosen and its run started, as the testing window's first activation does.
    void Started() {
        // A failed ASSERT leaves only this helper, and the test that called it goes on.
        flow->TestChosen(MakeTest(TwoQuestions));
        flow->TestingWindowActivated();
        ASSERT_TRUE(flow->RunStarted());
    }
    // The run's working copy lies at WorkFileName; the tests of closing look at whether it has
    // gone from there.
    bool CopyOnDisk() const { return std::filesystem::exists(flow->Run().WorkFileName); }
};

TEST_F(PupilFlowTest, AChosenFileIsCheckedBeforeTheTestingWindowOpens) {
    const std::string test = MakeTest(TwoQuestions);
    std::filesystem::create_directory(dir / "папка");
    struct TCase {
        const char* Name;
        std::string File;
        bool JournalAsksName;
        bool PupilGoesBack;
        std::vector<std::string> Events;
    };
    // Not const, as a case that needs a device file is added below on systems that have one.
    std::vector<TCase> cases = {
        {"a test", test, false, false, {"open testing"}},
        {"a missing file",
         dir / "нет.t4t",
         false,
         false,
         {"message Файл " + dir / "нет.t4t" + " не существует!"}},
        {"a folder counts as no file",
         dir / "папка",
         false,
         false,
         {"message Файл " + dir / "папка" + " не существует!"}},
        {"an empty name", "", false, false, {"message Файл  не существует!"}},
        {"the journal asks the name first",
         test,
         true,
         false,
         {"ask name", "journal pupil Иванова Мария | 7а", "open testing"}},
        {"the pupil goes back from the name box", test, true, true, {"ask name"}},
        {"a missing file asks no name",
         dir / "нет.t4t",
         true,
         false,
         {"message Файл " + dir / "нет.t4t" + " не существует!"}},
    };
#ifndef _WIN32
    cases.push_back({"a device is there but is no regular file",
                     "/dev/null",
                     false,
                     false,
                     {"message Файл /dev/null не является обычным файлом!"}});
#endif
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both flags are set together, since a journal that is off does not ask for the name.
        recorder.JournalOn = c.JournalAsksName;
        recorder.JournalAsksName = c.JournalAsksName;
        recorder.NameBoxAnswer =
            c.PupilGoesBack ? std::nullopt : std::optional<TPupil>(TPupil{"Иванова Мария", "7а"});
        const std::size_t mark = recorder.Events.size();
        // One flow serves all the cases, so each choice is also made on top of the one before it.
        // The case of a missing file with the journal asking shows the order: the file is checked
        // first, and the pupil is not asked for a name in vain.
        flow->TestChosen(c.File);
        EXPECT_EQ(recorder.Since(mark), c.Events);
        // Kept whatever it is: the run takes it when the testing window starts it.
        EXPECT_EQ(flow->Run().TestFileName, c.File);
    }
}

TEST_F(PupilFlowTest, TheStartOpensTheNamedTestOrSaysWhatIsWrongWithTheLine) {
    const std::string test = MakeTest(TwoQuestions);
    // The same usage line closes both forms of the complaint. On standard error the text also gets
    // the program's name in front and a newline at the end; the box shows it without them.
    const std::string usage = "\nЗапуск: viradava-uchenik [ФАЙЛ_ТЕСТА]";
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::vector<std::string> After; // the events after the start window and the journal
    };
    const TCase cases[] = {
        {"nothing named", {}, {}},
        {"a test", {test}, {"open testing"}},
        {"a test after the end of options", {"--", test}, {"open testing"}},
        {"a missing test",
         {dir / "нет.t4t"},
         {"message Файл " + dir / "нет.t4t" + " не существует!"}},
        {"an unknown option",
         {"--fullscreen", test},
         {"stderr viradava-uchenik: Неизвестный параметр командной строки: --fullscreen" + usage +
              "\n",
          "message Неизвестный параметр командной строки: --fullscreen" + usage}},
        {"two tests",
         {"a.t4t", "b.t4t"},
         {"stderr viradava-uchenik: Можно открыть только один тест, а в командной строке их 2: "
          "a.t4t, b.t4t" +
              usage + "\n",
          "message Можно открыть только один тест, а в командной строке их 2: a.t4t, b.t4t" +
              usage}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Start belongs to the beginning of the program, so each case has a recorder and a flow of
        // its own, and the whole list of events can be compared from its first line.
        TFlowRecorder caseRecorder;
        TPupilFlow caseFlow(caseRecorder, caseRecorder, &caseRecorder, [] { return TestKey; });
        caseFlow.Start(c.Arguments);
        // These three steps come first whatever the command line says. Even a wrong option is
        // complained of only after the start window is up and the journal has opened and delivered
        // what it kept.
        std::vector<std::string> expected = {"show start", "journal open", "journal delivers"};
        expected.insert(expected.end(), c.After.begin(), c.After.end());
        EXPECT_EQ(caseRecorder.Events, expected);
    }
}

TEST_F(PupilFlowTest, RecordsThatStayedOnThisComputerAreNamedOnStandardError) {
    // The expected list has a line on standard error and no box, so the pupil is not held up by a
    // journal folder that does not answer.
    recorder.KeptProblem = "папка журнала «Z:\\journal» не отвечает";
    flow->Start({});
    EXPECT_EQ(recorder.Events,
              (std::vector<std::string>{
                  "show start", "journal open", "journal delivers",
                  "stderr viradava-uchenik: журнал: папка журнала «Z:\\journal» не отвечает\n"}));
}

TEST_F(PupilFlowTest, ToldToGoWhileTheJournalOpensTheStartGoesNoFurther) {
    // The order to go arrives from inside Start, while the journal's Open is still running. Start
    // has to notice it when Open returns.
    recorder.WhileOpening = [this] { flow->ToldToGo(); };
    // A good test is named on purpose: without the check for the order to go, "journal delivers"
    // and "open testing" would follow.
    flow->Start({MakeTest(TwoQuestions)});
    EXPECT_TRUE(flow->Ending());
    // No record moved on, no test opened, no box shown.
    EXPECT_EQ(recorder.Events,
              (std::vector<std::string>{"show start", "journal open", "journal abandon"}));
}

TEST(PupilCommandLine, ParsesPathsAndOptions) {
    const struct {
        const char* Name;
        std::vector<std::string> Arguments;
        // No path and an empty path are different things here: an empty argument gives a path that
        // is an empty string, while no argument gives no value. Every line with an error gives no
        // path either, even if one stood in it.
        std::optional<std::string> TestPath;
        bool Error;
    } rows[] = {
        {"Empty", {}, std::nullopt, false},
        {"OnePath", {"a.t4t"}, "a.t4t", false},
        {"RussianPath", {"C:\\Тесты\\геометрия 7.t4t"}, "C:\\Тесты\\геометрия 7.t4t", false},
        {"DashDashThenDashPath", {"--", "-a.t4t"}, "-a.t4t", false},
        {"DashDashAlone", {"--"}, std::nullopt, false},
        {"DashDashTwice", {"--", "--"}, "--", false},
        {"DashDashAfterPath", {"a.t4t", "--"}, "a.t4t", false},
        {"EmptyArgumentIsAPath", {""}, "", false},
        {"TwoPaths", {"a.t4t", "b.t4t"}, std::nullopt, true},
        {"ThreePaths", {"a.t4t", "b.t4t", "c.t4t"}, std::nullopt, true},
        {"TwoPathsAfterDashDash", {"--", "a.t4t", "b.t4t"}, std::nullopt, true},
        {"ShortOption", {"-x", "a.t4t"}, std::nullopt, true},
        {"LoneDash", {"-"}, std::nullopt, true},
        {"OptionAfterPath", {"a.t4t", "--help"}, std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const TCommandLine parsed = ParseCommandLine(row.Arguments);
        EXPECT_EQ(parsed.TestPath, row.TestPath);
        // The table checks only whether there is an error; the exact texts are compared below it.
        EXPECT_EQ(!parsed.Error.empty(), row.Error);
    }
    // The three and more are listed.
    EXPECT_EQ(ParseCommandLine({"a", "b", "c"}).Error,
              "Можно открыть только один тест, а в командной строке их 3: a, b, c\n"
              "Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]");
    // The first unknown option is the one said.
    EXPECT_EQ(ParseCommandLine({"-x", "-y"}).Error,
              "Неизвестный параметр командной строки: -x\nЗапуск: viradava-uchenik [ФАЙЛ_ТЕСТА]");
}

TEST_F(PupilFlowTest, TheFirstActivationStartsTheRunAndAFailedStartRefusesTheAnswers) {
    flow->TestChosen(MakeTest(TwoQuestions));
    std::size_t mark = recorder.Events.size();
    flow->TestingWindowActivated();
    ASSERT_TRUE(flow->RunStarted());
    std::vector<std::string> events = recorder.Since(mark);
    ASSERT_FALSE(events.empty());
    // rfind with position 0 can match only at the very beginning, so this asks whether the line
    // starts with the text. The start of the run names the test in the window first.
    EXPECT_EQ(events.front().rfind("name test.t4t", 0), 0u);
    // The journal hears of the attempt last, once the run has really started. A start that fails
    // therefore leaves no attempt behind, as the cases below show.
    EXPECT_EQ(events.back(), "journal begin " + dir / "test.t4t");
    // Started once: a second activation (the return from a box) changes nothing.
    mark = recorder.Events.size();
    flow->TestingWindowActivated();
    EXPECT_TRUE(recorder.Since(mark).empty());

    struct TCase {
        const char* Name;
        // The source of the key is what fails in these cases. Each lambda states its return type
        // because a body that only throws would otherwise be taken to return nothing.
        TTestRun::TKeySource Key;
        std::string File;
        std::string Error;
    };
    const TCase cases[] = {
        {"a broken key setting",
         []() -> TCryptKey { throw EKeySettingError("Настройка ключа испорчена."); },
         MakeTest(TwoQuestions, "b.t4t"), "Настройка ключа испорчена."},
        {"out of memory", []() -> TCryptKey { throw std::bad_alloc(); },
         MakeTest(TwoQuestions, "c.t4t"), "Не хватает памяти."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowRecorder caseRecorder;
        TPupilFlow caseFlow(caseRecorder, caseRecorder, &caseRecorder, c.Key);
        // Choosing the test asks for no key, so the testing window opens as usual and the error
        // comes only with the activation.
        caseFlow.TestChosen(c.File);
        caseFlow.TestingWindowActivated();
        EXPECT_FALSE(caseFlow.RunStarted());
        // No attempt begun, no question shown; the error, then the answers refused.
        EXPECT_EQ(caseRecorder.Events,
                  (std::vector<std::string>{"open testing", "error " + c.Error, "refuse answers"}));
        // Nothing to answer: picks and confirms go nowhere, and closing wipes nothing.
        const std::size_t since = caseRecorder.Events.size();
        caseFlow.AnswerPicked(1);
        caseFlow.AnswerConfirmed();
        EXPECT_TRUE(caseRecorder.Since(since).empty());
        caseFlow.TestingWindowClosed();
        // No "journal abandon" here, unlike when a running test is closed: an attempt that never
        // began cannot be left.
        EXPECT_EQ(caseRecorder.Since(since), std::vector<std::string>{"close start"});
    }
}

TEST_F(PupilFlowTest, ATimedTestCountsDownWarnsAndEndsItselfAtZero) {
    using namespace std::chrono;
    // The test moves the time by hand, so it needs no waiting and the seconds come out exactly.
    steady_clock::time_point now{hours(10)};
    // Set before the activation, so that the start of the test and every later tick are read from
    // the same clock. The lambda holds a reference, and a change to now is seen at once.
    flow->Run().Clock = [&now] { return now; };
    recorder.JournalOn = true;
    flow->TestChosen(MakeTest("\xEF\xBB\xBF[INFO]\nNumberOfQuestions=3\nTimeLimit=6\n" +
                              Question(1, 2) + Question(2, 3) + Question(3, 1)));
    std::size_t mark = recorder.Events.size();
    flow->TestingWindowActivated();
    EXPECT_EQ(recorder.Events.back(), "time left Осталось 6:00");
    struct TTick {
        milliseconds After;
        std::vector<std::string> Events;
    };
    // The time left is rounded up to whole seconds. After 0.4 s there are 359.6 s left, still
    // 6:00; after 1.1 s there are 358.9 s, shown as 5:59. The later ticks leave 299.9 s, 59.9 s
    // and 0.9 s, shown as 5:00, 1:00 and 0:01. The spoken warnings come at five minutes and at
    // one.
    const TTick ticks[] = {
        {milliseconds(400), {}}, // the same second: nothing changes
        {milliseconds(700), {"time left Осталось 5:59"}},
        {seconds(59), {"time left Осталось 5:00", "say Осталось 5 минут"}},
        {minutes(4), {"time left Осталось 1:00", "say Осталась 1 минута"}},
        {seconds(59), {"time left Осталось 0:01"}},
    };
    for (const TTick& tick : ticks) {
        now += tick.After;
        mark = recorder.Events.size();
        flow->ClockTick();
        EXPECT_EQ(recorder.Since(mark), tick.Events);
    }
    // The first question is answered rightly before the time runs out, so the result has one right
    // answer to show.
    flow->AnswerPicked(2);
    flow->AnswerConfirmed();
    // Picked, not confirmed, when the time runs out: it counts for nothing.
    flow->AnswerPicked(3);
    // The steps add up to 360.1 s, just past the limit of 360.
    now += seconds(1);
    mark = recorder.Events.size();
    flow->ClockTick();
    const std::string line = TTestRun::TimeOutLine;
    // Questions 2 and 3 were not confirmed and go on the list of wrong ones, though 3 was picked.
    // The journal gets 0:0, as no answer ended the test, and the result window comes after its
    // line because the journal is on.
    EXPECT_EQ(recorder.Since(mark),
              (std::vector<std::string>{"time left Осталось 0:00", "colours 0", "wrong list [ 2 3]",
                                        "chart clear", "slice 1 Правильно #008000",
                                        "slice 2 Неправильно #FF0000", "time out [" + line + "]",
                                        "hide testing", "journal answer 0:0 wrong end 3 timed out",
                                        "journal line [kept]", "show result"}));
    EXPECT_EQ(flow->Run().SelectedAnswer, 0);
    // After the end the clock does nothing more.
    mark = recorder.Events.size();
    now += seconds(5);
    flow->ClockTick();
    // The pick was cleared at the end, so a late confirm only asks for an answer: it neither steps
    // the run nor reaches the journal.
    flow->AnswerConfirmed();
    EXPECT_EQ(recorder.Since(mark), (std::vector<std::string>{"message Выбери ответ."}));
}

TEST_F(PupilFlowTest, AnUntimedTestHearsNothingOfTheClock) {
    Started();
    const std::size_t mark = recorder.Events.size();
    for (int i = 0; i < 3; ++i)
        flow->ClockTick();
    EXPECT_EQ(recorder.Since(mark), std::vector<std::string>{});
    // Counts over the whole list, the start included. The prefix covers both "time left" and "time
    // out".
    EXPECT_EQ(std::count_if(recorder.Events.begin(), recorder.Events.end(),
                            [](const std::string& e) { return e.rfind("time", 0) == 0; }),
              0);
}

TEST_F(PupilFlowTest, PicksAndConfirmsStepTheRunAndTheJournalTogether) {
    struct TAction {
        int Pick; // 1..4, or 0 to confirm
        std::vector<std::string> Events;
        // What the run holds as picked after the action; 0 stands for nothing picked.
        std::int32_t SelectedAfter;
    };
    struct TCase {
        const char* Name;
        std::vector<TAction> Actions;
    };
    // What the run tells the window when it moves on to question 2. The question not yet answered
    // counts as wrong in the chart, so one right answer out of two gives two slices of 1.
    const std::vector<std::string> question2 = {
        "chart clear",       "slice 1 Правильно #008000", "slice 1 Неправильно #FF0000",
        "total 2",           "question Вопрос 2",         "answer1 Ответ 2.1",
        "answer2 Ответ 2.2", "answer3 Ответ 2.3",         "answer4 Ответ 2.4",
        "number 2"};
    // After the run's own lines the journal gets the answer, its line goes to the window, and the
    // colours are cleared last. The recorder's journal is off here, so the line is empty, yet the
    // answer is still passed on.
    std::vector<std::string> rightThenConfirmed = question2;
    rightThenConfirmed.push_back("journal answer 1:2 right");
    rightThenConfirmed.push_back("journal line []");
    rightThenConfirmed.push_back("colours 0");
    const TCase cases[] = {
        {"confirming with nothing picked asks for an answer",
         {{0, {"message Выбери ответ."}, 0}, {0, {"message Выбери ответ."}, 0}}},
        {"the last pick is the one confirmed",
         {{3, {"colours 3"}, 3}, {2, {"colours 2"}, 2}, {0, rightThenConfirmed, 0}}},
        {"a confirm clears the pick",
         {{2, {"colours 2"}, 2}, {0, rightThenConfirmed, 0}, {0, {"message Выбери ответ."}, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh recorder and flow for each case, as a confirmed answer has moved the run on and
        // cannot be taken back.
        TFlowRecorder caseRecorder;
        TPupilFlow caseFlow(caseRecorder, caseRecorder, &caseRecorder, [] { return TestKey; });
        caseFlow.TestChosen(MakeTest(TwoQuestions));
        caseFlow.TestingWindowActivated();
        for (std::size_t i = 0; i < c.Actions.size(); ++i) {
            SCOPED_TRACE(i);
            const TAction& action = c.Actions[i];
            const std::size_t mark = caseRecorder.Events.size();
            if (action.Pick != 0)
                caseFlow.AnswerPicked(action.Pick);
            else
                caseFlow.AnswerConfirmed();
            // Compared after every single action, so a step that comes too early or too late shows
            // at the action that caused it.
            EXPECT_EQ(caseRecorder.Since(mark), action.Events);
            EXPECT_EQ(caseFlow.Run().SelectedAnswer, action.SelectedAfter);
        }
    }
}

TEST_F(PupilFlowTest, TheResultWindowWaitsForTheJournalsLineWhenTheJournalIsOn) {
    for (bool journalOn : {false, true}) {
        SCOPED_TRACE(journalOn ? "journal on" : "journal off");
        TFlowRecorder caseRecorder;
        caseRecorder.JournalOn = journalOn;
        TPupilFlow caseFlow(caseRecorder, caseRecorder, &caseRecorder, [] { return TestKey; });
        caseFlow.TestChosen(MakeTest(TwoQuestions));
        caseFlow.TestingWindowActivated();
        // A wrong answer and then a right one. Only the second confirm, which ends the test, is
        // looked at.
        caseFlow.AnswerPicked(1);
        caseFlow.AnswerConfirmed();
        caseFlow.AnswerPicked(3);
        const std::size_t mark = caseRecorder.Events.size();
        caseFlow.AnswerConfirmed();
        const std::vector<std::string> expected = caseRecorder.Since(mark);
        // Gives the position of an event, or the size of the list if it is not there. That is why
        // positions are checked against the size before they are compared: a missing event would
        // otherwise count as a very late one.
        const auto at = [&](const std::string& event) {
            return std::find(expected.begin(), expected.end(), event) - expected.begin();
        };
        const auto hidden = at("hide testing");
        const auto shown = at("show result");
        const auto answered = at("journal answer 2:3 right end 2");
        // The line is set in both cases, but with the journal off it is empty and there is nothing
        // to wait for.
        const auto line = at(journalOn ? "journal line [kept]" : "journal line []");
        ASSERT_LT(shown, static_cast<std::ptrdiff_t>(expected.size()));
        ASSERT_LT(answered, static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_LT(hidden, shown);
        if (journalOn) {
            // Once, after the journal wrote the end and gave its line.
            EXPECT_GT(shown, answered);
            EXPECT_GT(shown, line);
        } else {
            // At once, in the middle of the run's step, as the run hands over.
            EXPECT_LT(shown, answered);
        }
        // The window could be shown both by the run's step and by the flow after the journal; it
        // must be only one of them.
        EXPECT_EQ(std::count(expected.begin(), expected.end(), "show result"), 1);
        EXPECT_EQ(expected.back(), "colours 0");
    }
}

TEST_F(PupilFlowTest, TheResultWindowShrinksOnlyWithoutAWrongAnswer) {
    struct TCase {
        int First;
        int Second;
        bool Hidden;
    };
    // The right answers are 2 and 3, so only the first case has no mistake. A single wrong answer,
    // be it the first or the last, keeps the log in sight.
    const TCase cases[] = {{2, 3, true}, {1, 3, false}, {2, 4, false}, {4, 4, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + std::to_string(c.Second));
        TFlowRecorder caseRecorder;
        // The null pointer is the flow without a journal, which has to get through the whole test
        // just the same.
        TPupilFlow caseFlow(caseRecorder, caseRecorder, nullptr, [] { return TestKey; });
        caseFlow.TestChosen(MakeTest(TwoQuestions));
        caseFlow.TestingWindowActivated();
        caseFlow.AnswerPicked(c.First);
        caseFlow.AnswerConfirmed();
        caseFlow.AnswerPicked(c.Second);
        caseFlow.AnswerConfirmed();
        ASSERT_TRUE(caseFlow.Run().Finished());
        EXPECT_EQ(caseFlow.ResultLogHidden(), c.Hidden);
        // Without a journal, none is told and no line is set.
        for (const std::string& event : caseRecorder.Events)
            EXPECT_EQ(event.rfind("journal", 0), std::string::npos) << event;
    }
}

TEST(PupilFlowKeys, AKeyPicksAnAnswerByWhatItTypesOrByItsPlace) {
    struct TCase {
        const char* Name;
        // The values go in this order: the character typed, the place in the main row, the place
        // on the keypad, and whether Ctrl or Alt is held. A place of 0 means that the key has none
        // there.
        TAnswerKey Key;
        // 0 means that the key picks nothing.
        int Answer;
    };
    // The character is tried first and the place only if the character says nothing: в is the
    // third letter and gives 3 though its key stands first, while é means nothing and its key
    // gives 2. The letters are Cyrillic, so the Latin a, which looks the same, picks nothing. Ctrl
    // or Alt rules out every key.
    const TCase cases[] = {
        {"digit 1", {U'1', 0, 0, false}, 1},
        {"digit 4", {U'4', 0, 0, false}, 4},
        {"digit 5", {U'5', 0, 0, false}, 0},
        {"digit 0", {U'0', 0, 0, false}, 0},
        {"letter а", {U'а', 0, 0, false}, 1},
        {"letter г", {U'г', 0, 0, false}, 4},
        {"capital Б", {U'Б', 0, 0, false}, 2},
        {"capital Г", {U'Г', 0, 0, false}, 4},
        {"letter д", {U'д', 0, 0, false}, 0},
        {"Latin a", {U'a', 0, 0, false}, 0},
        {"AZERTY's key 2 types é", {U'é', 2, 0, false}, 2},
        {"the main row's 3 with Shift", {U'#', 3, 0, false}, 3},
        {"the keypad's 4 with Num Lock off", {0, 0, 4, false}, 4},
        {"the keypad's 1 with Num Lock on", {U'1', 0, 1, false}, 1},
        {"what it types wins over its place", {U'в', 1, 0, false}, 3},
        {"Ctrl with a digit", {U'1', 1, 0, true}, 0},
        {"Alt with a letter", {U'б', 0, 0, true}, 0},
        {"Ctrl with a keypad key", {0, 0, 2, true}, 0},
        {"nothing", {0, 0, 0, false}, 0},
        {"a place out of range", {0, 5, 0, false}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AnswerForKey(c.Key), c.Answer);
    }
}

TEST_F(PupilFlowTest, ClosingEndsTheProgramFirstThenWipes) {
    struct TCase {
        const char* Name;
        bool TestingWindow; // the testing window closed, or else the result window
        bool CopyGone;      // the copy taken away before the close
        std::vector<std::string> Events;
    };
    // The test is unfinished in every case, yet only closing the testing window tells the journal
    // that it was left.
    const TCase cases[] = {
        {"the testing window in the middle", true, false, {"close start", "journal abandon"}},
        // The record still says the test was left, before the wipe's error is shown.
        {"the testing window with the copy gone",
         true,
         true,
         {"close start", "journal abandon", "error "}},
        {"the result window", false, false, {"close start"}},
        {"the result window with the copy gone", false, true, {"close start", "error "}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowRecorder caseRecorder;
        TPupilFlow caseFlow(caseRecorder, caseRecorder, &caseRecorder, [] { return TestKey; });
        caseFlow.TestChosen(MakeTest(TwoQuestions));
        caseFlow.TestingWindowActivated();
        // Without a copy on the disk to begin with, the check at the end that it has gone would
        // prove nothing.
        ASSERT_TRUE(std::filesystem::exists(caseFlow.Run().WorkFileName));
        if (c.CopyGone)
            std::filesystem::remove(caseFlow.Run().WorkFileName);
        const std::size_t mark = caseRecorder.Events.size();
        if (c.TestingWindow)
            caseFlow.TestingWindowClosed();
        else
            caseFlow.ResultWindowClosed();
        // A copy of the events that can be changed, as the error lines are shortened before the
        // comparison.
        std::vector<std::string> events = caseRecorder.Since(mark);
        // The wipe's error names the file; only its presence is compared here.
        for (std::string& event : events) {
            if (event.rfind("error ", 0) == 0)
                event = "error ";
        }
        EXPECT_EQ(events, c.Events);
        // Holds in every case, whether the close wiped the copy or it had been taken away before.
        EXPECT_FALSE(std::filesystem::exists(caseFlow.Run().WorkFileName));
    }
}

TEST_F(PupilFlowTest, ToldToGoTheJournalHearsAndTheCopyGoesQuietly) {
    Started();
    ASSERT_TRUE(CopyOnDisk());
    const std::size_t mark = recorder.Events.size();
    flow->ToldToGo();
    // The list is exact: no window is closed and no box comes up, unlike when the pupil closes a
    // window.
    EXPECT_EQ(recorder.Since(mark), std::vector<std::string>{"journal abandon"});
    EXPECT_FALSE(CopyOnDisk());
    // Again, with nothing left to wipe: still quiet.
    flow->WipeLeftoverCopy();
    // A copy that is already gone is an error to show when a window is closed, but not on this way
    // out.
    EXPECT_TRUE(recorder.Errors.empty());
}

TEST(PupilFlowErrors, EachErrorThatLeavesAHandlerIsOneSentenceInTheErrorBox) {
    struct TCase {
        const char* Name;
        std::function<void()> Body;
        // With 1 the box for the error itself fails and the short one about memory takes its
        // place; with 2 that one fails too and no text is shown.
        int BoxFailures; // how often the error box itself runs out of memory
        std::vector<std::string> Errors;
    };
    // The error for an array too long is a kind of std::bad_alloc and gets the same sentence. The
    // thrown 42 has no message to show, so a general sentence stands for it.
    const TCase cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, 0, {"Не хватает памяти."}},
        {"an array too long for memory",
         [] { throw std::bad_array_new_length(); },
         0,
         {"Не хватает памяти."}},
        {"a file error keeps its message",
         [] { throw EFOpenError("Не удаётся открыть файл «x»"); },
         0,
         {"Не удаётся открыть файл «x»"}},
        {"a standard error keeps its message",
         [] { throw std::runtime_error("Сбой."); },
         0,
         {"Сбой."}},
        {"something that is no standard exception", [] { throw 42; }, 0, {"Неизвестная ошибка."}},
        {"nothing wrong", [] {}, 0, {}},
        {"the error box runs out of memory: the short box instead",
         [] { throw EFOpenError("Не удаётся открыть файл «x»"); },
         1,
         {"Не хватает памяти."}},
        {"not even the short box can be shown: nothing escapes",
         [] { throw std::bad_alloc(); },
         2,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlowRecorder box;
        box.ErrorBoxFailures = c.BoxFailures;
        // Every body but the empty one throws, and in the last case the box does as well. None of
        // it may get out, as a handler called by the window system has nobody above it to catch
        // it.
        EXPECT_NO_THROW(Guarded(static_cast<IErrorBox&>(box), c.Body));
        EXPECT_EQ(box.Errors, c.Errors);
    }
}

} // namespace
