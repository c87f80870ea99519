// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Controls.h"

#include "ui/Look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// The fit that the memo and FitFontPixelSize share: from the top a pixel at a time, the first
// size at which fits says yes; minimumPx when none above it does, without trying it. A base
// size below the minimum stays as it is.
template <class TFits> int LargestFittingPixelSize(int basePx, int minimumPx, TFits fits) {
    minimumPx = std::min(minimumPx, basePx);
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
    // The frames around the memo move it without a move of its own; the bar that lies over its
    // scroll bar must follow them.
    for (QWidget* frame = parent; frame != nullptr && !frame->isWindow();
         frame = frame->parentWidget())
        frame->installEventFilter(this);
}

TMemoText::~TMemoText() {
    // The window's bar belongs to the window, which may outlive the memo.
    delete windowScrollBar_.data();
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
    // A text that scrolls is read from its first line.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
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
    UpdateWindowScrollBar();
}

void TMemoText::moveEvent(QMoveEvent* event) {
    QTextEdit::moveEvent(event);
    UpdateWindowScrollBar();
}

void TMemoText::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    UpdateWindowScrollBar();
}

void TMemoText::hideEvent(QHideEvent* event) {
    QTextEdit::hideEvent(event);
    UpdateWindowScrollBar();
}

void TMemoText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        UpdateWindowScrollBar();
}

bool TMemoText::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        UpdateWindowScrollBar();
    return QTextEdit::eventFilter(watched, event);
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

void TMemoText::SetTextWidth(int width) {
    // QTextEdit hands its document the viewport's width on a resize event, which a memo of a
    // window not yet shown has not had; the text must fit the box all the same.
    if (document()->textWidth() != width)
        document()->setTextWidth(width);
}

void TMemoText::SetScrolls(bool scrolls) {
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    UpdateWindowScrollBar();
}

void TMemoText::Refit() {
    if (refitting_)
        return;
    const QScopedValueRollback<bool> refitting(refitting_, true);
    const int basePx = PixelSizeOf(baseFont_);
    const QSize box = contentsRect().size();
    if (box.isEmpty() || text_.isEmpty()) {
        ShowAtPixelSize(basePx);
        SetScrolls(false);
        return;
    }
    // Each size is tried across the whole box, as a text that fits has no bar beside it.
    SetTextWidth(box.width());
    const auto fits = [&] { return document()->size().height() <= box.height(); };
    const int px = LargestFittingPixelSize(basePx, MinimumPixelSize, [&](int trialPx) {
        ShowAtPixelSize(trialPx);
        return fits();
    });
    // Already shown at this size unless none fitted.
    ShowAtPixelSize(px);
    const bool scrolls = px <= MinimumPixelSize && !fits();
    SetScrolls(scrolls);
    // The bar takes its width from the text, as the scroll area lays it out beside the viewport.
    if (scrolls)
        SetTextWidth(box.width() - verticalScrollBar()->sizeHint().width());
}

QScrollBar* TMemoText::ReaderScrollBar() const {
    if (!Scrolls())
        return nullptr;
    return windowScrollBar_ ? windowScrollBar_.data() : verticalScrollBar();
}

void TMemoText::UpdateWindowScrollBar() {
    QWidget* host = window();
    // The testing window disables the frames of the question and the answers so that their
    // texts take no clicks, and with them the memo's own bar. A bar of the window's own, not
    // inside those frames, lies over it and scrolls the text.
    const bool needed = Scrolls() && !isEnabled() && host != this && host->isEnabled();
    if (!needed) {
        delete windowScrollBar_.data();
        return;
    }
    QScrollBar* own = verticalScrollBar();
    if (!windowScrollBar_) {
        auto* bar = new QScrollBar(Qt::Vertical, host);
        bar->setObjectName(objectName() + QStringLiteral("ScrollBar"));
        bar->setAccessibleName(accessibleName());
        bar->setFocusPolicy(Qt::NoFocus);
        connect(own, &QScrollBar::rangeChanged, bar, [bar, own](int minimum, int maximum) {
            bar->setRange(minimum, maximum);
            bar->setPageStep(own->pageStep());
            bar->setSingleStep(own->singleStep());
        });
        connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
        connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
        windowScrollBar_ = bar;
    }
    QScrollBar* bar = windowScrollBar_;
    bar->setRange(own->minimum(), own->maximum());
    bar->setPageStep(own->pageStep());
    bar->setSingleStep(own->singleStep());
    bar->setValue(own->value());
    // Where the scroll area puts its own bar: along the right of the frame's contents. Placed
    // from the memo's geometry, as the scroll area lays out its bar only once it is shown.
    const QRect contents = contentsRect();
    const int width = own->sizeHint().width();
    const QRect inMemo(contents.right() + 1 - width, contents.top(), width, contents.height());
    bar->setGeometry(QRect(mapTo(host, inMemo.topLeft()), inMemo.size()));
    bar->setVisible(isVisibleTo(host));
    bar->raise();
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

namespace {

// Marks the labels that ReadNameWithText made.
const char* const NameWithTextProperty = "viradavaNameWithText";

// The accessible object of such a label: a static text whose name is "name: text" and whose
// value is the text; the description is the tooltip, as for any widget.
class TNameWithTextAccessible : public QAccessibleWidget {
public:
    explicit TNameWithTextAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const QString shown = static_cast<const QLabel*>(widget())->text();
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(QAccessible::Name);
            if (shown.isEmpty())
                return name;
            return name.isEmpty() ? shown : name + QStringLiteral(": ") + shown;
        }
        case QAccessible::Value:
            return shown;
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface* NameWithTextFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label == nullptr || !label->property(NameWithTextProperty).toBool())
        return nullptr;
    return new TNameWithTextAccessible(label);
}

} // namespace

void ReadNameWithText(QLabel* label) {
    static const bool installed = [] {
        QAccessible::installFactory(NameWithTextFactory);
        return true;
    }();
    (void)installed;
    label->setProperty(NameWithTextProperty, true);
    // Qt made the label's accessible object already, when the label was given its text, and
    // keeps it: let it go, so that the next one asked for comes from the factory above.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void AnnounceLabelText(QLabel* label) {
    // QLabel tells of a new text itself only when it has no accessible name.
    QAccessibleEvent nameChanged(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    QAccessibleValueChangeEvent valueChanged(label, label->text());
    QAccessible::updateAccessibility(&valueChanged);
}
