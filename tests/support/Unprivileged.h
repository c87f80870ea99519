// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a piece of a test as an ordinary user. Permission faults (a file without read rights, a
// directory without write rights) do not stop root, and CI runs as root: there the body runs in
// a child process that has become "nobody", in a private directory of its own.

#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// body gets a fresh private directory of the user it runs as; it returns whether it passed.
inline bool AsUnprivilegedUser(const std::function<bool(const TTempDir& dir)>& body) {
    if (::geteuid() != 0) {
        TTempDir dir;
        return body(dir);
    }
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        bool passed = false;
        {
            TTempDir dir;
            passed = body(dir);
        }
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif
