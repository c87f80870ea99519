// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// t4t results: the class journal read from its folder (core/JournalFolder) and shown to the
// teacher: a table of attempts, the questions each test's pupils got wrong most often, the files
// passed over; as text, as one JSON object, and as a CSV file for a spreadsheet.

#include "core/cipher/ZIVaziz.h"
#include "core/journal/JournalFolder.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TResultsOptions {
    std::string Folder;
    std::string Test;     // a test's file name, with or without ".t4t"; empty: every test
    std::string Class;    // empty: every class
    std::string Since;    // "YYYY-MM-DD", the pupils' local date; empty: from the first
    std::string Csv;      // the CSV file to write; empty: none; "-": the standard output, alone
    std::string Database; // a lesson server's database instead of Folder; empty: none
    std::string TestsDir; // where else to look for the tests, for their questions' texts
    bool Json = false;
};

// The records a lesson server keeps, told apart as a journal folder's files are: each signed with
// key (the server's own) or marked edited, under its attempt's name; one that is no record is
// passed over with its reason.
struct TNamedRecord {
    std::string Attempt;
    std::string Bytes;
};
TJournalFolder JournalOfRecords(const std::vector<TNamedRecord>& records,
                                const std::array<std::uint8_t, 32>& key);
// A lesson server's database read with the key beside it (lesson.key); raises EViradavaError
// when either cannot be read. Only where the build has the lesson's store.
TJournalFolder ReadLessonDatabase(const std::string& fileName);

// The CSV of the journal's attempts, as --csv writes it.
std::string ResultsCsv(const TJournalFolder& journal, const TResultsOptions& options = {});

// Whether text is a date as --since takes it: "YYYY-MM-DD".
bool IsResultsDate(std::string_view text);

// The report for the standard output. Raises EViradavaError when the folder cannot be read or
// the CSV cannot be written.
std::string RunResults(const TResultsOptions& options, const TCryptKey& key);

// One CSV field as a spreadsheet reads it back: control characters written as their codes
// ("\x1b"), quoted when it holds a ";", a quote, a line break or blanks at its ends; a text that
// a spreadsheet would take for a formula (=, +, -, @) gets an apostrophe before it. A Text field
// that a spreadsheet would take for a number or a date ("1/2", "7.1", "0012") is written as the
// formula ="1/2", which keeps it the text it is; a Value field (a count, a grade, a date) is
// left for the spreadsheet to read as it will.
enum class TCsvKind { Text, Value };
std::string CsvField(std::string_view text, TCsvKind kind = TCsvKind::Text);
