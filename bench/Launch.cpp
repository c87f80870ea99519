// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program, waits for it and prints the wall time in nanoseconds, from just before the
// fork to its end, and the program's peak resident set in kB (ru_maxrss of wait4). The program's
// standard output is dropped; its standard error is passed on. The peak is the program's own
// because this launcher is small and does nothing else: a forked child begins with a copy of the
// parent's pages as its first peak, which here is far below any program's own.
//   bench_launch PROGRAM [ARGS...]

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    std::fflush(stdout);
    const long long start = NowNs();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("bench_launch: fork");
        return 1;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDOUT_FILENO);
        ::execv(argv[1], argv + 1);
        std::fprintf(stderr, "bench_launch: cannot start %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_launch: wait4");
            return 1;
        }
    }
    const long long end = NowNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_launch: %s failed (status %d)\n", argv[1], status);
        return 1;
    }
    std::printf("%lld %ld\n", end - start, usage.ru_maxrss);
    return 0;
}
