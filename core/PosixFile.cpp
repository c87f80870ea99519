// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PosixFile.h"

#include "core/Errors.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TPosixFile& TPosixFile::operator=(TPosixFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TPosixFile TPosixFile::OpenRegular(const std::string& name, int flags, mode_t mode,
                                   struct stat* status) {
    // O_NONBLOCK so that opening a FIFO without a writer returns at once instead of hanging.
    TPosixFile file(::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
    if (!file)
        return file;
    struct stat st {};
    int error = 0;
    if (::fstat(file.fd_, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = ENODEV;
    if (error != 0) {
        file.Close();
        errno = error;
        return file;
    }
    const int fileFlags = ::fcntl(file.fd_, F_GETFL);
    if (fileFlags >= 0)
        ::fcntl(file.fd_, F_SETFL, fileFlags & ~O_NONBLOCK);
    if (status != nullptr)
        *status = st;
    return file;
}

TPosixFile TPosixFile::OpenRegularForReading(const std::string& name, struct stat* status) {
    TPosixFile file = OpenRegular(name, O_RDONLY, 0, status);
    if (!file)
        throw EFOpenError(FileErrorMessage("открыть", name, errno));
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
        // A write may be short: if 4 of 10 bytes go out, the loop goes on from the fifth with 6
        // left.
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool TPosixFile::ReadAll(std::string& bytes, std::uint64_t maxSize) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= maxSize)
        bytes.reserve(bytes.size() + static_cast<std::size_t>(st.st_size));
    std::uint64_t total = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ReadSome(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        total += static_cast<std::uint64_t>(got);
        if (total > maxSize) {
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void TPosixFile::ReadBlocks(const std::string& name, std::uint64_t maxSize,
                            const std::function<void(std::string_view block)>& onBlock) {
    std::vector<char> buffer(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ReadSome(buffer.data(), buffer.size());
        if (got < 0)
            throw EFOpenError(FileErrorMessage("прочитать", name, errno));
        if (got == 0)
            return;
        total += static_cast<std::uint64_t>(got);
        if (total > maxSize)
            throw EFOpenError(FileErrorMessage("прочитать", name, EFBIG));
        onBlock({buffer.data(), static_cast<std::size_t>(got)});
    }
}

bool TPosixFile::Close() {
    if (fd_ < 0)
        return true;
    const int rc = ::close(fd_);
    // Forgotten even when close fails: Linux has already released the number, and a second close
    // could hit a file opened since.
    fd_ = -1;
    return rc == 0 || errno == EINTR;
}

std::string ReadWholeFile(const std::string& fileName, std::uint64_t maxSize) {
    TPosixFile file = TPosixFile::OpenRegularForReading(fileName);
    std::string bytes;
    if (!file.ReadAll(bytes, maxSize))
        throw EFOpenError(FileErrorMessage("прочитать", fileName, errno));
    return bytes;
}

namespace {

// The temporary files of the writers alive now, for a signal handler: fixed buffers that it can
// read at any moment; a slot is in use while its first byte is not NUL.
constexpr std::size_t PendingSlots = 4;
constexpr std::size_t PendingNameSize = 4096;
char PendingNames[PendingSlots][PendingNameSize];
// Writers on two threads (the journal's folder and its spool) take and give back slots one at a
// time; the handler reads without it, as it may.
std::mutex PendingLock;

void RememberPending(const std::string& name) {
    const std::lock_guard<std::mutex> lock(PendingLock);
    if (name.size() >= PendingNameSize)
        return;
    for (auto& slot : PendingNames) {
        if (slot[0] == '\0') {
            std::memcpy(slot + 1, name.c_str() + 1, name.size());
            // The first byte last, so that a handler never sees half a name.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot[0] = name[0];
            return;
        }
    }
}

void ForgetPending(const std::string& name) {
    const std::lock_guard<std::mutex> lock(PendingLock);
    for (auto& slot : PendingNames) {
        if (slot[0] != '\0' && name == slot) {
            slot[0] = '\0';
            return;
        }
    }
}

mode_t CurrentUmask() {
    // umask can only be read by setting it; nothing else runs meanwhile in the programs that
    // write files this way.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

TAtomicFile::TAtomicFile(const std::string& fileName, mode_t mode)
    : fileName_(fileName), mode_(mode) {
    const std::size_t slash = fileName.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.empty())
        throw EFCreateError(FileErrorMessage("создать", fileName, EISDIR));

    // Beside the destination, so that the rename stays within one file system; hidden, so that
    // nobody mistakes it for the file itself. A long name gets a short temporary one.
    tempName_ = dir + "." + (base.size() < 200 ? base : std::string("viradava")) + ".XXXXXX";
    file_ = TPosixFile(::mkostemp(tempName_.data(), O_CLOEXEC));
    if (!file_) {
        const int error = errno;
        tempName_.clear();
        throw EFCreateError(FileErrorMessage("создать", fileName, error));
    }
    RememberPending(tempName_);
}

TAtomicFile::~TAtomicFile() {
    if (!tempName_.empty()) {
        file_.Close();
        ::unlink(tempName_.c_str());
        Forget();
    }
}

void TAtomicFile::Forget() {
    ForgetPending(tempName_);
    tempName_.clear();
}

void TAtomicFile::RemovePendingFromSignal() {
    for (const auto& slot : PendingNames)
        if (slot[0] != '\0')
            ::unlink(slot);
}

void TAtomicFile::Fail(int error) {
    file_.Close();
    ::unlink(tempName_.c_str());
    Forget();
    throw EFCreateError(FileErrorMessage("записать", fileName_, error));
}

void TAtomicFile::Write(const void* data, std::size_t size) {
    if (!file_.WriteAll(data, size))
        Fail(errno);
}

void TAtomicFile::Commit() {
    // mkstemp makes the file 0600; the finished file gets the mode asked for.
    if (::fchmod(file_.Fd(), mode_ & ~CurrentUmask()) != 0)
        Fail(errno);
    if (::fsync(file_.Fd()) != 0)
        Fail(errno);
    if (!file_.Close())
        Fail(errno);
    if (::rename(tempName_.c_str(), fileName_.c_str()) != 0)
        Fail(errno);
    Forget();
}
