// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Process.h"

namespace Platform {

bool ForbidDumpsAndDebugging() {
    // Windows writes no dump of a crashed program unless an administrator asked for one
    // (Windows Error Reporting's LocalDumps), and the owner of a process may always open it
    // for debugging: nothing here takes that right back from the account.
    return true;
}

} // namespace Platform
