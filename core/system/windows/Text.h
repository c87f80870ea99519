// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows edge of the program's text: inside, every text is UTF-8; the system speaks UTF-16.
// These convert at that edge, read the environment and turn the system's error codes into the
// errno values whose Russian reasons Errors.h knows. Windows only.

#include <string>
#include <string_view>

namespace WinText {

// UTF-8 to UTF-16 and back; a byte sequence that is not UTF-8 becomes U+FFFD, as does a lone
// surrogate on the way back.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The environment variable in UTF-8; empty when it is not set.
std::string Environment(const char* name);

// The errno value that stands for a Windows error code (GetLastError), EIO for one not known.
int ErrnoFromWin32(unsigned long error);
// errno := ErrnoFromWin32(GetLastError()).
void SetErrnoFromLastError();

// The current user's SID as text ("S-1-5-21-..."), empty when it cannot be had.
std::string CurrentUserSid();

} // namespace WinText
