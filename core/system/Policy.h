// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the school's policy lives: one setting file of the machine's that only an administrator
// can write and that no variable, argument or file of the user's can replace. Its sections win
// over every other setting (see TSchoolSetting in core/cipher/KeySetting.h).

#include <optional>
#include <string>

namespace Platform {

// The policy file's path: on Linux /etc/viradava/policy.conf (another one only where the build
// was configured with -DVIRADAVA_POLICY_FILE=...); on Windows none yet. Whether the file is
// there is for the reader to find out.
std::optional<std::string> PolicyFile();

// The system's own answer to PolicyFile, from linux/ or windows/.
std::optional<std::string> BuiltPolicyFile();

// For tests only: PolicyFile gives path instead (nullopt gives the built one back). It is a call
// in the program's code, which nothing from outside the program (its environment, its command
// line, a file) reaches: the pupil's program never makes it.
void SetPolicyFileForTests(std::optional<std::string> path);

} // namespace Platform
