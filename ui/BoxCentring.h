// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's boxes come up: in the middle of the screen with their frame, whatever the
// window manager and whenever it frames them.

#include <QMargins>
#include <QSize>

class QEvent;
class QWidget;

// Keeps a box of the program centred on the screen with the frame the window manager puts round
// it. Before the box is framed its frame is not known: it is centred by the frame of another
// window of the program, and once the window manager has framed it (or the guess was wrong) by
// its own. The box calls Prepare once it is built, and the others from its own event handlers,
// each after the base class's handler.
class TScreenCentring {
public:
    explicit TScreenCentring(QWidget& box) : box_(box) {}

    void Prepare();
    void Shown();
    void MovedOrResized();
    void Event(const QEvent* event);

private:
    void Centre(const QMargins& frame);
    void CentreAgainWhenFramed();

    QWidget& box_;
    QSize centredOuter_;
};
