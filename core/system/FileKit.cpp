// SPDX-License-Identifier: GPL-3.0-or-later
// What of the file kit is the same on every system: reading whole files and blocks,
// and the bookkeeping of the atomic writer. The system calls are in linux/File.cpp and
// windows/File.cpp.
#include "core/system/File.h"

#include "core/system/Errors.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

TFile& TFile::operator=(TFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = Platform::NoFile;
    }
    return *this;
}

TFile TFile::OpenRegularForReading(const std::string& name, TFileStatus* status) {
    TFile file = OpenRegular(name, O_RDONLY, 0, status);
    if (!file)
        throw EFOpenError(FileErrorMessage("открыть", name, errno));
    return file;
}

bool TFile::ReadAll(std::string& bytes, std::uint64_t maxSize) {
    TFileStatus status;
    if (Status(status) && status.Size > 0 && status.Size <= maxSize)
        bytes.reserve(bytes.size() + static_cast<std::size_t>(status.Size));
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

void TFile::ReadBlocks(const std::string& name, std::uint64_t maxSize,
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

std::string ReadWholeFile(const std::string& fileName, std::uint64_t maxSize) {
    TFile file = TFile::OpenRegularForReading(fileName);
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

} // namespace

std::string Platform::LastPathPart(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !IsPathSeparator(path[start - 1]))
        --start;
    return path.substr(start);
}

TAtomicFile::TAtomicFile(const std::string& fileName, int mode) : fileName_(fileName), mode_(mode) {
    std::size_t slash = fileName.size();
    while (slash > 0 && !Platform::IsPathSeparator(fileName[slash - 1]))
        --slash;
    const std::string dir = fileName.substr(0, slash);
    const std::string base = fileName.substr(slash);
    if (base.empty())
        throw EFCreateError(FileErrorMessage("создать", fileName, EISDIR));
    // Beside the destination, so that the rename stays within one file system; hidden, so that
    // nobody mistakes it for the file itself. A long name gets a short temporary one.
    Start(dir + "." + (base.size() < 200 ? base : std::string("viradava")), nullptr);
}

TAtomicFile::TAtomicFile(const std::string& fileName, int mode, const std::string& tempName)
    : fileName_(fileName), mode_(mode) {
    if (Platform::LastPathPart(fileName).empty())
        throw EFCreateError(FileErrorMessage("создать", fileName, EISDIR));
    Start({}, &tempName);
}

void TAtomicFile::Start(const std::string& prefix, const std::string* exactName) {
    int error = 0;
    HoldSignals();
    if (exactName != nullptr) {
        tempName_ = *exactName;
        file_ = CreateNamedTemporary(tempName_, mode_);
    } else {
        file_ = CreateTemporary(prefix, mode_, tempName_);
    }
    error = errno;
    if (file_)
        RememberPending(tempName_);
    LetSignalsGo();
    if (!file_) {
        tempName_.clear();
        throw EFCreateError(FileErrorMessage("создать", fileName_, error));
    }
}

TAtomicFile::~TAtomicFile() {
    if (!tempName_.empty()) {
        file_.Close();
        RemoveFile(tempName_);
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
            RemoveFromSignal(slot);
}

void TAtomicFile::Fail(int error) {
    file_.Close();
    RemoveFile(tempName_);
    Forget();
    throw EFCreateError(FileErrorMessage("записать", fileName_, error));
}

void TAtomicFile::Write(const void* data, std::size_t size) {
    if (!file_.WriteAll(data, size))
        Fail(errno);
}

void TAtomicFile::Commit() {
    if (!Publish())
        Fail(errno);
    Forget();
}
