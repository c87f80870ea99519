// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's windows as they are made and drawn, under Wine on an X server of the
// test's own (on-display.sh): the hint of the test's path over Label11, the frames where the
// table puts them, the program's message box, the names a screen reader hears, and the one
// button of the program in the taskbar.

#include "layout/Tables.h"
#include "win32/Program.h"
#include "win32/Text.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) {
    return Utf8(text);
}

// The program's windows, made as the program makes them; no test is opened.
class TWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
        InitCommonControlsEx(&controls);
        TWinForm::RegisterWindowClass(GetModuleHandleW(nullptr), nullptr);
    }

    void SetUp() override { program_ = std::make_unique<TWinProgram>(GetModuleHandleW(nullptr)); }
    void TearDown() override { program_.reset(); }

    // Handles what is waiting: the windows draw themselves.
    static void Pump() {
        for (int i = 0; i < 20; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(10);
        }
    }

    // The testing window as large as when maximised, drawn at the table's scale.
    void ShowTestingWindow() {
        const HWND form = program_->Form2().Hwnd();
        // Without a window manager Wine maximises nothing: the size a maximised window gets.
        const SIZE outer = OuterSize(form, 1200, 800);
        SetWindowPos(form, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
        UpdateWindow(form);
        Pump();
    }

    std::unique_ptr<TWinProgram> program_;
};

// The tooltip control of a window: the one its hints are added to.
HWND TooltipOf(HWND window) {
    struct TSearch {
        HWND Owner;
        HWND Found;
    } search{window, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 && GetWindow(hwnd, GW_OWNER) == s->Owner) {
                s->Found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The text of the hint shown over a control, "(none)" without one.
std::wstring HintOver(HWND window, HWND control) {
    const HWND tooltip = TooltipOf(window);
    if (tooltip == nullptr)
        return L"(no tooltip)";
    wchar_t text[1024] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    if (!SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
        return L"(none)";
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return text;
}

} // namespace

TEST_F(TWindowsTest, TheTestsPathIsTheHintOverItsName) {
    TWinForm2& form2 = program_->Form2();
    const HWND label = form2.ControlHwnd("Label11");
    const std::wstring path = L"Z:\\Школа\\тесты\\geografiya.t4t";
    program_->SetTestName("geografiya.t4t", Utf8(path));
    EXPECT_EQ(Narrow(form2.Text("Label11")), "geografiya.t4t");
    EXPECT_EQ(Narrow(HintOver(form2.Hwnd(), label)), Narrow(path));
    // The mouse reaches the label (a static control without SS_NOTIFY lets it through to the
    // window, and no hint would show).
    EXPECT_NE(GetWindowLongPtrW(label, GWL_STYLE) & SS_NOTIFY, 0);
    ShowTestingWindow();
    RECT r{};
    GetWindowRect(label, &r);
    const LPARAM middle = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, middle), HTCLIENT);

    // A second test's name and path take the place of the first's.
    program_->SetTestName("istoriya.t4t", "Z:\\istoriya.t4t");
    EXPECT_EQ(Narrow(HintOver(form2.Hwnd(), label)), "Z:\\istoriya.t4t");
    // The rows with hints of their own keep them.
    EXPECT_EQ(Narrow(HintOver(form2.Hwnd(), form2.ControlHwnd("Label7"))),
              "Номер текущего вопроса");
}

TEST_F(TWindowsTest, FramesAreDrawnWhereTheTablePutsThem) {
    ShowTestingWindow();
    const HWND form = program_->Form2().Hwnd();
    RECT client{};
    GetClientRect(form, &client);
    ASSERT_GE(client.right, 1017);
    ASSERT_GE(client.bottom, 697);
    // The window's client area as drawn, read back from its own device context.
    HDC windowDc = GetDC(form);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
    const auto white = [&](int x, int y) { return GetPixel(memory, x, y) == RGB(255, 255, 255); };
    for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3"}) {
        SCOPED_TRACE(name);
        const Layout::TRect& g = Layout::FindRow(Layout::Form2Controls, name)->Geometry;
        // Down a column in the middle of the frame, from a little above it: its top edge is the
        // first line that is not the window's white, its bottom edge the last one.
        const int x = g.X + g.W / 2;
        int top = -1;
        for (int y = g.Y - 6; y < g.Y + 14 && top < 0; ++y) {
            if (!white(x, y))
                top = y;
        }
        EXPECT_EQ(top, g.Y);
        int bottom = -1;
        for (int y = g.Bottom() + 5; y > g.Bottom() - 14 && bottom < 0; --y) {
            if (!white(x, y))
                bottom = y;
        }
        // The lowest line of an etched edge, one below the dark one, is white.
        EXPECT_GE(bottom, g.Bottom() - 2);
        EXPECT_LE(bottom, g.Bottom() - 1);
        // Down the left edge: the frame's line, from its top.
        int left = -1;
        for (int dx = -4; dx < 6 && left < 0; ++dx) {
            if (!white(g.X + dx, g.Y + g.H / 2))
                left = g.X + dx;
        }
        EXPECT_EQ(left, g.X);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(form, windowDc);
}
