// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file descriptor that closes itself, with the few calls the core makes on files, and the file
// kit built on it: opening only regular files, reading a whole file up to a size, and writing a
// file atomically. It keeps the retry on EINTR and the short-write loop in one place.
// linux/File.cpp holds it for Linux; windows/File.cpp holds the same on Windows, where a file is a
// handle opened by its UTF-16 name (the names here are UTF-8) and errors arrive as errno values.

#include "core/system/Platform.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#ifdef _WIN32
// The open flags this kit takes beyond the C runtime's: on Windows a name is never followed
// through a link (a reparse point is refused), and handles are never inherited anyway.
#define O_NOFOLLOW 0x01000000
#define O_CLOEXEC 0
#endif

// An open flag of this kit's: for reading a file that another program may be appending to, or
// replacing, at the same time (a record of the class journal). On Linux every open is so; on
// Windows the reader then shares writing and deleting besides reading.
#ifdef _WIN32
inline constexpr int OpenBesideWriter = 0x02000000;
#else
inline constexpr int OpenBesideWriter = 0;
#endif

// What the core asks of an open file: which file it is (device and inode, or on Windows the
// volume and file index), its size, its names and its times in nanoseconds.
struct TFileStatus {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    std::uint64_t Links = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
};

class TFile {
public:
    TFile() = default;
    explicit TFile(Platform::TNativeFile fd) : fd_(fd) {}
    TFile(TFile&& other) noexcept : fd_(other.fd_) { other.fd_ = Platform::NoFile; }
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    ~TFile() { Close(); }

    // Opens name with open(2)'s flags and mode, only if it is a regular file; status, when given,
    // receives its status. Never blocks on a named pipe or a device (O_NONBLOCK until the file is
    // known to be regular). Returns an empty file with errno set when it cannot be opened: EISDIR
    // for a folder, ENODEV for anything else that is not a regular file. On Windows a file opened
    // for writing is shared with no other opener (a second open fails with EWOULDBLOCK, as the
    // wipe and the working copy need), one opened for reading with other readers only.
    static TFile OpenRegular(const std::string& name, int flags, int mode = 0,
                             TFileStatus* status = nullptr);
    // OpenRegular for reading; raises EFOpenError.
    static TFile OpenRegularForReading(const std::string& name, TFileStatus* status = nullptr);
    // The lock file of a test run: opened for reading and writing, made (for the owner only) if
    // missing, never through a symlink, and shared with the other programs that ask for the lock.
    static TFile OpenLockFile(const std::string& name);
    // An existing regular file opened for appending, never through a symlink; empty with errno
    // set as OpenRegular. On Windows it is shared with readers (OpenBesideWriter) and with a
    // rename over it, and every write goes to the end, as O_APPEND does.
    static TFile OpenForAppending(const std::string& name, TFileStatus* status = nullptr);

    explicit operator bool() const { return fd_ != Platform::NoFile; }
    // The descriptor (on Windows the handle), for the file hooks.
    Platform::TNativeFile Fd() const { return fd_; }

    bool Status(TFileStatus& status) const;
    // A lock over the whole file, not waiting: false with errno EWOULDBLOCK when another opener
    // holds one that excludes it. Shared locks exclude only an exclusive one. Held until closed.
    bool TryLock(bool exclusive);
    bool Rewind();
    bool Truncate();
    // Flushes what was written to the disk (fsync; FlushFileBuffers on Windows); false with errno.
    bool Sync();
    // Closes the file to everyone but its owner (mode 0600; on Windows rights for the user and
    // the system alone, for a file opened with O_CREAT and such a mode).
    bool RestrictToOwner();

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

    // The account that owns the file, by its name (on Linux the user's name, or the number when
    // the system knows no name for it). nullopt where the file system keeps no owner of its own
    // (FAT, exFAT, NTFS through a Linux driver, SMB shares, FUSE file systems: every file there
    // belongs to whoever mounted it) or the owner cannot be read.
    std::optional<std::string> OwnerAccount() const;

private:
    Platform::TNativeFile fd_ = Platform::NoFile;
};

// Whether anything stands at name, a symlink included, without following it.
bool NameExists(const std::string& name);
// What stands at name, links followed: nothing (or nothing the user may look at), a folder, a
// regular file, or something else that is there (a device, a named pipe, a socket).
enum class TPathKind { Missing, Directory, Regular, Other };
TPathKind PathKind(const std::string& name);
// Whether name is surely missing (rather than, say, unreadable): nothing at it, or a folder on its
// path missing.
bool NameMissing(const std::string& name);
// Whether two account names name the same account: byte for byte on Linux, without regard to
// case on Windows (where "Pupil3" and "pupil3" are one user).
bool SameAccountName(std::string_view a, std::string_view b);
// Deletes the file; false with errno set.
bool RemoveFile(const std::string& name);
// Gives the file at name exactly mode, whatever the umask took from it when it was made; false
// with errno set (a share that keeps no modes may refuse). On Windows it does nothing: a file's
// rights are given when it is made (TAtomicFile, OpenRegular).
bool SetFileMode(const std::string& name, int mode);
// How many seconds ago what stands at name (a link not followed) was last written; nullopt when
// that cannot be read.
std::optional<std::int64_t> SecondsSinceWritten(const std::string& name);

// The whole of a regular file, at most maxSize bytes. Raises EFOpenError (missing, unreadable, a
// folder, a device, or larger than maxSize).
std::string ReadWholeFile(const std::string& fileName, std::uint64_t maxSize);

// A file written in full or not at all: the bytes go to a hidden temporary file beside the
// destination, which Commit flushes to the disk and renames over it. Destroyed before Commit,
// the writer removes the temporary file and the destination stays as it was.
class TAtomicFile {
public:
    // Creates the temporary file; Commit gives it mode less the umask (on Windows: rights for the
    // user alone when mode gives nothing to group and others, else the folder's). Raises
    // EFCreateError.
    TAtomicFile(const std::string& fileName, int mode);
    // The same with the temporary file at tempName (beside the destination), made new: one that
    // is there already, or a link, is an EFCreateError. For a writer that must find its
    // temporary file again after a kill, which it noted before.
    TAtomicFile(const std::string& fileName, int mode, const std::string& tempName);
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile();

    // Raise EFCreateError naming the destination; after a failure the temporary file is gone.
    void Write(const void* data, std::size_t size);
    void Commit();

    // Removes the temporary files of the writers alive now. Safe in a signal handler: a program
    // told to stop calls it, so that no partial file (perhaps a test's answers) stays behind.
    static void RemovePendingFromSignal();

private:
    [[noreturn]] void Fail(int error);
    void Forget();
    // The system's steps: a new file of a unique name beginning with prefix (empty, errno set,
    // when none can be made; on Windows made for its owner alone when mode gives nothing to
    // others); the finished file given its mode, flushed, closed and renamed over the
    // destination (false, errno set, on a failure); a pending file deleted from a signal handler.
    static TFile CreateTemporary(const std::string& prefix, int mode, std::string& tempName);
    // A new file at exactly tempName, never through a link; empty, errno set, when there is one.
    static TFile CreateNamedTemporary(const std::string& tempName, int mode);
    void Start(const std::string& prefix, const std::string* exactName);
    // Hold back and let go again the signals that stop the program, so that none comes between
    // making the temporary file and remembering its name for RemovePendingFromSignal.
    static void HoldSignals();
    static void LetSignalsGo();
    bool Publish();
    static void RemoveFromSignal(const char* name);

    std::string fileName_;
    std::string tempName_;
    int mode_;
    TFile file_;
};
