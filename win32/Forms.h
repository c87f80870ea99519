// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three windows on the plain Win32 API, built from the layout tables of layout/ with real
// controls (STATIC, BUTTON, EDIT): a window and its controls, placed at a scale (the monitor's
// dots per inch, and for the testing window a screen smaller than the drawing), with the fonts,
// colours and texts of their rows. TWinForm knows no rule of the test run; Program does.

#include "layout/Layout.h"

#include <windows.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

struct TWinControl {
    const Layout::TControlRow* Row = nullptr;
    HWND Hwnd = nullptr;
    HFONT Font = nullptr;
    Layout::TColor TextColor = Layout::Colors::Black;
    Layout::TColor Background = Layout::Transparent;
};

class TWinForm {
public:
    TWinForm(std::span<const Layout::TControlRow> table, const Layout::TWindowRow& window);
    virtual ~TWinForm();
    TWinForm(const TWinForm&) = delete;
    TWinForm& operator=(const TWinForm&) = delete;

    // Makes the window (hidden) with the given styles and every control of the table.
    void Create(DWORD style, DWORD exStyle);

    HWND Hwnd() const { return hwnd_; }
    TWinControl& Control(const char* name);
    HWND ControlHwnd(const char* name) { return Control(name).Hwnd; }

    // Places every control at this factor of the drawing (1 = as drawn at 96 dots per inch).
    void ApplyLayout(double factor);
    // The monitor's dots per inch as a factor of 96.
    double DpiFactor() const;

    void SetText(const char* name, const std::wstring& text);
    std::wstring Text(const char* name) const;
    void SetTextColor(const char* name, Layout::TColor color);
    void SetBackground(const char* name, Layout::TColor color);
    // The hint of a control: its row's, or one given at run time.
    void SetHint(const char* name, const std::wstring& hint);
    // A label of automatic size fits its text again.
    void FitLabel(const char* name);

    // Each control's rectangle in its parent's client area beside the table's row at the
    // current factor: "Form2 Memo2 32 16 973 70 table 32 16 973 70" ("auto" for a size taken
    // from the text) with the font's height beside the table's, the client area's size first,
    // and then what each label says.
    std::wstring DumpLayout(const wchar_t* formName) const;

    // Window messages the form answers itself; false leaves the message to the defaults.
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    static void RegisterWindowClass(HINSTANCE instance, HICON icon);

protected:
    // The answer to WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT: the control's colours.
    LRESULT ControlColors(HDC dc, HWND control);
    void DrawControl(const DRAWITEMSTRUCT& item);
    virtual void DrawChart(HDC, const RECT&) {}
    // Controls of rows beside the table's (a timed test's countdown), made and placed at the
    // current factor; their parents are the table's controls.
    void AddControls(std::span<const Layout::TControlRow> rows);
    // The memo's font made as large as its text lets it, down to the smallest size.
    void FitMemo(TWinControl& memo);

    std::span<const Layout::TControlRow> table_;
    const Layout::TWindowRow& window_;
    std::vector<TWinControl> controls_;
    HWND hwnd_ = nullptr;
    HFONT windowFont_ = nullptr;
    double factor_ = 1;

private:
    TWinControl* ByHwnd(HWND hwnd);
    HBRUSH BrushFor(Layout::TColor color);
    void MakeControl(const Layout::TControlRow& row);
    HFONT MakeFont(const Layout::TControlRow& row, double factor) const;

    std::vector<std::pair<Layout::TColor, HBRUSH>> brushes_;
    HWND tooltip_ = nullptr;
};

// An Arial font of this character height in pixels, Russian character set.
HFONT ArialFont(int pixelHeight, bool bold = false);
COLORREF ToColorRef(Layout::TColor color);

// A length of the drawing at this factor, rounded.
int Scaled(int value, double factor);
// The outer size of a window whose client area has this size, at the window's own DPI.
SIZE OuterSize(HWND hwnd, int clientWidth, int clientHeight);
// The work area of the monitor the window is on.
RECT WorkArea(HWND hwnd);

// Posted by WM_ACTIVATE, so that the window's first activation runs its handler once the
// handler that showed it has returned, as a queued event would.
inline constexpr UINT WM_APP_ACTIVATED = WM_APP + 2;
