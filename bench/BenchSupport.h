// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks share: a private environment (working-copy and setting directories of their
// own, so that nothing lands in the user's), test files made with the core's cipher, a window
// stand-in that only keeps the texts, and the one line per figure that scripts/bench gathers.

#include "core/run/TestRunView.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A temporary tree that holds the benchmark's files and stands in for the user's runtime and
// setting directories: XDG_RUNTIME_DIR points at a private 0700 directory, so the working copy
// never lands in the real one, XDG_CONFIG_HOME / XDG_CONFIG_DIRS at an empty one, so the
// built-in key holds, and XDG_DATA_HOME / XDG_STATE_HOME at one of its own, so that nothing the
// program keeps for the user lands in the user's. Everything goes when the object does.
class TBenchEnvironment {
public:
    TBenchEnvironment();
    TBenchEnvironment(const TBenchEnvironment&) = delete;
    TBenchEnvironment& operator=(const TBenchEnvironment&) = delete;
    ~TBenchEnvironment();

    // A path for a file of the benchmark's own (test files, wipe targets).
    std::string File(const std::string& name) const { return root_ + "/files/" + name; }
    // Where the engine puts its working copy.
    std::string WorkingCopy() const;

private:
    std::string root_;
};

// The right answer the generated tests give question n, so a benchmark can answer wrong on
// purpose (the longer path of a step: the five log lines are read too).
inline std::int32_t RightAnswerOf(std::int32_t questionNo) {
    return questionNo % 4 + 1;
}
inline std::int32_t WrongAnswerOf(std::int32_t questionNo) {
    return RightAnswerOf(questionNo) % 4 + 1;
}

// Bytes of one question in a generated test: a question and four answers of TextBytes each,
// their keys, the Right line and the section header.
inline constexpr std::size_t TextBytes = 200;

// A plain test as a teacher's tool writes it by default: Windows-1251, CRLF line ends, every
// question and answer TextBytes bytes of Cyrillic words (200 letters and blanks in Windows-1251).
// The same count always gives the same bytes.
std::string MakeBenchTest(std::int32_t questions);
// The number of questions that makes a test of about the given size.
std::int32_t QuestionsForSize(std::size_t bytes);

// Scrambles a plain test with the built-in key and writes it as a test file.
void WriteEncryptedTest(const std::string& fileName, const std::string& plain);

void WriteWholeFile(const std::string& fileName, const std::string& bytes);

// The peak resident set of this process since its program started (VmHWM), in kB. Unlike
// getrusage after a fork, it does not inherit the parent's peak.
long PeakResidentKb();

// Runs a program beside this one (same build directory) with the given arguments and returns
// what it printed on its standard output; throws when it fails. startNs, when given, receives
// the CLOCK_MONOTONIC time just before the program was started.
std::string RunSibling(const std::string& program, const std::vector<std::string>& args,
                       std::int64_t* startNs = nullptr);
std::int64_t MonotonicNs();

// One figure of the table: ours and the limit as shown, and their ratio held against the goal
// (ratio <= goal passes; a goal of 0 marks a figure shown for information only). Printed as one
// tab-separated line starting with "FIGURE", which scripts/bench gathers into its table.
struct TFigure {
    std::string Name;
    std::string Ours;
    std::string Limit;
    double Ratio;
    double Goal;
};
void PrintFigure(const TFigure& figure);

// Human-readable amounts for the table.
std::string FormatSeconds(double seconds);
std::string FormatBytesPerSecond(double bytesPerSecond);
std::string FormatKb(double kb);

// A window stand-in for the engine that does what a label or memo does with a text: keeps a
// copy. Nothing is recorded, so a step costs what the engine and the reader cost.
class TBenchView : public ITestRunView {
public:
    std::string TestName, Hint, Total, CurrentNumber, Question, Answers[4], WrongList, LastLine;
    double Slices[2] = {0, 0};
    int SliceCount = 0;
    bool ResultShown = false;

    void SetTestName(const std::string& name, const std::string& hint) override {
        TestName = name;
        Hint = hint;
    }
    void SetTotal(const std::string& text) override { Total = text; }
    void SetCurrentNumber(const std::string& text) override { CurrentNumber = text; }
    void SetQuestion(const std::string& text) override { Question = text; }
    void SetAnswer(int k, const std::string& text) override { Answers[k - 1] = text; }
    void HideTestingWindow() override {}
    void ShowResultWindow() override { ResultShown = true; }
    void SetWrongList(const std::string& text) override { WrongList = text; }
    void AppendLogLine(const std::string& line) override { LastLine = line; }
    void ClearChart() override { SliceCount = 0; }
    void AddChartSlice(double value, const std::string&, TColorRgb) override {
        Slices[SliceCount++ % 2] = value;
    }
    void ShowMessage(const std::string& text) override { LastLine = text; }
};

// "--runs=N", the one argument the figure programs take: N, or defaultRuns without it; 0, with
// the usage said on the standard error, for anything else.
int RunsFromArguments(int argc, char** argv, int defaultRuns);
