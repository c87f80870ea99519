// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader behind Platform::SystemPolicy on Windows: one registry key made into the text of a
// setting file. Apart from Policy.cpp so that the Windows tests can read a key of their own
// (under HKEY_CURRENT_USER) without touching the machine's policy. Windows only.

#include "core/system/Policy.h"

#include <optional>
#include <string>
#include <windows.h>

namespace WinPolicy {

// Where Group Policy keeps the program's policy, under HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* PolicyKeyPath = L"Software\\Policies\\Viradava";

// The key path under root, named name in the result and its messages, as SystemPolicy describes
// it; nullopt when the key is not there.
std::optional<Platform::TSystemPolicy> ReadPolicyKey(HKEY root, const wchar_t* path,
                                                     const std::string& name);

} // namespace WinPolicy
