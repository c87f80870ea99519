// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Policy.h"

namespace Platform {

std::optional<std::string> BuiltPolicyFile() {
    // None yet. %ProgramData% is no place for it: ordinary users may create folders and files
    // there unless an administrator has made the folder first, so a pupil could write the
    // policy; the registry's Policies key (HKLM\Software\Policies), which only administrators
    // write, is the Windows program's counterpart still to come.
    return std::nullopt;
}

} // namespace Platform
