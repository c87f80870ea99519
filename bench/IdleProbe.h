// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end point of the start-up figures, shared by the program's start-up and the empty window it
// is held against: once the watched window has been painted and the event loop has gone idle,
// prints the CLOCK_MONOTONIC time and the peak resident set (kB) and leaves at once, so that the
// tear-down is not measured. Qt Widgets only, so that the empty window links nothing else.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

inline long IdleProbePeakKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

inline long long IdleProbeNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class TIdleProbe : public QObject {
public:
    // Watches the window until its first paint; the probe belongs to the window.
    static void Watch(QWidget* window) { window->installEventFilter(new TIdleProbe(window)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // A zero timer fires when the events queued so far, the paint's included, are done.
            QTimer::singleShot(0, this, &TIdleProbe::Report);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit TIdleProbe(QObject* parent) : QObject(parent) {}

    static void Report() {
        const long long now = IdleProbeNowNs();
        std::printf("%lld %ld\n", now, IdleProbePeakKb());
        std::fflush(stdout);
        std::_Exit(0);
    }

    bool painted_ = false;
};
