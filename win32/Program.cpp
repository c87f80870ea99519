// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Program.h"

#include "win32/CommandLine.h"
#include "win32/PupilNameDialog.h"
#include "win32/Text.h"

// Owns the three windows, the flow and the lesson mode, and runs the message loop that drives
// them. The windows are created here, before anything can be shown; Start then hands the arguments
// to the flow, and Run dispatches messages until ending_ is set or the loop is told to quit. The
// flow talks back through the small methods below, which turn its UTF-8 into wide text and pass it
// to a window. Closing goes through EndProgram, so the clean-up after the loop still runs.
TWinProgram::TWinProgram(HINSTANCE)
    : flow_(*this, *this, &journal_), form1_(*this), form2_(*this), form31_(*this), lesson_(*this) {
    form1_.Create(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0);
    form2_.Create(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0);
    form31_.Create(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
}

void TWinProgram::Start(const std::vector<std::wstring>& arguments) {
    const TWinCommandLine line = ParseWinCommandLine(arguments);
    // Kept before the flow starts, because showing the start window already looks at it.
    layoutDump_ = line.LayoutDump;
    std::vector<std::string> rest;
    for (const std::wstring& argument : line.Rest)
        rest.push_back(Utf8(argument));
    flow_.Start(rest);
    // LessonServer is asked only after the flow has had the arguments. A start that is already
    // ending skips the setting, and with it any message about a broken one.
    if (!flow_.Ending())
        lesson_.Configure(flow_.LessonServer());
}

int TWinProgram::Run() {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop. ending_ is looked at
    // before each wait, so a handler that set it is followed by no further message.
    while (!ending_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Ctrl+O is taken here for the start window and its controls only: GA_ROOT climbs from the
        // focused control to its top window. GetKeyState is negative while the key is down. The
        // message is swallowed, so the control does not see the key.
        if (message.message == WM_KEYDOWN && message.wParam == 'O' && GetKeyState(VK_CONTROL) < 0 &&
            message.hwnd != nullptr && GetAncestor(message.hwnd, GA_ROOT) == form1_.Hwnd()) {
            form1_.FileOpen1Execute();
            continue;
        }
        // A key that either one takes must not be dispatched a second time.
        if (form2_.PreTranslate(message) || lesson_.PreTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Runs after the loop whichever way it ended.
    WipeLeftoverCopy();
    return 0;
}

void TWinProgram::EndProgram() {
    if (ending_)
        return;
    // Set before the post, so the loop finds it when the message wakes it; a second call returns
    // above.
    ending_ = true;
    // Wakes the loop, should the handler have run inside GetMessageW (a message sent from
    // another thread); a box's own loop just passes it on.
    PostMessageW(form1_.Hwnd(), WM_NULL, 0, 0);
}

// ending_ is tested only by Run's loop. The quit message also reaches the loop of a box that is
// open at the moment, which would otherwise keep the program waiting.
void TWinProgram::EndProgramNow() {
    EndProgram();
    PostQuitMessage(0);
}

void TWinProgram::WipeLeftoverCopy() {
    flow_.WipeLeftoverCopy();
}

// The first visible window owns the box, in the order result, testing, start. With none visible
// the box has no owner, as may happen before the start window is shown.
HWND TWinProgram::BoxOwner() const {
    for (HWND hwnd : {form31_.Hwnd(), form2_.Hwnd(), form1_.Hwnd()}) {
        if (hwnd != nullptr && IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

void TWinProgram::ShowError(const char* Text) {
    const std::wstring text = Wide(Text);
    MessageBoxW(BoxOwner(), text.c_str(), ApplicationTitle, MB_OK | MB_ICONERROR);
}

void TWinProgram::ShowMessage(const std::wstring& text) {
    MessageBoxW(BoxOwner(), text.c_str(), ApplicationTitle, MB_OK);
}

// The :: reaches the free function, which this method's own name hides; the program passes itself
// as the error box.
void TWinProgram::Guarded(const std::function<void()>& body) {
    ::Guarded(static_cast<IErrorBox&>(*this), body);
}

void TWinProgram::ShowStartWindow() {
    form1_.ShowCentred();
    // Written after the window has been centred and shown, so the dump has its final place.
    DumpLayout(form1_, L"Form1");
}

void TWinProgram::SayOnStandardError(const std::string& Line) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // A windowed program may have no standard error at all; the line is then lost without a word.
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, which gets UTF-16 whatever its code page. A file
    // or a pipe gets the UTF-8 bytes as they are. No line end is added in either case.
    if (GetConsoleMode(err, &mode)) {
        const std::wstring line = Wide(Line);
        WriteConsoleW(err, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
    } else {
        WriteFile(err, Line.data(), static_cast<DWORD>(Line.size()), &written, nullptr);
    }
}

std::optional<TPupil> TWinProgram::AskPupilName() {
    return AskPupilNameBox(form1_.Hwnd(), ApplicationTitle);
}

void TWinProgram::OpenTestingWindow() {
    form2_.OpenFromStartWindow();
    // Hidden, not destroyed: its handle still receives the calls posted by the lesson's session
    // and the message that wakes the loop in EndProgram.
    ShowWindow(form1_.Hwnd(), SW_HIDE);
}

void TWinProgram::RefuseAnswers() {
    form2_.RefuseAnswers();
}

void TWinProgram::ShowAnswerColors(int Picked) {
    form2_.ShowAnswerColors(Picked);
}

void TWinProgram::SetTimeOutLine(const std::string& Line) {
    form31_.SetTimeOutLine(Wide(Line));
}

void TWinProgram::SetTimeLeft(const std::string& Text) {
    form2_.SetTimeLeft(Wide(Text));
}

void TWinProgram::AnnounceTimeLeft(const std::string& Text) {
    form2_.AnnounceTimeLeft(Wide(Text));
}

void TWinProgram::SetJournalLine(const std::string& Line) {
    form31_.SetJournalLine(Wide(Line));
}

// Ends the whole program, not just the one window; a lesson refused during the testing leaves this
// way too.
void TWinProgram::CloseStartWindow() {
    EndProgram();
}

void TWinProgram::DumpLayout(const TWinForm& form, const wchar_t* name) {
    if (!layoutDump_)
        return;
    const std::string text = Utf8(form.DumpLayout(name));
    // Opened for appending and created when missing, so the dumps of several windows, and of
    // earlier runs, follow one another in the file. If it cannot be opened, the dump is skipped
    // silently.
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

// Controls are addressed by name here and in the methods below, so these strings must agree with
// the names the form gives them.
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
    form2_.SetAnswer(K, Wide(Text));
}

// Only hides the window, so its handle stays usable; BoxOwner passes over it from now on.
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
