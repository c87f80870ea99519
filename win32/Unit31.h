// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result window: the summary and the grade on the left, the pie chart of right against wrong
// answers on the right, the log of the wrong answers below. The run fills the wrong list, the log
// and the chart while the window is still hidden; the summary and the grade are computed by the
// core when the window appears. Closing it ends the program.

#include "layout/Tables.h"
#include "win32/Forms.h"
#include "win32/PieChart.h"

#include <string>
#include <vector>

class TWinProgram;

class TWinForm31 : public TWinForm {
public:
    explicit TWinForm31(TWinProgram& program);
    ~TWinForm31() override;
    // The hand-over after the last answer: centred on the main window the first time, on top,
    // already at its final height (shrunk when the log is hidden).
    void ShowFromTestRun();
    // The class journal's quiet line, shown below the layout by ShowFromTestRun; empty for none.
    void SetJournalLine(const std::wstring& line) { journalLine_ = line; }
    // The line that the time ran out, shown above the journal's; empty for none.
    void SetTimeOutLine(const std::wstring& line) { timeOutLine_ = line; }

    // Handlers.
    void FormActivate();
    void FormClose();
    void ShowSummary();

    // The chart data and the log the run sends after each answer.
    void ClearChart();
    void AddChartSlice(double value, const std::string& name, Layout::TColor color);
    void AppendLogLine(const std::wstring& line);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void DrawChart(HDC dc, const RECT& r) override;

private:
    // The quiet line below the layout; the height it adds to the window.
    int AddJournalLine();
    // A line below everything else; the height it adds to the window.
    int AddLine(const std::wstring& text, int fontPx, HWND& label, HFONT& font);

    TWinProgram& program_;
    std::vector<PieChart::TSlice> slices_;
    bool armed_ = false;
    bool shownBefore_ = false;
    std::wstring journalLine_;
    std::wstring timeOutLine_;
    HWND timeOutLabel_ = nullptr;
    HFONT timeOutFont_ = nullptr;
    HWND journalLabel_ = nullptr;
    HFONT journalFont_ = nullptr;
};
