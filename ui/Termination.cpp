// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Termination.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket pair between the handler and the event loop; one watcher at a time.
int signalSocket[2] = {-1, -1};

extern "C" void OnSignal(int signalNumber) {
    const int savedErrno = errno;
    // The write end does not block: with bytes still unread the event loop is told already, and
    // a flood of signals must not hang the handler on a full socket.
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t ignored = ::write(signalSocket[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

std::vector<int> TTerminationWatcher::EndingSignals() {
    // Each of them ends the process by default. A pupil or the desktop sends them (Ctrl+C,
    // Ctrl+\, kill, a closed terminal, the end of the session), or the system does for a
    // resource limit (SIGXCPU before the kill at the hard limit) or a device (SIGIO, SIGPWR).
    std::vector<int> ending = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGSTKFLT
    ending.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    ending.push_back(SIGPWR);
#endif
    // The C library keeps the first few real-time signals for itself and starts SIGRTMIN above
    // them.
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        ending.push_back(signalNumber);
    return ending;
}

std::vector<int> TTerminationWatcher::IgnoredSignals() {
    // A write to a pipe or socket nobody reads (the display's, a closed terminal's) fails with
    // EPIPE where it is made; past a file-size limit the write of the working copy fails with
    // EFBIG, and the decryption removes the partial copy and reports it, where the signal would
    // have killed the program with the plain text left on disk.
    return {SIGPIPE, SIGXFSZ};
}

// SEGV, BUS, FPE, ILL, ABRT, SYS and TRAP stay as they are. The process that gets one is
// broken: it cannot come back to the event loop, and wiping from inside the handler would run
// the file code on memory that may be corrupt. They also belong to debuggers and to the
// sanitizers. The run lock goes with the process, and the next program to start wipes the copy.

TTerminationWatcher::TTerminationWatcher(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signalNumber : IgnoredSignals()) {
        struct sigaction old {};
        if (::sigaction(signalNumber, &ignore, &old) == 0)
            previous_.emplace_back(signalNumber, old);
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSocket) == 0) {
        notifier_ = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TTerminationWatcher::SignalArrived);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : EndingSignals()) {
            struct sigaction old {};
            if (::sigaction(signalNumber, &action, &old) == 0)
                previous_.emplace_back(signalNumber, old);
        }
    }
}

TTerminationWatcher::~TTerminationWatcher() {
    for (const auto& [signalNumber, old] : previous_)
        ::sigaction(signalNumber, &old, nullptr);
    for (int& fd : signalSocket) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TTerminationWatcher::SignalArrived() {
    // Several signals before the loop came round are one request to go.
    char bytes[64];
    for (;;) {
        const ssize_t got = ::read(signalSocket[1], bytes, sizeof bytes);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        break;
    }
    onTerminate_();
}
