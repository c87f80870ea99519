// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BoxCentring.h"

#include "ui/Look.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace {

// The frame that the window manager puts round a top-level window, as far as it is known before
// the box is framed itself: that of another window of the program that the window manager has
// framed, a visible one first. A maximised window is the last choice, as window managers take
// the borders off it. None without a window manager.
QMargins FrameOfOtherWindows(const QWidget* box) {
    std::optional<QMargins> maximised;
    std::optional<QMargins> hidden;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const std::optional<QMargins> margins = window != box ? FrameOf(window) : std::nullopt;
        if (!margins)
            continue;
        if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            maximised = maximised.value_or(*margins);
        else if (!window->isVisible())
            hidden = hidden.value_or(*margins);
        else
            return *margins;
    }
    return hidden.value_or(maximised.value_or(QMargins()));
}

} // namespace

void TScreenCentring::Prepare() {
    // A place of the box's own before it is shown: Qt then places it, not its frame, from the
    // start (a frame's place given before the frame is known comes out differently on different
    // window managers), and QDialog does not guess a place of its own. Centre gives the real one.
    box_.setGeometry(box_.geometry());
}

void TScreenCentring::Shown() {
    Centre(FrameOfOtherWindows(&box_));
}

void TScreenCentring::MovedOrResized() {
    CentreAgainWhenFramed();
}

void TScreenCentring::Event(const QEvent* event) {
    // Active, the box has been framed; its own frame is known now at the latest.
    if (event->type() == QEvent::WindowActivate)
        CentreAgainWhenFramed();
}

// Places the box so that, with this frame round it, the frame's middle is the screen's. It places
// the box itself inside the frame rather than the frame: before the window manager has framed
// the box, Qt cannot place a frame it does not know, and window managers differ in what they make
// of such a place (Openbox keeps the box there and puts the frame round it).
void TScreenCentring::Centre(const QMargins& frame) {
    const QScreen* screen = QApplication::activeWindow() != nullptr
                                ? QApplication::activeWindow()->screen()
                                : box_.screen();
    const QRect area = screen->availableGeometry();
    const QSize outer = box_.size().grownBy(frame);
    centredOuter_ = outer;
    const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    box_.setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), box_.size()));
}

// Once the window manager has framed the box, its frame is known; a guess that was wrong is put
// right. Until then the box has no frame of its own to go by (and while it is being framed, what
// Qt reports may be no frame at all). The pupil's own moves change no size and are left alone.
void TScreenCentring::CentreAgainWhenFramed() {
    if (!box_.isVisible() || centredOuter_.isEmpty())
        return;
    const std::optional<QMargins> frame = FrameOf(&box_);
    if (frame && box_.size().grownBy(*frame) != centredOuter_)
        Centre(*frame);
}
