// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small layer that stands in for the Windows calls the working copy relies on: the directory
// that holds it (a private one of the user's) and flushing a file to the disk. Tests may watch
// the writes and flushes of a wipe through the hooks. Platform.cpp holds it for Linux,
// WinPlatform.cpp for Windows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#ifndef _WIN32
#include <sys/uio.h>
#endif

#if defined(_WIN32) && defined(GetWindowsDirectory)
// windows.h names its own pair of functions GetWindowsDirectory (a macro for GetWindowsDirectoryW):
// the name here is this layer's.
#undef GetWindowsDirectory
#endif

namespace Platform {

#ifdef _WIN32
// A file is a HANDLE; INVALID_HANDLE_VALUE is none.
using TNativeFile = void*;
inline const TNativeFile NoFile = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
// One piece of a batch of writes, named as POSIX names iovec's members.
struct TWritePiece {
    void* iov_base;
    std::size_t iov_len;
};
inline constexpr char PathSeparator = '\\';
#else
using TNativeFile = int;
inline constexpr TNativeFile NoFile = -1;
using TWritePiece = iovec;
inline constexpr char PathSeparator = '/';
#endif

// The directory for the working copy, without a trailing separator. On Linux: $XDG_RUNTIME_DIR
// when it is a directory of the user's, not a symlink and closed to group and others; otherwise
// "viradava-<uid>" in the system's temporary directory, made with mode 0700. On Windows:
// %LOCALAPPDATA%\Viradava, made with rights for the user alone. Raises EWorkDirError when that
// one exists but is unsafe, or cannot be made.
std::string GetWindowsDirectory();
#ifdef _WIN32
// Where windows.h comes after this header, it turns the name above into this one.
inline std::string GetWindowsDirectoryW() {
    return GetWindowsDirectory();
}
#endif

// Checks that dir is a real directory of the user's, closed to everyone else (on Linux: to group
// and others; on Windows: owned by the user, no link, and no right granted to anyone but the user
// and the system); the reason in Russian when it is not.
std::string PrivateDirectoryProblem(const std::string& dir);

// The writes and flushes of WipeFile go through these, so that a test can watch them. A wipe
// hands over its writes in batches: each piece of a batch is one write of the block, written
// one after another at the file's position (writev; WriteFile piece by piece on Windows).
struct TFileHooks {
    std::function<ssize_t(TNativeFile fd, const TWritePiece* pieces, int count)> Write;
    std::function<int(TNativeFile fd)> FlushFileBuffers;
};
TFileHooks& FileHooks();

} // namespace Platform
