// SPDX-License-Identifier: GPL-3.0-or-later
// t4t results --db: a lesson server's database read as a journal.
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "lesson/server/LessonStore.h"
#include "tools/t4t/Results.h"

#include <cstring>

// Turns a lesson server's database into the same TJournalFolder that a folder of records gives, so
// RunResults can report on either. The key file is looked for in the database's own folder and
// must hold exactly 32 bytes. The stored records then go with their attempt names to
// JournalOfRecords, which checks them against that key.
TJournalFolder ReadLessonDatabase(const std::string& fileName) {
    // Keeps the separator: "a/b.db" gives "a/", while a bare "b.db" gives ".".
    std::size_t end = fileName.size();
    while (end > 0 && !Platform::IsPathSeparator(fileName[end - 1]))
        --end;
    const std::string dir = end == 0 ? std::string(".") : fileName.substr(0, end);
    const std::string keyName = Platform::JoinPath(dir, LessonKeyName);
    if (PathKind(fileName) != TPathKind::Regular)
        throw EFOpenError("Нет базы уроков " + fileName + ".");
    const std::string keyBytes = ReadWholeFile(keyName, 1024);
    std::array<std::uint8_t, 32> key{};
    if (keyBytes.size() != key.size())
        throw EFOpenError("Ключ записей урока " + keyName + " повреждён: в нём не 32 байта.");
    std::memcpy(key.data(), keyBytes.data(), key.size());
    std::vector<TNamedRecord> records;
    try {
        for (TStoredRecord& stored : ReadStoredRecords(fileName))
            records.push_back({std::move(stored.Attempt), std::move(stored.Record)});
    } catch (const ELessonStoreError& error) {
        throw EFOpenError(error.what());
    }
    return JournalOfRecords(records, key);
}
