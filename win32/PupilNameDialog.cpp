// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/PupilNameDialog.h"

#include "win32/Forms.h"
#include "win32/Text.h"

#include <cstdint>
#include <cwctype>
#include <string>

namespace {

// Builds a small modal box out of plain Win32 controls and runs a message loop of its own until
// the pupil starts the test or goes back. One TBoxState, on the stack of AskPupilNameBox, is
// shared by that loop and BoxProc through the window's user data; either side ends the box by
// setting Done, and Accepted tells a start from a retreat. A change in a field goes through
// KeepGood first and then decides whether the start button is enabled. The texts are read out
// while the box still exists, and only then is it destroyed.
const wchar_t* const BoxClassName = L"ViradavaPupilName";

// IDOK and IDCANCEL are the ids that IsDialogMessageW itself sends for Enter and Escape, so a key
// the loop does not take first ends in the same branches of BoxProc.
enum : int { NameEditId = 101, ClassEditId = 102, OkButtonId = IDOK, CancelButtonId = IDCANCEL };

struct TBoxState {
    HWND Name = nullptr;
    HWND Class = nullptr;
    HWND Ok = nullptr;
    // What each field last held that was good: a text with a control in it is put back to it.
    std::wstring GoodName;
    std::wstring GoodClass;
    // Done alone means the pupil went back; Accepted is set only together with Done, once both
    // fields are good.
    bool Done = false;
    bool Accepted = false;
};

// The reported length leaves out the closing null and may be larger than the text, so one more
// character is reserved and the string is then cut to what was really copied.
std::wstring FieldText(HWND edit) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The two indexes close in from both ends; a text of blanks alone makes them meet and gives an
// empty string. Spaces inside a name stay.
std::wstring Trimmed(const std::wstring& text) {
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && std::iswspace(text[from]))
        ++from;
    while (to > from && std::iswspace(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// Whether text holds a character that is not seen but acts: a control (ESC, BEL, a line break),
// a mark or override of the direction of writing, an invisible joiner, a separator of lines, as
// the Qt program's box refuses them. Through the journal a name reaches the teacher's terminal
// and spreadsheet.
bool HoldsControl(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[i]));
        // Characters above 0xFFFF come as two units and must be joined before they are compared:
        // D834 DD73 gives 0x10000 + (0x34 << 10) + 0x173 = 0x1D173, which is refused.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            const auto low = static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[i + 1]));
            const std::uint32_t full = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // The musical and shorthand format controls, and the tags.
            if ((full >= 0x1BCA0 && full <= 0x1BCA3) || (full >= 0x1D173 && full <= 0x1D17A) ||
                full == 0x110BD || full == 0x110CD || (full >= 0x13430 && full <= 0x1343F) ||
                full == 0xE0001 || (full >= 0xE0020 && full <= 0xE007F))
                return true;
            ++i;
            continue;
        }
        // A tab or a line break falls under c < 0x20, while the plain space, 0x20, passes.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x00AD || (c >= 0x0600 && c <= 0x0605) ||
            c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
            c == 0x08E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
            (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
            (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
            return true;
    }
    return false;
}

bool Good(const std::wstring& text) {
    const std::wstring trimmed = Trimmed(text);
    return !trimmed.empty() && !HoldsControl(trimmed);
}

bool BothFilled(const TBoxState& state) {
    return Good(FieldText(state.Name)) && Good(FieldText(state.Class));
}

// A typed, pasted or dropped text that holds a control is refused: the field stays as it was.
void KeepGood(HWND field, std::wstring& good) {
    const std::wstring text = FieldText(field);
    if (!HoldsControl(text)) {
        good = text;
        return;
    }
    // A single-line edit reports this as a change too, so BoxProc comes back into KeepGood at
    // once. That ends there, because the text put back holds no control.
    SetWindowTextW(field, good.c_str());
    // Setting the text moves the caret to the start; this puts it back at the end, where the pupil
    // can type on.
    SendMessageW(field, EM_SETSEL, good.size(), good.size());
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<TBoxState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // The pointer is null while the controls are being made and again while the box is
        // destroyed; such messages go to the default handling.
        if (state == nullptr)
            break;
        if (HIWORD(wParam) == EN_CHANGE) {
            const HWND field = reinterpret_cast<HWND>(lParam);
            // Only the two edits send EN_CHANGE, so a field that is not Name is Class.
            KeepGood(field, field == state->Name ? state->GoodName : state->GoodClass);
            EnableWindow(state->Ok, BothFilled(*state));
            return 0;
        }
        // The fields are tested again here, since the id alone does not prove that the button was
        // enabled.
        if (LOWORD(wParam) == OkButtonId && BothFilled(*state)) {
            state->Accepted = true;
            state->Done = true;
            return 0;
        }
        if (LOWORD(wParam) == CancelButtonId) {
            state->Done = true;
            return 0;
        }
        break;
    case WM_CLOSE:
        if (state != nullptr)
            state->Done = true;
        // The default handling would destroy the window here; the loop must first end and
        // AskPupilNameBox enable the owner again.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterBoxClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // The class stays registered after the first box, so a later one finds it here.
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

// The font of the system's message boxes, at the monitor's DPI.
HFONT MessageFont(UINT dpi) {
    // The caller owns the font and deletes it.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    return ArialFont(MulDiv(12, static_cast<int>(dpi), 96));
}

} // namespace

std::optional<TPupil> AskPupilNameBox(HWND owner, const wchar_t* caption) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterBoxClass(instance);
    const UINT dpi = owner != nullptr ? GetDpiForWindow(owner) : 96;
    const double f = (dpi > 0 ? dpi : 96) / 96.0;
    // The drawing at 96 dots per inch: two rows of a label and its field, the buttons below.
    const int labelWidth = 120;
    const int fieldWidth = 280;
    const int rowHeight = 24;
    const int buttonWidth = 110;
    const int buttonHeight = 28;
    const int margin = 12;
    // With the numbers above the client area is 432 by 124; at 144 DPI f is 1.5 and the width
    // becomes 648.
    const int clientWidth = margin + labelWidth + 8 + fieldWidth + margin;
    const int clientHeight = margin + 2 * rowHeight + 10 + 14 + buttonHeight + margin;

    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    RECT outer{0, 0, Scaled(clientWidth, f), Scaled(clientHeight, f)};
    // The rectangle grows outwards by the frame and caption, so its left and top turn negative;
    // the size has to be taken as a difference.
    AdjustWindowRectExForDpi(&outer, style, FALSE, exStyle, dpi > 0 ? dpi : 96);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const RECT area = WorkArea(owner);
    const HWND box = CreateWindowExW(
        exStyle, BoxClassName, caption, style, (area.left + area.right - width) / 2,
        (area.top + area.bottom - height) / 2, width, height, owner, nullptr, instance, nullptr);
    // Nothing has to be undone yet: the font is not made and the owner not disabled.
    if (box == nullptr)
        return std::nullopt;

    TBoxState state;
    HFONT font = MessageFont(dpi > 0 ? dpi : 96);
    // Takes places and sizes at 96 DPI and scales them itself. For a child window the menu
    // parameter carries the control's id.
    const auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD controlStyle, int id,
                          int x, int y, int w, int h, DWORD controlExStyle = 0) {
        const HWND control =
            CreateWindowExW(controlExStyle, cls, text, WS_CHILD | WS_VISIBLE | controlStyle,
                            Scaled(x, f), Scaled(y, f), Scaled(w, f), Scaled(h, f), box,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    const int fieldLeft = margin + labelWidth + 8;
    // The letter after & moves the focus to the next control that can take it, so each label must
    // be made right before its field.
    make(L"STATIC", L"&Фамилия и имя:", SS_LEFT | SS_CENTERIMAGE, -1, margin, margin, labelWidth,
         rowHeight);
    state.Name = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, NameEditId, fieldLeft, margin,
                      fieldWidth, rowHeight - 2, WS_EX_CLIENTEDGE);
    make(L"STATIC", L"&Класс:", SS_LEFT | SS_CENTERIMAGE, -1, margin, margin + rowHeight + 10,
         labelWidth, rowHeight);
    state.Class = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, ClassEditId, fieldLeft,
                       margin + rowHeight + 10, fieldWidth, rowHeight - 2, WS_EX_CLIENTEDGE);
    const int buttonsTop = margin + 2 * rowHeight + 10 + 14;
    state.Ok =
        make(L"BUTTON", L"Начать тест", WS_TABSTOP | BS_PUSHBUTTON, OkButtonId,
             clientWidth - margin - 2 * buttonWidth - 8, buttonsTop, buttonWidth, buttonHeight);
    make(L"BUTTON", L"Отмена", WS_TABSTOP | BS_PUSHBUTTON, CancelButtonId,
         clientWidth - margin - buttonWidth, buttonsTop, buttonWidth, buttonHeight);
    for (HWND edit : {state.Name, state.Class})
        SendMessageW(edit, EM_LIMITTEXT, PupilNameMaxLength, 0);
    EnableWindow(state.Ok, FALSE);
    // Set only now, when the handles that BoxProc compares and enables are all filled in.
    SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    // An owner that was disabled already is left so at the end.
    const bool ownerEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    SetForegroundWindow(box);
    SetFocus(state.Name);

    MSG message;
    bool quit = false;
    while (!state.Done) {
        // WM_QUIT belongs to the program's own loop: it is noted here and posted again once the
        // box is gone.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        // Enter and Escape are taken before IsDialogMessageW can turn them into button commands.
        // The focus is on a child, hence the comparison by root window.
        if (message.message == WM_KEYDOWN && GetAncestor(message.hwnd, GA_ROOT) == box) {
            if (message.wParam == VK_ESCAPE) {
                state.Done = true;
                continue;
            }
            if (message.wParam == VK_RETURN) {
                // Enter is the fields' own: from the name to the class, from the class the start
                // once both are filled, else the field still empty.
                if (message.hwnd == state.Name) {
                    SetFocus(state.Class);
                } else if (BothFilled(state)) {
                    state.Accepted = true;
                    state.Done = true;
                } else {
                    SetFocus(!Good(FieldText(state.Name)) ? state.Name : state.Class);
                }
                continue;
            }
        }
        // Handles Tab and the labels' letters; a message it has taken must not be dispatched a
        // second time.
        if (!IsDialogMessageW(box, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    std::optional<TPupil> pupil;
    if (state.Accepted && !quit)
        pupil = TPupil{Utf8(Trimmed(FieldText(state.Name))), Utf8(Trimmed(FieldText(state.Class)))};
    // The owner is enabled before the box goes, since Windows cannot activate a disabled window
    // and would bring another one forward.
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    // Messages sent during the destruction must no longer reach the state.
    SetWindowLongPtrW(box, GWLP_USERDATA, 0);
    DestroyWindow(box);
    // The controls use this font until they are destroyed, so it goes after them.
    DeleteObject(font);
    if (quit)
        PostQuitMessage(static_cast<int>(message.wParam));
    return pupil;
}
