#pragma once
// A file descriptor that closes itself, with the few calls the core makes on files. It keeps the
// retry on EINTR and the short-write loop in one place.

#include <cstddef>
#include <string>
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

    // Opens a regular file for reading. Never blocks on a named pipe or a device: anything but a
    // regular file is refused with EFOpenError, as is a file that cannot be opened.
    static TPosixFile OpenRegularForReading(const std::string& name);

    explicit operator bool() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // read(2) retried on EINTR: bytes read, 0 at the end, -1 with errno on failure.
    ssize_t ReadSome(void* buffer, std::size_t size);
    // Writes everything or fails with errno set.
    bool WriteAll(const void* buffer, std::size_t size);
    // Closes now; false with errno set when the close reported an error.
    bool Close();

private:
    int fd_ = -1;
};
