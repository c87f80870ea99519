// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Unit1.h"

#include "win32/Program.h"
#include "win32/Text.h"

#include <commdlg.h>

// Shows the start window in the middle of the work area and turns its messages into calls to the
// program. A click on the button leads to the lesson when one is on, otherwise through the
// system's file dialog to the pupil's flow. That work and the lesson's posted work run inside
// Guarded, so that an error ends in the program's error box. Closing, the end of the session and a
// posted WM_APP_END each have a way out of their own; other messages go on to TWinForm.
TWinForm1::TWinForm1(TWinProgram& program)
    : TWinForm(Layout::Form1Controls, Layout::Form1Window), program_(program) {}

void TWinForm1::ShowCentred() {
    const double dpi = DpiFactor();
    const SIZE outer =
        OuterSize(hwnd_, Scaled(window_.Client.W, dpi), Scaled(window_.Client.H, dpi));
    const RECT area = WorkArea(hwnd_);
    // Half of what the window leaves free falls on each side: an area from 0 to 1920 and a width
    // of 800 give x = 560.
    SetWindowPos(hwnd_, nullptr, (area.left + area.right - outer.cx) / 2,
                 (area.top + area.bottom - outer.cy) / 2, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(ControlHwnd("Button1"));
}

void TWinForm1::FileOpen1Execute() {
    program_.Guarded([this] {
        // A lesson's test is the server's: its box in the place of the file dialog.
        if (program_.Lesson().On()) {
            program_.Lesson().Open();
            return;
        }
        // The dialog reads this buffer as the name to begin with, so it has to start with a null.
        std::wstring buffer(32768, L'\0');
        std::wstring startDir(MAX_PATH + 1, L'\0');
        startDir.resize(GetCurrentDirectoryW(MAX_PATH + 1, startDir.data()));
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = hwnd_;
        // The list of filters ends with two nulls; the second is the literal's own.
        dialog.lpstrFilter = L"Файлы тестов (*.t4t)\0*.t4t\0";
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = buffer.data();
        dialog.nMaxFile = static_cast<DWORD>(buffer.size());
        dialog.lpstrInitialDir = startDir.empty() ? nullptr : startDir.c_str();
        // No existence check of the dialog's own: the handler tells the pupil of a missing file.
        dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_NOVALIDATE;
        // Also false when the pupil cancels; the flow then hears nothing.
        if (!GetOpenFileNameW(&dialog))
            return;
        // The string is still 32768 long and would carry its nulls into the file name.
        buffer.resize(wcslen(buffer.c_str()));
        FileOpen1Accept(buffer);
    });
}

void TWinForm1::FileOpen1Accept(const std::wstring& fileName) {
    program_.Flow().TestChosen(Utf8(fileName));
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
        // The message is not passed on, as the default handling would destroy the window at once.
        program_.EndProgram();
        result = 0;
        return true;
    case WM_QUERYENDSESSION:
        // This only agrees to the end of the session, which may still be called off; the flow is
        // told at WM_ENDSESSION.
        result = TRUE;
        return true;
    case WM_ENDSESSION:
        // Logout or shutdown: the process ends once this returns, with no other way out after.
        if (wParam)
            program_.Flow().ToldToGo();
        result = 0;
        return true;
    case WM_APP_LESSON:
        program_.Guarded([this, wParam, lParam] { program_.Lesson().RunPosted(wParam, lParam); });
        result = 0;
        return true;
    case WM_APP_END:
        // The flow is told first, while the program is still running.
        program_.Flow().ToldToGo();
        program_.EndProgramNow();
        result = 0;
        return true;
    default:
        break;
    }
    return TWinForm::HandleMessage(message, wParam, lParam, result);
}
