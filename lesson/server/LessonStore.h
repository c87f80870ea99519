// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lesson's storage: one SQLite database a school year, in WAL mode, written by one committer
// thread. Writes are queued with what to do once they are on the disk; the thread takes every
// write waiting, commits them in one transaction (several pupils' answers share one fsync), and
// only then calls their completions. Every statement is prepared with its values bound: nothing
// a pupil sends ever becomes SQL.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

class ELessonStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TLessonRow {
    std::int64_t Id = 0;
    std::string Code;
    std::string TestSha256;
    std::string TestFile;
    std::string Title;
    std::string State; // "waiting", "running", "ended"
    std::int64_t Created = 0;
    std::int32_t Port = 0;
};

struct TAttemptRow {
    std::string Attempt;
    std::int64_t Lesson = 0;
    std::string TokenSha256;
    std::string Name;
    std::string Class;
    std::string Computer;
    std::string Account;
    bool MayRejoin = false;
    std::string Record; // the journal's record, signed
    // When given, makes Record on the committer thread (serializing and signing a record is the
    // costly part of an answer's write): the lesson's thread only copies the record.
    std::function<std::string()> Sign;
};

struct TAnswerRow {
    std::string Attempt;
    std::int32_t Seq = 0; // 1 for the attempt's first answer
    std::int32_t Question = 0;
    std::int32_t Chosen = 0;
    std::int64_t At = 0;
    std::int32_t AtOffset = 0;
};

// One transaction's part: rows put in (or replaced) and answers added.
struct TStoreWrite {
    std::optional<TLessonRow> Lesson;
    std::vector<TAttemptRow> Attempts;
    std::vector<TAnswerRow> Answers;
};

// A lesson found again with everything it holds.
struct TStoredLesson {
    TLessonRow Lesson;
    std::vector<TAttemptRow> Attempts; // in the order they joined
    std::vector<TAnswerRow> Answers;   // by attempt, then in order
};

class TLessonStore {
public:
    // Opens (making it when missing) the database; raises ELessonStoreError.
    explicit TLessonStore(const std::string& fileName);
    ~TLessonStore(); // commits what is queued, then closes
    TLessonStore(const TLessonStore&) = delete;
    TLessonStore& operator=(const TLessonStore&) = delete;

    // Read on the caller's thread, before the committer writes anything.
    std::optional<TStoredLesson> OpenLessonOf(const std::string& testSha256);
    std::vector<std::string> RecentCodes(int count);
    // A new lesson's row, written at once; its id.
    std::int64_t AddLesson(TLessonRow row);

    // Queues a write; done(true) is called on the committer thread once it is committed,
    // done(false) when the transaction failed (nothing of it is on the disk).
    void Enqueue(TStoreWrite write, std::function<void(bool)> done);
    // Calls done, on the committer thread, after everything queued before it is committed.
    void AfterQueued(std::function<void(bool)> done);

    // The transactions committed so far and the writes they held.
    std::uint64_t Transactions() const;

private:
    void Run();
    bool Apply(const std::vector<TStoreWrite*>& writes);
    void Exec(const char* sql);

    sqlite3* db_ = nullptr;
    // The committer's statements, prepared once.
    struct TStatements;
    std::unique_ptr<TStatements> statements_;
    struct TItem {
        std::optional<TStoreWrite> Write;
        std::function<void(bool)> Done;
    };
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TItem> queue_;
    bool stop_ = false;
    std::uint64_t transactions_ = 0;
    std::thread thread_;
};

// The server's own key of the records, 32 random bytes in this file beside the database.
inline constexpr const char* LessonKeyName = "lesson.key";

// Every attempt's record of a database, for the teachers' tool, in the order the lessons were made
// and their pupils joined; raises ELessonStoreError.
struct TStoredRecord {
    std::string Attempt;
    std::string Record;
};
std::vector<TStoredRecord> ReadStoredRecords(const std::string& fileName);
