// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test that a lesson server runs and grades (docs/lesson-protocol.md): what it sends, as plain
// values, and what the pupil's flow asks of whoever talks to it. The server's run is the core's
// TTestRun, so its texts are the ones the windows would get from a file; the flow writes them into
// the same ITestRunView in the same order. Nothing of the test comes to the pupil's disk, and no
// right answer comes at all.

#include "core/run/TestRunView.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// One question as the testing window shows it.
struct TRemoteQuestion {
    int Number = 0;                     // Label7
    std::string Total;                  // Label9
    std::string Text;                   // Memo1
    std::array<std::string, 4> Answers; // Memo2..Memo5
    std::string TestName;               // Label11
    std::string Hint;                   // Label11's hint

    friend bool operator==(const TRemoteQuestion&, const TRemoteQuestion&) = default;
};

struct TRemoteChartSlice {
    double Value = 0;
    std::string Label;
    TColorRgb Color = 0;

    friend bool operator==(const TRemoteChartSlice&, const TRemoteChartSlice&) = default;
};

// Everything the result window shows, as the server's run left it.
struct TRemoteResult {
    std::string TestName;
    std::string Total;
    std::string Right;     // the right answers as a number's text
    std::string WrongList; // as the run built it: " 3 8 12", empty for none
    std::string ShownWrongList;
    std::string Grade;
    std::string GradeError;
    bool LogHidden = false;
    std::vector<std::string> Log;
    std::vector<TRemoteChartSlice> Chart;
    std::string Line; // the result window's quiet line, empty for none

    friend bool operator==(const TRemoteResult&, const TRemoteResult&) = default;
};

// Where an attempt stands: waiting for the lesson to start, a question asked (with the messages
// of the step that led to it), or finished with its result.
struct TRemoteStep {
    std::vector<std::string> Messages;
    std::optional<TRemoteQuestion> Question;
    std::optional<TRemoteResult> Result;

    bool Waiting() const { return !Question && !Result; }
    friend bool operator==(const TRemoteStep&, const TRemoteStep&) = default;
};

// The lesson as the pupil's flow sees it; the front end's client. Its calls return at once: the
// reply comes back on the windows' thread through TPupilFlow::RemoteStepArrived.
class IRemoteTest {
public:
    // Sends the pupil's answer to the question shown; sent again, unchanged, until the server
    // takes it.
    virtual void SendAnswer(int question, int answer) = 0;
    // The result window closed: the attempt is over for this machine, its token goes.
    virtual void Finished() = 0;

protected:
    ~IRemoteTest() = default;
};
