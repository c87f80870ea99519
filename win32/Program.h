// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows program: the one test run and the three windows on the Win32 API, and the bridge
// by which the run writes into them (ITestRunView). The rules of the run, the summary and the
// grade are the core's; the windows here only show what it hands them, as the Qt windows do.

#include "core/run/TestRun.h"
#include "layout/Tables.h"
#include "win32/Forms.h"
#include "win32/PieChart.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TWinProgram;

class TWinForm1 : public TWinForm {
public:
    explicit TWinForm1(TWinProgram& program);
    void ShowCentred();
    void FileOpen1Execute();
    void FileOpen1Accept(const std::wstring& fileName);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    TWinProgram& program_;
};

class TWinForm2 : public TWinForm {
public:
    explicit TWinForm2(TWinProgram& program);
    void OpenFromStartWindow();
    void FormActivate();
    void StaticTextClick(int k);
    void Button1Click();
    void FormClose();
    // The answer (1 to 4) a key of the keyboard picks, 0 for none: the digits of the main row
    // and the keypad by the key's place, whatever the layout, and the letters а, б, в, г.
    static int AnswerForKey(UINT message, WPARAM wParam, LPARAM lParam);
    // The keys of the testing window, taken before the focused button sees them.
    bool PreTranslate(const MSG& message);
    void ShowAnswerColors(int picked);
    bool RunStarted() const { return runStarted_; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ScaleLayout();

    TWinProgram& program_;
    bool armed_ = false;
    bool runStarted_ = false;
};

class TWinForm31 : public TWinForm {
public:
    explicit TWinForm31(TWinProgram& program);
    void ShowFromTestRun();
    void FormActivate();
    void ShowSummary();
    void FormClose();
    void ClearChart();
    void AddChartSlice(double value, const std::string& name, Layout::TColor color);
    void AppendLogLine(const std::wstring& line);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void DrawChart(HDC dc, const RECT& r) override;

private:
    TWinProgram& program_;
    std::vector<PieChart::TSlice> slices_;
    std::wstring log_;
    bool armed_ = false;
    bool shownBefore_ = false;
};

class TWinProgram : public ITestRunView {
public:
    explicit TWinProgram(HINSTANCE instance);

    // Wipes a copy left behind by a program that could not wipe it, shows the start window and
    // opens the test the command line names, or says what is wrong with the line.
    void Start(const std::vector<std::wstring>& arguments);
    // The message loop, with the keys of the windows; returns when the program ends.
    int Run();
    void EndProgram();
    // Wipes this run's working copy when it is still on disk; quietly, for the ways out that
    // leave no window to show an error in. Safe from the console's handler thread.
    void WipeLeftoverCopy();
    // The testing or result window's wipe of the copy, shown in the error box when it fails.
    void WipeWorkingCopy();

    // The program's message box and error box, over the window the pupil is looking at.
    void ShowError(const std::wstring& text);
    void ShowMessage(const std::wstring& text);
    // Runs a handler's body; an error that leaves it is shown in the error box.
    void Guarded(const std::function<void()>& body);
    // The hidden --dump-layout: each window's controls as they lie, written when it is shown.
    void DumpLayout(const TWinForm& form, const wchar_t* name);

    TTestRun& TestRun() { return run_; }
    TWinForm1& Form1() { return form1_; }
    TWinForm2& Form2() { return form2_; }
    TWinForm31& Form31() { return form31_; }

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

private:
    HWND BoxOwner() const;

    TTestRun run_;
    TWinForm1 form1_;
    TWinForm2 form2_;
    TWinForm31 form31_;
    std::optional<std::wstring> layoutDump_;
    std::mutex wipeMutex_;
    bool ending_ = false;
};

// The program's caption for its boxes.
inline constexpr const wchar_t* ApplicationTitle = L"Ученик - Viradava";
// A posted message that ends the program from outside a window's handler (the console's).
inline constexpr UINT WM_APP_END = WM_APP + 1;
