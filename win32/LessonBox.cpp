// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/LessonBox.h"

#include "win32/Forms.h"
#include "win32/Text.h"

#include <cwctype>

namespace {

// Builds two boxes from plain Win32 windows and controls: one to pick a found lesson and type its
// six-digit code, one to wait until the lesson starts. MakeBox gives each its scaled frame and
// font, and the constructor then stores a heap-allocated TCommand in the window's user data,
// through which BoxProc hands commands to the object's Command method. The first box runs its own
// message loop in Exec; the second is shown by its constructor and relies on the caller's loop
// passing messages through PreTranslate. Both disable the owner window while they are up, and
// their destructors free the TCommand, the window and the font.
const wchar_t* const BoxClassName = L"ViradavaLessonBox";

// These ids stay clear of IDOK and IDCANCEL, which the buttons use and which arrive at the same
// Command methods.
enum : int { ListId = 201, CodeId = 202, StatusId = 203, QuietId = 204 };

// What a box's window hands its owner object: the commands of its controls.
using TCommand = std::function<void(int id, int notification)>;

// The user data is null until a constructor has made its controls, and again once a destructor has
// cleared it, so messages sent in those phases take the default path.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* command = reinterpret_cast<TCommand*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (command != nullptr) {
            (*command)(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        break;
    // Closing counts as Cancel. Returning 0 keeps DefWindowProcW from destroying the window, whose
    // handle the owning object still uses and destroys itself.
    case WM_CLOSE:
        if (command != nullptr)
            (*command)(IDCANCEL, BN_CLICKED);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Every box calls this, but a class name can be registered only once per instance, so an existing
// registration is left alone.
void RegisterBoxClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, BoxClassName, &existing))
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BoxProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = BoxClassName;
    RegisterClassExW(&wc);
}

// The caller owns the returned font and must delete it. If the system metrics can't be read, an
// Arial of 12 pixels at 96 dots per inch stands in, which is 18 pixels at 144.
HFONT MessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    return ArialFont(MulDiv(12, static_cast<int>(dpi), 96));
}

// A box of the given client size at 96 dots per inch, centred on the owner's screen; its
// controls are made by the returned maker at the same scale.
struct TBoxFrame {
    HWND Box = nullptr;
    HFONT Font = nullptr;
    double Factor = 1.0;
    HINSTANCE Instance = nullptr;

    // Positions and sizes are in units of the 96-dpi drawing and are scaled only here, so callers
    // must not scale them first. For a child window the menu argument carries the control's id.
    HWND Make(const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
              int h, DWORD exStyle = 0) const {
        const HWND control =
            CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, Scaled(x, Factor),
                            Scaled(y, Factor), Scaled(w, Factor), Scaled(h, Factor), Box,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
        return control;
    }
};

// Returns the box still hidden, as the style lacks WS_VISIBLE. The frame frees nothing itself:
// window and font pass to the caller. The font is made even when the window could not be, so
// callers store both before testing Box.
TBoxFrame MakeBox(HWND owner, const wchar_t* caption, int clientWidth, int clientHeight) {
    TBoxFrame frame;
    frame.Instance = GetModuleHandleW(nullptr);
    RegisterBoxClass(frame.Instance);
    UINT dpi = owner != nullptr ? GetDpiForWindow(owner) : 96;
    if (dpi == 0)
        dpi = 96;
    frame.Factor = dpi / 96.0;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    // The client area is scaled first and then grown by caption and borders for the same DPI. A
    // 444 by 266 client area at 144 dots per inch becomes 666 by 399 before the frame is added.
    RECT outer{0, 0, Scaled(clientWidth, frame.Factor), Scaled(clientHeight, frame.Factor)};
    AdjustWindowRectExForDpi(&outer, style, FALSE, exStyle, dpi);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const RECT area = WorkArea(owner);
    frame.Box =
        CreateWindowExW(exStyle, BoxClassName, caption, style, (area.left + area.right - width) / 2,
                        (area.top + area.bottom - height) / 2, width, height, owner, nullptr,
                        frame.Instance, nullptr);
    frame.Font = MessageFont(dpi);
    return frame;
}

std::wstring ControlText(HWND control) {
    // One character more than the reported length, because GetWindowTextW counts the terminating
    // null in its buffer size. Its return value leaves the null out, so the resize trims it again.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

std::wstring WinLessonLine(const TWinFoundLesson& lesson) {
    const std::wstring title = lesson.Title.empty() ? L"Урок" : Wide(lesson.Title);
    const std::wstring computer =
        lesson.Computer.empty() ? Wide(lesson.Address.Text()) : Wide(lesson.Computer);
    return title + L" — " + computer;
}

// Lays the controls out from top to bottom, each offset derived from the one above: the list
// starts at 32, the status at 148, the code at 188 and the buttons at 226, giving a client area of
// 444 by 266. If the window can't be made, no controls are created and Exec returns false.
TWinLessonBox::TWinLessonBox(HWND owner, const wchar_t* caption) : owner_(owner) {
    // The drawing at 96 dots per inch: the list under its label, the status, the code, the
    // buttons.
    const int margin = 12;
    const int width = 420;
    const int buttonWidth = 110;
    const int buttonHeight = 28;
    const int listTop = margin + 20;
    const int listHeight = 110;
    const int statusTop = listTop + listHeight + 6;
    const int codeTop = statusTop + 40;
    const int buttonsTop = codeTop + 24 + 14;
    const TBoxFrame frame =
        MakeBox(owner, caption, margin + width + margin, buttonsTop + buttonHeight + margin);
    box_ = frame.Box;
    font_ = frame.Font;
    if (box_ == nullptr)
        return;
    // The label has to come right before the list, since its mnemonic moves the focus to the next
    // control that can take it.
    frame.Make(L"STATIC", L"&Урок:", SS_LEFT, -1, margin, margin, width, 18);
    list_ = frame.Make(L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                       ListId, margin, listTop, width, listHeight, WS_EX_CLIENTEDGE);
    status_ = frame.Make(L"STATIC", L"", SS_LEFT, StatusId, margin, statusTop, width, 36);
    frame.Make(L"STATIC", L"&Код урока:", SS_LEFT | SS_CENTERIMAGE, -1, margin, codeTop, 100, 24);
    code_ = frame.Make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, CodeId, margin + 108,
                       codeTop, 90, 22, WS_EX_CLIENTEDGE);
    // Matches the length that Code() demands.
    SendMessageW(code_, EM_LIMITTEXT, 6, 0);
    ok_ = frame.Make(L"BUTTON", L"Войти", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
                     margin + width - 2 * buttonWidth - 8, buttonsTop, buttonWidth, buttonHeight);
    frame.Make(L"BUTTON", L"Отмена", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
               margin + width - buttonWidth, buttonsTop, buttonWidth, buttonHeight);
    // The code is what the pupil types first; the list and the buttons follow by Tab.
    SetWindowPos(code_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Set only once the controls exist, so notifications sent while they are being made don't
    // reach Command. The lambda holds this, so the object must stay at its address as long as the
    // window lives.
    SetWindowLongPtrW(box_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(new TCommand(
                          [this](int id, int notification) { Command(id, notification); })));
    UpdateOkButton();
}

TWinLessonBox::~TWinLessonBox() {
    if (box_ != nullptr) {
        delete reinterpret_cast<TCommand*>(GetWindowLongPtrW(box_, GWLP_USERDATA));
        // Cleared before DestroyWindow, which still sends messages to BoxProc; otherwise they
        // could call the deleted function object.
        SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
        DestroyWindow(box_);
    }
    // The font goes last, after the controls that draw with it.
    if (font_ != nullptr)
        DeleteObject(font_);
}

// Refills the list and keeps the selection by row number, not by lesson. It is read first because
// the reset clears it. With row 2 selected and only two lessons left, or with nothing selected,
// row 0 is taken.
void TWinLessonBox::SetLessons(const std::vector<TWinFoundLesson>& lessons) {
    const auto row = static_cast<int>(SendMessageW(list_, LB_GETCURSEL, 0, 0));
    lessons_ = lessons;
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (const TWinFoundLesson& lesson : lessons_) {
        const std::wstring line = WinLessonLine(lesson);
        SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    if (!lessons_.empty())
        SendMessageW(list_, LB_SETCURSEL,
                     row >= 0 && row < static_cast<int>(lessons_.size()) ? row : 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the button has to be updated by hand.
    UpdateOkButton();
}

void TWinLessonBox::SetStatus(const std::wstring& text) {
    SetWindowTextW(status_, text.c_str());
}

// List rows and lessons_ share one order, as the list box has no sorting style, so the row serves
// as the index. The pointer leads into lessons_ and is invalid after the next SetLessons.
const TWinFoundLesson* TWinLessonBox::Chosen() const {
    const auto row = static_cast<int>(SendMessageW(list_, LB_GETCURSEL, 0, 0));
    if (row < 0 || row >= static_cast<int>(lessons_.size()))
        return nullptr;
    return &lessons_[static_cast<std::size_t>(row)];
}

// Returns the code only when complete, otherwise an empty string, which callers read as "not
// ready". It stays text, so leading zeros survive: "004217" is not shortened.
std::string TWinLessonBox::Code() const {
    const std::wstring code = ControlText(code_);
    if (code.size() != 6)
        return {};
    // ES_NUMBER stops typed letters but not pasted ones, so each character is checked here.
    for (wchar_t c : code) {
        if (c < L'0' || c > L'9')
            return {};
    }
    return Utf8(code);
}

void TWinLessonBox::UpdateOkButton() {
    EnableWindow(ok_, Chosen() != nullptr && !Code().empty());
}

void TWinLessonBox::Command(int id, int notification) {
    if (id == CodeId && notification == EN_CHANGE) {
        UpdateOkButton();
    } else if (id == ListId && notification == LBN_SELCHANGE) {
        UpdateOkButton();
    } else if (id == IDOK) {
        // Checked again although the button is disabled in this state, because Exec calls this
        // directly for Enter without going through the button.
        if (Chosen() != nullptr && !Code().empty()) {
            accepted_ = true;
            done_ = true;
        }
    } else if (id == IDCANCEL) {
        done_ = true;
    }
}

// Runs a nested message loop until Command or Escape sets done_, and returns true only if a chosen
// lesson and a full code were accepted.
bool TWinLessonBox::Exec(const std::function<void()>& tick) {
    if (box_ == nullptr)
        return false;
    // Remembered so that an owner that was already disabled is not enabled on the way out.
    const bool ownerEnabled = owner_ != nullptr && IsWindowEnabled(owner_);
    if (ownerEnabled)
        EnableWindow(owner_, FALSE);
    ShowWindow(box_, SW_SHOW);
    SetForegroundWindow(box_);
    SetFocus(code_);
    UINT_PTR timer = 0;
    if (tick)
        timer = SetTimer(box_, 1, 500, nullptr);
    MSG message;
    bool quit = false;
    while (!done_) {
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        // The timer has no callback, so its message is taken here and tick runs between other
        // messages, about every 500 milliseconds. A timer is started only for a non-empty tick.
        if (message.message == WM_TIMER && message.hwnd == box_) {
            tick();
            continue;
        }
        // The key message goes to the focused child control, so its root window is compared with
        // the box. Escape and Enter are taken before IsDialogMessageW can handle them.
        if (message.message == WM_KEYDOWN && GetAncestor(message.hwnd, GA_ROOT) == box_) {
            if (message.wParam == VK_ESCAPE) {
                done_ = true;
                continue;
            }
            if (message.wParam == VK_RETURN) {
                Command(IDOK, BN_CLICKED);
                continue;
            }
        }
        // IsDialogMessageW provides Tab movement and dispatches what it handles itself. The rest,
        // including messages for the thread's other windows, is dispatched here.
        if (!IsDialogMessageW(box_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (timer != 0)
        KillTimer(box_, timer);
    // The owner is enabled before the box is hidden; with it still disabled, Windows would
    // activate some other window instead.
    if (ownerEnabled)
        EnableWindow(owner_, TRUE);
    ShowWindow(box_, SW_HIDE);
    if (quit) {
        // This loop has consumed WM_QUIT, so it is posted again with its exit code for the outer
        // loop to end too.
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    return accepted_;
}

// Shows the box and returns at once, without a loop of its own. The owner is disabled only after
// the window has been made, so a failed creation doesn't lock it.
TWinLessonWaitBox::TWinLessonWaitBox(HWND owner, const wchar_t* caption, const std::wstring& title,
                                     std::function<void()> cancelled)
    : owner_(owner), cancelled_(std::move(cancelled)) {
    const int margin = 12;
    const int width = 400;
    const int buttonWidth = 110;
    const int buttonHeight = 28;
    const int buttonsTop = margin + 24 + 24 + 40 + 10;
    const TBoxFrame frame =
        MakeBox(owner, caption, margin + width + margin, buttonsTop + buttonHeight + margin);
    box_ = frame.Box;
    font_ = frame.Font;
    if (box_ == nullptr)
        return;
    frame.Make(L"STATIC", title.c_str(), SS_CENTER | SS_NOPREFIX, -1, margin, margin, width, 20);
    frame.Make(L"STATIC", WinWaitForStartText, SS_CENTER, -1, margin, margin + 24, width, 20);
    quiet_ = frame.Make(L"STATIC", L"", SS_LEFT, QuietId, margin, margin + 48, width, 40);
    const HWND cancel =
        frame.Make(L"BUTTON", L"Отмена", WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL,
                   margin + (width - buttonWidth) / 2, buttonsTop, buttonWidth, buttonHeight);
    SetWindowLongPtrW(box_, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(new TCommand(
                          [this](int id, int notification) { Command(id, notification); })));
    ownerEnabled_ = owner_ != nullptr && IsWindowEnabled(owner_);
    if (ownerEnabled_)
        EnableWindow(owner_, FALSE);
    ShowWindow(box_, SW_SHOW);
    SetForegroundWindow(box_);
    SetFocus(cancel);
}

TWinLessonWaitBox::~TWinLessonWaitBox() {
    // Comes before DestroyWindow for the same reason as in Exec: activation can then return to the
    // owner.
    if (ownerEnabled_)
        EnableWindow(owner_, TRUE);
    if (box_ != nullptr) {
        delete reinterpret_cast<TCommand*>(GetWindowLongPtrW(box_, GWLP_USERDATA));
        SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
        DestroyWindow(box_);
    }
    if (font_ != nullptr)
        DeleteObject(font_);
}

void TWinLessonWaitBox::SetQuietLine(const std::wstring& text) {
    SetWindowTextW(quiet_, text.c_str());
}

// True means the message has been dealt with and the caller must not dispatch it; messages for
// other windows give false. After Escape the box may already be destroyed, so no member is used
// past that call.
bool TWinLessonWaitBox::PreTranslate(MSG& message) {
    if (box_ == nullptr || GetAncestor(message.hwnd, GA_ROOT) != box_)
        return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
        Command(IDCANCEL, BN_CLICKED);
        return true;
    }
    return IsDialogMessageW(box_, &message) != FALSE;
}

void TWinLessonWaitBox::Command(int id, int) {
    // Enter too: the box's one button.
    if ((id == IDCANCEL || id == IDOK) && cancelled_) {
        // The owner drops the box in the handler: nothing of it is touched after.
        const std::function<void()> cancelled = cancelled_;
        // The local copy keeps the callable alive while it runs, even if the call destroys this
        // object and cancelled_ with it.
        cancelled();
    }
}
