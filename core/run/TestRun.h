// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test run: the state of the one test a program run holds, its start, and the step that
// checks an answer, records a wrong one, feeds the chart, finds the end of the test and loads
// the next question. It speaks to the windows only through ITestRunView.

#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "core/run/AttemptPlan.h"
#include "core/run/TestRunView.h"
#include "core/system/File.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Wipes, quietly, a working copy left by a program that could not wipe it (killed, a power cut,
// a crash), when no other program holds the run lock. Called when the program starts.
void WipeLeftoverWorkingCopy();

// What one step of ProcessAnswer did, for those who keep a record of the attempt (the class
// journal): told the outcome, they need not work it out again from the run's counters.
struct TAnswerStep {
    std::int32_t Question = 0; // the question answered, 1 up; 0 for the step that loads question 1
    std::int32_t Chosen = 0;   // the answer given, 1 to 4; 0 for the first step
    bool Right = false;        // whether it was the question's right answer
    bool Finished = false;     // whether it was the last question's answer
    std::int32_t RightCount = 0; // right answers so far, this one included
    std::string Total;           // the number of questions as the testing window shows it
    // Question and Chosen are as the pupil saw them: the position in the attempt and the place of
    // the answer. These are the test's own numbers of the two, the same without a plan.
    std::int32_t FileQuestion = 0;
    std::int32_t FileChosen = 0;
    bool TimedOut = false; // the run ended as its time ran out
};

class TTestRun {
public:
    using TKeySource = std::function<TCryptKey()>;

    // keySource gives the key when a run starts (by default the school's setting or the
    // built-in key); it may raise EKeySettingError.
    explicit TTestRun(ITestRunView& view, TKeySource keySource = {});

    // Program-wide state of the run.
    std::string TestFileName; // chosen in the start window
    std::string TestPath;     // the test being taken
    TCryptKey CryptKey{};
    std::string WindowsDir;
    std::string WorkFileName;
    std::int32_t QuestionNo = 0;
    std::int32_t RightCount = 0;
    std::int32_t SelectedAnswer = 0;

    // Kept here and handed to the result window as it grows. The log's lines go straight to the
    // result window, which alone keeps them.
    std::string WrongList;

    // Prepares the working copy from TestFileName and shows question 1. File errors travel to
    // the caller as exceptions; what was done until then stays done. Raises ERunBusyError, before
    // touching anything, when another program of the same user is in the middle of a test.
    void StartTestRun();
    // Starts a run over a test already decrypted and read, kept in memory only (the lesson
    // server's): no working copy, no run lock, no key asked; testPath is the path the test name
    // and its hint show. The steps then read this test, with the same rules.
    void StartTestRun(const TIniFile& test, const std::string& testPath);
    // 0 loads the first question; 1..4 is the pupil's answer to question QuestionNo. Returns what
    // the step did; an error leaves by exception, with what was shown until then shown.
    TAnswerStep ProcessAnswer(std::int32_t AnswerNo);

    // Ends the run before its last answer (the lesson ended by the teacher, a time that ran out):
    // every question not yet answered counts as wrong and joins the wrong list, the first
    // MaxListedUnanswered of them (a count far beyond the questions the file has is not listed to
    // its end), with nothing in the log, as no answer was chosen; then the chart and the
    // hand-over to the result window as after the last answer. Returns a finished step with
    // Question and Chosen 0. Nothing is done, and a step not finished returned, when the run has
    // not started or has already finished.
    TAnswerStep EndNow();
    static constexpr std::int32_t MaxListedUnanswered = 10000;

    // The attempt's plan, made when the run starts for a test that shuffles its questions or
    // answers or draws some of them (TTestOptions::Reorders); none otherwise, and the run is the
    // test's own order. The seed comes from SeedSource, the system's random source by default.
    const std::optional<TAttemptPlan>& Plan() const { return plan_; }
    const TTestOptions& Options() const { return options_; }
    std::function<std::uint64_t()> SeedSource = RandomPlanSeed;

    // The time limit, kept on a monotonic clock from the start of the run (Clock, steady_clock by
    // default; tests give their own). Seconds left, rounded up, 0 once the time has run out;
    // nullopt for a test without a limit or a run not started.
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    TClock Clock = [] { return std::chrono::steady_clock::now(); };
    std::optional<std::int64_t> SecondsLeft() const;
    // Ends the run as EndNow does, as its time ran out: the result window is told so in one line
    // (TimeOutLine) and the step returned is TimedOut.
    TAnswerStep EndOnTime();
    static constexpr const char* TimeOutLine =
        "Время вышло: вопросы без ответа засчитаны как неверные.";
    // The countdown's text: "Осталось 12:34", "Осталось 1:05:00".
    static std::string TimeLeftText(std::int64_t seconds);
    // What a screen reader is told when the time left goes from `before` seconds to `now`: at 5
    // minutes and at 1 minute left; empty otherwise.
    static std::string TimeLeftWarning(std::int64_t before, std::int64_t now);

    // Whether the last question was answered.
    bool Finished() const { return finished_; }

    // Wipes the working copy when this run made it; a run refused by the lock leaves the other
    // program's copy alone. A missing copy raises EFOpenError, as WipeFile does.
    void WipeWorkingCopy();

    // The lock file that marks a test run in progress; held from the start of the run until
    // this object goes, so that a crash releases it with the process.
    static constexpr const char* RunLockName = "ZIDuduZare.lock";

    static constexpr TColorRgb RightColor = 0x008000;
    static constexpr TColorRgb WrongColor = 0xFF0000;

private:
    void LoadQuestion(const TIniFile& testIni, std::int32_t questionNo);
    TIniFile OpenTest();
    void ShowChart(std::int32_t count);
    void PlanAttempt();
    TAnswerStep End(bool timedOut);
    // The test's count as the run counts it (the plan's where there is one), and as shown.
    std::int32_t CountOf(const TIniFile& testIni) const;
    std::string TotalOf(const TIniFile& testIni) const;

    void AcquireRunLock();

    ITestRunView& view_;
    TKeySource keySource_;
    TFile runLock_;
    TIniFileCache workCopyCache_;
    std::optional<TIniFile> inMemory_;
    bool finished_ = false;
    TTestOptions options_;
    std::optional<TAttemptPlan> plan_;
    // With a plan: what the total shows and what the chart and the end count.
    std::string plannedTotal_;
    std::int32_t plannedCount_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};
