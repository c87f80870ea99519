// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/windows/Text.h"

#include <cerrno>
#include <climits>
#include <vector>
#include <windows.h>
// After windows.h, which it builds on.
#include <sddl.h>

namespace WinText {

std::wstring Widen(std::string_view utf8) {
    // The Windows call takes its length as an int and treats a length of zero as an error, so both
    // cases end here with an empty result.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only measures, the second fills. With the length given, no NUL is added to
    // the count and NULs inside the text survive. Flags of 0 mean that malformed UTF-8 becomes
    // U+FFFD instead of failing.
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(utf16.size());
    // Measured first because the sizes differ: one Cyrillic letter is one UTF-16 unit but two
    // UTF-8 bytes. An unpaired surrogate becomes U+FFFD.
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

// A missing variable and an empty one both give ""; Platform::EnvironmentVariable is for callers
// that must tell them apart.
std::string Environment(const char* name) {
    const std::wstring wideName = Widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                    static_cast<DWORD>(value.size()));
        if (got == 0)
            return {};
        if (got < value.size()) {
            value.resize(got);
            return Narrow(value);
        }
        // Too small: got is the size needed, the terminating NUL included.
        value.resize(got);
    }
}

// Lets the Windows code report failures through the same errno values as POSIX code. Several
// errors share one value, so the exact Windows code can't be recovered from the result.
int ErrnoFromWin32(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
        // The value a POSIX non-blocking lock gives when someone else holds the file.
        return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
        // The value POSIX uses for links that can't be followed.
        return ELOOP;
    default:
        // Any code not listed ends here, ERROR_SUCCESS included, so the result is never 0.
        return EIO;
    }
}

// Call it straight after the failed call, before another Windows call can replace the last error.
void SetErrnoFromLastError() {
    errno = ErrnoFromWin32(::GetLastError());
}

// Reads the token of the process, not of a thread that may be impersonating someone. Gives "" on
// any failure, which callers must test before comparing.
std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // Holds a TOKEN_USER with the SID itself behind it, and User.Sid points into this same buffer,
    // so the buffer has to outlive the conversion below.
    std::vector<unsigned char> buffer(256);
    DWORD size = 0;
    bool got = ::GetTokenInformation(token, TokenUser, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), &size) != 0;
    // When 256 bytes are too few, size holds what is needed and one more try is made. The last
    // error is read before CloseHandle can change it.
    if (!got && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(size);
        got = ::GetTokenInformation(token, TokenUser, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &size) != 0;
    }
    ::CloseHandle(token);
    LPSTR text = nullptr;
    // Testing got first keeps the buffer from being read when no token data was written to it.
    if (!got ||
        !::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::string sid = text;
    ::LocalFree(text);
    return sid;
}

} // namespace WinText
