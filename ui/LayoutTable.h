// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machinery behind the layout tables: one row per control with its designer name, kind,
// parent, place, font size, colours and text, read like the window's design. BuildControls makes
// the controls of a table and ApplyLayout places them, at the drawn size or scaled down. The
// tables themselves are in layout/Tables.h, seen through LayoutTables; the controls of our own
// in Controls.

#include "layout/Layout.h"
#include "ui/Look.h"

#include <QMap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <span>

class QLabel;

using TKind = Layout::TKind;

// A row of a layout table as the Qt windows use it: the same row in Qt's rectangle, colour and
// alignment.
struct TControlSpec {
    const char* Name;
    TKind Kind;
    const char* Parent = nullptr; // nullptr: the window's own area
    QRect Geometry;               // width and height 0: sized to the text ("auto")
    int FontPx = 0;               // character height in pixels; 0: the window's default font
    bool Bold = false;
    QRgb TextColor = Colors::Black;
    QRgb Background = 0; // 0: transparent
    const char* Text = "";
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = false;
    bool HandCursor = false;
    const char* Hint = nullptr;
    const char* AccessibleName = nullptr;

    bool AutoSize() const { return Geometry.width() == 0 && Geometry.height() == 0; }
};

// The row in Qt's terms.
TControlSpec ToControlSpec(const Layout::TControlRow& row);
QRect ToQRect(const Layout::TRect& rect);
// An opaque QRgb, or 0 for Layout::Transparent.
QRgb ToQRgb(Layout::TColor color);

using TControls = QMap<QString, QWidget*>;

// Makes every control of the table under root, named after its row, and places it at scale 1.
TControls BuildControls(QWidget* root, std::span<const TControlSpec> table, const QFont& baseFont);

// Places and sizes the controls, geometry and fonts multiplied by factor (1 = as drawn).
void ApplyLayout(const TControls& controls, std::span<const TControlSpec> table,
                 const QFont& baseFont, double factor);

// The size the table's top-level controls cover, from (0, 0) to their right and bottom edges.
QSize LayoutExtent(std::span<const TControlSpec> table);

// Sizes a label of automatic size to its text, one line high also while it is empty (QLabel
// keeps the size hint of the font it had when it was empty).
void FitLabelToText(QLabel* label);

// Finds a row by its control's name; nullptr when there is none.
const TControlSpec* FindSpec(std::span<const TControlSpec> table, const QString& name);

// The control a table made under this name, as the class its kind makes. dynamic_cast rather
// than qobject_cast: TMemoText and TBevel add no signals and so no meta-object of their own.
// A name the table lacks, or the wrong class, is a slip in the window's code.
template <class T> T* ControlNamed(const TControls& controls, const char* name) {
    T* control = dynamic_cast<T*>(controls.value(QString::fromUtf8(name)));
    Q_ASSERT_X(control, "ControlNamed", name);
    return control;
}
