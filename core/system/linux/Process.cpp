// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

bool ForbidDumpsAndDebugging() {
    // The flag is the process's: a core dump is not written, ptrace from a program of the same
    // account is refused, and /proc/<pid>/ belongs to root. A program started later with exec
    // gets it back, which the pupil's program does not do.
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool OpenInBrowser(const std::string& url) {
    // Twice forked, so that the browser is nobody's child here and leaves no zombie, with its
    // output away from the teacher's terminal.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace Platform
