// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small layer that stands in for the Windows calls the working copy relies on: the directory
// that holds it (a private one of the user's) and flushing a file to the disk. Tests may watch
// the writes and flushes of a wipe through the hooks.

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>

namespace Platform {

// The directory for the working copy, without a trailing "/": $XDG_RUNTIME_DIR when it is a
// directory of the user's, not a symlink and closed to group and others; otherwise
// "viradava-<uid>" in the system's temporary directory, made with mode 0700. Raises
// EWorkDirError when that one exists but is unsafe, or cannot be made.
std::string GetWindowsDirectory();

// Checks that dir is a real directory of the user's, closed to group and others; the reason in
// Russian when it is not.
std::string PrivateDirectoryProblem(const std::string& dir);

// The writes and flushes of WipeFile go through these, so that a test can watch them. A wipe
// hands over its writes in batches: each piece of a batch is one write of the block, written
// one after another at the file's position (writev).
struct TFileHooks {
    std::function<ssize_t(int fd, const iovec* pieces, int count)> Write;
    std::function<int(int fd)> FlushFileBuffers;
};
TFileHooks& FileHooks();

} // namespace Platform
