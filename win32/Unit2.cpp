// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Unit2.h"

#include "core/run/PupilFlow.h"
#include "win32/Program.h"

#include <algorithm>

namespace {

const char* const AnswerBoxNames[] = {"StaticText1", "StaticText2", "StaticText3", "StaticText4"};
const char* const AnswerMemoNames[] = {"Memo2", "Memo3", "Memo4", "Memo5"};

} // namespace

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
    program_.Flow().TestingWindowActivated();
    program_.DumpLayout(*this, L"Form2");
}

void TWinForm2::RefuseAnswers() {
    for (const char* name : AnswerBoxNames)
        EnableWindow(ControlHwnd(name), FALSE);
    EnableWindow(ControlHwnd("Button1"), FALSE);
}

namespace {

constexpr UINT_PTR ClockTimer = 1;

} // namespace

void TWinForm2::SetTimeLeft(const std::wstring& text) {
    if (!timed_) {
        timed_ = true;
        AddControls(Layout::Form2TimeLeft);
        // A few times a second, so that the shown second turns when it does.
        SetTimer(hwnd_, ClockTimer, 250, nullptr);
    }
    SetText("TimeLeft", text);
}

void TWinForm2::AnnounceTimeLeft(const std::wstring& text) {
    if (!timed_)
        return;
    // The label says the warning until the next second; a screen reader is alerted to it.
    SetText("TimeLeft", text);
    NotifyWinEvent(EVENT_SYSTEM_ALERT, ControlHwnd("TimeLeft"), OBJID_CLIENT, CHILDID_SELF);
}

void TWinForm2::StaticTextClick(int k) {
    program_.Flow().AnswerPicked(k);
}

void TWinForm2::SetAnswer(int k, const std::wstring& text) {
    if (k < 1 || k > 4)
        return;
    SetText(AnswerMemoNames[k - 1], text);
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
    program_.Flow().AnswerConfirmed();
}

void TWinForm2::FormClose() {
    program_.Flow().TestingWindowClosed();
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
    PlaceQuietLine();
}

void TWinForm2::SetQuietLine(const std::wstring& text) {
    if (quietLine_ == nullptr) {
        if (text.empty())
            return;
        quietLine_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
                                     0, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
        quietFont_ = ArialFont(Scaled(16, DpiFactor()));
        SendMessageW(quietLine_, WM_SETFONT, reinterpret_cast<WPARAM>(quietFont_), FALSE);
    }
    SetWindowTextW(quietLine_, text.c_str());
    ShowWindow(quietLine_, text.empty() ? SW_HIDE : SW_SHOW);
    PlaceQuietLine();
}

void TWinForm2::PlaceQuietLine() {
    if (quietLine_ == nullptr)
        return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const double dpi = DpiFactor();
    const int height = Scaled(20, dpi);
    SetWindowPos(quietLine_, HWND_TOP, Scaled(8, dpi), client.bottom - height - Scaled(4, dpi),
                 client.right - Scaled(16, dpi), height, SWP_NOACTIVATE);
}

int TWinForm2::AnswerForKey(UINT message, WPARAM wParam, LPARAM lParam) {
    TAnswerKey key;
    if (message == WM_CHAR) {
        // Windows gives a key as its press and then its character: a digit has answered by its
        // press already, so that only the letters count here.
        if (wParam >= L'0' && wParam <= L'9')
            return 0;
        key.Character = static_cast<char32_t>(static_cast<wchar_t>(wParam));
        return ::AnswerForKey(key);
    }
    if (message != WM_KEYDOWN)
        return 0;
    key.Modified = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 ||
                   GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0;
    if (wParam >= '1' && wParam <= '4')
        key.Character = static_cast<char32_t>(U'1' + (wParam - '1'));
    else if (wParam >= VK_NUMPAD1 && wParam <= VK_NUMPAD4)
        key.Character = static_cast<char32_t>(U'1' + (wParam - VK_NUMPAD1));
    // The keys' places, for layouts whose keys 1 to 4 give other characters (AZERTY) and for the
    // keypad with Num Lock off: the scan codes of the main row and of the keypad (not extended).
    const UINT scanCode = (lParam >> 16) & 0xFF;
    const bool extended = (lParam >> 24) & 1;
    if (scanCode >= 0x02 && scanCode <= 0x05)
        key.MainRowPlace = static_cast<int>(scanCode - 0x02) + 1;
    const UINT keypad[] = {0x4F, 0x50, 0x51, 0x4B};
    for (int k = 0; k < 4 && !extended; ++k) {
        if (scanCode == keypad[k])
            key.KeypadPlace = k + 1;
    }
    return ::AnswerForKey(key);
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
    case WM_CTLCOLORSTATIC:
        if (quietLine_ != nullptr && reinterpret_cast<HWND>(lParam) == quietLine_) {
            // The grey of the Qt window's quiet line, on the window's own ground.
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(0x60, 0x60, 0x60));
            ::SetBkMode(dc, TRANSPARENT);
            result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            return true;
        }
        break;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            program_.Guarded([this] { ScaleLayout(); });
        result = 0;
        return true;
    case WM_TIMER:
        if (wParam != ClockTimer)
            break;
        program_.Flow().ClockTick();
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
