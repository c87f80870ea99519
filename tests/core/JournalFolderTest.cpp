// SPDX-License-Identifier: GPL-3.0-or-later
// A journal folder read back as the teachers' tool reads it: every record in the order of the
// file names, whatever the threads that read them, and every other file passed over by name.

#include "core/journal/JournalFolder.h"
#include "core/cipher/KeySetting.h"
#include "core/system/Errors.h"
#include "core/system/Platform.h"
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

// The account this test runs as, named as the pupil's program names it in a record, so that
// the records' files are owned by the account they name.
std::string ThisAccount() {
    return Platform::AccountName();
}

const TJournalSkipped* SkippedNamed(const TJournalFolder& read, const std::string& name) {
    for (const TJournalSkipped& s : read.Skipped)
        if (s.FileName == name)
            return &s;
    return nullptr;
}

TEST(JournalFolderTest, EachFileIsToldItsOwnerAndWhetherTheRecordNamesAnother) {
    TTempDir folder;
    const auto key = JournalKey(BuiltInCryptKey);
    TJournalRecord own = Record(1), other = Record(2);
    own.Account = ThisAccount();
    other.Account = "pupil-of-7b";
    WriteBytes(folder / (own.Attempt + ".json"), SerializeRecord(own, key));
    WriteBytes(folder / (other.Attempt + ".json"), SerializeRecord(other, key));

    const TJournalFolder read = ReadJournalFolder(folder.Path().string(), BuiltInCryptKey);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[0].FileOwner, ThisAccount());
    EXPECT_FALSE(read.Entries[0].OtherOwner);
    EXPECT_EQ(read.Entries[1].FileOwner, ThisAccount());
    EXPECT_TRUE(read.Entries[1].OtherOwner);
    EXPECT_FALSE(read.Entries[1].Edited); // signed as the program signs: only its owner tells
}

TEST(JournalFolderTest, AFileLargerThanARecordIsPassedOverUnread) {
    TTempDir folder;
    WriteBytes(folder / (Record(1).Attempt + ".json"),
               SerializeRecord(Record(1), JournalKey(BuiltInCryptKey)));
    const std::string huge = folder / "huge.json";
    WriteBytes(huge, "");
    std::filesystem::resize_file(huge, 2ull * 1024 * 1024 * 1024);
    const TJournalFolder read = ReadJournalFolder(folder.Path().string(), BuiltInCryptKey);
    EXPECT_EQ(read.Entries.size(), 1u);
    const TJournalSkipped* skipped = SkippedNamed(read, "huge.json");
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->Reason, "файл больше 16 МБ, записи такими не бывают");
}

#ifndef _WIN32
TEST(JournalFolderTest, ALinkIsNotFollowed) {
    // A pupil's links in the folder: to a record kept elsewhere, to a folder of them.
    TTempDir folder, elsewhere;
    const TJournalRecord r = Record(1);
    WriteBytes(elsewhere / (r.Attempt + ".json"), SerializeRecord(r, JournalKey(BuiltInCryptKey)));
    std::filesystem::create_symlink(elsewhere / (r.Attempt + ".json"),
                                    folder / (r.Attempt + ".json"));
    std::filesystem::create_directory_symlink(elsewhere.Path(), folder / "more");
    const TJournalFolder read = ReadJournalFolder(folder.Path().string(), BuiltInCryptKey);
    EXPECT_TRUE(read.Entries.empty());
    ASSERT_EQ(read.Skipped.size(), 2u);
    for (const std::string& name : {r.Attempt + ".json", std::string("more")}) {
        SCOPED_TRACE(name);
        const TJournalSkipped* skipped = SkippedNamed(read, name);
        ASSERT_NE(skipped, nullptr);
        EXPECT_EQ(skipped->Reason, "это символьная ссылка; записи читаются только из самой папки");
    }
}
#endif

TEST(JournalFolderTest, AFolderThatCannotBeListedRaises) {
    TTempDir parent;
    EXPECT_THROW(ReadJournalFolder(parent / "missing", BuiltInCryptKey), EFOpenError);
    WriteBytes(parent / "file", "x");
    EXPECT_THROW(ReadJournalFolder(parent / "file", BuiltInCryptKey), EFOpenError);
}

} // namespace
