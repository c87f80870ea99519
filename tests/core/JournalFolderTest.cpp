// SPDX-License-Identifier: GPL-3.0-or-later
// A journal folder read back as the teachers' tool reads it: every record in the order of the
// file names, whatever the threads that read them, and every other file passed over by name.

#include "core/journal/JournalFolder.h"
#include "core/cipher/KeySetting.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TJournalRecord Record(int n) {
    char attempt[40];
    std::snprintf(attempt, sizeof attempt, "%032x", n);
    TJournalRecord r;
    r.Attempt = attempt;
    r.PupilName = "Ученик " + std::to_string(n);
    r.PupilClass = "7а";
    r.TestFile = "t.t4t";
    r.Started = {1797920100 + n, 180};
    r.Answers = {{1, 1 + n % 4, n % 4 == 0, {1797920130 + n, 180}}};
    return r;
}

TEST(JournalFolderTest, ManyRecordsComeBackInTheOrderOfTheirNames) {
    TTempDir folder;
    const auto key = JournalKey(BuiltInCryptKey);
    std::vector<std::string> wantEntries, wantSkipped;
    // Enough records for every reading thread to take many; foreign files among them.
    for (int n = 1; n <= 700; ++n) {
        const TJournalRecord r = Record(n);
        if (n % 100 == 50) {
            const std::string name = r.Attempt + ".json.txt";
            WriteBytes(folder / name, "{");
            wantSkipped.push_back(name);
            continue;
        }
        WriteBytes(folder / (r.Attempt + ".json"),
                   SerializeRecord(r, n % 7 == 0 ? JournalKey(TCryptKey{1, 2, 3}) : key));
        wantEntries.push_back(r.Attempt + ".json");
    }
    std::filesystem::create_directory(folder.Path() / "000-old");
    wantSkipped.insert(wantSkipped.begin(), "000-old");
    WriteBytes(folder / "t.t4t", "x");

    const TJournalFolder read = ReadJournalFolder(folder.Path().string(), BuiltInCryptKey);
    std::vector<std::string> entries, skipped;
    for (const TJournalEntry& entry : read.Entries) {
        entries.push_back(entry.FileName);
        const int n =
            std::stoi(entry.Record.PupilName.substr(entry.Record.PupilName.find(' ') + 1));
        EXPECT_EQ(entry.Record, Record(n));
        EXPECT_EQ(entry.Edited, n % 7 == 0) << n;
    }
    for (const TJournalSkipped& s : read.Skipped)
        skipped.push_back(s.FileName);
    EXPECT_EQ(entries, wantEntries);
    EXPECT_EQ(skipped, wantSkipped);
    EXPECT_EQ(read.TestFiles, std::vector<std::string>{folder / "t.t4t"});
}

TEST(JournalFolderTest, AFolderThatCannotBeListedRaises) {
    TTempDir parent;
    EXPECT_THROW(ReadJournalFolder(parent / "missing", BuiltInCryptKey), EFOpenError);
    WriteBytes(parent / "file", "x");
    EXPECT_THROW(ReadJournalFolder(parent / "file", BuiltInCryptKey), EFOpenError);
}

} // namespace
