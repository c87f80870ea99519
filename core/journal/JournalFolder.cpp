// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/JournalFolder.h"

#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsTestName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return EndsWith(lower, ".t4t");
}

// What the writer leaves when it is killed before its rename, or its share stops answering:
// ".<name>.viradava-<12 hexadecimal digits>", or ".<name>.XXXXXX" from earlier versions.
bool IsWritersTemporary(const std::string& name) {
    if (name.empty() || name[0] != '.')
        return false;
    const std::string mark = ".viradava-";
    const std::size_t at = name.rfind(mark);
    if (at != std::string::npos && name.size() == at + mark.size() + 12 &&
        EndsWith(name.substr(0, at), JournalRecordExtension))
        return true;
    return name.size() > 8 && name[name.size() - 7] == '.' &&
           EndsWith(name.substr(0, name.size() - 7), JournalRecordExtension);
}

} // namespace

std::vector<std::string> TestFilesIn(const std::string& dir) {
    std::vector<std::string> tests;
    for (const Platform::TDirectoryEntry& entry : Platform::ListDirectory(dir))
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

TReadOutcome Skip(const std::string& name, std::string reason) {
    return {std::nullopt, TJournalSkipped{name, std::move(reason)}};
}

TReadOutcome ReadRecordFile(const std::string& folder, const std::string& name,
                            const std::array<std::uint8_t, 32>& key) {
    const std::string path = folder + Platform::PathSeparator + name;
    // Never through a link: a pupil's link to a file elsewhere would be read as if it lay here.
    // A pupil's program may be appending to it (an attempt's log) or writing it whole over it
    // meanwhile: the reader stands aside for both.
    TFileStatus status;
    TFile file = TFile::OpenRegular(path, O_RDONLY | O_NOFOLLOW | OpenBesideWriter, 0, &status);
    if (!file) {
        if (errno == ELOOP)
            return Skip(name, "это символьная ссылка; записи читаются только из самой папки");
        return Skip(name, FileErrorMessage("открыть", path, errno));
    }
    // The size before a byte is read: a sparse file of gigabytes costs nothing then.
    if (status.Size > MaxJournalRecordSize)
        return Skip(name, "файл больше " + std::to_string(MaxJournalRecordSize / (1024 * 1024)) +
                              " МБ, записи такими не бывают");
    // Read in blocks, each looked at before the next is read: a file of "[[[[" is passed over
    // after its first block, not after its last.
    std::string bytes;
    TRecordShapeCheck shape;
    std::vector<char> block(64 * 1024);
    for (;;) {
        const ssize_t got = file.ReadSome(block.data(), block.size());
        if (got < 0)
            return Skip(name, FileErrorMessage("прочитать", path, errno));
        if (got == 0)
            break;
        const std::string_view piece(block.data(), static_cast<std::size_t>(got));
        if (bytes.size() + piece.size() > MaxJournalRecordSize)
            return Skip(name, FileErrorMessage("прочитать", path, EFBIG));
        if (!shape.Take(piece))
            return Skip(name, shape.Why());
        bytes.append(piece);
    }
    const std::optional<std::string> owner = file.OwnerAccount();
    file.Close();
    std::string why;
    std::optional<TParsedRecord> parsed = ParseRecord(bytes, key, why);
    if (!parsed)
        return Skip(name, why);
    TJournalEntry entry{name, std::move(parsed->Record), false, {}, {}, false};
    if (!parsed->Signed) {
        entry.Edited = true;
        entry.EditedWhy = "проверочная подпись (hmac) не сходится: запись изменена вручную или "
                          "сделана с другим ключом";
    } else if (name != entry.Record.Attempt + JournalRecordExtension) {
        entry.Edited = true;
        entry.EditedWhy = "копия записи " + entry.Record.Attempt + JournalRecordExtension;
    }
    if (owner) {
        entry.FileOwner = *owner;
        entry.OtherOwner = !SameAccountName(*owner, entry.Record.Account);
    }
    return {std::move(entry), std::nullopt};
}

TReadOutcome ReadOne(const std::string& folder, const std::string& name,
                     const std::array<std::uint8_t, 32>& key) {
    try {
        return ReadRecordFile(folder, name, key);
    } catch (const std::bad_alloc&) {
        // One file too much for the memory there is costs that file, not the whole folder.
        return Skip(name, "не хватило памяти, чтобы прочитать этот файл");
    }
}

} // namespace

TJournalFolder ReadJournalFolder(const std::string& folder, const TCryptKey& schoolKey) {
    const auto key = JournalKey(schoolKey);
    TJournalFolder out;
    std::vector<std::string> records;
    std::vector<std::pair<std::size_t, TJournalSkipped>> passedOver; // by position in the listing
    const std::vector<Platform::TDirectoryEntry> listing = Platform::ListDirectory(folder);
    std::vector<std::size_t> recordPositions;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const Platform::TDirectoryEntry& entry = listing[i];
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
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            for (std::size_t i = next++; i < records.size(); i = next++)
                outcomes[i] = ReadOne(folder, records[i], key);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            failure = std::current_exception();
            next = records.size();
        }
    };
    const std::size_t threads = std::min<std::size_t>(
        {8, std::max(1u, std::thread::hardware_concurrency()), (records.size() + 31) / 32});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);

    std::size_t skippedAt = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        while (skippedAt < passedOver.size() && passedOver[skippedAt].first < recordPositions[i])
            out.Skipped.push_back(std::move(passedOver[skippedAt++].second));
        if (outcomes[i].Entry)
            out.Entries.push_back(std::move(*outcomes[i].Entry));
        else
            out.Skipped.push_back(std::move(*outcomes[i].Skipped));
    }
    while (skippedAt < passedOver.size())
        out.Skipped.push_back(std::move(passedOver[skippedAt++].second));
    return out;
}
