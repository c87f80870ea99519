// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the test run needs of the windows: the few texts it sets, the hand-over at the end, the
// result window's wrong list, log and chart, and the message box. The windows implement it and
// hold no rule of the test run; tests implement it with a recorder.

#include <cstdint>
#include <string>

// The message box: modal, the program's title as caption, the text and one OK. Returns after OK.
class IMessageBox {
public:
    virtual void ShowMessage(const std::string& Text) = 0;

protected:
    ~IMessageBox() = default;
};

// A colour as 0xRRGGBB.
using TColorRgb = std::uint32_t;

class ITestRunView : public IMessageBox {
public:
    // Testing window (Label11 text and its hint, Label9, Label7, Memo1, Memo2..Memo5).
    virtual void SetTestName(const std::string& Name, const std::string& Hint) = 0;
    virtual void SetTotal(const std::string& Text) = 0;
    virtual void SetCurrentNumber(const std::string& Text) = 0;
    virtual void SetQuestion(const std::string& Text) = 0;
    virtual void SetAnswer(int K, const std::string& Text) = 0; // K = 1..4

    // The hand-over after the last answer: the testing window hides, then the result window is
    // shown (and computes its summary when it appears).
    virtual void HideTestingWindow() = 0;
    virtual void ShowResultWindow() = 0;

    // Result window (Label5, Memo1, Series1), written while it is still hidden.
    virtual void SetWrongList(const std::string& Text) = 0;
    virtual void AppendLogLine(const std::string& Line) = 0;
    virtual void ClearChart() = 0;
    virtual void AddChartSlice(double Value, const std::string& Label, TColorRgb Color) = 0;
    // The result window's line that the time ran out, set before it is shown; only a timed test
    // whose time ran out has it.
    virtual void SetTimeOutLine(const std::string& Line) { static_cast<void>(Line); }

protected:
    ~ITestRunView() = default;
};
