// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ending the program when it is told to go rather than closed: every signal that would end the
// process and can be caught (SIGTERM, SIGINT, SIGHUP and SIGQUIT from a terminal or the session,
// SIGUSR1, SIGUSR2, the timer and resource signals, the real-time ones...). Each of them wipes
// the working copy at once, as closing the testing window would, and then ends the event loop.
// A signal handler may do almost nothing, so it only writes a byte into a socket that the event
// loop watches. SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or past a file-size
// limit then fails with its error and takes the ordinary way. The crash signals keep their
// default; a copy that a crash leaves behind goes when the next program starts. The end of the
// desktop session comes as SIGTERM or SIGHUP or as the display connection closing; the session
// manager's requests to save data (commitDataRequest), which also come for a mere checkpoint and
// for a logout that is then cancelled, are no end and leave the test going.

#include <QObject>

#include <csignal>
#include <functional>
#include <utility>
#include <vector>

class QSocketNotifier;

class TTerminationWatcher : public QObject {
    Q_OBJECT
public:
    // onTerminate runs on the user-interface thread, once per request to go.
    explicit TTerminationWatcher(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TTerminationWatcher() override;
    TTerminationWatcher(const TTerminationWatcher&) = delete;
    TTerminationWatcher& operator=(const TTerminationWatcher&) = delete;

    // The signals that wipe the copy and end the program, and those that are ignored.
    static std::vector<int> EndingSignals();
    static std::vector<int> IgnoredSignals();

private:
    void SignalArrived();

    std::function<void()> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
    // What each signal did before, given back when the watcher goes.
    std::vector<std::pair<int, struct sigaction>> previous_;
};
