// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Process.h"

#include <sys/prctl.h>

namespace Platform {

bool ForbidDumpsAndDebugging() {
    // The flag is the process's: a core dump is not written, ptrace from a program of the same
    // account is refused, and /proc/<pid>/ belongs to root. A program started later with exec
    // gets it back, which the pupil's program does not do.
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace Platform
