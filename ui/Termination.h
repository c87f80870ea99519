#pragma once
// Ending the program when it is told to go rather than closed: SIGTERM, SIGINT and SIGHUP (a
// terminal or the desktop session going away) and the session manager's logout. Each of them
// wipes the working copy at once, as closing the testing window would, and then ends the event
// loop. A signal handler may do almost nothing, so it only writes a byte into a socket that the
// event loop watches.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TTerminationWatcher : public QObject {
    Q_OBJECT
public:
    // onTerminate runs on the user-interface thread, once per request to go.
    explicit TTerminationWatcher(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TTerminationWatcher() override;
    TTerminationWatcher(const TTerminationWatcher&) = delete;
    TTerminationWatcher& operator=(const TTerminationWatcher&) = delete;

private:
    void SignalArrived();

    std::function<void()> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
};
