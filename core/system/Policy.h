// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the school's policy lives: a place of the machine's that only an administrator can write
// and that no variable, argument, file or registry key of the user's can replace. On Linux it is
// a setting file; on Windows the registry key that Group Policy writes. Its sections win over
// every other setting (see TSchoolSetting in core/cipher/KeySetting.h).

#include <optional>
#include <string>

namespace Platform {

// The policy file's path: on Linux /etc/viradava/policy.conf (another one only where the build
// was configured with -DVIRADAVA_POLICY_FILE=...); on Windows none, the policy being the
// registry's (SystemPolicy). Whether the file is there is for the reader to find out.
std::optional<std::string> PolicyFile();

// The system's own answer to PolicyFile, from linux/ or windows/.
std::optional<std::string> BuiltPolicyFile();

// A policy the system keeps in a store of its own rather than in a file, given in the policy
// file's form.
struct TSystemPolicy {
    // Where it is, for messages: "HKEY_LOCAL_MACHINE\Software\Policies\Viradava".
    std::string Name;
    // The policy as the text of a setting file in UTF-8: "[Section]\nName=Value\n" and so on.
    std::string Text;
};

// On Windows the key HKEY_LOCAL_MACHINE\Software\Policies\Viradava, which only administrators
// (and Group Policy) write: each subkey holding values is a section of that name, each value a
// line of it (a text as written, no variable expanded; a number in decimal). nullopt when the
// key is not there, and on Linux, where the policy is the file. Raises EKeySettingError, naming
// the key, when it is there but cannot be read, or holds a value of another kind or a name or a
// text that a setting file could not hold (a line end, "=" in a name, "]" in a section's): a
// policy the program cannot read is never passed over. Nothing while a test has set a policy
// file (SetPolicyFileForTests).
std::optional<TSystemPolicy> SystemPolicy();

// The system's own answer to SystemPolicy, from linux/ or windows/.
std::optional<TSystemPolicy> BuiltSystemPolicy();

// For tests only: PolicyFile gives path instead and SystemPolicy nothing (nullopt gives the
// built ones back). It is a call in the program's code, which nothing from outside the program
// (its environment, its command line, a file) reaches: the pupil's program never makes it.
void SetPolicyFileForTests(std::optional<std::string> path);

} // namespace Platform
