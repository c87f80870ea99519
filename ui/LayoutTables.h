// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawn layout of the three windows (layout/Tables.h) as the Qt windows build it: the start
// window, the testing window and the result window. BuildControls makes the controls of a table
// of layout/'s rows and ApplyLayout places them, at the drawn size or scaled down; the layout
// test walks the same rows. The controls of our own are in Controls.

#include "layout/Layout.h"
#include "layout/Tables.h"
#include "ui/Look.h"

#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <span>

class QLabel;

using TKind = Layout::TKind;
using TControlRow = Layout::TControlRow;

struct TWindowSpec {
    const char* Caption;
    QSize Client; // the client area; empty when the window is maximised
    int FontPx;   // the window's default font, Arial
};

extern const TWindowSpec Form1Window;
extern const TWindowSpec Form2Window;
extern const TWindowSpec Form31Window;

inline constexpr std::span<const TControlRow> Form1Layout() {
    return Layout::Form1Controls;
}
inline constexpr std::span<const TControlRow> Form2Layout() {
    return Layout::Form2Controls;
}
inline constexpr std::span<const TControlRow> Form31Layout() {
    return Layout::Form31Controls;
}

// The testing window when it is not maximised: its outer frame.
inline constexpr QRect Form2RestoredFrame{
    Layout::Form2RestoredFrame.X, Layout::Form2RestoredFrame.Y, Layout::Form2RestoredFrame.W,
    Layout::Form2RestoredFrame.H};

// A row's rectangle, colour and alignment in Qt's terms.
QRect ToQRect(const Layout::TRect& rect);
// An opaque QRgb, or 0 for Layout::Transparent.
QRgb ToQRgb(Layout::TColor color);
Qt::Alignment ToQtAlignment(Layout::TAlign align);

using TControls = QMap<QString, QWidget*>;

// Makes every control of the table under root, named after its row, and places it at scale 1.
TControls BuildControls(QWidget* root, std::span<const TControlRow> table, const QFont& baseFont);

// Places and sizes the controls, geometry and fonts multiplied by factor (1 = as drawn).
void ApplyLayout(const TControls& controls, std::span<const TControlRow> table,
                 const QFont& baseFont, double factor);

// The size the table's top-level controls cover, from (0, 0) to their right and bottom edges
// (Layout::Extent as a QSize).
QSize LayoutExtent(std::span<const TControlRow> table);

// Sizes a label of automatic size to its text, one line high also while it is empty (QLabel
// keeps the size hint of the font it had when it was empty).
void FitLabelToText(QLabel* label);

// The control a table made under this name, as the class its kind makes. dynamic_cast rather
// than qobject_cast: TMemoText and TBevel add no signals and so no meta-object of their own.
// A name the table lacks, or the wrong class, is a slip in the window's code.
template <class T> T* ControlNamed(const TControls& controls, const char* name) {
    T* control = dynamic_cast<T*>(controls.value(QString::fromUtf8(name)));
    Q_ASSERT_X(control, "ControlNamed", name);
    return control;
}
