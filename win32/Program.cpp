// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Program.h"

#include "core/run/CommandLine.h"
#include "core/run/Summary.h"
#include "win32/CommandLine.h"
#include "win32/Text.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Posted by WM_ACTIVATE, so that the window's first activation runs its handler once the
// handler that showed it has returned, as a queued event would.
constexpr UINT WM_APP_ACTIVATED = WM_APP + 2;

const char* const AnswerBoxNames[] = {"StaticText1", "StaticText2", "StaticText3", "StaticText4"};
const char* const AnswerMemoNames[] = {"Memo2", "Memo3", "Memo4", "Memo5"};

int Scaled(int value, double factor) {
    return static_cast<int>(std::lround(value * factor));
}

// The outer size of a window whose client area has this size, at the window's own DPI.
SIZE OuterSize(HWND hwnd, int clientWidth, int clientHeight) {
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)),
                             GetDpiForWindow(hwnd));
    return {r.right - r.left, r.bottom - r.top};
}

RECT WorkArea(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

bool FileExists(const std::string& utf8Name) {
    if (utf8Name.empty())
        return false;
    return GetFileAttributesW(Wide(utf8Name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// The start window.

TWinForm1::TWinForm1(TWinProgram& program)
    : TWinForm(Layout::Form1Controls, Layout::Form1Window), program_(program) {}

void TWinForm1::ShowCentred() {
    const double dpi = DpiFactor();
    const SIZE outer =
        OuterSize(hwnd_, Scaled(window_.Client.W, dpi), Scaled(window_.Client.H, dpi));
    const RECT area = WorkArea(hwnd_);
    SetWindowPos(hwnd_, nullptr, (area.left + area.right - outer.cx) / 2,
                 (area.top + area.bottom - outer.cy) / 2, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(ControlHwnd("Button1"));
}

void TWinForm1::FileOpen1Execute() {
    program_.Guarded([this] {
        std::wstring buffer(32768, L'\0');
        std::wstring startDir(MAX_PATH + 1, L'\0');
        startDir.resize(GetCurrentDirectoryW(MAX_PATH + 1, startDir.data()));
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = hwnd_;
        dialog.lpstrFilter = L"Файлы тестов (*.t4t)\0*.t4t\0";
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = buffer.data();
        dialog.nMaxFile = static_cast<DWORD>(buffer.size());
        dialog.lpstrInitialDir = startDir.empty() ? nullptr : startDir.c_str();
        // No existence check of the dialog's own: the handler tells the pupil of a missing file.
        dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_NOVALIDATE;
        if (!GetOpenFileNameW(&dialog))
            return;
        buffer.resize(wcslen(buffer.c_str()));
        FileOpen1Accept(buffer);
    });
}

void TWinForm1::FileOpen1Accept(const std::wstring& fileName) {
    program_.Guarded([&] {
        program_.TestRun().TestFileName = Utf8(fileName);
        const DWORD attributes = GetFileAttributesW(fileName.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
            program_.Form2().OpenFromStartWindow();
            ShowWindow(hwnd_, SW_HIDE);
        } else if (attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            program_.ShowMessage(L"Файл " + fileName + L" не является обычным файлом!");
        } else {
            // A folder counts as no file at all.
            program_.ShowMessage(L"Файл " + fileName + L" не существует!");
        }
    });
}

bool TWinForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == ControlHwnd("Button1") &&
            HIWORD(wParam) == BN_CLICKED) {
            FileOpen1Execute();
            result = 0;
            return true;
        }
        break;
    case WM_CLOSE:
        program_.EndProgram();
        result = 0;
        return true;
    case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
    case WM_ENDSESSION:
        // Logout or shutdown: the process ends once this returns, with no other way out after.
        if (wParam)
            program_.WipeLeftoverCopy();
        result = 0;
        return true;
    case WM_APP_END:
        program_.WipeLeftoverCopy();
        program_.EndProgram();
        result = 0;
        return true;
    default:
        break;
    }
    return TWinForm::HandleMessage(message, wParam, lParam, result);
}

// The testing window.

TWinForm2::TWinForm2(TWinProgram& program)
    : TWinForm(Layout::Form2Controls, Layout::Form2Window), program_(program) {}

void TWinForm2::OpenFromStartWindow() {
    // When restored, the outer frame is the drawn one.
    const double dpi = DpiFactor();
    const Layout::TRect& frame = Layout::Form2RestoredFrame;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    placement.showCmd = SW_SHOWMAXIMIZED;
    placement.rcNormalPosition = {Scaled(frame.X, dpi), Scaled(frame.Y, dpi),
                                  Scaled(frame.Right(), dpi), Scaled(frame.Bottom(), dpi)};
    armed_ = true;
    SetWindowPlacement(hwnd_, &placement);
    ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
    SetForegroundWindow(hwnd_);
    SetFocus(ControlHwnd("Button1"));
}

void TWinForm2::FormActivate() {
    // Only the first activation after the start window opened us starts the run; coming back
    // from a message box changes nothing.
    if (!armed_)
        return;
    armed_ = false;
    program_.Guarded([this] {
        program_.TestRun().StartTestRun();
        runStarted_ = true;
    });
    // A run that did not start has no question: the window stays, with the error shown, and
    // takes no answer until it is closed.
    if (!runStarted_) {
        for (const char* name : AnswerBoxNames)
            EnableWindow(ControlHwnd(name), FALSE);
        EnableWindow(ControlHwnd("Button1"), FALSE);
    }
    program_.DumpLayout(*this, L"Form2");
}

void TWinForm2::StaticTextClick(int k) {
    // The answer keys come here past the disabled boxes.
    if (!runStarted_)
        return;
    program_.Guarded([this, k] {
        program_.TestRun().SelectedAnswer = k;
        ShowAnswerColors(k);
    });
}

void TWinForm2::ShowAnswerColors(int picked) {
    for (int k = 1; k <= 4; ++k) {
        const bool isPicked = k == picked;
        SetBackground(AnswerBoxNames[k - 1],
                      isPicked ? Layout::Colors::Lime : Layout::Colors::SkyBlue);
        SetTextColor(AnswerMemoNames[k - 1],
                     isPicked ? Layout::Colors::Blue : Layout::Colors::Black);
    }
}

void TWinForm2::Button1Click() {
    if (!runStarted_)
        return;
    program_.Guarded([this] {
        TTestRun& run = program_.TestRun();
        if (run.SelectedAnswer == 0) {
            program_.ShowMessage(L"Выбери ответ.");
            return;
        }
        program_.TestRun().ProcessAnswer(run.SelectedAnswer);
        ShowAnswerColors(0);
        run.SelectedAnswer = 0;
    });
}

void TWinForm2::FormClose() {
    // The program ends whatever the wipe says; the wipe's error is shown first, while a box can
    // still be shown.
    if (runStarted_)
        program_.WipeWorkingCopy();
    else
        program_.WipeLeftoverCopy();
    program_.EndProgram();
}

void TWinForm2::ScaleLayout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    const double dpi = DpiFactor();
    const Layout::TSize drawn = Layout::Extent(Layout::Form2Controls);
    const double fit =
        std::min({1.0, client.right / (drawn.W * dpi), client.bottom / (drawn.H * dpi)});
    ApplyLayout(dpi * fit);
}

int TWinForm2::AnswerForKey(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        // The letters of the answers, in either case.
        const wchar_t letters[] = L"абвгАБВГ";
        for (int i = 0; i < 8; ++i) {
            if (static_cast<wchar_t>(wParam) == letters[i])
                return i % 4 + 1;
        }
        return 0;
    }
    if (message != WM_KEYDOWN)
        return 0;
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 ||
        GetKeyState(VK_RWIN) < 0)
        return 0;
    if (wParam >= '1' && wParam <= '4')
        return static_cast<int>(wParam - '1') + 1;
    if (wParam >= VK_NUMPAD1 && wParam <= VK_NUMPAD4)
        return static_cast<int>(wParam - VK_NUMPAD1) + 1;
    // The keys' places, for layouts whose keys 1 to 4 give other characters (AZERTY) and for the
    // keypad with Num Lock off: the scan codes of the main row and of the keypad (not extended).
    const UINT scanCode = (lParam >> 16) & 0xFF;
    const bool extended = (lParam >> 24) & 1;
    if (scanCode >= 0x02 && scanCode <= 0x05)
        return static_cast<int>(scanCode - 0x02) + 1;
    const UINT keypad[] = {0x4F, 0x50, 0x51, 0x4B};
    for (int k = 0; k < 4 && !extended; ++k) {
        if (scanCode == keypad[k])
            return k + 1;
    }
    return 0;
}

bool TWinForm2::PreTranslate(const MSG& message) {
    if (message.hwnd == nullptr || GetAncestor(message.hwnd, GA_ROOT) != hwnd_)
        return false;
    if (const int k = AnswerForKey(message.message, message.wParam, message.lParam)) {
        StaticTextClick(k);
        return true;
    }
    if (message.message == WM_KEYDOWN &&
        (message.wParam == VK_RETURN || message.wParam == VK_SPACE)) {
        // A held key would answer one question after another.
        const bool repeated = (message.lParam >> 30) & 1;
        if (!repeated)
            Button1Click();
        return true;
    }
    // The button clicks itself on the release of Space; that release must not click it again.
    if (message.message == WM_KEYUP && message.wParam == VK_SPACE)
        return true;
    return false;
}

bool TWinForm2::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND: {
        const HWND from = reinterpret_cast<HWND>(lParam);
        const UINT code = HIWORD(wParam);
        for (int k = 1; k <= 4; ++k) {
            if (from == ControlHwnd(AnswerBoxNames[k - 1]) &&
                (code == STN_CLICKED || code == STN_DBLCLK)) {
                StaticTextClick(k);
                result = 0;
                return true;
            }
        }
        if (from == ControlHwnd("Button1") && code == BN_CLICKED) {
            Button1Click();
            result = 0;
            return true;
        }
        break;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && armed_)
            PostMessageW(hwnd_, WM_APP_ACTIVATED, 0, 0);
        break;
    case WM_APP_ACTIVATED:
        FormActivate();
        result = 0;
        return true;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            program_.Guarded([this] { ScaleLayout(); });
        result = 0;
        return true;
    case WM_CLOSE:
        FormClose();
        result = 0;
        return true;
    default:
        break;
    }
    return TWinForm::HandleMessage(message, wParam, lParam, result);
}

// The result window.

TWinForm31::TWinForm31(TWinProgram& program)
    : TWinForm(Layout::Form31Controls, Layout::Form31Window), program_(program) {}

void TWinForm31::ShowFromTestRun() {
    const double dpi = DpiFactor();
    SIZE outer = OuterSize(hwnd_, Scaled(window_.Client.W, dpi), Scaled(window_.Client.H, dpi));
    // Without a wrong answer the log goes and the window shrinks, before it is shown.
    const TSummary summary = MakeSummary(
        std::string(), std::string(), program_.TestRun().RightCount, program_.TestRun().WrongList);
    if (summary.LogHidden) {
        ShowWindow(ControlHwnd("Memo1"), SW_HIDE);
        outer.cy = Scaled(ShrunkResultWindowHeight, dpi);
    }
    UINT flags = SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    if (!shownBefore_) {
        // Centred on the main window, the hidden start window in the middle of the desktop.
        shownBefore_ = true;
        RECT main{};
        GetWindowRect(program_.Form1().Hwnd(), &main);
        x = (main.left + main.right) / 2 - outer.cx / 2;
        y = (main.top + main.bottom) / 2 - outer.cy / 2;
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(hwnd_, HWND_TOPMOST, x, y, outer.cx, outer.cy, flags);
    armed_ = true;
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void TWinForm31::FormActivate() {
    // Once, when the window is shown: an error box over it activates it again.
    if (!armed_)
        return;
    armed_ = false;
    program_.Guarded([this] { ShowSummary(); });
    program_.DumpLayout(*this, L"Form31");
}

void TWinForm31::ShowSummary() {
    TWinForm2& form2 = program_.Form2();
    TTestRun& run = program_.TestRun();
    const TSummary summary = MakeSummary(Utf8(form2.Text("Label11")), Utf8(form2.Text("Label9")),
                                         run.RightCount, run.WrongList);
    SetText("Label11", Wide(summary.TestName));
    SetText("Label6", Wide(summary.Total));
    SetText("Label7", Wide(summary.RightAnswers));
    SetText("Label5", Wide(summary.WrongList));
    // The log was written line by line; the pupil reads it from its first wrong answer.
    const HWND log = ControlHwnd("Memo1");
    SendMessageW(log, EM_SETSEL, 0, 0);
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
    SetText("Label9", Wide(summary.Grade));
    // A total that is not a number, or 0, leaves the grade at "2" and shows the error.
    program_.Guarded([this] {
        SetText("Label9", Wide(ComputeGrade(Utf8(Text("Label7")), Utf8(Text("Label6")))));
    });
}

void TWinForm31::FormClose() {
    // The plain copy holds every right answer: it does not outlive the program.
    program_.WipeWorkingCopy();
    program_.EndProgram();
}

void TWinForm31::ClearChart() {
    slices_.clear();
    InvalidateRect(ControlHwnd("Chart1"), nullptr, FALSE);
}

void TWinForm31::AddChartSlice(double value, const std::string& name, Layout::TColor color) {
    PieChart::TSlice slice;
    slice.Value = value;
    slice.Name = name;
    slice.Color = color;
    // Arranged in the order they came; Arrange sorts a copy each time the chart is drawn.
    slices_.push_back(slice);
    InvalidateRect(ControlHwnd("Chart1"), nullptr, FALSE);
}

void TWinForm31::AppendLogLine(const std::wstring& line) {
    const HWND log = ControlHwnd("Memo1");
    const std::wstring piece = (GetWindowTextLengthW(log) > 0 ? L"\r\n" : L"") + WithCrLf(line);
    const LRESULT end = GetWindowTextLengthW(log);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
}

void TWinForm31::DrawChart(HDC dc, const RECT& r) {
    const double f = factor_;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const std::vector<PieChart::TSlice> slices = PieChart::Arrange(slices_);

    HFONT font = ArialFont(Scaled(16, f));
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);

    // The legend on the right, in the middle of the height, one line a slice.
    const int marker = Scaled(10, f);
    const int gap = Scaled(5, f);
    int legendText = 0;
    for (const PieChart::TSlice& slice : slices) {
        const std::wstring name = Wide(slice.Name);
        SIZE size{};
        GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
        legendText = std::max<int>(legendText, size.cx);
    }
    const int lineHeight = metrics.tmHeight + Scaled(8, f);
    const int legendLeft = width - Scaled(12, f) - legendText - marker - gap;
    int legendTop = (height - lineHeight * static_cast<int>(slices.size())) / 2;
    for (const PieChart::TSlice& slice : slices) {
        HBRUSH brush = CreateSolidBrush(ToColorRef(slice.Color));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        const int top = legendTop + (lineHeight - marker) / 2;
        Rectangle(dc, legendLeft, top, legendLeft + marker, top + marker);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        const std::wstring name = Wide(slice.Name);
        TextOutW(dc, legendLeft + marker + gap, legendTop + (lineHeight - metrics.tmHeight) / 2,
                 name.c_str(), static_cast<int>(name.size()));
        legendTop += lineHeight;
    }

    // The plot area: a cream square left of the legend.
    const int plotLeft = Scaled(11, f);
    const int plotTop = Scaled(10, f);
    const int side =
        std::max(0, std::min(height - 2 * plotTop, legendLeft - Scaled(12, f) - plotLeft));
    const RECT plotRect{plotLeft, plotTop, plotLeft + side, plotTop + side};
    HBRUSH cream = CreateSolidBrush(ToColorRef(Layout::Colors::Cream));
    FillRect(dc, &plotRect, cream);
    DeleteObject(cream);

    PieChart::TTextSize largestMark;
    for (const PieChart::TSlice& slice : slices) {
        const std::wstring mark = Wide(slice.Mark);
        SIZE size{};
        GetTextExtentPoint32W(dc, mark.c_str(), static_cast<int>(mark.size()), &size);
        largestMark.Width = std::max<double>(largestMark.Width, size.cx);
        largestMark.Height = std::max<double>(largestMark.Height, size.cy);
    }
    const PieChart::TPie pie =
        PieChart::PieIn({static_cast<double>(plotLeft), static_cast<double>(plotTop),
                         static_cast<double>(side), static_cast<double>(side)},
                        {0, 0, static_cast<double>(legendLeft - gap), static_cast<double>(height)},
                        slices, largestMark);
    const auto at = [](PieChart::TPoint centre, double radius, double angle) {
        const double radians = angle * 3.14159265358979323846 / 180;
        return POINT{static_cast<LONG>(std::lround(centre.X + std::sin(radians) * radius)),
                     static_cast<LONG>(std::lround(centre.Y - std::cos(radians) * radius))};
    };
    for (const PieChart::TSlice& slice : slices) {
        if (!slice.Drawn)
            continue;
        const PieChart::TPoint c = slice.Exploded ? pie.PulledOutCentre : pie.Centre;
        HBRUSH brush = CreateSolidBrush(ToColorRef(slice.Color));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(slice.Edged ? BLACK_PEN : NULL_PEN));
        const int left = static_cast<int>(std::lround(c.X - pie.Radius));
        const int top = static_cast<int>(std::lround(c.Y - pie.Radius));
        const int right = static_cast<int>(std::lround(c.X + pie.Radius));
        const int bottom = static_cast<int>(std::lround(c.Y + pie.Radius));
        if (!slice.Edged) {
            // The whole pie: a slice with an edge from the centre would show a seam.
            Ellipse(dc, left, top, right, bottom);
        } else {
            // GDI goes counter-clockwise: from the slice's end back to its start.
            const POINT from = at(c, pie.Radius, slice.StartAngle + slice.Span);
            const POINT to = at(c, pie.Radius, slice.StartAngle);
            Pie(dc, left, top, right, bottom, from.x, from.y, to.x, to.y);
        }
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    // The percentage marks, each on its arm with a line under it.
    for (const PieChart::TSlice& slice : slices) {
        if (!slice.Drawn)
            continue;
        const std::wstring mark = Wide(slice.Mark);
        SIZE size{};
        GetTextExtentPoint32W(dc, mark.c_str(), static_cast<int>(mark.size()), &size);
        const PieChart::TMarkPlace place = PieChart::PlaceMark(
            pie, slice, {static_cast<double>(size.cx), static_cast<double>(size.cy)});
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        MoveToEx(dc, static_cast<int>(std::lround(place.ArmStart.X)),
                 static_cast<int>(std::lround(place.ArmStart.Y)), nullptr);
        LineTo(dc, static_cast<int>(std::lround(place.ArmEnd.X)),
               static_cast<int>(std::lround(place.ArmEnd.Y)));
        const double lineEnd = place.LeftOfArm ? place.Box.Left : place.Box.Left + place.Box.Width;
        LineTo(dc, static_cast<int>(std::lround(lineEnd)),
               static_cast<int>(std::lround(place.ArmEnd.Y)));
        SelectObject(dc, oldPen);
        TextOutW(dc, static_cast<int>(std::lround(place.Box.Left + 2)),
                 static_cast<int>(std::lround(place.Box.Top + 2)), mark.c_str(),
                 static_cast<int>(mark.size()));
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

bool TWinForm31::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && armed_)
            PostMessageW(hwnd_, WM_APP_ACTIVATED, 0, 0);
        break;
    case WM_APP_ACTIVATED:
        FormActivate();
        result = 0;
        return true;
    case WM_CLOSE:
        FormClose();
        result = 0;
        return true;
    default:
        break;
    }
    return TWinForm::HandleMessage(message, wParam, lParam, result);
}

// The program.

TWinProgram::TWinProgram(HINSTANCE) : run_(*this), form1_(*this), form2_(*this), form31_(*this) {
    form1_.Create(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0);
    form2_.Create(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0);
    form31_.Create(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

void TWinProgram::Start(const std::vector<std::wstring>& arguments) {
    // A copy left in plain text by a program that was killed, lost its power or crashed stays
    // until somebody wipes it; the first program to come by does.
    WipeLeftoverWorkingCopy();
    const TWinCommandLine winLine = ParseWinCommandLine(arguments);
    layoutDump_ = winLine.LayoutDump;
    std::vector<std::string> rest;
    for (const std::wstring& argument : winLine.Rest)
        rest.push_back(Utf8(argument));
    const TCommandLine commandLine = ParseCommandLine(rest);
    form1_.ShowCentred();
    DumpLayout(form1_, L"Form1");
    if (!commandLine.Error.empty()) {
        // A classroom tool that started us wrongly leaves its trace in a log; the pupil, who
        // sees no console, reads the same in the box.
        const std::wstring line = L"viradava-uchenik: " + Wide(commandLine.Error) + L"\n";
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        DWORD written = 0;
        if (err != nullptr && err != INVALID_HANDLE_VALUE) {
            DWORD mode = 0;
            if (GetConsoleMode(err, &mode)) {
                WriteConsoleW(err, line.c_str(), static_cast<DWORD>(line.size()), &written,
                              nullptr);
            } else {
                const std::string bytes = Utf8(line);
                WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            }
        }
        ShowMessage(Wide(commandLine.Error));
    } else if (commandLine.TestPath) {
        form1_.FileOpen1Accept(Wide(*commandLine.TestPath));
    }
}

int TWinProgram::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN && message.wParam == 'O' && GetKeyState(VK_CONTROL) < 0 &&
            message.hwnd != nullptr && GetAncestor(message.hwnd, GA_ROOT) == form1_.Hwnd()) {
            form1_.FileOpen1Execute();
            continue;
        }
        if (form2_.PreTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    WipeLeftoverCopy();
    return 0;
}

void TWinProgram::EndProgram() {
    if (ending_)
        return;
    ending_ = true;
    PostQuitMessage(0);
}

void TWinProgram::WipeLeftoverCopy() {
    const std::lock_guard lock(wipeMutex_);
    if (!FileExists(run_.WorkFileName))
        return;
    try {
        run_.WipeWorkingCopy();
    } catch (...) {
        // Nothing is left to report to once the windows are gone.
    }
}

void TWinProgram::WipeWorkingCopy() {
    Guarded([this] {
        const std::lock_guard lock(wipeMutex_);
        run_.WipeWorkingCopy();
    });
}

HWND TWinProgram::BoxOwner() const {
    for (HWND hwnd : {form31_.Hwnd(), form2_.Hwnd(), form1_.Hwnd()}) {
        if (hwnd != nullptr && IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

void TWinProgram::ShowError(const std::wstring& text) {
    MessageBoxW(BoxOwner(), text.c_str(), ApplicationTitle, MB_OK | MB_ICONERROR);
}

void TWinProgram::ShowMessage(const std::wstring& text) {
    MessageBoxW(BoxOwner(), text.c_str(), ApplicationTitle, MB_OK);
}

void TWinProgram::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        ShowError(L"Не хватает памяти.");
    } catch (const std::exception& error) {
        try {
            ShowError(Wide(error.what()));
        } catch (...) {
            ShowError(L"Не хватает памяти.");
        }
    }
}

void TWinProgram::DumpLayout(const TWinForm& form, const wchar_t* name) {
    if (!layoutDump_)
        return;
    const std::string text = Utf8(form.DumpLayout(name));
    HANDLE file = CreateFileW(layoutDump_->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

void TWinProgram::ShowMessage(const std::string& Text) {
    ShowMessage(Wide(Text));
}

void TWinProgram::SetTestName(const std::string& Name, const std::string& Hint) {
    form2_.SetText("Label11", Wide(Name));
    form2_.SetHint("Label11", Wide(Hint));
}

void TWinProgram::SetTotal(const std::string& Text) {
    form2_.SetText("Label9", Wide(Text));
}

void TWinProgram::SetCurrentNumber(const std::string& Text) {
    form2_.SetText("Label7", Wide(Text));
}

void TWinProgram::SetQuestion(const std::string& Text) {
    form2_.SetText("Memo1", Wide(Text));
}

void TWinProgram::SetAnswer(int K, const std::string& Text) {
    if (K < 1 || K > 4)
        return;
    form2_.SetText(AnswerMemoNames[K - 1], Wide(Text));
}

void TWinProgram::HideTestingWindow() {
    ShowWindow(form2_.Hwnd(), SW_HIDE);
}

void TWinProgram::ShowResultWindow() {
    form31_.ShowFromTestRun();
}

void TWinProgram::SetWrongList(const std::string& Text) {
    form31_.SetText("Label5", Wide(Text));
}

void TWinProgram::AppendLogLine(const std::string& Line) {
    form31_.AppendLogLine(Wide(Line));
}

void TWinProgram::ClearChart() {
    form31_.ClearChart();
}

void TWinProgram::AddChartSlice(double Value, const std::string& Label, TColorRgb Color) {
    form31_.AddChartSlice(Value, Label, Color);
}
