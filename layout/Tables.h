// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawn layout of the three windows as tables: the start window, the testing window and the
// result window, one row per control. Both window layers build their windows from these rows,
// and their layout tests walk the same rows, so a position is written here once.

#include "layout/Layout.h"

#include <span>
#include <string_view>

namespace Layout {

using namespace Colors;

// The tables are constant arrays in which a control names its parent by string and is placed
// relative to that parent, while a row without one is placed in the window's client area. A
// parent's row stands ahead of its children's, so one pass in table order meets it first; TimeLeft
// is apart, its GroupBox3 being a row of Form2Controls. FindRow searches one table by name and
// Extent measures one table's top-level rows. Names repeat between tables, Label1 for example, so
// a lookup must be given the right window's table. The window rows add the caption, the client
// size and the font for rows whose FontPx is 0.
inline constexpr TControlRow Form1Controls[] = {
    {.Name = "Label1",
     .Kind = TKind::Label,
     .Geometry = {16, 4, 305, 49},
     .FontPx = 19,
     .Text = "Для начала тестирования откройте тестовый файл",
     .Align = TAlign::TopCentre,
     .WordWrap = true},
    {.Name = "Button1",
     .Kind = TKind::Button,
     .Geometry = {100, 68, 137, 33},
     .Text = "Открыть тест",
     .AccessibleName = "Открыть тест"},
};

// A timed test's countdown, in the free stretch of GroupBox3 between the last answer box and the
// total; made only for a test with a time limit, so that the window of any other is as drawn.
inline constexpr TControlRow Form2TimeLeft[] = {
    {.Name = "TimeLeft",
     .Kind = TKind::Label,
     .Parent = "GroupBox3",
     .Geometry = {722, 28, 192, 28},
     .FontPx = 21,
     .TextColor = Navy,
     .Align = TAlign::TopCentre,
     .AccessibleName = "Оставшееся время"},
};

// Child positions count from the group box's corner: StaticText1 at (296, 16) in GroupBox3 at (4,
// 624) lies at (300, 640) in the window. The four answers in GroupBox2 repeat every 80 pixels:
// labels at 12, 92, 172, 252 and memos at 16, 96, 176, 256. A bevel draws only its bottom edge, so
// Bevel1, from 84 to 94, puts its rule in the gap between Memo2's end at 86 and Memo3's start at
// 96, although the rectangles overlap. Moving one answer means moving its label, memo and bevel
// together. Fields must be initialised in the order TControlRow declares them.
inline constexpr TControlRow Form2Controls[] = {
    {.Name = "Label11",
     .Kind = TKind::Label,
     .Geometry = {32, 8, 965, 25},
     .FontPx = 21,
     .TextColor = Navy,
     .Align = TAlign::TopCentre,
     .AccessibleName = "Тест"},

    {.Name = "GroupBox1", .Kind = TKind::GroupBox, .Geometry = {4, 40, 1013, 237}},
    // Fills the frame below the (empty) caption line of the group box.
    {.Name = "Memo1",
     .Kind = TKind::Memo,
     .Parent = "GroupBox1",
     .Geometry = {2, 20, 1009, 215},
     .FontPx = 29,
     .Bold = true,
     .Background = White,
     .Align = TAlign::TopCentre,
     .Hint = "Выберите правильный ответ на данный вопрос",
     .AccessibleName = "Вопрос"},

    {.Name = "GroupBox2", .Kind = TKind::GroupBox, .Geometry = {4, 284, 1013, 333}},
    {.Name = "Label1",
     .Kind = TKind::Label,
     .Parent = "GroupBox2",
     .Geometry = {8, 12, 0, 0},
     .FontPx = 24,
     .Text = "а)"},
    {.Name = "Label2",
     .Kind = TKind::Label,
     .Parent = "GroupBox2",
     .Geometry = {8, 92, 0, 0},
     .FontPx = 24,
     .Text = "б)"},
    {.Name = "Label3",
     .Kind = TKind::Label,
     .Parent = "GroupBox2",
     .Geometry = {8, 172, 0, 0},
     .FontPx = 24,
     .Text = "в)"},
    {.Name = "Label4",
     .Kind = TKind::Label,
     .Parent = "GroupBox2",
     .Geometry = {12, 252, 0, 0},
     .FontPx = 24,
     .Text = "г)"},
    {.Name = "Memo2",
     .Kind = TKind::Memo,
     .Parent = "GroupBox2",
     .Geometry = {32, 16, 973, 70},
     .FontPx = 21,
     .Background = White,
     .AccessibleName = "Текст ответа а"},
    {.Name = "Memo3",
     .Kind = TKind::Memo,
     .Parent = "GroupBox2",
     .Geometry = {32, 96, 973, 70},
     .FontPx = 21,
     .Background = White,
     .AccessibleName = "Текст ответа б"},
    {.Name = "Memo4",
     .Kind = TKind::Memo,
     .Parent = "GroupBox2",
     .Geometry = {32, 176, 969, 70},
     .FontPx = 21,
     .Background = White,
     .AccessibleName = "Текст ответа в"},
    {.Name = "Memo5",
     .Kind = TKind::Memo,
     .Parent = "GroupBox2",
     .Geometry = {32, 256, 969, 70},
     .FontPx = 21,
     .Background = White,
     .AccessibleName = "Текст ответа г"},
    {.Name = "Bevel1", .Kind = TKind::Bevel, .Parent = "GroupBox2", .Geometry = {0, 84, 1007, 10}},
    {.Name = "Bevel3", .Kind = TKind::Bevel, .Parent = "GroupBox2", .Geometry = {0, 164, 1007, 10}},
    {.Name = "Bevel4", .Kind = TKind::Bevel, .Parent = "GroupBox2", .Geometry = {0, 244, 1007, 10}},

    {.Name = "GroupBox3",
     .Kind = TKind::GroupBox,
     .Geometry = {4, 624, 1009, 73},
     .Background = White},
    {.Name = "Label7",
     .Kind = TKind::Label,
     .Parent = "GroupBox3",
     .Geometry = {40, 24, 0, 0},
     .FontPx = 37,
     .TextColor = Green,
     .Align = TAlign::Middle,
     .Hint = "Номер текущего вопроса",
     .AccessibleName = "Номер вопроса"},
    {.Name = "Label9",
     .Kind = TKind::Label,
     .Parent = "GroupBox3",
     .Geometry = {922, 23, 0, 0},
     .FontPx = 37,
     .TextColor = Navy,
     .Align = TAlign::Middle,
     .AccessibleName = "Всего вопросов"},
    {.Name = "StaticText1",
     .Kind = TKind::StaticText,
     .Parent = "GroupBox3",
     .Geometry = {296, 16, 53, 50},
     .FontPx = 37,
     .Background = SkyBlue,
     .Text = "а",
     .Align = TAlign::Middle,
     .HandCursor = true,
     .AccessibleName = "Ответ а"},
    {.Name = "StaticText2",
     .Kind = TKind::StaticText,
     .Parent = "GroupBox3",
     .Geometry = {364, 16, 53, 49},
     .FontPx = 37,
     .Background = SkyBlue,
     .Text = "б",
     .Align = TAlign::Middle,
     .HandCursor = true,
     .AccessibleName = "Ответ б"},
    {.Name = "StaticText3",
     .Kind = TKind::StaticText,
     .Parent = "GroupBox3",
     .Geometry = {596, 16, 53, 50},
     .FontPx = 37,
     .Background = SkyBlue,
     .Text = "в",
     .Align = TAlign::Middle,
     .HandCursor = true,
     .AccessibleName = "Ответ в"},
    {.Name = "StaticText4",
     .Kind = TKind::StaticText,
     .Parent = "GroupBox3",
     .Geometry = {660, 16, 53, 50},
     .FontPx = 37,
     .Background = SkyBlue,
     .Text = "г",
     .Align = TAlign::Middle,
     .HandCursor = true,
     .AccessibleName = "Ответ г"},
    {.Name = "Button1",
     .Kind = TKind::Button,
     .Parent = "GroupBox3",
     .Geometry = {436, 16, 137, 49},
     .FontPx = 21,
     .Text = "ответил(а)",
     .HandCursor = true,
     .AccessibleName = "ответил(а)"},
};

// No row here has a parent, so all positions are in client coordinates. The texts and rules keep
// to the left column, which ends at x = 321; the frame Bevel6 starts at 324 and surrounds Chart1
// without being its parent, so moving the frame does not move the chart. The bevels may overlap
// the texts above them because only their bottom edge is drawn: Bevel3 spans 88 to 102 and crosses
// Label11's box, which ends at 99, yet its rule falls below that box.
inline constexpr TControlRow Form31Controls[] = {
    {.Name = "Label1",
     .Kind = TKind::Label,
     .Geometry = {96, 4, 0, 0},
     .FontPx = 27,
     .Text = "Результат"},
    {.Name = "Bevel4", .Kind = TKind::Bevel, .Geometry = {0, 28, 321, 14}},
    {.Name = "Label10", .Kind = TKind::Label, .Geometry = {4, 44, 0, 0}, .Text = "Тест"},
    {.Name = "Label11",
     .Kind = TKind::Label,
     .Geometry = {4, 72, 317, 27},
     .FontPx = 24,
     .TextColor = Navy},
    {.Name = "Bevel3", .Kind = TKind::Bevel, .Geometry = {0, 88, 321, 14}},
    {.Name = "Label2", .Kind = TKind::Label, .Geometry = {4, 112, 0, 0}, .Text = "Всего вопросов"},
    {.Name = "Label6",
     .Kind = TKind::Label,
     .Geometry = {168, 100, 0, 0},
     .FontPx = 37,
     .TextColor = Maroon},
    {.Name = "Bevel1", .Kind = TKind::Bevel, .Geometry = {0, 128, 321, 18}},
    {.Name = "Label3", .Kind = TKind::Label, .Geometry = {4, 156, 0, 0}, .Text = "Верных ответов"},
    {.Name = "Label7",
     .Kind = TKind::Label,
     .Geometry = {168, 144, 0, 0},
     .FontPx = 37,
     .TextColor = Green},
    {.Name = "Bevel2", .Kind = TKind::Bevel, .Geometry = {0, 172, 321, 18}},
    {.Name = "Label8",
     .Kind = TKind::Label,
     .Geometry = {56, 208, 0, 0},
     .FontPx = 27,
     .Text = "Отметка"},
    {.Name = "Label9",
     .Kind = TKind::Label,
     .Geometry = {165, 188, 0, 0},
     .FontPx = 64,
     .TextColor = Red},
    {.Name = "Bevel5", .Kind = TKind::Bevel, .Geometry = {0, 244, 321, 18}},
    {.Name = "Label4",
     .Kind = TKind::Label,
     .Geometry = {12, 268, 0, 0},
     .Text = "Ошибки допущены в вопросах:"},
    {.Name = "Label5",
     .Kind = TKind::Label,
     .Geometry = {12, 296, 305, 53},
     .TextColor = Maroon,
     .WordWrap = true},
    {.Name = "Bevel6", .Kind = TKind::BoxBevel, .Geometry = {324, 4, 485, 349}},
    {.Name = "Chart1", .Kind = TKind::Chart, .Geometry = {328, 8, 477, 337}},
    {.Name = "Memo1", .Kind = TKind::Log, .Geometry = {12, 356, 793, 217}, .FontPx = 21},
};

// The client area is larger than what the rows cover: Extent(Form1Controls) is 321 by 101, from
// Label1's right edge and Button1's bottom edge. Button1 has no FontPx and so takes the 16 given
// here.
inline constexpr TWindowRow Form1Window{"Viradava - Ученик", {334, 113}, 16};
// The empty braces make Client 0 by 0, the mark of a maximised window, so it must not be used as a
// real size. The rows with texts in Form2Controls all set their own FontPx.
inline constexpr TWindowRow Form2Window{"Viradava - Ученик", {}, 16};
// The width of 809 is exactly Bevel6's right edge, 324 + 485, and the height of 577 leaves 4
// pixels under Memo1, which ends at 356 + 217 = 573. Widening either control means enlarging this
// size too. The 21 applies to rows such as Label10 and Label5 that give no FontPx.
inline constexpr TWindowRow Form31Window{"Viradava - Ученик - Результат", {809, 577}, 21};

// The testing window when it is not maximised: its outer frame.
inline constexpr TRect Form2RestoredFrame{82, 51, 993, 674};

// Finds a row by its control's name; nullptr when there is none.
constexpr const TControlRow* FindRow(std::span<const TControlRow> table, std::string_view name) {
    for (const TControlRow& row : table) {
        // The comparison goes through string_view, so it is by characters and not by pointer, and
        // case matters. Name must therefore never be null. With a duplicate name the first row
        // wins. The result points into the caller's table, so it lives only as long as that array
        // does.
        if (name == row.Name)
            return &row;
    }
    return nullptr;
}

// The size the table's top-level controls cover, from (0, 0) to their right and bottom edges.
constexpr TSize Extent(std::span<const TControlRow> table) {
    // Starts at 0 by 0, which is also the result for a table with no measurable top-level row.
    TSize extent;
    for (const TControlRow& row : table) {
        // A child's rectangle is relative to its parent, so comparing it with window coordinates
        // would be meaningless. An auto-sized row has no known size until its text is measured, so
        // it is left out as well, and its text may reach beyond the result.
        if (row.Parent == nullptr && !row.AutoSize()) {
            // Width and height grow independently and may come from different rows: in
            // Form31Controls the width of 809 comes from Bevel6 and the height of 573 from Memo1.
            extent.W = extent.W > row.Geometry.Right() ? extent.W : row.Geometry.Right();
            extent.H = extent.H > row.Geometry.Bottom() ? extent.H : row.Geometry.Bottom();
        }
    }
    return extent;
}

} // namespace Layout
