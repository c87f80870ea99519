// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawn layout of the three windows (layout/Tables.h) in Qt's terms: the start window, the
// testing window and the result window. The windows are built from these rows, and the layout
// test walks the same rows.

#include "layout/Tables.h"
#include "ui/LayoutTable.h"

#include <span>

struct TWindowSpec {
    const char* Caption;
    QSize Client; // the client area; empty when the window is maximised
    int FontPx;   // the window's default font, Arial
};

extern const TWindowSpec Form1Window;
extern const TWindowSpec Form2Window;
extern const TWindowSpec Form31Window;

std::span<const TControlSpec> Form1Layout();
std::span<const TControlSpec> Form2Layout();
std::span<const TControlSpec> Form31Layout();

// The testing window when it is not maximised: its outer frame.
inline constexpr QRect Form2RestoredFrame{
    Layout::Form2RestoredFrame.X, Layout::Form2RestoredFrame.Y, Layout::Form2RestoredFrame.W,
    Layout::Form2RestoredFrame.H};
