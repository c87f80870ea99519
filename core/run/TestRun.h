// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test run: the state of the one test a program run holds, its start, and the step that
// checks an answer, records a wrong one, feeds the chart, finds the end of the test and loads
// the next question. It speaks to the windows only through ITestRunView.

#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "core/run/TestRunView.h"
#include "core/system/File.h"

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

    void AcquireRunLock();

    ITestRunView& view_;
    TKeySource keySource_;
    TFile runLock_;
    TIniFileCache workCopyCache_;
    std::optional<TIniFile> inMemory_;
    bool finished_ = false;
};
