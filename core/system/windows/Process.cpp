// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Process.h"

#include "core/system/windows/Text.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

namespace Platform {

bool ForbidDumpsAndDebugging() {
    // Windows writes no dump of a crashed program unless an administrator asked for one
    // (Windows Error Reporting's LocalDumps), and the owner of a process may always open it
    // for debugging: nothing here takes that right back from the account.
    return true;
}

bool OpenInBrowser(const std::string& url) {
    const std::wstring wide = WinText::Widen(url);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace Platform
