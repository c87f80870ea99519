// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/Unit31.h"

#include "core/run/Summary.h"
#include "win32/Program.h"
#include "win32/Text.h"

#include <algorithm>
#include <cmath>

// Shows the result of a finished test: a summary with the grade, a pie chart, and a log of lines.
// Slices and log lines can gather in the window while it is hidden, and the two extra lines must
// be set before ShowFromTestRun, which builds their labels. ShowFromTestRun settles the size, arms
// the window and shows it; the activation that follows posts a message back, and FormActivate
// disarms the window and fills in the summary once for that showing. DrawChart works only from the
// gathered slices, so the chart does not depend on the summary. Closing is handed to the pupil's
// flow.
TWinForm31::TWinForm31(TWinProgram& program)
    : TWinForm(Layout::Form31Controls, Layout::Form31Window), program_(program) {}

// A static control does not own the font set by WM_SETFONT, so the window frees both. Each handle
// stays null until AddLine has made its line.
TWinForm31::~TWinForm31() {
    if (journalFont_ != nullptr)
        DeleteObject(journalFont_);
    if (timeOutFont_ != nullptr)
        DeleteObject(timeOutFont_);
}

void TWinForm31::ShowFromTestRun() {
    const double dpi = DpiFactor();
    SIZE outer = OuterSize(hwnd_, Scaled(window_.Client.W, dpi), Scaled(window_.Client.H, dpi));
    // Without a wrong answer the log goes and the window shrinks, before it is shown.
    if (program_.Flow().ResultLogHidden()) {
        // The log must be hidden before AddJournalLine runs, because AddLine reads its visible
        // style to choose what the new line goes under.
        ShowWindow(ControlHwnd("Memo1"), SW_HIDE);
        outer.cy = Scaled(ShrunkResultWindowHeight, dpi);
    }
    // Added last, since the shrunk height above replaces the outer height and would otherwise wipe
    // out the room for the extra lines.
    outer.cy += AddJournalLine();
    UINT flags = SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    if (!shownBefore_) {
        // Centred on the main window, the hidden start window in the middle of the desktop.
        shownBefore_ = true;
        RECT main{};
        GetWindowRect(program_.Form1().Hwnd(), &main);
        // Midpoint less half the width: a main window from 0 to 1920 and an outer width of 800
        // give 960 - 400 = 560.
        x = (main.left + main.right) / 2 - outer.cx / 2;
        y = (main.top + main.bottom) / 2 - outer.cy / 2;
    } else {
        // On later showings x and y are still 0, and this flag makes SetWindowPos ignore them, so
        // the window stays where the pupil left it.
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(hwnd_, HWND_TOPMOST, x, y, outer.cx, outer.cy, flags);
    // Armed before the window is shown, because WM_ACTIVATE can arrive while the calls below are
    // still running and is ignored when unarmed.
    armed_ = true;
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
}

// The time-out line comes first because its label then becomes the anchor for the journal's. A
// line is skipped when its text is empty or its label already exists, so no font handle is
// overwritten. At a factor of 1, both lines together add 23 + 20 = 43.
int TWinForm31::AddJournalLine() {
    int added = 0;
    if (!timeOutLine_.empty() && timeOutLabel_ == nullptr)
        added += AddLine(timeOutLine_, 16, timeOutLabel_, timeOutFont_);
    if (!journalLine_.empty() && journalLabel_ == nullptr)
        added += AddLine(journalLine_, 13, journalLabel_, journalFont_);
    return added;
}

int TWinForm31::AddLine(const std::wstring& text, int fontPx, HWND& label, HFONT& font) {
    // Below everything else, the window taller by it: every control stays where it was drawn.
    const double dpi = DpiFactor();
    // The log's own style bit is read, not IsWindowVisible, which would also answer false while
    // the parent window is hidden.
    const HWND memo = ControlHwnd("Memo1");
    // Not yet shown, the log is visible unless hidden for want of wrong answers.
    const HWND above = timeOutLabel_ != nullptr ? timeOutLabel_
                       : (GetWindowLongPtrW(memo, GWL_STYLE) & WS_VISIBLE) != 0
                           ? memo
                           : ControlHwnd("Bevel6");
    RECT r{};
    GetWindowRect(above, &r);
    // The two points are the rectangle's corners, turned from screen to client coordinates, in
    // which child windows are placed.
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    RECT client{};
    // Only the width is used: the window has not yet been made taller, so the label may lie below
    // the present client area until ShowFromTestRun resizes it.
    GetClientRect(hwnd_, &client);
    const int lineHeight = Scaled(fontPx + 7, dpi);
    // Both results are written through the references into the members, where the destructor finds
    // the font and the next call finds the label.
    font = ArialFont(Scaled(fontPx, dpi));
    label =
        CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX,
                        Scaled(12, dpi), r.bottom + Scaled(2, dpi), client.right - Scaled(24, dpi),
                        lineHeight, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(label, SW_SHOW);
    return lineHeight;
}

void TWinForm31::FormActivate() {
    // Once, when the window is shown: an error box over it activates it again.
    if (!armed_)
        return;
    // Cleared before the work starts, so an activation caused by an error box during ShowSummary
    // returns at the check above.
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
    // An empty selection at 0 puts the caret at the start, and the next message scrolls to the
    // caret, so the order matters.
    SendMessageW(log, EM_SETSEL, 0, 0);
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
    // Written before the calculation, so this text stays if ComputeGrade throws. The calculation
    // reads Label7 and Label6 back from the window, so both must be filled by now.
    SetText("Label9", Wide(summary.Grade));
    // A total that is not a number, or 0, leaves the grade at "2" and shows the error.
    program_.Guarded([this] {
        SetText("Label9", Wide(ComputeGrade(Utf8(Text("Label7")), Utf8(Text("Label6")))));
    });
}

void TWinForm31::FormClose() {
    program_.Flow().ResultWindowClosed();
}

void TWinForm31::ClearChart() {
    slices_.clear();
    // No background erase is asked for, since DrawChart fills its whole rectangle itself.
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
    // The break goes before a new line, not after it, so the log never ends in an empty row: "a"
    // and then "b" give "a", a break, "b".
    const std::wstring piece = (GetWindowTextLengthW(log) > 0 ? L"\r\n" : L"") + WithCrLf(line);
    const LRESULT end = GetWindowTextLengthW(log);
    // An empty selection at the end makes EM_REPLACESEL insert there instead of overwriting what
    // the log holds.
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
}

// The legend is measured first, because its left edge limits the plot square, and the pie is then
// fitted using the largest mark. Slices are drawn before marks.
void TWinForm31::DrawChart(HDC dc, const RECT& r) {
    const double f = factor_;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const std::vector<PieChart::TSlice> slices = PieChart::Arrange(slices_);

    HFONT font = ArialFont(Scaled(16, f));
    // Selected before any measuring, as the text metrics and extents below are those of the font
    // in the device context.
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
    // Worked out from the right edge: width 400, a longest name of 60 and a factor of 1 give 400 -
    // 12 - 60 - 10 - 5 = 313.
    const int legendLeft = width - Scaled(12, f) - legendText - marker - gap;
    int legendTop = (height - lineHeight * static_cast<int>(slices.size())) / 2;
    for (const PieChart::TSlice& slice : slices) {
        HBRUSH brush = CreateSolidBrush(ToColorRef(slice.Color));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        const int top = legendTop + (lineHeight - marker) / 2;
        Rectangle(dc, legendLeft, top, legendLeft + marker, top + marker);
        // The old objects go back first: a brush must not be deleted while it is selected into a
        // device context.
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
    // The smaller of the free height and width: height 200 and legendLeft 313 give min(180, 290) =
    // 180. A window too narrow for the legend gives 0, not a negative side.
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
    // Degrees run clockwise from the top, with y growing downwards: around (100, 100) with radius
    // 50, angle 0 is (100, 50) and 90 is (150, 100).
    const auto at = [](PieChart::TPoint centre, double radius, double angle) {
        const double radians = angle * 3.14159265358979323846 / 180;
        return POINT{static_cast<LONG>(std::lround(centre.X + std::sin(radians) * radius)),
                     static_cast<LONG>(std::lround(centre.Y - std::cos(radians) * radius))};
    };
    for (const PieChart::TSlice& slice : slices) {
        // A slice that is not drawn gets no sector and no mark, but it keeps its legend row.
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
            // For a start of 0 and a span of 90, the arc runs from three o'clock back to twelve,
            // the upper right quarter. Swapping the two points would draw the other three
            // quarters.
            const POINT to = at(c, pie.Radius, slice.StartAngle);
            Pie(dc, left, top, right, bottom, from.x, from.y, to.x, to.y);
        }
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    // The percentage marks, each on its arm with a line under it.
    for (const PieChart::TSlice& slice : slices) {
        // A second pass, so that no sector painted later can cover a mark.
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
        // The underline continues from the arm's end to the far side of the text: the box's left
        // edge when the text lies left of the arm, otherwise its right edge.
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
        // Posted, not called, so the activation finishes before the summary runs and perhaps opens
        // an error box. Two activations may both post before the first is handled; FormActivate
        // checks the flag again and ignores the second.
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
    case WM_CTLCOLORSTATIC:
        // Only the journal's label is coloured here; other static controls, the time-out line
        // among them, go on to the base class.
        if (journalLabel_ != nullptr && reinterpret_cast<HWND>(lParam) == journalLabel_) {
            // The quiet line: dark grey on the window's white.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(0x80, 0x80, 0x80));
            // This colours the cells behind the letters, and the returned brush fills the rest of
            // the label, so both must be white. A stock brush needs no deleting.
            SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
            result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
            return true;
        }
        break;
    default:
        break;
    }
    return TWinForm::HandleMessage(message, wParam, lParam, result);
}
