// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FirstActivation.h"

#include <QEvent>
#include <QWidget>

// Watches a window's events and runs formActivate_ at once on activation, or through the event
// queue when the window is shown while armed.
TFirstActivation::TFirstActivation(QWidget* window, std::function<void()> formActivate)
    : QObject(window), formActivate_(std::move(formActivate)) {
    // The window is also the parent, so the filter lives as long as the window.
    window->installEventFilter(this);
}

bool TFirstActivation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        formActivate_();
    else if (event->type() == QEvent::Show && armed_)
        QMetaObject::invokeMethod(
            this, [this] { formActivate_(); }, Qt::QueuedConnection);
    // The base class lets the event through, so the window still handles it.
    return QObject::eventFilter(watched, event);
}
