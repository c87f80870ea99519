// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few controls of our own that the layout tables use besides Qt's: a bevel, a text box that
// clicks like a button, a read-only memo that shrinks its font until its text fits, with the
// font fitter behind it, and labels that a screen reader reads by name and text. Where they go
// and what they say is the tables' business.

#include <QLabel>
#include <QPointer>
#include <QTextEdit>

class QScrollBar;

// A bevel: a lowered rule along the bottom edge, or a lowered rectangular frame.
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

// A read-only multi-line text. A text longer than the box can show is drawn in a smaller size
// of the font, a pixel at a time, until it fits; a text that fits keeps the font it was given.
// Below the smallest size that still reads well the memo shrinks no further: a text that does
// not fit even then gets a vertical scroll bar. The sizes are tried in the memo's own document,
// the one that is drawn, so that each text is laid out once for every size tried and not again
// for the box.
class TMemoText : public QTextEdit {
public:
    // The smallest size a text is drawn in, however long it is (a base font smaller than this
    // is not made larger).
    static constexpr int MinimumPixelSize = 11;

    explicit TMemoText(QWidget* parent);
    ~TMemoText() override;

    void SetText(const QString& text);
    QString Text() const { return text_; }
    // The size the text would have if it fitted.
    void SetBaseFont(const QFont& font);
    const QFont& BaseFont() const { return baseFont_; }
    void SetTextColor(QColor color);
    // Whether the text did not fit even at the smallest size and scrolls.
    bool Scrolls() const { return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }
    // The scroll bar the pupil scrolls the text with while it Scrolls: the memo's own, or, while
    // a disabled frame around the memo greys that one out, a bar of the window's own lying over
    // it. nullptr while the text fits.
    QScrollBar* ReaderScrollBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont BaseFontAt(int pixelSize) const;
    // A new font lays the document out again, as QTextEdit hands it on; the same one does not.
    void ShowAtPixelSize(int pixelSize);
    void SetTextWidth(int width);
    void SetScrolls(bool scrolls);
    void Refit();
    void UpdateWindowScrollBar();

    QString text_;
    QFont baseFont_;
    // A change of the scroll bar resizes the viewport, which comes back here as a resize.
    bool refitting_ = false;
    QPointer<QScrollBar> windowScrollBar_;
};

// The largest pixel size from font's down to minimumPx at which text, wrapped as option says,
// fits into box (with the document's margin); minimumPx when none does. The memo's own fit, on
// a document of its own: for a text that has no memo to be measured in.
int FitFontPixelSize(const QString& text, const QFont& font, QSize box, const QTextOption& option,
                     qreal documentMargin, int minimumPx = TMemoText::MinimumPixelSize);

// Makes a label with an accessible name read as the name and the text it shows ("Номер
// вопроса: 3"), with the text also as its value: QLabel's own accessible object would give the
// name alone and hide the text.
void ReadNameWithText(QLabel* label);
// Tells a screen reader that such a label shows a new text.
void AnnounceLabelText(QLabel* label);
