// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pupil's program asks of the system for its own process. While a test runs, the
// process's memory holds the test's text with every right answer: no core dump may take it to
// the disk, and no other program of the same account may read it as a debugger would.

#include <string>

namespace Platform {

// Takes the process out of core dumps and out of reach of another program's debugging (on
// Linux: PR_SET_DUMPABLE 0, which also closes /proc/<pid>/mem and the like to the account and
// holds for the threads started later; on Windows nothing yet: a debugger of the same account
// is not refused there). false when the system refused.
bool ForbidDumpsAndDebugging();
// Opens an address in the user's own browser (on Linux through xdg-open, started apart and not
// waited for; on Windows ShellExecute); false when that could not even be started.
bool OpenInBrowser(const std::string& url);

} // namespace Platform
