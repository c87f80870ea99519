// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first activation of a window after it was opened: the window's FormActivate runs whenever
// the window becomes active, and once more after it is shown while armed, should no window
// manager make it active (focus stealing prevention, a bare X server). The handler itself asks
// TakeArmed whether this activation is the first, so that the return from a box changes nothing.

#include <QObject>

#include <functional>
#include <utility>

class QWidget;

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
