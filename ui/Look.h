// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look every window shares: the palette's colours, the Arial font the windows are drawn in,
// colour roles that hold in every state, and the frame a window manager puts round a window. It
// knows nothing of controls or tables; everything else in ui/ builds on it.

#include "layout/Layout.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>

#include <optional>

class QWidget;

// The colours the windows use (layout/Layout.h), as opaque 0xAARRGGBB.
namespace Colors {
inline constexpr QRgb White = 0xFF000000u | Layout::Colors::White;
inline constexpr QRgb Black = 0xFF000000u | Layout::Colors::Black;
inline constexpr QRgb Navy = 0xFF000000u | Layout::Colors::Navy;
inline constexpr QRgb Green = 0xFF000000u | Layout::Colors::Green;
inline constexpr QRgb Maroon = 0xFF000000u | Layout::Colors::Maroon;
inline constexpr QRgb Red = 0xFF000000u | Layout::Colors::Red;
inline constexpr QRgb Blue = 0xFF000000u | Layout::Colors::Blue;
inline constexpr QRgb Lime = 0xFF000000u | Layout::Colors::Lime;
inline constexpr QRgb SkyBlue = 0xFF000000u | Layout::Colors::SkyBlue;
inline constexpr QRgb Cream = 0xFF000000u | Layout::Colors::Cream;
} // namespace Colors

// An Arial font of the given character height in pixels (fontconfig gives Liberation Sans).
QFont ArialPx(int pixelSize, bool bold = false);

// The character height of a font in pixels, also of one that was given in points.
int PixelSizeOf(const QFont& font);

// Sets a colour role in every colour group, so that a control inside a disabled frame keeps
// its normal colours instead of the greyed ones.
void SetColor(QWidget* widget, QPalette::ColorRole role, QColor color);

// The frame a window manager has put round a top-level window, from the window's frame and
// client geometry; nullopt while there is none, and while the two are caught between two states
// of the window (a size not yet its own, an edge past the other) that make no frame.
std::optional<QMargins> FrameOf(const QWidget* window);
