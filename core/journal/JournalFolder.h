// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class journal, the teacher's side: every record in a journal folder read back and checked
// against the school's key, and every other file there told apart, never a stop: a damaged,
// half-written or foreign file is listed with the reason it was passed over. Tests (.t4t) lying
// beside the records are listed for the tool that shows the questions' texts.

#include "core/cipher/ZIVaziz.h"
#include "core/journal/JournalRecord.h"

#include <string>
#include <vector>

struct TJournalEntry {
    std::string FileName; // the name in the folder
    TJournalRecord Record;
    // The HMAC does not hold (changed by hand, or written under another key), or a signed record
    // stands under another name than its own (a copy of another pupil's or another test's).
    bool Edited = false;
    std::string EditedWhy; // in Russian, when Edited
    // The account that owns the file, where the folder's file system keeps owners (empty where
    // it does not), and whether that is another account than the one the record names: a record
    // made, or copied in, by someone else.
    std::string FileOwner;
    bool OtherOwner = false;
};

struct TJournalSkipped {
    std::string FileName;
    std::string Reason; // in Russian
};

struct TJournalFolder {
    std::vector<TJournalEntry> Entries;   // in the order of the file names
    std::vector<TJournalSkipped> Skipped; // likewise
    std::vector<std::string> TestFiles;   // paths of the *.t4t files in the folder
};

// Reads every file of the folder (not its subfolders), never through a symlink and never a file
// that is not a regular one; a file too large or too deeply nested for a record, or one that
// runs out of memory, is passed over with its reason, and the rest are read. Raises EFOpenError
// when the folder itself cannot be read.
TJournalFolder ReadJournalFolder(const std::string& folder, const TCryptKey& schoolKey);

// The paths of the *.t4t files directly in dir, sorted; EFOpenError when dir cannot be read.
std::vector<std::string> TestFilesIn(const std::string& dir);
