// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/JournalFolder.h"

#include "core/Errors.h"
#include "core/Platform.h"
#include "core/PosixFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#ifdef _WIN32
#include "core/WinText.h"

#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

// Lists a folder, sorts the names in it into records, tests and things to pass over, and reads the
// records back against the school's key. List gives the entries in name order; ReadJournalFolder
// classifies them by position, hands the records to a few threads that each call ReadOne, and then
// merges the outcomes with the passed-over names so that the result keeps the listing's order.
// Only a failure of the folder itself, or something other than a file that cannot be opened,
// reaches the caller as an exception; one bad record becomes a skipped entry with its reason.
struct TDirEntry {
    std::string Name;
    bool Directory = false;
};

std::vector<TDirEntry> List(const std::string& dir) {
#ifdef _WIN32
    // The names in UTF-16, handed on in UTF-8; a link is not taken for the folder it leads to.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(WinText::Widen(dir + "\\*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir +
                          "»: " + SystemReason(WinText::ErrnoFromWin32(::GetLastError())));
    std::vector<TDirEntry> entries;
    do {
        const std::string name = WinText::Narrow(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        if (name != "." && name != "..")
            entries.push_back({name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
    } while (::FindNextFileW(search, &found));
    // Taken before FindClose, which may replace the last error. ERROR_NO_MORE_FILES is the normal
    // end of the listing; anything else means the listing is incomplete.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir +
                          "»: " + SystemReason(WinText::ErrnoFromWin32(error)));
#else
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir + "»: " + SystemReason(errno));
    std::vector<TDirEntry> entries;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before every call, here and at the end of the loop body.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            bool directory = entry->d_type == DT_DIR;
            // Some file systems do not fill in d_type, and then stat has to be asked. When stat
            // fails too, the entry counts as a file.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                directory = ::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            entries.push_back({name, directory});
        }
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir + "»: " + SystemReason(error));
#endif
    // The system gives names in no promised order. Sorting by bytes makes the result repeatable,
    // and ReadJournalFolder's merge relies on positions in this order.
    std::sort(entries.begin(), entries.end(),
              [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
    return entries;
}

// The length is compared first because size() - end.size() would wrap around for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Lowers only A to Z, so "A.T4T" counts as a test while the bytes of other letters in UTF-8 stay
// as they are.
bool IsTestName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return EndsWith(lower, ".t4t");
}

// What the writer leaves when it is killed before its rename: ".<name>.XXXXXX".
bool IsWritersTemporary(const std::string& name) {
    // In ".a.json.Xy12Zw", 14 characters long, the dot at index 7 starts the random tail, and the
    // ".a.json" before it must end as a record does. The size check keeps size() - 7 from
    // wrapping.
    return name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.' &&
           EndsWith(name.substr(0, name.size() - 7), JournalRecordExtension);
}

} // namespace

std::vector<std::string> TestFilesIn(const std::string& dir) {
    std::vector<std::string> tests;
    for (const TDirEntry& entry : List(dir))
        if (!entry.Directory && IsTestName(entry.Name))
            tests.push_back(dir + Platform::PathSeparator + entry.Name);
    return tests;
}

namespace {

// One record file read and checked; exactly one of the two is set.
struct TReadOutcome {
    std::optional<TJournalEntry> Entry;
    std::optional<TJournalSkipped> Skipped;
};

// A file that cannot be opened or parsed becomes a skipped entry; other exceptions pass on to the
// worker that called.
TReadOutcome ReadOne(const std::string& folder, const std::string& name,
                     const std::array<std::uint8_t, 32>& key) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(folder + Platform::PathSeparator + name, MaxJournalRecordSize);
    } catch (const EFOpenError& error) {
        return {std::nullopt, TJournalSkipped{name, error.what()}};
    }
    std::string why;
    std::optional<TParsedRecord> parsed = ParseRecord(bytes, key, why);
    if (!parsed)
        return {std::nullopt, TJournalSkipped{name, why}};
    TJournalEntry entry{name, std::move(parsed->Record), false, {}};
    // The signature is judged first: the attempt number inside means something for the name check
    // only when the signature holds. Either way the record is kept and merely marked.
    if (!parsed->Signed) {
        entry.Edited = true;
        entry.EditedWhy = "проверочная подпись (hmac) не сходится: запись изменена вручную или "
                          "сделана с другим ключом";
    } else if (name != entry.Record.Attempt + JournalRecordExtension) {
        entry.Edited = true;
        entry.EditedWhy = "копия записи " + entry.Record.Attempt + JournalRecordExtension;
    }
    return {std::move(entry), std::nullopt};
}

} // namespace

TJournalFolder ReadJournalFolder(const std::string& folder, const TCryptKey& schoolKey) {
    const auto key = JournalKey(schoolKey);
    TJournalFolder out;
    std::vector<std::string> records;
    // The position is kept so that these names can be put back between the records afterwards.
    std::vector<std::pair<std::size_t, TJournalSkipped>> passedOver; // by position in the listing
    const std::vector<TDirEntry> listing = List(folder);
    std::vector<std::size_t> recordPositions;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const TDirEntry& entry = listing[i];
        // Directories are taken out first, so a folder named like a test is not listed as one.
        // Whatever matches no case is tried as a record, and ParseRecord supplies the reason if it
        // is none.
        if (entry.Directory)
            passedOver.push_back({i, {entry.Name, "это каталог"}});
        else if (IsTestName(entry.Name))
            out.TestFiles.push_back(folder + Platform::PathSeparator + entry.Name);
        else if (IsWritersTemporary(entry.Name))
            passedOver.push_back(
                {i, {entry.Name, "недописанная запись: временный файл прерванной записи"}});
        else {
            records.push_back(entry.Name);
            recordPositions.push_back(i);
        }
    }

    // A year of a class is about a thousand files, on a network share as often as not: they are
    // read by a few threads at once, so that the round trips to the server overlap.
    std::vector<TReadOutcome> outcomes(records.size());
    // Each next++ hands an index to exactly one thread, and each thread writes only that slot of
    // outcomes, which is already at full size; so the slots need no lock.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            for (std::size_t i = next++; i < records.size(); i = next++)
                outcomes[i] = ReadOne(folder, records[i], key);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is held here
            // until the threads are joined.
            const std::lock_guard<std::mutex> lock(failureLock);
            failure = std::current_exception();
            // Moves the counter to the end, so the other threads stop after the file they are on.
            next = records.size();
        }
    };
    // One thread per 32 records begun, at most 8 and at most one per processor: 100 records allow
    // (100 + 31) / 32 = 4. hardware_concurrency may return 0 when it does not know, hence the max
    // with 1.
    const std::size_t threads = std::min<std::size_t>(
        {8, std::max(1u, std::thread::hardware_concurrency()), (records.size() + 31) / 32});
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread does a share of the work itself.
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // Rethrown only after the joins: the helpers use this function's locals, and destroying a
    // thread not yet joined ends the program.
    if (failure)
        std::rethrow_exception(failure);

    // Merges two lists already in listing order. With a record at 0, a directory at 1 and a record
    // at 2, the directory is appended just before the outcome of the second record is.
    std::size_t skippedAt = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        while (skippedAt < passedOver.size() && passedOver[skippedAt].first < recordPositions[i])
            out.Skipped.push_back(std::move(passedOver[skippedAt++].second));
        if (outcomes[i].Entry)
            out.Entries.push_back(std::move(*outcomes[i].Entry));
        else
            out.Skipped.push_back(std::move(*outcomes[i].Skipped));
    }
    // What stands after the last record, or everything passed over when there are no records.
    while (skippedAt < passedOver.size())
        out.Skipped.push_back(std::move(passedOver[skippedAt++].second));
    return out;
}
