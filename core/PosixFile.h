// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file descriptor that closes itself, with the few calls the core makes on files, and the file
// kit built on it: opening only regular files, reading a whole file up to a size, and writing a
// file atomically. It keeps the retry on EINTR and the short-write loop in one place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

class TPosixFile {
public:
    TPosixFile() = default;
    explicit TPosixFile(int fd) : fd_(fd) {}
    TPosixFile(TPosixFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TPosixFile& operator=(TPosixFile&& other) noexcept;
    TPosixFile(const TPosixFile&) = delete;
    TPosixFile& operator=(const TPosixFile&) = delete;
    ~TPosixFile() { Close(); }

    // Opens name with open(2)'s flags and mode, only if it is a regular file; status, when given,
    // receives its fstat. Never blocks on a named pipe or a device (O_NONBLOCK until the file is
    // known to be regular). Returns an empty file with errno set when it cannot be opened: EISDIR
    // for a folder, ENODEV for anything else that is not a regular file.
    static TPosixFile OpenRegular(const std::string& name, int flags, mode_t mode = 0,
                                  struct stat* status = nullptr);
    // OpenRegular for reading; raises EFOpenError.
    static TPosixFile OpenRegularForReading(const std::string& name, struct stat* status = nullptr);

    explicit operator bool() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // read(2) retried on EINTR: bytes read, 0 at the end, -1 with errno on failure.
    ssize_t ReadSome(void* buffer, std::size_t size);
    // Writes everything or fails with errno set.
    bool WriteAll(const void* buffer, std::size_t size);
    // Reads from the current position to the end into bytes; false with errno set on a failure,
    // EFBIG when there is more than maxSize.
    bool ReadAll(std::string& bytes, std::uint64_t maxSize = UINT64_MAX);
    // Reads from the current position to the end in blocks of 64 KiB, handing each to onBlock.
    // Raises EFOpenError naming the file when a read fails or there is more than maxSize.
    void ReadBlocks(const std::string& name, std::uint64_t maxSize,
                    const std::function<void(std::string_view block)>& onBlock);
    // Closes now; false with errno set when the close reported an error.
    bool Close();

private:
    int fd_ = -1;
};

// The whole of a regular file, at most maxSize bytes. Raises EFOpenError (missing, unreadable, a
// folder, a device, or larger than maxSize).
std::string ReadWholeFile(const std::string& fileName, std::uint64_t maxSize);

// A file written in full or not at all: the bytes go to a hidden temporary file beside the
// destination, which Commit flushes to the disk and renames over it. Destroyed before Commit,
// the writer removes the temporary file and the destination stays as it was.
class TAtomicFile {
public:
    // Creates the temporary file; Commit gives it mode less the umask. Raises EFCreateError.
    TAtomicFile(const std::string& fileName, mode_t mode);
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile();

    // Raise EFCreateError naming the destination; after a failure the temporary file is gone.
    void Write(const void* data, std::size_t size);
    void Commit();

    const std::string& TempName() const { return tempName_; }

    // Removes the temporary files of the writers alive now. Safe in a signal handler: a program
    // told to stop calls it, so that no partial file (perhaps a test's answers) stays behind.
    static void RemovePendingFromSignal();

private:
    [[noreturn]] void Fail(int error);
    void Forget();

    std::string fileName_;
    std::string tempName_;
    mode_t mode_;
    TPosixFile file_;
};
