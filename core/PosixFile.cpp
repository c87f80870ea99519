#include "core/PosixFile.h"

#include "core/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TPosixFile& TPosixFile::operator=(TPosixFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TPosixFile TPosixFile::OpenRegularForReading(const std::string& name) {
    // O_NONBLOCK so that opening a FIFO without a writer returns at once instead of hanging.
    TPosixFile file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        throw EFOpenError(FileErrorMessage("открыть", name, errno));
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0)
        throw EFOpenError(FileErrorMessage("открыть", name, errno));
    if (S_ISDIR(st.st_mode))
        throw EFOpenError(FileErrorMessage("открыть", name, EISDIR));
    if (!S_ISREG(st.st_mode))
        throw EFOpenError(FileErrorMessage("открыть", name, ENODEV));
    const int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

ssize_t TPosixFile::ReadSome(void* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool TPosixFile::WriteAll(const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t put = ::write(fd_, bytes, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool TPosixFile::Close() {
    if (fd_ < 0)
        return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR;
}
