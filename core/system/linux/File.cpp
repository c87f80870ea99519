// SPDX-License-Identifier: GPL-3.0-or-later
// The file kit's system calls on Linux.
#include "core/system/File.h"

#include "core/system/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

TFileStatus StatusOf(const struct stat& st) {
    TFileStatus status;
    status.Device = static_cast<std::uint64_t>(st.st_dev);
    status.Inode = static_cast<std::uint64_t>(st.st_ino);
    status.Size = static_cast<std::uint64_t>(st.st_size);
    status.Links = static_cast<std::uint64_t>(st.st_nlink);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Widening comes
    // before the multiplication, which would overflow a 32-bit time.
    status.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    status.ChangedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return status;
}

} // namespace

// Opens first and checks the open descriptor, so what was checked is what gets read even if the
// name is replaced meanwhile. On failure the result is empty and errno holds the reason: EISDIR
// for a folder, ENODEV for a FIFO or a device.
TFile TFile::OpenRegular(const std::string& name, int flags, int mode, TFileStatus* status) {
    // O_NONBLOCK so that opening a FIFO without a writer returns at once instead of hanging.
    TFile file(::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode)));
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
    // Closing may change errno, so the reason waits in error and is put back afterwards for the
    // caller's message.
    if (error != 0) {
        file.Close();
        errno = error;
        return file;
    }
    // The flag was for the open alone; the others, such as O_APPEND, are written back as they
    // were.
    const int fileFlags = ::fcntl(file.fd_, F_GETFL);
    if (fileFlags >= 0)
        ::fcntl(file.fd_, F_SETFL, fileFlags & ~O_NONBLOCK);
    if (status != nullptr)
        *status = StatusOf(st);
    return file;
}

TFile TFile::OpenLockFile(const std::string& name) {
    // No O_TRUNC: the file is opened before it is locked, and another holder's contents must
    // survive that.
    return TFile(::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

TFile TFile::OpenForAppending(const std::string& name, TFileStatus* status) {
    // Without O_CREAT a missing file is a failure, so the mode of 0 is never applied.
    return OpenRegular(name, O_WRONLY | O_APPEND | O_NOFOLLOW, 0, status);
}

bool TFile::Status(TFileStatus& status) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return false;
    status = StatusOf(st);
    return true;
}

bool TFile::TryLock(bool exclusive) {
    // Does not wait: a lock held elsewhere gives false with EWOULDBLOCK. The lock belongs to this
    // opening of the file, so a second opening in the same process conflicts with it too.
    return ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

bool TFile::Rewind() {
    return ::lseek(fd_, 0, SEEK_SET) == 0;
}

bool TFile::Truncate() {
    // The file position stays where it was; without Rewind, a later write that is not an append
    // would leave a gap of zeros before it.
    return ::ftruncate(fd_, 0) == 0;
}

bool TFile::Sync() {
    int rc;
    do {
        rc = ::fsync(fd_);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TFile::RestrictToOwner() {
    return ::fchmod(fd_, 0600) == 0;
}

std::optional<std::string> TFile::OwnerAccount() const {
    struct statfs system {};
    if (::fstatfs(fd_, &system) != 0)
        return std::nullopt;
    // The file systems whose files all belong to the account that mounted them (or to the
    // uid= of the mount), whoever wrote them.
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0x4d44UL:     // FAT
    case 0x2011BAB0UL: // exFAT
    case 0x5346544eUL: // NTFS (ntfs3)
    case 0x65735546UL: // FUSE: ntfs-3g, sshfs and the like
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL:     // SMB
    case 0x9660UL:     // ISO 9660
        return std::nullopt;
    default:
        break;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return std::nullopt;
    // A folder of a thousand records has a few dozen owners: each is looked up once.
    static std::mutex namesLock;
    static std::map<uid_t, std::string> names;
    // Held through the lookup as well, so two threads never change the map together.
    const std::lock_guard<std::mutex> lock(namesLock);
    if (const auto known = names.find(st.st_uid); known != names.end())
        return known->second;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit: 16384 bytes grow to 32768 and so on, until the buffer
    // has reached 1 MiB.
    while (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    // An owner without an account entry is given as its number, such as "1000".
    const std::string name = found != nullptr && found->pw_name != nullptr
                                 ? std::string(found->pw_name)
                                 : std::to_string(static_cast<unsigned long>(st.st_uid));
    names.emplace(st.st_uid, name);
    return name;
}

bool SameAccountName(std::string_view a, std::string_view b) {
    return a == b;
}

bool NameExists(const std::string& name) {
    struct stat st {};
    // lstat looks at the name itself, so a link that leads nowhere still counts as existing.
    return ::lstat(name.c_str(), &st) == 0;
}

// Follows links. Any failure of stat, a folder that may not be searched included, comes out as
// Missing; NameMissing is the stricter question.
TPathKind PathKind(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return TPathKind::Missing;
    if (S_ISDIR(st.st_mode))
        return TPathKind::Directory;
    return S_ISREG(st.st_mode) ? TPathKind::Regular : TPathKind::Other;
}

bool NameMissing(const std::string& name) {
    struct stat st {};
    // True only for ENOENT: a name that could not be examined for another reason is not reported
    // as missing.
    return ::stat(name.c_str(), &st) != 0 && errno == ENOENT;
}

bool RemoveFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0;
}

bool SetFileMode(const std::string& name, int mode) {
    return ::chmod(name.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::optional<std::int64_t> SecondsSinceWritten(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0)
        return std::nullopt;
    // Negative when the file's time lies ahead of the clock; for a link it is the link's own time.
    return static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(st.st_mtime);
}

ssize_t TFile::ReadSome(void* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool TFile::WriteAll(const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const char*>(buffer);
    // A write may take only a part: of 100 bytes with 60 taken, the next round offers the
    // remaining 40.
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

bool TFile::Close() {
    if (fd_ < 0)
        return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    // Linux frees the descriptor even when close is interrupted, so it is not retried: the number
    // might already be another thread's file.
    return rc == 0 || errno == EINTR;
}

namespace {

mode_t CurrentUmask() {
    // umask can only be read by setting it; nothing else runs meanwhile in the programs that
    // write files this way.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

namespace {
// Each thread has its own signal mask, so HoldSignals and LetSignalsGo must be paired on one
// thread and not nested.
thread_local sigset_t SignalsBeforeHold;
} // namespace

void TAtomicFile::HoldSignals() {
    sigset_t all;
    sigfillset(&all);
    // A signal between creating the temporary file and RememberPending would end the program with
    // a file its handler does not know of.
    pthread_sigmask(SIG_BLOCK, &all, &SignalsBeforeHold);
}

void TAtomicFile::LetSignalsGo() {
    // Puts back the earlier mask instead of unblocking everything, so signals the caller had
    // blocked stay blocked.
    pthread_sigmask(SIG_SETMASK, &SignalsBeforeHold, nullptr);
}

TFile TAtomicFile::CreateTemporary(const std::string& prefix, int, std::string& tempName) {
    // mkostemp replaces the six X in place, so tempName ends up holding the real name.
    tempName = prefix + ".XXXXXX";
    return TFile(::mkostemp(tempName.data(), O_CLOEXEC));
}

// O_EXCL refuses a name that is already there, so two writers given the same one cannot share a
// file.
TFile TAtomicFile::CreateNamedTemporary(const std::string& tempName, int) {
    // 0600 until Publish gives the mode asked for, as mkstemp makes it.
    return TFile(
        ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// The order matters: the data is on the disk before the rename shows it under the final name, and
// the old file stays until then. A step that fails stops the rest and leaves its errno for Commit.
// A mode of 0666 under umask 022 gives 0644.
bool TAtomicFile::Publish() {
    // mkstemp makes the file 0600; the finished file gets the mode asked for.
    return ::fchmod(file_.Fd(), static_cast<mode_t>(mode_) & ~CurrentUmask()) == 0 &&
           ::fsync(file_.Fd()) == 0 && file_.Close() &&
           ::rename(tempName_.c_str(), fileName_.c_str()) == 0;
}

// Calls unlink directly on the fixed buffer: a handler may not allocate memory, which building a
// std::string for RemoveFile could do.
void TAtomicFile::RemoveFromSignal(const char* name) {
    ::unlink(name);
}
