// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's program takes itself out of reach of a debugger of the same account and out of
// core dumps, since its memory holds the test with every right answer.

#include "core/system/Process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tests/support/Unprivileged.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether a program of the same account, here the parent, may attach to a child as a debugger,
// when the child has forbidden it or not. As an ordinary user: root may trace anything.
bool ParentMayTrace(bool forbidden) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // A process that has just changed its user (AsUnprivilegedUser's) starts out of reach:
        // the child is made traceable first, as a program started anew is.
        ::prctl(PR_SET_DUMPABLE, 1);
        if (forbidden && !Platform::ForbidDumpsAndDebugging())
            ::_exit(1);
        const char ready = 'r';
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], &ready, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(pipe[1]);
    char ready = 0;
    const bool started = ::read(pipe[0], &ready, 1) == 1;
    ::close(pipe[0]);
    bool traced = false;
    if (started && ::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0) {
        traced = true;
        ::waitpid(child, nullptr, 0);
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return traced;
}

} // namespace

TEST(Process, ForbiddenDumpsLeaveTheProcessOutOfReachOfTheSameAccountsDebugger) {
    EXPECT_TRUE(AsUnprivilegedUser([](const TTempDir&) {
        // Without it the same account may trace the program; with it, it may not.
        const bool before = ParentMayTrace(false);
        const bool after = ParentMayTrace(true);
        EXPECT_TRUE(before);
        EXPECT_FALSE(after);
        return before && !after;
    }));
}

TEST(Process, ForbiddenDumpsTurnTheDumpableFlagOff) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(Platform::ForbidDumpsAndDebugging() && ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1) << "the test's own process is untouched";
}
#else
TEST(Process, ForbiddingDumpsSucceedsOnWindows) {
    EXPECT_TRUE(Platform::ForbidDumpsAndDebugging());
}
#endif
