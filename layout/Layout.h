// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the layout tables are written in, with no window toolkit behind them: a rectangle in
// pixels at 96 dots per inch, a colour as 0xRRGGBB, the kinds of controls and how a text sits in
// its control. The Qt windows (ui/) and the Win32 windows (win32/) turn them into their own.

#include <cstdint>

namespace Layout {

// Left, top, width and height in pixels; width and height 0 mean "sized to the text".
struct TRect {
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;

    constexpr int Right() const { return X + W; }
    constexpr int Bottom() const { return Y + H; }
    constexpr bool operator==(const TRect&) const = default;
};

struct TSize {
    int W = 0;
    int H = 0;
    constexpr bool operator==(const TSize&) const = default;
};

// A colour as 0xRRGGBB.
using TColor = std::uint32_t;
// No colour of its own: the control lets its parent show through.
inline constexpr TColor Transparent = 0xFF000000;

namespace Colors {
inline constexpr TColor White = 0xFFFFFF;
inline constexpr TColor Black = 0x000000;
inline constexpr TColor Navy = 0x000080;
inline constexpr TColor Green = 0x008000;
inline constexpr TColor Maroon = 0x800000;
inline constexpr TColor Red = 0xFF0000;
inline constexpr TColor Blue = 0x0000FF;
inline constexpr TColor Lime = 0x00FF00;
inline constexpr TColor SkyBlue = 0xA6CAF0;
inline constexpr TColor Cream = 0xFFFBF0;
} // namespace Colors

enum class TKind {
    Label,      // a text of the window, on its background
    Memo,       // read-only text of several lines, its font shrunk until the text fits
    StaticText, // a clickable text box with a flat frame
    Button,     // a push button
    GroupBox,   // an etched frame without a caption
    Bevel,      // a rule along the bottom edge
    BoxBevel,   // a rectangular frame
    Chart,      // the pie chart
    Log,        // read-only text of many lines with both scroll bars
};

// Where a text sits in its control.
enum class TAlign {
    TopLeft,
    TopCentre, // centred across, from the top
    Middle,    // centred both ways
};

struct TControlRow {
    const char* Name;
    TKind Kind;
    const char* Parent = nullptr; // nullptr: the window's own area
    TRect Geometry;               // width and height 0: sized to the text ("auto")
    int FontPx = 0;               // character height in pixels; 0: the window's default font
    bool Bold = false;
    TColor TextColor = Colors::Black;
    TColor Background = Transparent;
    const char* Text = "";
    TAlign Align = TAlign::TopLeft;
    bool WordWrap = false;
    bool HandCursor = false;
    const char* Hint = nullptr;
    const char* AccessibleName = nullptr;

    constexpr bool AutoSize() const { return Geometry.W == 0 && Geometry.H == 0; }
};

struct TWindowRow {
    const char* Caption;
    TSize Client; // the client area; empty when the window is maximised
    int FontPx;   // the window's default font, Arial
};

} // namespace Layout
