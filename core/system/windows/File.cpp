// SPDX-License-Identifier: GPL-3.0-or-later
// The file kit's system calls on Windows. Names arrive in UTF-8 and are opened by their UTF-16
// form; a file open for writing is shared with no other opener, one open for reading with other
// readers only, so that a file being wiped or written cannot be read half-done (what the shared
// and exclusive locks guard on Linux). Errors are handed on as errno values.
#include "core/system/File.h"

#include "core/system/Errors.h"
#include "core/system/windows/Text.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

namespace {

HANDLE Handle(Platform::TNativeFile file) {
    return static_cast<HANDLE>(file);
}

std::int64_t Nanoseconds(LARGE_INTEGER time) {
    // Windows counts in 100-nanosecond steps.
    return static_cast<std::int64_t>(time.QuadPart) * 100;
}

std::uint64_t Combine(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool ReadStatus(HANDLE handle, TFileStatus& status, DWORD* attributes = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        WinText::SetErrnoFromLastError();
        return false;
    }
    status.Device = info.dwVolumeSerialNumber;
    status.Inode = Combine(info.nFileIndexHigh, info.nFileIndexLow);
    status.Size = Combine(info.nFileSizeHigh, info.nFileSizeLow);
    status.Links = info.nNumberOfLinks;
    status.ModifiedNs = Nanoseconds(basic.LastWriteTime);
    status.ChangedNs = Nanoseconds(basic.ChangeTime);
    if (attributes != nullptr)
        *attributes = info.dwFileAttributes;
    return true;
}

bool IsFolder(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct TLocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using TDescriptor = std::unique_ptr<void, TLocalFree>;

// Rights for the user and the system alone, not inherited from the folder: what mode 0600 is on
// Linux. Empty when the user cannot be told.
TDescriptor OwnerOnly() {
    const std::string user = WinText::CurrentUserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::string rights = "D:P(A;;FA;;;" + user + ")(A;;FA;;;SY)";
    if (user.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
                            rights.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return TDescriptor(descriptor);
}

// A mode that gives nothing to group and others asks for a file of the owner's alone.
bool ForOwnerOnly(int mode) {
    return (mode & 077) == 0;
}

DWORD Creation(int flags) {
    const bool create = (flags & O_CREAT) != 0;
    const bool truncate = (flags & O_TRUNC) != 0;
    if (create && (flags & O_EXCL) != 0)
        return CREATE_NEW;
    if (create)
        return truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    return truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

} // namespace

TFile TFile::OpenRegular(const std::string& name, int flags, int mode, TFileStatus* status) {
    const std::wstring wide = WinText::Widen(name);
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    if ((flags & (O_WRONLY | O_RDWR)) != 0) {
        access = (flags & O_WRONLY) != 0 ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
        share = 0;
    }
    if ((flags & OpenBesideWriter) != 0)
        share |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A link is opened as itself, to be refused, not followed.
    const DWORD attributes =
        FILE_ATTRIBUTE_NORMAL | ((flags & O_NOFOLLOW) != 0 ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // A file made for its owner alone gets rights to match, and may have them set again
    // (RestrictToOwner) when it was there already.
    TDescriptor rights;
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    if ((flags & O_CREAT) != 0 && ForOwnerOnly(mode)) {
        rights = OwnerOnly();
        security.lpSecurityDescriptor = rights.get();
        access |= READ_CONTROL | WRITE_DAC;
    }
    TFile file(::CreateFileW(wide.c_str(), access, share, &security, Creation(flags), attributes,
                             nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        // A folder cannot be opened as a file: say so, as on Linux, not "access denied".
        errno = error == ERROR_ACCESS_DENIED && IsFolder(wide) ? EISDIR
                                                               : WinText::ErrnoFromWin32(error);
        return file;
    }
    TFileStatus st;
    DWORD fileAttributes = 0;
    int error = 0;
    if (::GetFileType(Handle(file.fd_)) != FILE_TYPE_DISK)
        error = ENODEV;
    else if (!ReadStatus(Handle(file.fd_), st, &fileAttributes))
        error = errno;
    else if ((fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = EISDIR;
    else if ((fileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        error = ELOOP;
    if (error != 0) {
        file.Close();
        errno = error;
        return file;
    }
    if (status != nullptr)
        *status = st;
    return file;
}

TFile TFile::OpenLockFile(const std::string& name) {
    const std::wstring wide = WinText::Widen(name);
    // Shared with every opener: the lock, not the open, tells who runs a test.
    TFile file(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
    if (!file) {
        WinText::SetErrnoFromLastError();
        return file;
    }
    TFileStatus st;
    DWORD attributes = 0;
    if (!ReadStatus(Handle(file.fd_), st, &attributes) ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        file.Close();
        errno = ELOOP;
    }
    return file;
}

TFile TFile::OpenForAppending(const std::string& name, TFileStatus* status) {
    // Readers share writing with it (OpenBesideWriter); a rename over it, which ends a record's
    // appending, needs it to share deleting.
    TFile file(::CreateFileW(WinText::Widen(name).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        WinText::SetErrnoFromLastError();
        return file;
    }
    TFileStatus st;
    DWORD attributes = 0;
    int error = 0;
    if (::GetFileType(Handle(file.fd_)) != FILE_TYPE_DISK)
        error = ENODEV;
    else if (!ReadStatus(Handle(file.fd_), st, &attributes))
        error = errno;
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = EISDIR;
    else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        error = ELOOP;
    else if (!::SetFilePointerEx(Handle(file.fd_), LARGE_INTEGER{}, nullptr, FILE_END))
        error = WinText::ErrnoFromWin32(::GetLastError());
    if (error != 0) {
        file.Close();
        errno = error;
        return file;
    }
    if (status != nullptr)
        *status = st;
    return file;
}

bool TFile::Status(TFileStatus& status) const {
    return ReadStatus(Handle(fd_), status);
}

bool TFile::TryLock(bool exclusive) {
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(Handle(fd_), flags, 0, MAXDWORD, MAXDWORD, &whole))
        return true;
    WinText::SetErrnoFromLastError();
    return false;
}

bool TFile::Rewind() {
    if (::SetFilePointerEx(Handle(fd_), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        return true;
    WinText::SetErrnoFromLastError();
    return false;
}

bool TFile::Truncate() {
    if (Rewind() && ::SetEndOfFile(Handle(fd_)))
        return true;
    WinText::SetErrnoFromLastError();
    return false;
}

bool TFile::Sync() {
    if (::FlushFileBuffers(Handle(fd_)))
        return true;
    WinText::SetErrnoFromLastError();
    return false;
}

// Whether the open file's rights are granted to the user and the system alone already.
static bool HeldByOwnerAlone(HANDLE file) {
    const std::string user = WinText::CurrentUserSid();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const TDescriptor owned(descriptor);
    bool alone = dacl != nullptr;
    for (DWORD i = 0; alone && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            return false;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        LPSTR text = nullptr;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            !::ConvertSidToStringSidA(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart,
                                      &text))
            return false;
        const std::string sid = text;
        ::LocalFree(text);
        alone = sid == user || sid == "S-1-5-18";
    }
    return alone;
}

bool TFile::RestrictToOwner() {
    // A file just made for its owner has its rights already.
    if (HeldByOwnerAlone(Handle(fd_)))
        return true;
    const TDescriptor rights = OwnerOnly();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!rights || !::GetSecurityDescriptorDacl(rights.get(), &present, &dacl, &defaulted)) {
        errno = EACCES;
        return false;
    }
    const DWORD error =
        ::SetSecurityInfo(Handle(fd_), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, dacl, nullptr);
    if (error == ERROR_SUCCESS)
        return true;
    errno = WinText::ErrnoFromWin32(error);
    return false;
}

ssize_t TFile::ReadSome(void* buffer, std::size_t size) {
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (!::ReadFile(Handle(fd_), buffer, asked, &got, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        WinText::SetErrnoFromLastError();
        return -1;
    }
    return static_cast<ssize_t>(got);
}

bool TFile::WriteAll(const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        const auto asked = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        DWORD put = 0;
        if (!::WriteFile(Handle(fd_), bytes, asked, &put, nullptr)) {
            WinText::SetErrnoFromLastError();
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

bool TFile::Close() {
    if (fd_ == Platform::NoFile)
        return true;
    const bool closed = ::CloseHandle(Handle(fd_)) != 0;
    fd_ = Platform::NoFile;
    if (!closed)
        WinText::SetErrnoFromLastError();
    return closed;
}

std::optional<std::string> TFile::OwnerAccount() const {
    // A volume without access lists (FAT, exFAT, most shares of other systems) keeps no owners.
    DWORD volumeFlags = 0;
    if (!::GetVolumeInformationByHandleW(Handle(fd_), nullptr, 0, nullptr, nullptr, &volumeFlags,
                                         nullptr, 0) ||
        (volumeFlags & FILE_PERSISTENT_ACLS) == 0)
        return std::nullopt;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(Handle(fd_), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const TDescriptor held(descriptor);
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use))
        return WinText::Narrow(name);
    // An account the machine cannot name (of another domain, or deleted): its SID.
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(owner, &text))
        return std::nullopt;
    const TDescriptor heldText(text);
    return WinText::Narrow(text);
}

bool SameAccountName(std::string_view a, std::string_view b) {
    const std::wstring wideA = WinText::Widen(a);
    const std::wstring wideB = WinText::Widen(b);
    return ::CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

bool NameExists(const std::string& name) {
    return ::GetFileAttributesW(WinText::Widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TPathKind PathKind(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesW(WinText::Widen(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TPathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TPathKind::Directory;
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? TPathKind::Other : TPathKind::Regular;
}

bool NameMissing(const std::string& name) {
    if (::GetFileAttributesW(WinText::Widen(name).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool RemoveFile(const std::string& name) {
    if (::DeleteFileW(WinText::Widen(name).c_str()))
        return true;
    WinText::SetErrnoFromLastError();
    return false;
}

bool SetFileMode(const std::string&, int) {
    return true;
}

std::optional<std::int64_t> SecondsSinceWritten(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(WinText::Widen(name).c_str(), GetFileExInfoStandard, &data)) {
        WinText::SetErrnoFromLastError();
        return std::nullopt;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<std::int64_t>(Combine(t.dwHighDateTime, t.dwLowDateTime));
    };
    // 100-nanosecond steps.
    return (ticks(now) - ticks(data.ftLastWriteTime)) / 10000000;
}

// A console's Ctrl+C reaches the program on a thread of its own, not between two instructions of
// this one; there is nothing to hold back.
void TAtomicFile::HoldSignals() {}
void TAtomicFile::LetSignalsGo() {}

TFile TAtomicFile::CreateTemporary(const std::string& prefix, int mode, std::string& tempName) {
    static std::mutex lock;
    static std::mt19937_64 names{std::random_device{}() ^
                                 (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                                 ::GetTickCount64()};
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = prefix + ".";
        {
            const std::lock_guard<std::mutex> guard(lock);
            for (int i = 0; i < 6; ++i)
                tempName += Letters[names() % (sizeof Letters - 1)];
        }
        // Deleting is shared, so that a handler told to stop can remove the file still open. A
        // file for its owner alone is made so from the start; the rename keeps its rights.
        const TDescriptor rights = ForOwnerOnly(mode) ? OwnerOnly() : nullptr;
        SECURITY_ATTRIBUTES security{sizeof security, rights.get(), FALSE};
        TFile file(::CreateFileW(WinText::Widen(tempName).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                 &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
            return file;
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    WinText::SetErrnoFromLastError();
    return TFile();
}

TFile TAtomicFile::CreateNamedTemporary(const std::string& tempName, int mode) {
    const TDescriptor rights = ForOwnerOnly(mode) ? OwnerOnly() : nullptr;
    SECURITY_ATTRIBUTES security{sizeof security, rights.get(), FALSE};
    TFile file(::CreateFileW(WinText::Widen(tempName).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                             &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        WinText::SetErrnoFromLastError();
    return file;
}

bool TAtomicFile::Publish() {
    // Its rights were given at its making: a file for its owner alone has them, any other takes
    // those of its folder.
    if (!::FlushFileBuffers(Handle(file_.Fd()))) {
        WinText::SetErrnoFromLastError();
        return false;
    }
    if (!file_.Close())
        return false;
    if (::MoveFileExW(WinText::Widen(tempName_).c_str(), WinText::Widen(fileName_).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    WinText::SetErrnoFromLastError();
    return false;
}

void TAtomicFile::RemoveFromSignal(const char* name) {
    ::DeleteFileW(WinText::Widen(name).c_str());
}
