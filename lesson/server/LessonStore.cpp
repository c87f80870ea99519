// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/server/LessonStore.h"

#include "core/system/File.h"

#include <sqlite3.h>

#include <utility>

namespace {

// Keeps lessons, attempts and answers in one SQLite database and commits changes to them on a
// thread of its own. The constructor makes the tables and prepares the write statements before
// that thread starts. Enqueue and AfterQueued add to a queue guarded by the mutex; Run takes the
// whole queue, Apply writes it as one transaction, and the callbacks get the outcome.
// OpenLessonOf, RecentCodes and AddLesson go round the queue and use the connection on the
// caller's thread, while ReadStoredRecords opens a read-only connection for itself.
const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS lessons(
  id INTEGER PRIMARY KEY, code TEXT NOT NULL, test_sha256 TEXT NOT NULL, test_file TEXT NOT NULL,
  title TEXT NOT NULL, state TEXT NOT NULL, created INTEGER NOT NULL, port INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS attempts(
  attempt TEXT PRIMARY KEY, lesson INTEGER NOT NULL REFERENCES lessons(id),
  token_sha256 TEXT NOT NULL, name TEXT NOT NULL, class TEXT NOT NULL, computer TEXT NOT NULL,
  account TEXT NOT NULL, may_rejoin INTEGER NOT NULL, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS answers(
  attempt TEXT NOT NULL REFERENCES attempts(attempt), seq INTEGER NOT NULL,
  question INTEGER NOT NULL, chosen INTEGER NOT NULL, at INTEGER NOT NULL,
  at_offset INTEGER NOT NULL, PRIMARY KEY(attempt, seq));
)";

// A prepared statement, finalized when it goes.
class TStatement {
public:
    // When preparing fails SQLite leaves stmt_ null, so the throw leaks nothing although the
    // destructor will not run.
    TStatement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw ELessonStoreError(sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so the string may go
    // before Step is called.
    TStatement& Bind(int i, const std::string& text) {
        Check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    TStatement& Bind(int i, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, i, value));
        return *this;
    }
    // true while a row is there.
    bool Step() {
        // A write has no rows, so one call carries it out and returns false; a result other than a
        // row or the end raises.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw ELessonStoreError(sqlite3_errmsg(db_));
        return false;
    }
    // Makes the statement ready for new values; unbound parameters become NULL. The code
    // sqlite3_reset returns only repeats an error Step has already raised, so it is dropped.
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // Columns count from 0, unlike the parameters of Bind. NULL reads as an empty string. The text
    // is fetched before its size, since fetching may convert the value and change the byte count.
    std::string Text(int i) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
                    : std::string();
    }
    std::int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK)
            throw ELessonStoreError(sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLITE_OPEN_NOFOLLOW makes a symbolic link fail to open. The caller owns the handle returned and
// must close it.
sqlite3* OpenDatabase(const std::string& fileName, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fileName.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
        // SQLite usually gives a handle even on failure; it holds the message, which is copied
        // before the handle is closed.
        const std::string why = db ? sqlite3_errmsg(db) : "нет памяти";
        sqlite3_close(db);
        throw ELessonStoreError("Не удалось открыть базу урока " + fileName + ": " + why);
    }
    // Another connection's lock is waited for up to 5 seconds before the call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Reads by position, so the column order of the SELECT in OpenLessonOf must match these indexes.
TLessonRow LessonOf(const TStatement& s) {
    TLessonRow row;
    row.Id = s.Int(0);
    row.Code = s.Text(1);
    row.TestSha256 = s.Text(2);
    row.TestFile = s.Text(3);
    row.Title = s.Text(4);
    row.State = s.Text(5);
    row.Created = s.Int(6);
    row.Port = static_cast<std::int32_t>(s.Int(7));
    return row;
}

} // namespace

namespace {

// The database holds the pupils' names and answers: made for the teacher alone (SQLite gives
// its -wal and -shm files the database's mode).
const std::string& MadePrivate(const std::string& fileName) {
    if (!NameExists(fileName)) {
        // SQLite takes an empty file for a new database, so committing one with nothing written is
        // enough to fix the mode before the first open.
        TAtomicFile file(fileName, 0600);
        file.Commit();
    }
    return fileName;
}

} // namespace

// The statements of the writing thread, prepared once and reused for each batch. They need the
// tables to exist when they are prepared and must be gone before the connection is closed.
struct TLessonStore::TStatements {
    // BEGIN IMMEDIATE takes the write lock at the start, not at the first change. For an attempt
    // already stored only the token's hash, may_rejoin and the record are replaced; the name,
    // class, computer and account stay as first written. An answer has no such clause, so a
    // repeated pair of attempt and seq is an error.
    explicit TStatements(sqlite3* db)
        : Begin(db, "BEGIN IMMEDIATE"), Commit(db, "COMMIT"), Rollback(db, "ROLLBACK"),
          Lesson(db, "UPDATE lessons SET state = ?, port = ? WHERE id = ?"),
          Attempt(db, "INSERT INTO attempts(attempt, lesson, token_sha256, name, class, computer, "
                      "account, may_rejoin, record) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(attempt) DO UPDATE SET token_sha256 = excluded.token_sha256, "
                      "may_rejoin = excluded.may_rejoin, record = excluded.record"),
          Answer(db, "INSERT INTO answers(attempt, seq, question, chosen, at, at_offset) "
                     "VALUES(?, ?, ?, ?, ?, ?)") {}
    TStatement Begin, Commit, Rollback, Lesson, Attempt, Answer;
};

TLessonStore::TLessonStore(const std::string& fileName)
    : db_(OpenDatabase(MadePrivate(fileName), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
    // The destructor does not run when a constructor throws, so the handler finalizes the
    // statements and closes the connection itself, in that order: sqlite3_close refuses while
    // statements remain.
    try {
        // FULL: a commit is on the disk, not only in the system's cache, before it returns.
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        // SQLite leaves this off unless a connection asks for it. With it on, an attempt needs its
        // lesson's row and an answer its attempt's row.
        Exec("PRAGMA foreign_keys=ON");
        Exec(Schema);
        statements_ = std::make_unique<TStatements>(db_);
    } catch (...) {
        statements_.reset();
        sqlite3_close(db_);
        throw;
    }
    // Started last, because Run uses statements_ as soon as there is something to write.
    thread_ = std::thread([this] { Run(); });
}

// Run leaves only when the queue is empty, so writes still queued are tried and their callbacks
// called before join returns; what those callbacks use must live until then. The statements and
// the connection go only after the thread has ended.
TLessonStore::~TLessonStore() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that the thread cannot miss it between testing its condition and
        // going to sleep.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    statements_.reset();
    sqlite3_close(db_);
}

void TLessonStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is SQLite's own memory, copied here before sqlite3_free releases it.
        const std::string why = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw ELessonStoreError(why);
    }
}

// Picks the lesson with the highest id among those of this test not ended, and nullopt when there
// is none. The attempts come by rowid, the order they were first inserted; a later update of an
// attempt keeps its rowid.
std::optional<TStoredLesson> TLessonStore::OpenLessonOf(const std::string& testSha256) {
    TStatement lesson(db_, "SELECT id, code, test_sha256, test_file, title, state, created, port "
                           "FROM lessons WHERE test_sha256 = ? AND state <> 'ended' "
                           "ORDER BY id DESC LIMIT 1");
    lesson.Bind(1, testSha256);
    if (!lesson.Step())
        return std::nullopt;
    TStoredLesson stored{LessonOf(lesson), {}, {}};
    TStatement attempts(db_, "SELECT attempt, token_sha256, name, class, computer, account, "
                             "may_rejoin, record FROM attempts WHERE lesson = ? ORDER BY rowid");
    attempts.Bind(1, stored.Lesson.Id);
    while (attempts.Step()) {
        stored.Attempts.push_back({attempts.Text(0),
                                   stored.Lesson.Id,
                                   attempts.Text(1),
                                   attempts.Text(2),
                                   attempts.Text(3),
                                   attempts.Text(4),
                                   attempts.Text(5),
                                   attempts.Int(6) != 0,
                                   attempts.Text(7),
                                   {}});
    }
    // Sorted by the attempt's rowid and then seq, so the answers stand in groups in the same order
    // as stored.Attempts, each group in the order of its numbers.
    TStatement answers(db_, "SELECT a.attempt, a.seq, a.question, a.chosen, a.at, a.at_offset "
                            "FROM answers a JOIN attempts t ON t.attempt = a.attempt "
                            "WHERE t.lesson = ? ORDER BY t.rowid, a.seq");
    answers.Bind(1, stored.Lesson.Id);
    while (answers.Step()) {
        stored.Answers.push_back({answers.Text(0), static_cast<std::int32_t>(answers.Int(1)),
                                  static_cast<std::int32_t>(answers.Int(2)),
                                  static_cast<std::int32_t>(answers.Int(3)), answers.Int(4),
                                  static_cast<std::int32_t>(answers.Int(5))});
    }
    return stored;
}

// Newest first, and fewer than count when the table holds fewer lessons.
std::vector<std::string> TLessonStore::RecentCodes(int count) {
    TStatement s(db_, "SELECT code FROM lessons ORDER BY id DESC LIMIT ?");
    s.Bind(1, static_cast<std::int64_t>(count));
    std::vector<std::string> codes;
    while (s.Step())
        codes.push_back(s.Text(0));
    return codes;
}

// SQLite picks the id, which is returned; row.Id is not read.
std::int64_t TLessonStore::AddLesson(TLessonRow row) {
    TStatement s(db_, "INSERT INTO lessons(code, test_sha256, test_file, title, state, created, "
                      "port) VALUES(?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, row.Code).Bind(2, row.TestSha256).Bind(3, row.TestFile).Bind(4, row.Title);
    s.Bind(5, row.State).Bind(6, row.Created).Bind(7, static_cast<std::int64_t>(row.Port));
    s.Step();
    return sqlite3_last_insert_rowid(db_);
}

// Returns before anything is written. done is called later on the store's thread, with true once
// the transaction holding the write is committed and false when it failed.
void TLessonStore::Enqueue(TStoreWrite write, std::function<void(bool)> done) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({std::move(write), std::move(done)});
    }
    wake_.notify_one();
}

// An item without a write: its place in the queue makes done run after the callbacks queued before
// it. It gets the result of the batch it falls in, or true if that batch has no writes.
void TLessonStore::AfterQueued(std::function<void(bool)> done) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({std::nullopt, std::move(done)});
    }
    wake_.notify_one();
}

// Counts the batches given to Apply, not the single writes; the lock is needed because Run adds to
// it on the other thread.
std::uint64_t TLessonStore::Transactions() const {
    const std::lock_guard lock(mutex_);
    return transactions_;
}

void TLessonStore::Run() {
    for (;;) {
        std::vector<TItem> items;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // stop_ alone does not end the loop: what is still queued is handled first.
            if (queue_.empty() && stop_)
                return;
            // Takes everything at once and frees the mutex before the slow disk work. If 30
            // answers are queued while one commit runs, the next transaction holds all 30 and
            // waits for the disk once.
            items.swap(queue_);
        }
        // Points into items, which must not grow or shrink until Apply returns.
        std::vector<TStoreWrite*> writes;
        for (TItem& item : items) {
            if (item.Write)
                writes.push_back(&*item.Write);
        }
        bool ok = true;
        if (!writes.empty()) {
            ok = Apply(writes);
            const std::lock_guard lock(mutex_);
            ++transactions_;
        }
        // Called without the mutex, so a callback may itself call Enqueue. An exception leaving a
        // callback would leave the thread's function and end the program.
        for (TItem& item : items) {
            if (item.Done)
                item.Done(ok);
        }
    }
}

// All the writes go in or none does, so one failing row gives false to every callback of the
// batch.
bool TLessonStore::Apply(const std::vector<TStoreWrite*>& writes) {
    TStatements& st = *statements_;
    // Step throws before Reset is reached when a statement fails, which is why the handler below
    // resets the three row statements itself.
    const auto run = [](TStatement& statement) {
        statement.Step();
        statement.Reset();
    };
    try {
        run(st.Begin);
        try {
            for (TStoreWrite* write : writes) {
                // The order matters for the foreign keys: attempts go in before the answers that
                // refer to them.
                if (write->Lesson) {
                    st.Lesson.Bind(1, write->Lesson->State)
                        .Bind(2, static_cast<std::int64_t>(write->Lesson->Port))
                        .Bind(3, write->Lesson->Id);
                    run(st.Lesson);
                }
                for (TAttemptRow& row : write->Attempts) {
                    // The record is made here, on the store's thread, just before it is bound, so
                    // what Sign uses must be usable from that thread. Without Sign the Record
                    // given is stored.
                    if (row.Sign)
                        row.Record = row.Sign();
                    st.Attempt.Bind(1, row.Attempt).Bind(2, row.Lesson).Bind(3, row.TokenSha256);
                    st.Attempt.Bind(4, row.Name).Bind(5, row.Class).Bind(6, row.Computer);
                    st.Attempt.Bind(7, row.Account).Bind(8, std::int64_t{row.MayRejoin ? 1 : 0});
                    st.Attempt.Bind(9, row.Record);
                    run(st.Attempt);
                }
                for (const TAnswerRow& row : write->Answers) {
                    st.Answer.Bind(1, row.Attempt).Bind(2, std::int64_t{row.Seq});
                    st.Answer.Bind(3, std::int64_t{row.Question}).Bind(4, std::int64_t{row.Chosen});
                    st.Answer.Bind(5, row.At).Bind(6, std::int64_t{row.AtOffset});
                    run(st.Answer);
                }
            }
        } catch (...) {
            // Clears the values left bound by the failed row, so the next batch starts with clean
            // statements.
            st.Lesson.Reset();
            st.Attempt.Reset();
            st.Answer.Reset();
            // Undoes the earlier writes of the batch too: if the third of three repeats a stored
            // seq, the first two are taken back as well.
            run(st.Rollback);
            throw;
        }
        run(st.Commit);
        return true;
    } catch (const ELessonStoreError&) {
        return false;
    }
}

// Opened without SQLITE_OPEN_CREATE, so a missing file raises instead of becoming an empty
// database. Records come lesson by lesson, in the order the attempts were first inserted.
std::vector<TStoredRecord> ReadStoredRecords(const std::string& fileName) {
    sqlite3* db = OpenDatabase(fileName, SQLITE_OPEN_READONLY);
    std::vector<TStoredRecord> records;
    try {
        TStatement s(db, "SELECT attempt, record FROM attempts ORDER BY lesson, rowid");
        while (s.Step())
            records.push_back({s.Text(0), s.Text(1)});
    } catch (const ELessonStoreError& error) {
        // The statement went out of scope with the try block, so it is already finalized and the
        // connection can close.
        sqlite3_close(db);
        throw ELessonStoreError("Не удалось прочитать базу урока " + fileName + ": " +
                                error.what());
    }
    sqlite3_close(db);
    return records;
}
