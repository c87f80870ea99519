// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LayoutTables.h"

#include "ui/Controls.h"

#include <QChartView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Turns the rows of a layout table into Qt widgets and places them. BuildControls walks the rows
// in table order, has MakeControl create the widget for each row's kind, adds the properties that
// kinds share, and ends with ApplyLayout at factor 1. ApplyLayout can run again with another
// factor, because it computes from the drawn geometry in the rows and not from the widgets'
// present geometry. The map from name to widget links the two, so both need the same table. A
// parent's row must stand before its children's, both for making them and for placing them.
QWidget* MakeControl(const TControlRow& row, QWidget* parent) {
    const QString text = QString::fromUtf8(row.Text);
    const Qt::Alignment align = ToQtAlignment(row.Align);
    const QColor textColor = QColor::fromRgba(ToQRgb(row.TextColor));
    switch (row.Kind) {
    case TKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(align);
        label->setWordWrap(row.WordWrap);
        SetColor(label, QPalette::WindowText, textColor);
        return label;
    }
    case TKind::Memo: {
        auto* memo = new TMemoText(parent);
        // The document hands out a copy of its option, so the changed one has to be set back; its
        // other text options stay as they were.
        QTextOption option = memo->document()->defaultTextOption();
        option.setAlignment(align);
        memo->document()->setDefaultTextOption(option);
        memo->SetTextColor(textColor);
        memo->SetText(text);
        return memo;
    }
    case TKind::StaticText: {
        auto* box = new TStaticText(text, parent);
        box->setAlignment(align);
        box->setFrameStyle(QFrame::Box | QFrame::Plain);
        box->setLineWidth(1);
        SetColor(box, QPalette::WindowText, textColor);
        return box;
    }
    case TKind::Button:
        return new QPushButton(text, parent);
    case TKind::GroupBox: {
        // An etched frame without a caption; QGroupBox would add the style's own panel shade.
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(1);
        return frame;
    }
    case TKind::Bevel:
        return new TBevel(TBevel::TShape::BottomLine, parent);
    case TKind::BoxBevel:
        return new TBevel(TBevel::TShape::Box, parent);
    case TKind::Chart:
        return new QChartView(parent);
    case TKind::Log: {
        auto* log = new QPlainTextEdit(parent);
        log->setReadOnly(true);
        log->setLineWrapMode(QPlainTextEdit::NoWrap);
        log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        SetColor(log, QPalette::Text, textColor);
        return log;
    }
    }
    // Reached only for a kind without a case above. A new TKind needs its own case, since
    // BuildControls uses the result straight away.
    return nullptr;
}

// Rounds to the nearest pixel with halves away from zero: 25 at factor 0.5 is 12.5 and gives 13.
int Scaled(int value, double factor) {
    return static_cast<int>(std::lround(value * factor));
}

// The part of a frame inside its drawn edge, in the frame's own coordinates, for a frame of
// this size.
QRect InsideEdge(const QWidget* frame, QSize size) {
    const QRect contents = frame->contentsRect();
    // QRect::right() is left + width - 1, hence the -1: a frame 100 wide with contents from 1 to
    // 98 has a right edge of 100 - 98 - 1 = 1 pixel. The margins are read from the widget as it is
    // now and then applied to the size asked for.
    const QMargins edge(contents.left(), contents.top(), frame->width() - contents.right() - 1,
                        frame->height() - contents.bottom() - 1);
    return QRect(QPoint(0, 0), size).marginsRemoved(edge);
}

// A control drawn inside its frame's edge stays inside it when the layout is scaled down: the
// edge keeps its width in pixels, and rounding the control's scaled edges could put it over
// the frame's line (the question's white box over the right edge of its frame).
QRect KeptInsideFrame(QRect scaled, const TControlRow& row, const TControlRow* parentRow,
                      const QWidget* parent) {
    // Without a parent row the control lies in the window itself, which has no drawn edge here; a
    // parent of automatic size has no drawn size to compare with.
    if (parentRow == nullptr || parentRow->AutoSize())
        return scaled;
    const QRect drawnInside = InsideEdge(parent, ToQRect(parentRow->Geometry).size());
    // The parent's size must already be the scaled one, so ApplyLayout has to place the parent
    // first.
    const QRect inside = InsideEdge(parent, parent->size());
    const QRect drawn = ToQRect(row.Geometry);
    // Each side is held only if it was drawn inside the edge, so a control drawn over the line
    // stays over it. Example: a frame 100 wide at x 0 with a 1 pixel edge holds a child from 1 to
    // 98. At 0.5 the frame is 50 wide with its inside from 1 to 48, the child's right side rounds
    // to 49, and it is cut back to 48. Moving left or top keeps the size, so right and bottom are
    // cut afterwards.
    if (drawn.left() >= drawnInside.left())
        scaled.moveLeft(std::max(scaled.left(), inside.left()));
    if (drawn.top() >= drawnInside.top())
        scaled.moveTop(std::max(scaled.top(), inside.top()));
    if (drawn.right() <= drawnInside.right())
        scaled.setRight(std::min(scaled.right(), inside.right()));
    if (drawn.bottom() <= drawnInside.bottom())
        scaled.setBottom(std::min(scaled.bottom(), inside.bottom()));
    return scaled;
}

constexpr TWindowSpec ToWindowSpec(const Layout::TWindowRow& row) {
    // A zero client size becomes QSize(), which is -1 by -1 and so not valid, instead of a real
    // size of 0 by 0.
    const QSize client =
        row.Client == Layout::TSize{} ? QSize() : QSize(row.Client.W, row.Client.H);
    return {row.Caption, client, row.FontPx};
}

} // namespace

// constinit makes the compiler refuse a run-time initialiser, so these are ready before static
// constructors in other source files run.
constinit const TWindowSpec Form1Window = ToWindowSpec(Layout::Form1Window);
constinit const TWindowSpec Form2Window = ToWindowSpec(Layout::Form2Window);
constinit const TWindowSpec Form31Window = ToWindowSpec(Layout::Form31Window);

QRect ToQRect(const Layout::TRect& rect) {
    return QRect(rect.X, rect.Y, rect.W, rect.H);
}

// Sets the alpha byte to 255 and leaves the rest: 0x123456 becomes 0xFF123456. Transparent is
// tested first, because the OR would make it opaque.
QRgb ToQRgb(Layout::TColor color) {
    return color == Layout::Transparent ? 0 : (0xFF000000u | color);
}

Qt::Alignment ToQtAlignment(Layout::TAlign align) {
    switch (align) {
    // Leaves the switch for the return at the end, which also serves a value outside the enum.
    case Layout::TAlign::TopLeft:
        break;
    case Layout::TAlign::TopCentre:
        return Qt::AlignHCenter | Qt::AlignTop;
    case Layout::TAlign::Middle:
        return Qt::AlignCenter;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

TControls BuildControls(QWidget* root, std::span<const TControlRow> table, const QFont& baseFont) {
    TControls controls;
    for (const TControlRow& row : table) {
        // The parent is looked up among the controls made so far, so a row that stands before its
        // parent finds none.
        QWidget* parent = row.Parent ? controls.value(QString::fromUtf8(row.Parent)) : root;
        Q_ASSERT(parent);
        QWidget* control = MakeControl(row, parent);
        control->setObjectName(QString::fromUtf8(row.Name));
        if (row.Background != Layout::Transparent) {
            control->setAutoFillBackground(true);
            // Two palette roles, because labels and frames fill with Window while text editors
            // fill with Base.
            const QColor background = QColor::fromRgba(ToQRgb(row.Background));
            SetColor(control, QPalette::Window, background);
            SetColor(control, QPalette::Base, background);
        }
        if (row.HandCursor)
            control->setCursor(Qt::PointingHandCursor);
        if (row.Hint)
            control->setToolTip(QString::fromUtf8(row.Hint));
        if (row.AccessibleName) {
            control->setAccessibleName(QString::fromUtf8(row.AccessibleName));
            // A label's name says what its text is, and a screen reader must hear both.
            if (row.Kind == TKind::Label)
                ReadNameWithText(static_cast<QLabel*>(control));
        }
        controls.insert(control->objectName(), control);
    }
    ApplyLayout(controls, table, baseFont, 1.0);
    return controls;
}

void ApplyLayout(const TControls& controls, std::span<const TControlRow> table,
                 const QFont& baseFont, double factor) {
    for (const TControlRow& row : table) {
        QWidget* control = controls.value(QString::fromUtf8(row.Name));
        Q_ASSERT(control);
        // The font goes on before the geometry, since the automatic sizes below are measured from
        // it.
        QFont font = baseFont;
        const int designPx = row.FontPx != 0 ? row.FontPx : PixelSizeOf(baseFont);
        // Qt accepts only pixel sizes above 0, so a very small factor stops at 1.
        font.setPixelSize(std::max(1, Scaled(designPx, factor)));
        font.setBold(row.Bold);
        if (auto* memo = dynamic_cast<TMemoText*>(control))
            memo->SetBaseFont(font);
        else
            control->setFont(font);

        const QRect g = ToQRect(row.Geometry);
        if (row.AutoSize()) {
            control->move(Scaled(g.x(), factor), Scaled(g.y(), factor));
            if (auto* label = qobject_cast<QLabel*>(control))
                FitLabelToText(label);
            else
                control->adjustSize();
        } else {
            // Edges are scaled rather than sizes, so that controls that touch keep touching.
            const int left = Scaled(g.x(), factor);
            const int top = Scaled(g.y(), factor);
            // With factor 0.5, a control at x 5 and 5 wide runs from 3 to 5, and its neighbour at
            // 10 starts at 5. Scaling the width by itself would give 3 and make them overlap by a
            // pixel.
            const QRect scaled(left, top, Scaled(g.x() + g.width(), factor) - left,
                               Scaled(g.y() + g.height(), factor) - top);
            const TControlRow* parentRow =
                row.Parent ? Layout::FindRow(table, row.Parent) : nullptr;
            control->setGeometry(KeptInsideFrame(scaled, row, parentRow, control->parentWidget()));
        }
    }
}

QSize LayoutExtent(std::span<const TControlRow> table) {
    const Layout::TSize extent = Layout::Extent(table);
    return QSize(extent.W, extent.H);
}

void FitLabelToText(QLabel* label) {
    const QFontMetrics metrics(label->font());
    const QSize text = metrics.size(Qt::TextSingleLine, label->text());
    const QMargins frame = label->contentsMargins();
    const int margin = 2 * label->margin();
    label->resize(text.width() + frame.left() + frame.right() + margin,
                  std::max(text.height(), metrics.height()) + frame.top() + frame.bottom() +
                      margin);
}
