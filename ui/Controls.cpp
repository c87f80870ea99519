#include "ui/Controls.h"

#include "ui/Look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The fit that the memo and FitFontPixelSize share: from the top a pixel at a time, the first
// size at which fits says yes; minimumPx when none above it does, without trying it.
template <class TFits> int LargestFittingPixelSize(int basePx, int minimumPx, TFits fits) {
    for (int px = basePx; px > minimumPx; --px) {
        if (fits(px))
            return px;
    }
    return minimumPx;
}

} // namespace

TBevel::TBevel(TShape shape, QWidget* parent) : QWidget(parent), shape_(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    // Lowered: a shadow line with a highlight just below and right of it.
    QPainter painter(this);
    const QColor shadow(0xA0, 0xA0, 0xA0);
    const QColor highlight(Qt::white);
    const int w = width();
    const int h = height();
    if (shape_ == TShape::BottomLine) {
        painter.setPen(shadow);
        painter.drawLine(0, h - 2, w - 1, h - 2);
        painter.setPen(highlight);
        painter.drawLine(0, h - 1, w - 1, h - 1);
        return;
    }
    painter.setPen(shadow);
    painter.drawRect(0, 0, w - 2, h - 2);
    painter.setPen(highlight);
    painter.drawRect(1, 1, w - 2, h - 2);
}

void TStaticText::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(event);
}

void TStaticText::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit Clicked();
}

TMemoText::TMemoText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::NoContextMenu);
    document()->setDocumentMargin(2);
    SetColor(this, QPalette::Base, Qt::white);
}

void TMemoText::SetText(const QString& text) {
    text_ = text;
    // The fit tries the base size first; a text put in at the smaller size the last one needed
    // would be laid out once for nothing. The font changes while the document is empty, which
    // costs no layout.
    const QFont base = BaseFontAt(PixelSizeOf(baseFont_));
    if (font() != base) {
        clear();
        setFont(base);
    }
    setPlainText(text);
    // The layout of each size tried keeps its shaped text, so that the size chosen is not
    // shaped once more to be drawn; QTextLayout lets it go after a layout unless told.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    Refit();
}

void TMemoText::SetBaseFont(const QFont& font) {
    baseFont_ = font;
    Refit();
}

void TMemoText::SetTextColor(QColor color) {
    SetColor(this, QPalette::Text, color);
}

void TMemoText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    Refit();
}

QFont TMemoText::BaseFontAt(int pixelSize) const {
    QFont font = baseFont_;
    font.setPixelSize(pixelSize);
    return font;
}

void TMemoText::ShowAtPixelSize(int pixelSize) {
    const QFont font = BaseFontAt(pixelSize);
    if (font != this->font())
        setFont(font);
}

void TMemoText::Refit() {
    const int basePx = PixelSizeOf(baseFont_);
    const QSize box = contentsRect().size();
    if (box.isEmpty() || text_.isEmpty()) {
        ShowAtPixelSize(basePx);
        return;
    }
    // QTextEdit hands its document the viewport's width on a resize event, which a memo of a
    // window not yet shown has not had; the text must fit the box all the same.
    if (document()->textWidth() != box.width())
        document()->setTextWidth(box.width());
    const int px = LargestFittingPixelSize(basePx, MinimumPixelSize, [&](int trialPx) {
        ShowAtPixelSize(trialPx);
        return document()->size().height() <= box.height();
    });
    // Already shown at this size unless none fitted.
    ShowAtPixelSize(px);
}

int FitFontPixelSize(const QString& text, const QFont& font, QSize box, const QTextOption& option,
                     qreal documentMargin, int minimumPx) {
    const int basePx = PixelSizeOf(font);
    if (box.isEmpty() || text.isEmpty())
        return basePx;
    QTextDocument document;
    document.setDocumentMargin(documentMargin);
    document.setDefaultTextOption(option);
    document.setPlainText(text);
    document.setTextWidth(box.width());
    QFont trial = font;
    return LargestFittingPixelSize(basePx, minimumPx, [&](int px) {
        trial.setPixelSize(px);
        document.setDefaultFont(trial);
        return document.size().height() <= box.height();
    });
}
