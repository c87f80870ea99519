// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One record of the class journal: a pupil's attempt at a test, as the program writes it and the
// teachers' tool reads it back. A record is a JSON object in UTF-8 (written with nlohmann-json),
// signed with an HMAC-SHA-256 keyed from the school's key, so that a record edited by hand or put
// together from others is seen as such. The hashing and the random bytes come from core/Digest.h.
// Where records are written is the journal's (core/Journal.h); reading a folder of them is
// core/JournalFolder.h's.

#include "core/cipher/ZIVaziz.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* JournalFormatName = "viradava-journal";
// The same record while its attempt goes on, as a log (see RecordLogHeader).
inline constexpr const char* JournalLogFormatName = "viradava-journal-log";
inline constexpr int JournalFormatVersion = 1;
// Records are named "<attempt>.json"; a record under another name is a copy.
inline constexpr const char* JournalRecordExtension = ".json";
// Far above a real record (a 10,000-question test gives about 1.5 MB).
inline constexpr std::uint64_t MaxJournalRecordSize = 16ull * 1024 * 1024;
// A record nests four deep (the record, its answers, an answer, its time) and holds seven values
// an answer (70,000 for a test of 10,000 questions): a file nested deeper, or of more values, is
// no record, and is refused before it is parsed, since the parser spends about 70 bytes of memory
// on each byte of "[[[[" and some 150 on each value of an object. The bound keeps one file's
// parse under about 80 MB.
inline constexpr int MaxJournalRecordDepth = 32;
inline constexpr std::size_t MaxJournalRecordValues = 500000;

// A moment as the record keeps it: UTC and the pupil's machine's offset from it then.
struct TJournalTime {
    std::int64_t UnixSeconds = 0;
    std::int32_t OffsetMinutes = 0; // east of UTC: +180 for Moscow

    friend bool operator==(const TJournalTime&, const TJournalTime&) = default;
};

// Now, with the local offset of now.
TJournalTime JournalNow();
// "2026-12-22T06:15:00Z".
std::string FormatUtc(std::int64_t unixSeconds);
// "+03:00", "-04:30".
std::string FormatOffset(std::int32_t offsetMinutes);
// The local time of the pupil's machine as a spreadsheet reads it: "2026-12-22 09:15:00".
std::string FormatLocal(const TJournalTime& time);
std::optional<std::int64_t> ParseUtc(std::string_view text);
std::optional<std::int32_t> ParseOffset(std::string_view text);

enum class TJournalState { InProgress, Finished, Abandoned, TimedOut };
// "in-progress", "finished", "abandoned", "timed-out" (a timed test ended by its clock, with its
// result).
const char* JournalStateName(TJournalState state);

struct TJournalAnswer {
    std::int32_t Question = 0; // its number in the test
    std::int32_t Chosen = 0;   // 1..4, the test's number of the answer
    bool Right = false;
    TJournalTime At;
    // As the pupil saw them in an attempt with a plan: the question's position in the attempt and
    // the place (1 to 4, а to г) of the answer chosen; 0 without a plan.
    std::int32_t Position = 0;
    std::int32_t Place = 0;

    friend bool operator==(const TJournalAnswer&, const TJournalAnswer&) = default;
};

// The end of the test as the result window shows it: the number of questions, of right answers
// and the grade, texts all; GradeError is the error box's text when the grade cannot be computed
// (the window then shows "2").
struct TJournalResult {
    std::string Total;
    std::string Right;
    std::string Grade;
    std::string GradeError;

    friend bool operator==(const TJournalResult&, const TJournalResult&) = default;
};

// What the result window shows for a test whose count reads as totalText (the testing window's
// text) after rightCount right answers: MakeSummary and ComputeGrade, the errors caught.
TJournalResult ResultAsShown(const std::string& totalText, std::int32_t rightCount);

// The attempt's plan (core/run/AttemptPlan.h) as the record keeps it.
struct TJournalPlan {
    std::uint64_t Seed = 0;
    std::vector<std::int32_t> Questions;
    std::vector<std::array<std::int32_t, 4>> Answers; // empty: the file's order of answers

    friend bool operator==(const TJournalPlan&, const TJournalPlan&) = default;
};

struct TJournalRecord {
    std::string Attempt; // 32 hexadecimal digits, random
    std::int32_t FormatVersion = JournalFormatVersion;
    std::string ProgramVersion;
    std::string PupilName;
    std::string PupilClass;
    std::string Host;
    std::string Account;
    std::string TestFile;   // the name part of the test's path
    std::string TestSha256; // of the test file's encrypted bytes, 64 hexadecimal digits
    TJournalTime Started;
    std::optional<TJournalPlan> Plan; // a test with shuffled or drawn questions or answers
    std::vector<TJournalAnswer> Answers;
    TJournalState State = TJournalState::InProgress;
    std::optional<TJournalTime> Ended;    // finished, timed out or abandoned
    std::optional<TJournalResult> Result; // finished or timed out

    friend bool operator==(const TJournalRecord&, const TJournalRecord&) = default;
};

// The key of the records' HMAC, derived from the school's key: HMAC-SHA-256 keyed with a fixed
// label over the key's six bytes. Anyone who knows the school's key can derive it too.
std::array<std::uint8_t, 32> JournalKey(const TCryptKey& schoolKey);

// The record as the bytes of its file: pretty JSON with its "hmac" last, then a line end.
std::string SerializeRecord(const TJournalRecord& record, const std::array<std::uint8_t, 32>& key);

// A record in progress as a log, so that an answer costs the same at any length of the test: its
// first line is the attempt with no answers yet (compact JSON, "format" "viradava-journal-log",
// its "hmac" last), then one line for each answer, {"answer":{...},"hmac":"..."}, each line's
// HMAC taken over the HMAC of the line before it (in hexadecimal) and what the line says, so that
// a line dropped, moved or edited breaks the chain. Every line ends with a line end: a last line
// without one is the write a kill cut short, and the reader passes it over. The end of the
// attempt writes the record whole again (SerializeRecord) over the log.
struct TRecordLogChain {
    std::array<std::uint8_t, 32> Key{};
    std::array<std::uint8_t, 32> Last{}; // the HMAC of the last line
};
// The header line of record (its answers, state and end are not written), with its line end;
// chain is set to go on from it.
std::string RecordLogHeader(const TJournalRecord& record, const std::array<std::uint8_t, 32>& key,
                            TRecordLogChain& chain);
// The line of one more answer, with its line end; chain moves on to it.
std::string RecordLogLine(const TJournalAnswer& answer, TRecordLogChain& chain);

// The shape of a record's bytes checked as they come, block after block, without parsing them:
// nested deeper than MaxJournalRecordDepth, or holding more than MaxJournalRecordValues values,
// they are no record, and the reader may stop at the block where that shows. Brackets, braces
// and commas in texts do not count.
class TRecordShapeCheck {
public:
    // Takes the next bytes; false once the bytes so far cannot be a record's.
    bool Take(std::string_view block);
    // Why not, in Russian; empty while they may be one.
    const std::string& Why() const { return why_; }

private:
    int depth_ = 0;
    std::size_t values_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    std::string why_;
};

// A file's bytes read back.
struct TParsedRecord {
    TJournalRecord Record;
    bool Signed = false; // its HMAC holds under the key
};
// Whole records and logs alike (a log is told by its first line). A log's line whose HMAC does
// not follow from the line before it leaves the record unsigned; a line that is no answer leaves
// it unsigned with the answers before that line. nullopt, with why set in Russian, when the bytes
// are no record of ours or one too damaged to read (not JSON, a log's first line not whole, nested
// or filled beyond a record's bounds, another format, a later version, a field missing or of the
// wrong type).
std::optional<TParsedRecord> ParseRecord(std::string_view bytes,
                                         const std::array<std::uint8_t, 32>& key, std::string& why);

// 32 random hexadecimal digits from the system.
std::string NewAttemptId();
// SHA-256 as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// Of a whole file, read in blocks; raises EFOpenError.
std::string FileSha256Hex(const std::string& fileName, std::uint64_t maxSize);
