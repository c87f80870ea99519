// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Forms.h"

#include "win32/Text.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Builds a window and its child controls from a layout table, scales them to the screen's DPI, and
// answers the messages that colour, draw and point at them. Create makes the window, then a
// tooltip, then a control per row, and ApplyLayout gives them their places and fonts. Windows
// reaches the form through a pointer kept in the window, and FormProc offers messages to
// HandleMessage before the default handling. Messages from controls inside a frame are passed on
// to the form by the frame's own procedure. The controls' handles, fonts and colours live in
// controls_, and the later setters look them up there by name. The window class has to be
// registered before a form is created.
const wchar_t* const FormClassName = L"ViradavaForm";
HINSTANCE formInstance = nullptr;

// The smallest size a memo's text is drawn in, however long it is, as in the Qt windows.
constexpr int MemoMinimumPx = 11;

// Edges are scaled rather than sizes, so that controls that touch keep touching.
RECT ScaledRect(const Layout::TRect& g, double factor) {
    // With edges at 0, 9 and 18 and a factor of 1.5, the scaled edges are 0, 14 and 27: the two
    // controls become 14 and 13 wide and still meet at 14. Scaling the width 9 by itself would
    // give 14 twice, and the second control would end at 28.
    return {Scaled(g.X, factor), Scaled(g.Y, factor), Scaled(g.Right(), factor),
            Scaled(g.Bottom(), factor)};
}

// Null until WM_NCCREATE has stored the pointer, so callers check the answer.
TWinForm* FormOf(HWND hwnd) {
    return reinterpret_cast<TWinForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The last argument of CreateWindowExW, the form itself, arrives here. The few messages
    // Windows sends before this one find no form and go to the default handling. The form's hwnd_
    // is set only when CreateWindowExW returns, so a message handled during creation still sees it
    // null.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (TWinForm* form = FormOf(hwnd)) {
        LRESULT result = 0;
        if (form->HandleMessage(message, wParam, lParam, result))
            return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A frame (a group box) holds controls of its own; what they tell their parent goes on to the
// window, which alone knows their colours and handlers. Its inside is the window's white. Its
// edge is drawn here, along its place: a group box of Windows draws it half a caption line lower,
// even with no caption.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    // The form's window, handed over by MakeControl when it subclassed the frame.
    const HWND form = reinterpret_cast<HWND>(data);
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_DRAWITEM:
        return SendMessageW(form, message, wParam, lParam);
    case WM_SETCURSOR:
        // Over a control inside the frame the form decides first, as it knows which controls have
        // the hand cursor. When it answers zero, or the mouse is over the frame itself, the usual
        // handling goes on.
        if (reinterpret_cast<HWND>(wParam) != hwnd && SendMessageW(form, message, wParam, lParam))
            return TRUE;
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client;
        GetClientRect(hwnd, &client);
        // Without visual styles there is no theme to open, and a plain etched edge is drawn
        // instead. In both cases the group box's own painting is never reached, as the message
        // ends here.
        if (HTHEME theme = OpenThemeData(hwnd, L"BUTTON")) {
            DrawThemeBackground(theme, dc, BP_GROUPBOX,
                                IsWindowEnabled(hwnd) ? GBS_NORMAL : GBS_DISABLED, &client,
                                nullptr);
            CloseThemeData(theme);
        } else {
            DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
        // Also when a themed control inside asks for its parent's background: drawn here, the
        // frame's own painting would leave its font selected in the control's drawing.
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client,
                 static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return TRUE;
    }
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// A memo is for reading only: a click goes through it to its frame, which takes none, so no
// caret or selection appears. Only a scroll bar, when the text needs one, takes the mouse.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
    if (message == WM_NCHITTEST) {
        const LRESULT hit = DefSubclassProc(hwnd, message, wParam, lParam);
        // HTTRANSPARENT makes Windows look for the next window of the same thread under the mouse,
        // here the memo's parent.
        return hit == HTVSCROLL ? hit : HTTRANSPARENT;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Measures the text as a single line, without breaking it at a width. The height is at least the
// font's, so an empty label keeps a line's height with no width.
SIZE TextExtent(HWND control, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    size.cy = std::max<LONG>(size.cy, metrics.tmHeight);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

RECT PlaceInParent(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // A RECT is passed as two points, its top left and bottom right corners. The null source
    // window stands for the screen, so the result is in the parent's client coordinates, the ones
    // in which a child is moved or redrawn.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::wstring WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // One place more than the length, as GetWindowTextW also writes a closing zero; the last
    // resize takes it off again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace

// The caller owns the font and has to delete it once no control uses it. A height of 0 would let
// Windows choose a default size, so the smallest asked for is 1.
HFONT ArialFont(int pixelHeight, bool bold) {
    // A negative height asks for the character height, without the internal leading.
    return CreateFontW(-std::max(1, pixelHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
}

COLORREF ToColorRef(Layout::TColor color) {
    // The layout's colours hold red in the high byte, a COLORREF holds it in the low one: 0xFF8000
    // becomes 0x0080FF.
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

void TWinForm::RegisterWindowClass(HINSTANCE instance, HICON icon) {
    // Kept for the CreateWindowExW calls that follow, which is one reason to register the class
    // before any form is created.
    formInstance = instance;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = FormClassName;
    RegisterClassExW(&windowClass);
}

TWinForm::TWinForm(std::span<const Layout::TControlRow> table, const Layout::TWindowRow& window)
    : table_(table), window_(window) {}

TWinForm::~TWinForm() {
    // The window goes first and takes its child controls and the tooltip it owns with it, so no
    // control still draws with a font or brush when these are deleted.
    if (hwnd_ != nullptr)
        DestroyWindow(hwnd_);
    for (TWinControl& control : controls_) {
        if (control.Font != nullptr)
            DeleteObject(control.Font);
    }
    for (auto& [color, brush] : brushes_)
        DeleteObject(brush);
}

void TWinForm::Create(DWORD style, DWORD exStyle) {
    // The size is only a starting one: neither Create nor ApplyLayout fits the window to its
    // layout. Passing this lets FormProc tie the window to the form.
    hwnd_ =
        CreateWindowExW(exStyle, FormClassName, Wide(window_.Caption).c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, 400, 300, nullptr, nullptr, formInstance, this);
    // Made before the controls, because MakeControl adds their hints to it. It is owned by the
    // form's window.
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, formInstance, nullptr);
    // A maximum width lets a long hint break into several lines instead of running on as one.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    controls_.reserve(table_.size());
    for (const Layout::TControlRow& row : table_)
        MakeControl(row);
    // ApplyLayout does nothing for the factor already in use; 0 is never a valid factor, so the
    // first layout is sure to run.
    factor_ = 0;
    ApplyLayout(DpiFactor());
}

// Creates one control with no size; ApplyLayout places it afterwards. The form keeps a pointer to
// the row, so the table has to outlive the form.
void TWinForm::MakeControl(const Layout::TControlRow& row) {
    using Layout::TAlign;
    using Layout::TKind;
    // A parent is looked up among the controls made so far, so its row must come before those of
    // its children; otherwise Control ends the program.
    const HWND parent = row.Parent != nullptr ? Control(row.Parent).Hwnd : hwnd_;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    const wchar_t* className = L"STATIC";
    switch (row.Kind) {
    case TKind::Label:
        style |= SS_NOPREFIX;
        if (row.Align == TAlign::Middle)
            style |= SS_CENTER | SS_CENTERIMAGE;
        else if (row.Align == TAlign::TopCentre)
            style |= SS_CENTER;
        else
            style |= row.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
        // Without SS_NOTIFY a static control lets the mouse through to its parent, and the tooltip
        // would never notice it over the label.
        if (row.Hint != nullptr)
            style |= SS_NOTIFY;
        break;
    case TKind::Memo:
        className = L"EDIT";
        // No scroll bar at first: FitMemo adds one only when the text does not fit at the smallest
        // size.
        style |= ES_MULTILINE | ES_READONLY | (row.Align == TAlign::TopLeft ? ES_LEFT : ES_CENTER);
        break;
    case TKind::StaticText:
        style |= SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY | SS_NOPREFIX | WS_BORDER;
        break;
    case TKind::Button:
        className = L"BUTTON";
        style |= BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP;
        break;
    case TKind::GroupBox:
        className = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
    case TKind::Bevel:
    case TKind::BoxBevel:
    case TKind::Chart:
        // Windows asks the parent to draw these with WM_DRAWITEM, which ends in DrawControl, by
        // way of the frame when the control lies in one.
        style |= SS_OWNERDRAW;
        break;
    case TKind::Log:
        className = L"EDIT";
        style |= ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL |
                 WS_VSCROLL | WS_TABSTOP;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
    }
    TWinControl control;
    control.Row = &row;
    control.TextColor = row.TextColor;
    control.Background = row.Background;
    // The index in controls_ plus 100, so each control of a form has its own number: the first
    // gets 100, the second 101. A handler that gets WM_COMMAND can tell by it which control sent
    // it.
    const auto id = static_cast<UINT_PTR>(100 + controls_.size());
    control.Hwnd = CreateWindowExW(exStyle, className, Wide(row.Text).c_str(), style, 0, 0, 0, 0,
                                   parent, reinterpret_cast<HMENU>(id), formInstance, nullptr);
    if (row.Kind == TKind::GroupBox)
        SetWindowSubclass(control.Hwnd, FrameProc, 1, reinterpret_cast<DWORD_PTR>(hwnd_));
    if (row.Kind == TKind::Memo)
        SetWindowSubclass(control.Hwnd, MemoProc, 1, 0);
    // A limit of 0 asks the edit for the largest text it can hold, in place of its default limit.
    if (row.Kind == TKind::Log)
        SendMessageW(control.Hwnd, EM_SETLIMITTEXT, 0, 0);
    if (row.Hint != nullptr) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = hwnd_;
        if (row.Kind == TKind::Memo) {
            // The mouse goes through a memo to the window, which shows its hint over the
            // memo's place (set as the layout places the memo).
            tool.uFlags = TTF_SUBCLASS;
            // The tool is known by the form's window and this number together. ApplyLayout uses
            // the same pair to move its rectangle, which is empty until then.
            tool.uId = id;
        } else {
            tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
            tool.uId = reinterpret_cast<UINT_PTR>(control.Hwnd);
        }
        std::wstring hint = Wide(row.Hint);
        tool.lpszText = hint.data();
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    controls_.push_back(control);
}

// The reference is good only until MakeControl adds another control, since growing controls_ may
// move its elements.
TWinControl& TWinForm::Control(const char* name) {
    for (TWinControl& control : controls_) {
        if (std::string_view(control.Row->Name) == name)
            return control;
    }
    // A name the table lacks is a slip in the window's code.
    std::abort();
}

// Null for a window that is not one of the form's controls, so callers have to check.
TWinControl* TWinForm::ByHwnd(HWND hwnd) {
    for (TWinControl& control : controls_) {
        if (control.Hwnd == hwnd)
            return &control;
    }
    return nullptr;
}

double TWinForm::DpiFactor() const {
    const UINT dpi = hwnd_ != nullptr ? GetDpiForWindow(hwnd_) : 96;
    // 96 DPI is the size the tables are drawn for: 120 DPI gives 1.25 and 144 gives 1.5. Before
    // the window exists the factor is 1.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

HFONT TWinForm::MakeFont(const Layout::TControlRow& row, double factor) const {
    // A row with a font size of 0 takes the window's.
    const int px = row.FontPx != 0 ? row.FontPx : window_.FontPx;
    return ArialFont(Scaled(px, factor), row.Bold);
}

void TWinForm::AddControls(std::span<const Layout::TControlRow> rows) {
    for (const Layout::TControlRow& row : rows)
        MakeControl(row);
    // Every control placed again, the new ones with them.
    const double factor = factor_;
    // Cleared so that ApplyLayout does not stop at once on the unchanged factor, which would leave
    // the new controls without size or font.
    factor_ = 0;
    ApplyLayout(factor);
}

// Places the controls and renews their fonts for a factor. A factor of 0 or less, or the one in
// use, changes nothing.
void TWinForm::ApplyLayout(double factor) {
    if (factor <= 0 || factor == factor_)
        return;
    factor_ = factor;
    if (windowFont_ != nullptr)
        DeleteObject(windowFont_);
    windowFont_ = ArialFont(Scaled(window_.FontPx, factor));
    for (TWinControl& control : controls_) {
        HFONT font = MakeFont(*control.Row, factor);
        // The control gets its new font before the old one is deleted, so it never holds a deleted
        // font.
        SendMessageW(control.Hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (control.Font != nullptr)
            DeleteObject(control.Font);
        control.Font = font;
        const RECT r = ScaledRect(control.Row->Geometry, factor);
        // Such a control takes only its corner from the table; its size is that of its text in the
        // new font.
        if (control.Row->AutoSize()) {
            const SIZE text = TextExtent(control.Hwnd, font, WindowText(control.Hwnd));
            MoveWindow(control.Hwnd, r.left, r.top, text.cx, text.cy, TRUE);
        } else {
            MoveWindow(control.Hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
        if (control.Row->Kind == Layout::TKind::Memo) {
            // Only after the move, because the text is fitted to the memo's new size. FitMemo may
            // then replace the font just set with a smaller one.
            FitMemo(control);
            if (control.Row->Hint != nullptr) {
                TOOLINFOW tool{};
                tool.cbSize = sizeof tool;
                tool.hwnd = hwnd_;
                tool.uId = static_cast<UINT_PTR>(GetDlgCtrlID(control.Hwnd));
                // The hint's rectangle has to follow the memo, since the tooltip watches a place
                // in the form's window here and not the control itself.
                GetWindowRect(control.Hwnd, &tool.rect);
                MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&tool.rect), 2);
                SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
            }
        }
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Tries the row's font size and then one pixel less each time until the wrapped text fits the
// memo's height. If nothing fits, the smallest size stays and a vertical scroll bar is added.
// Called again whenever the text or the layout changes, so a shorter text gets its larger font
// back.
void TWinForm::FitMemo(TWinControl& memo) {
    const std::wstring text = WindowText(memo.Hwnd);
    const int basePx = Scaled(memo.Row->FontPx != 0 ? memo.Row->FontPx : window_.FontPx, factor_);
    // A base size already under the minimum is kept as it is: a 16 pixel font at factor 1 is tried
    // from 16 down to 11, at factor 0.5 only at 8.
    const int minimumPx = std::min(basePx, MemoMinimumPx);
    // The text is measured across the edit's own formatting rectangle, without a scroll bar.
    LONG_PTR style = GetWindowLongPtrW(memo.Hwnd, GWL_STYLE);
    // A bar left from a longer text would narrow the rectangle, and a text that now fits could
    // seem not to. SWP_FRAMECHANGED makes Windows work out the frame again after the style has
    // changed.
    if (style & WS_VSCROLL) {
        SetWindowLongPtrW(memo.Hwnd, GWL_STYLE, style & ~WS_VSCROLL);
        SetWindowPos(memo.Hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    HDC dc = GetDC(memo.Hwnd);
    int px = basePx;
    bool fits = false;
    for (; px >= minimumPx; --px) {
        HFONT font = ArialFont(px, memo.Row->Bold);
        SendMessageW(memo.Hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (memo.Font != nullptr)
            DeleteObject(memo.Font);
        memo.Font = font;
        RECT box{};
        // Asked for after each change of font, as the edit's formatting rectangle can depend on
        // its font.
        SendMessageW(memo.Hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&box));
        RECT measured{0, 0, box.right - box.left, 0};
        HGDIOBJ old = SelectObject(dc, font);
        // DT_CALCRECT draws nothing: it keeps the width given and stretches the bottom to the
        // height needed. DT_EDITCONTROL and DT_WORDBREAK make the lines break much as a multiline
        // edit breaks them.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                  DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        // The font is taken out of the drawing context before the next round deletes it, as a font
        // still selected there must not be deleted.
        SelectObject(dc, old);
        if (measured.bottom <= box.bottom - box.top) {
            fits = true;
            break;
        }
        if (px == minimumPx)
            break;
    }
    ReleaseDC(memo.Hwnd, dc);
    if (!fits) {
        // Not even the smallest size holds it: the text scrolls.
        style = GetWindowLongPtrW(memo.Hwnd, GWL_STYLE);
        // The last round left the smallest font in the memo, and the text is scrolled in that
        // size.
        SetWindowLongPtrW(memo.Hwnd, GWL_STYLE, style | WS_VSCROLL);
        SetWindowPos(memo.Hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    InvalidateRect(memo.Hwnd, nullptr, TRUE);
}

// Changes a control's text and then whatever depends on it: a memo's font size or an auto-sized
// control's size. A name that is not in the table ends the program.
void TWinForm::SetText(const char* name, const std::wstring& text) {
    TWinControl& control = Control(name);
    const bool seeThrough = control.Row->Kind == Layout::TKind::Label;
    // Taken before the text changes, because fitting the label may shrink it, and the strip it
    // gives up has to be redrawn too.
    RECT before = PlaceInParent(control.Hwnd);
    SetWindowTextW(control.Hwnd, WithCrLf(text).c_str());
    if (control.Row->Kind == Layout::TKind::Memo)
        FitMemo(control);
    else if (control.Row->AutoSize())
        FitLabel(name);
    if (seeThrough) {
        // A label without a background of its own cannot rub its old text out: its parent
        // draws its place again, old size and new, with whatever lies there.
        const RECT after = PlaceInParent(control.Hwnd);
        RECT both{};
        UnionRect(&both, &before, &after);
        RedrawWindow(GetParent(control.Hwnd), &both, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    } else {
        InvalidateRect(control.Hwnd, nullptr, TRUE);
    }
}

// Unlike Control, an unknown name gives an empty text here and does not end the program.
std::wstring TWinForm::Text(const char* name) const {
    for (const TWinControl& control : controls_) {
        if (std::string_view(control.Row->Name) == name)
            return WindowText(control.Hwnd);
    }
    return {};
}

void TWinForm::SetHint(const char* name, const std::wstring& hint) {
    TWinControl& control = Control(name);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = hwnd_;
    tool.uFlags = TTF_IDISHWND;
    tool.uId = reinterpret_cast<UINT_PTR>(control.Hwnd);
    // A copy, because the tool's text pointer is not const.
    std::wstring text = hint;
    // The tool is looked up by the form's window and the control's handle. When there is one, only
    // its text changes; adding it again would give the control two tools.
    if (SendMessageW(tooltip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
        tool.lpszText = text.data();
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    // A hint that comes at run time (Label11's, the test's path): the control gets its tool now,
    // and a label the mouse, which without SS_NOTIFY goes through it to the window.
    if (control.Row->Kind == Layout::TKind::Label)
        SetWindowLongPtrW(control.Hwnd, GWL_STYLE,
                          GetWindowLongPtrW(control.Hwnd, GWL_STYLE) | SS_NOTIFY);
    tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWinForm::FitLabel(const char* name) {
    TWinControl& control = Control(name);
    const SIZE text = TextExtent(control.Hwnd, control.Font, WindowText(control.Hwnd));
    // Only the size changes, so the label keeps its top left corner and grows to the right and
    // downwards.
    SetWindowPos(control.Hwnd, nullptr, 0, 0, text.cx, text.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinForm::SetTextColor(const char* name, Layout::TColor color) {
    TWinControl& control = Control(name);
    // Only stored here: the control asks for its colours through ControlColors when it is painted,
    // so it has to be painted again.
    control.TextColor = color;
    InvalidateRect(control.Hwnd, nullptr, TRUE);
}

void TWinForm::SetBackground(const char* name, Layout::TColor color) {
    TWinControl& control = Control(name);
    control.Background = color;
    InvalidateRect(control.Hwnd, nullptr, TRUE);
}

// One brush for each colour, made at its first use and kept until the form is destroyed. The
// control that is given a brush does not own it, so a new one for each painting would pile up.
HBRUSH TWinForm::BrushFor(Layout::TColor color) {
    for (auto& [known, brush] : brushes_) {
        if (known == color)
            return brush;
    }
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    brushes_.emplace_back(color, brush);
    return brush;
}

// Read-only edits ask with WM_CTLCOLORSTATIC like the labels, so memos and logs get their colours
// here as well.
LRESULT TWinForm::ControlColors(HDC dc, HWND hwnd) {
    const TWinControl* control = ByHwnd(hwnd);
    if (control != nullptr && control->Row->Kind == Layout::TKind::Label &&
        control->Background == Layout::Transparent) {
        // A label shows what lies under it (the rules of the result window run under some).
        ::SetTextColor(dc, ToColorRef(control->TextColor));
        SetBkMode(dc, TRANSPARENT);
        // The empty brush paints no background, so the old text stays until the parent draws the
        // place again; SetText sees to that.
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    // Every window and frame here is white; a control without a colour of its own shows that.
    const Layout::TColor background =
        control == nullptr || control->Background == Layout::Transparent ? Layout::Colors::White
                                                                         : control->Background;
    ::SetTextColor(dc, ToColorRef(control != nullptr ? control->TextColor : Layout::Colors::Black));
    SetBkColor(dc, ToColorRef(background));
    // SetBkColor fills behind the letters and the brush fills the rest, so both have to be the
    // same colour.
    return reinterpret_cast<LRESULT>(BrushFor(background));
}

void TWinForm::DrawControl(const DRAWITEMSTRUCT& item) {
    const TWinControl* control = ByHwnd(item.hwndItem);
    if (control == nullptr)
        return;
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // Lowered: a shadow line with a highlight just below and right of it.
    HPEN shadow = CreatePen(PS_SOLID, 1, RGB(0xA0, 0xA0, 0xA0));
    HPEN highlight = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
    // Only the lines: the rest of a rule's place is its parent's, a frame's edge included.
    HGDIOBJ old = SelectObject(dc, shadow);
    switch (control->Row->Kind) {
    case Layout::TKind::Bevel:
        // The rule lies at the bottom of its place: for a height of 10 the shadow is in row 8 and
        // the highlight in row 9. LineTo leaves out its end point, so going to w fills the last
        // column.
        MoveToEx(dc, 0, h - 2, nullptr);
        LineTo(dc, w, h - 2);
        SelectObject(dc, highlight);
        MoveToEx(dc, 0, h - 1, nullptr);
        LineTo(dc, w, h - 1);
        break;
    case Layout::TKind::BoxBevel: {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom edges. With a width of 100 the shadow box
        // covers columns 0 to 98 and the highlight box 1 to 99, so both stay inside the control.
        // The empty brush keeps what lies within them.
        Rectangle(dc, 0, 0, w - 1, h - 1);
        SelectObject(dc, highlight);
        Rectangle(dc, 1, 1, w, h);
        SelectObject(dc, oldBrush);
        break;
    }
    case Layout::TKind::Chart:
        // The chart starts with the pen the context came with, not the shadow pen chosen above.
        SelectObject(dc, old);
        DrawChart(dc, r);
        break;
    default:
        break;
    }
    // Puts the first pen back before the two made here are deleted; after a chart it is already in
    // place, and selecting it again does no harm.
    SelectObject(dc, old);
    DeleteObject(shadow);
    DeleteObject(highlight);
}

// True means that result is the answer to the message; false leaves it to DefWindowProcW, and
// result is then not used.
bool TWinForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        result = ControlColors(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        return true;
    case WM_DRAWITEM:
        DrawControl(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_SETCURSOR:
        if (const TWinControl* control = ByHwnd(reinterpret_cast<HWND>(wParam));
            control != nullptr && control->Row->HandCursor && IsWindowEnabled(control->Hwnd)) {
            // A disabled control does not reach this point and keeps the usual cursor, as a sign
            // that it takes no click.
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            result = TRUE;
            return true;
        }
        return false;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        // Windows suggests a place and size for the new DPI. The window takes them first, then the
        // controls are scaled by the new factor.
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyLayout(DpiFactor());
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

// Writes, for each control, where it really lies next to where the table puts it at the current
// factor, both in its parent's coordinates. A difference then shows on one line.
std::wstring TWinForm::DumpLayout(const wchar_t* formName) const {
    std::wstring dump;
    RECT client{};
    GetClientRect(hwnd_, &client);
    // The factor is written in thousandths, as a whole number: 1.25 becomes 1250.
    dump += std::wstring(formName) + L" client " + std::to_wstring(client.right) + L" " +
            std::to_wstring(client.bottom) + L" factor " +
            std::to_wstring(static_cast<int>(std::lround(factor_ * 1000))) + L"\n";
    for (const TWinControl& control : controls_) {
        RECT r{};
        GetWindowRect(control.Hwnd, &r);
        MapWindowPoints(nullptr, GetParent(control.Hwnd), reinterpret_cast<POINT*>(&r), 2);
        const RECT t = ScaledRect(control.Row->Geometry, factor_);
        dump += std::wstring(formName) + L" " + Wide(control.Row->Name) + L" " +
                std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
                std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top) +
                L" table " + std::to_wstring(t.left) + L" " + std::to_wstring(t.top) + L" ";
        if (control.Row->AutoSize())
            dump += L"auto auto";
        else
            dump += std::to_wstring(t.right - t.left) + L" " + std::to_wstring(t.bottom - t.top);
        // The character height of the font the control draws with, and the table's.
        LOGFONTW font{};
        // The control is asked for its font, so the dump shows what it draws with and not what the
        // form remembers. Heights are stored negative by ArialFont, hence the sign change below; a
        // control without a font gives 0.
        const auto hfont = reinterpret_cast<HFONT>(SendMessageW(control.Hwnd, WM_GETFONT, 0, 0));
        if (hfont == nullptr || GetObjectW(hfont, sizeof font, &font) == 0)
            font.lfHeight = 0;
        const int tablePx = control.Row->FontPx != 0 ? control.Row->FontPx : window_.FontPx;
        // A memo's font shrinks to fit its text: the table's is its largest.
        const bool fits = control.Row->Kind == Layout::TKind::Memo;
        dump += L" font " + std::to_wstring(-font.lfHeight) + (fits ? L" max " : L" table ") +
                std::to_wstring(Scaled(tablePx, factor_)) + L"\n";
    }
    // What the labels say, one line each: "Form31 text Label9 4".
    for (const TWinControl& control : controls_) {
        if (control.Row->Kind == Layout::TKind::Label)
            dump += std::wstring(formName) + L" text " + Wide(control.Row->Name) + L" " +
                    WindowText(control.Hwnd) + L"\n";
    }
    return dump;
}

int Scaled(int value, double factor) {
    // Rounds to the nearest whole pixel, halves away from zero: 10 at 1.25 is 12.5 and becomes 13.
    return static_cast<int>(std::lround(value * factor));
}

SIZE OuterSize(HWND hwnd, int clientWidth, int clientHeight) {
    RECT r{0, 0, clientWidth, clientHeight};
    // Grows the client rectangle by the window's frame for its styles and DPI, with FALSE for no
    // menu. Left and top usually become negative, so the size is the difference of the edges and
    // not right and bottom alone.
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)),
                             GetDpiForWindow(hwnd));
    return {r.right - r.left, r.bottom - r.top};
}

RECT WorkArea(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A window that lies on no monitor is given the primary one. The work area leaves out the
    // taskbar and is in screen coordinates, so on a second monitor it need not start at 0.
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}
