#include "ui/Controls.h"

#include "ui/Look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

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
    setPlainText(text);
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

void TMemoText::Refit() {
    QFont font = baseFont_;
    font.setPixelSize(FitFontPixelSize(text_, baseFont_, contentsRect().size(),
                                       document()->defaultTextOption(),
                                       document()->documentMargin()));
    if (font != this->font())
        setFont(font);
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
    QFont trial = font;
    for (int px = basePx; px > minimumPx; --px) {
        trial.setPixelSize(px);
        document.setDefaultFont(trial);
        document.setTextWidth(box.width());
        if (document.size().height() <= box.height())
            return px;
    }
    return minimumPx;
}
