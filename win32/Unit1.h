// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start window, the program's main window: Button1 and Ctrl+O open the dialog for a test, and
// the chosen file goes to the pupil's flow, which checks it and opens the testing window. Closing
// it ends the program; the session's end and the console's Ctrl+C reach the program here.

#include "win32/Forms.h"

#include <string>

class TWinProgram;

class TWinForm1 : public TWinForm {
public:
    explicit TWinForm1(TWinProgram& program);
    void ShowCentred();
    // The open dialog of FileOpen1, started by Button1 or Ctrl+O.
    void FileOpen1Execute();
    // The pupil confirmed the open dialog with this full file name.
    void FileOpen1Accept(const std::wstring& fileName);
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    TWinProgram& program_;
};
