// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows program: the three windows on the Win32 API (Unit1, Unit2, Unit31), the pupil's
// flow that their handlers forward to, and the bridges by which the run and the flow write into
// the windows (ITestRunView, IPupilWindows). The rules of the flow, the run, the summary and the
// grade are the core's; the windows here only show what it hands them, as the Qt windows do.

#include "core/journal/PupilJournal.h"
#include "core/run/PupilFlow.h"
#include "win32/LessonMode.h"
#include "win32/Unit1.h"
#include "win32/Unit2.h"
#include "win32/Unit31.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TWinProgram : public ITestRunView, public IPupilWindows {
public:
    explicit TWinProgram(HINSTANCE instance);

    // The pupil's flow's start (TPupilFlow::Start), the hidden --dump-layout taken first.
    void Start(const std::vector<std::wstring>& arguments);
    // The message loop, with the keys of the windows; returns when the program ends.
    int Run();
    // The program ends once the handler in hand has returned, so that a box it still shows (the
    // wipe's error) is seen.
    void EndProgram();
    // The program ends at once, even from inside a box: told to go from outside.
    void EndProgramNow();
    // Wipes this run's working copy when it is still on disk; quietly, for the ways out that
    // leave no window to show an error in. Safe from the console's handler thread.
    void WipeLeftoverCopy();

    // The program's message box, over the window the pupil is looking at.
    void ShowMessage(const std::wstring& text);
    // Runs a handler's body through the core's error ladder; an error that leaves it is shown in
    // the error box.
    void Guarded(const std::function<void()>& body);
    // The hidden --dump-layout: each window's controls as they lie, written when it is shown.
    void DumpLayout(const TWinForm& form, const wchar_t* name);

    TPupilFlow& Flow() { return flow_; }
    // The class journal beside the run; off until Start has read the school's setting.
    TJournal& Journal() { return journal_.Journal(); }
    TTestRun& TestRun() { return flow_.Run(); }
    TWinForm1& Form1() { return form1_; }
    TWinForm2& Form2() { return form2_; }
    TWinForm31& Form31() { return form31_; }
    // The lesson, off unless the school's setting or the command line names one.
    TWinLessonMode& Lesson() { return lesson_; }

    // ITestRunView
    void ShowMessage(const std::string& Text) override;
    void SetTestName(const std::string& Name, const std::string& Hint) override;
    void SetTotal(const std::string& Text) override;
    void SetCurrentNumber(const std::string& Text) override;
    void SetQuestion(const std::string& Text) override;
    void SetAnswer(int K, const std::string& Text) override;
    void HideTestingWindow() override;
    void ShowResultWindow() override;
    void SetWrongList(const std::string& Text) override;
    void AppendLogLine(const std::string& Line) override;
    void ClearChart() override;
    void AddChartSlice(double Value, const std::string& Label, TColorRgb Color) override;
    void SetTimeOutLine(const std::string& Line) override;

    // IPupilWindows
    void ShowError(const char* Text) override;
    void ShowStartWindow() override;
    void SayOnStandardError(const std::string& Line) override;
    std::optional<TPupil> AskPupilName() override;
    void OpenTestingWindow() override;
    void RefuseAnswers() override;
    void ShowAnswerColors(int Picked) override;
    void SetJournalLine(const std::string& Line) override;
    void CloseStartWindow() override;
    void SetTimeLeft(const std::string& Text) override;
    void AnnounceTimeLeft(const std::string& Text) override;

private:
    HWND BoxOwner() const;

    TPupilJournal journal_;
    TPupilFlow flow_;
    TWinForm1 form1_;
    TWinForm2 form2_;
    TWinForm31 form31_;
    TWinLessonMode lesson_;
    std::optional<std::wstring> layoutDump_;
    bool ending_ = false;
};

// The program's caption for its boxes.
inline constexpr const wchar_t* ApplicationTitle = L"Ученик - Viradava";
// A posted message that ends the program from outside a window's handler (the console's).
inline constexpr UINT WM_APP_END = WM_APP + 1;
