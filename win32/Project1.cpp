// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's entry: the common controls, the icon, the program and its message loop,
// the command line in UTF-16, and the console's way out when a console started us.

#include "win32/Program.h"

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<TWinProgram*> runningProgram{nullptr};
HWND startWindow = nullptr;

// Ctrl+C, Ctrl+Break or the console closed: the copy goes at once, on this thread of the
// console's, since the process may not live long past the return; then the program is told
// to end, which it does on its own thread.
BOOL WINAPI ConsoleHandler(DWORD event) {
    if (TWinProgram* program = runningProgram.load())
        program->WipeLeftoverCopy();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        PostMessageW(startWindow, WM_APP_END, 0, 0);
    }
    return TRUE;
}

std::vector<std::wstring> Arguments() {
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; list != nullptr && i < count; ++i)
        arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    TWinForm::RegisterWindowClass(instance, icon);

    TWinProgram program(instance);
    startWindow = program.Form1().Hwnd();
    runningProgram = &program;
    // Started from a console: its Ctrl+C and its closing reach the program too.
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        SetConsoleCtrlHandler(ConsoleHandler, TRUE);
    std::atexit([] {
        if (TWinProgram* program = runningProgram.load())
            program->WipeLeftoverCopy();
    });
    program.Start(Arguments());
    const int code = program.Run();
    runningProgram = nullptr;
    return code;
}
