#pragma once
// The windows are built from layout tables: one row per control with its designer name, kind,
// parent, place, font size, colours and text, read like the window's design. BuildControls makes
// the controls of a table and ApplyLayout places them, at the drawn size or scaled down.
// The few control kinds of our own (bevel, clickable text box, self-fitting memo) live here too.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QRect>
#include <QString>
#include <QTextEdit>

#include <functional>
#include <span>
#include <utility>

// The colours the windows use, as 0xAARRGGBB.
namespace Colours {
inline constexpr QRgb White = 0xFFFFFFFF;
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb Navy = 0xFF000080;
inline constexpr QRgb Green = 0xFF008000;
inline constexpr QRgb Maroon = 0xFF800000;
inline constexpr QRgb Red = 0xFFFF0000;
inline constexpr QRgb Blue = 0xFF0000FF;
inline constexpr QRgb Lime = 0xFF00FF00;
inline constexpr QRgb SkyBlue = 0xFFA6CAF0;
inline constexpr QRgb Cream = 0xFFFFFBF0;
} // namespace Colours

enum class TKind {
    Label,      // QLabel
    Memo,       // TMemoText: read-only text that shrinks its font until the text fits
    StaticText, // TStaticText: clickable text box
    Button,     // QPushButton
    GroupBox,   // QFrame: an etched frame without a caption
    Bevel,      // TBevel: a rule along the bottom edge
    BoxBevel,   // TBevel: a rectangular frame
    Chart,      // QChartView
    Log,        // QPlainTextEdit, read-only, both scroll bars
};

struct TControlSpec {
    const char* Name;
    TKind Kind;
    const char* Parent = nullptr; // nullptr: the window's own area
    QRect Geometry;               // width and height 0: sized to the text ("auto")
    int FontPx = 0;               // character height in pixels; 0: the window's default font
    bool Bold = false;
    QRgb TextColour = Colours::Black;
    QRgb Background = 0; // 0: transparent
    const char* Text = "";
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = false;
    bool HandCursor = false;
    const char* Hint = nullptr;
    const char* AccessibleName = nullptr;

    bool AutoSize() const { return Geometry.width() == 0 && Geometry.height() == 0; }
};

// An Arial font of the given character height in pixels (fontconfig gives Liberation Sans).
QFont ArialPx(int pixelSize, bool bold = false);

// Sets a colour role in every colour group, so that a control inside a disabled frame keeps
// its normal colours instead of the greyed ones.
void SetColour(QWidget* widget, QPalette::ColorRole role, QColor colour);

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

// A bevel: a lowered rule along the bottom edge, or a lowered rectangular frame.
// The first activation of a window after it was opened: the window's FormActivate runs whenever
// the window becomes active, and once more after it is shown while armed, should no window
// manager make it active (focus stealing prevention, a bare X server). The handler itself asks
// TakeArmed whether this activation is the first, so that the return from a box changes nothing.
class TFirstActivation : public QObject {
public:
    TFirstActivation(QWidget* window, std::function<void()> formActivate);
    void Arm() { armed_ = true; }
    // True once after each Arm.
    bool TakeArmed() { return std::exchange(armed_, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> formActivate_;
    bool armed_ = false;
};

class TBevel : public QWidget {
public:
    enum class TShape { BottomLine, Box };
    TBevel(TShape shape, QWidget* parent);
    TShape Shape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TShape shape_;
};

// A text box that reacts to a click of the left mouse button like a button does: on release
// inside the box.
class TStaticText : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// A read-only multi-line text without scrolling. A text longer than the box can show is drawn
// in a smaller size of the font, a pixel at a time, until it fits; a text that fits keeps the
// font it was given.
class TMemoText : public QTextEdit {
public:
    explicit TMemoText(QWidget* parent);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    // The size the text would have if it fitted.
    void SetBaseFont(const QFont& font);
    const QFont& BaseFont() const { return baseFont_; }
    void SetTextColour(QColor colour);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refit();

    QString text_;
    QFont baseFont_;
};

// The largest pixel size from font's down to minimumPx at which text, wrapped as option says,
// fits into box (with the document's margin); minimumPx when none does.
int FitFontPixelSize(const QString& text, const QFont& font, QSize box, const QTextOption& option,
                     qreal documentMargin, int minimumPx = 6);
