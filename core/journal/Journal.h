// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class journal, the program's side: each attempt at a test is one record file (see
// core/JournalRecord.h) in the school's journal folder (core/JournalSetting.h). When the test
// starts, the file is made, atomically, as a log holding the attempt; each answer is then one
// line more, which a thread of the journal's own appends and flushes to the disk (a few answers
// at a time when they come fast), so that an answer costs the same in a test of any length and
// the pupil's step never waits for the disk; the end of the test writes the record whole,
// atomically, over the log. A kill or a power cut leaves the last complete state: a line cut
// short is passed over by the reader, and what a power cut takes is at most the answers of the
// last moment (the time one flush to the disk takes). When the folder cannot be written, or stops
// answering, the attempt so far is written whole after every answer, into a private folder on
// this computer, to be moved on later, until an answer finds the folder back; a folder that takes
// files but not lines takes the record whole after every answer, as before logs were. Nothing here
// raises but FromSchoolSetting: every call reports where the record is instead (the status it
// returns stays valid until the next call). The calls come from one thread, the windows'; an answer
// takes microseconds, the start and the end a few milliseconds, and at most
// JournalFolderTimeout when the folder's share has stopped answering.
//
// Wiring, in the program (one TJournal beside the one TTestRun):
//   at start:        journal = TJournal::FromSchoolSetting();  // raises EJournalSettingError for
//                                                              // a broken [Journal]: the error
//                                                              // box, and the program goes on
//                                                              // with the journal off
//                    journal.DeliverKept();                    // records left from before
//   before the test: if (journal.AskName()) { name dialog; journal.SetPupil(name, className); }
//   test shown:      run.StartTestRun(); journal.Begin(run);   // Begin only when the start
//                                                              // returned: a refused one has no
//                                                              // attempt
//   each answer:     journal.Answered(run.ProcessAnswer(k));   // the last one included:
//                                                              // it records the end and grade
//   the testing window closed, or the program told to go (TTerminationWatcher), in the middle:
//                    journal.Abandon();                        // does nothing after the end
//   the quiet line:  journal.Status().Line()                   // empty, or "kept on this
//                                                              // computer for now"

#include "core/journal/JournalRecord.h"
#include "core/journal/JournalSetting.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TTestRun;
struct TAnswerStep;

// Where the record of the attempt in hand is now.
enum class TJournalPlace {
    Off,          // the school keeps no journal
    Folder,       // in the journal folder
    ThisComputer, // the folder could not be written: kept on this computer, moved on later
    Nowhere,      // neither could be written
};

struct TJournalStatus {
    TJournalPlace Place = TJournalPlace::Off;
    // Why the folder (for Nowhere, also this computer's spool) could not be written, in Russian;
    // or, the folder written, which records kept here stayed here and why.
    std::string Problem;
    // Records still waiting on this computer, this attempt's included.
    std::size_t Waiting = 0;

    // The one quiet line for the window; empty when there is nothing to say.
    std::string Line() const;
};

// The private folder records wait in: $XDG_STATE_HOME/viradava/journal (default
// ~/.local/state/viradava/journal), made with mode 0700 when missing; on Windows
// %LOCALAPPDATA%\Viradava\journal, beside the working copy, for the user alone as its folder
// is. Raises EWorkDirError when it cannot be made or is not a directory of the user's closed to
// everybody else.
std::string JournalSpoolDirectory();
// Beside it, for the user alone as well: a note of each temporary file a run makes in the journal
// folder, by which a later run removes what a kill or a share that never answered again left
// there.
std::string JournalNotesDirectory();

// A network share that stops answering must not hold the test: a write into the folder that has
// not finished in this time is left to finish on its own, the record is kept on this computer,
// and the folder is not tried again until that write has come back.
inline constexpr std::chrono::milliseconds JournalFolderTimeout{3000};

struct TJournalOptions {
    std::chrono::milliseconds FolderTimeout = JournalFolderTimeout;
    // For tests: stands in for writing one file into the folder (atomically, as TAtomicFile
    // does); it may raise EViradavaError, or not come back for a while.
    std::function<void(const std::string& fileName, const std::string& bytes)> FolderWrite;
    // For tests: stands in for appending bytes (whole lines of the log) to the record fileName
    // and flushing them; it may raise EViradavaError, or not come back for a while. With
    // FolderWrite and without it, every write is of the whole record.
    std::function<void(const std::string& fileName, const std::string& bytes)> LogAppend;
};

class TJournal {
public:
    // No journal: every call does nothing and reports Off.
    TJournal() = default;
    // A journal into setting's folder; nullopt for none.
    explicit TJournal(std::optional<TJournalSetting> setting, TJournalOptions options = {});
    // From the school's setting (LoadJournalSetting). Raises EJournalSettingError for a broken
    // [Journal] section and EKeySettingError for a setting file that cannot be read; the window
    // shows it as it shows a broken key.
    static TJournal FromSchoolSetting();

    bool Enabled() const noexcept { return setting_.has_value(); }
    // Whether to ask the pupil's name and class before the test.
    bool AskName() const noexcept { return setting_ && setting_->AskName; }

    // Moves the records waiting on this computer into the folder, when it can be written.
    const TJournalStatus& DeliverKept() noexcept;

    // The pupil's name and class for the records of the attempts begun after it.
    void SetPupil(const std::string& name, const std::string& className) noexcept;

    // After run.StartTestRun() returned: a new attempt, "in-progress", at the test the run took.
    // An attempt still in progress before it is left as abandoned.
    const TJournalStatus& Begin(const TTestRun& run) noexcept;
    // What run.ProcessAnswer(1 to 4) reported: the answer, whether it was right, and after the
    // last one the end as the result window shows it ("finished").
    const TJournalStatus& Answered(const TAnswerStep& step) noexcept;
    // The testing window closed, or the program told to go, in the middle of the test:
    // "abandoned". Does nothing before Begin and after the end.
    const TJournalStatus& Abandon() noexcept;

    const TJournalStatus& Status() const noexcept { return status_; }
    // The attempt in hand, as last written (or attempted).
    const TJournalRecord& Record() const noexcept { return record_; }
    // Its file's name in the folder: "<attempt>.json".
    std::string RecordFileName() const;
    // Whether a write into the folder is still out, from a share that stopped answering; the
    // folder is not tried again until it has come back.
    bool FolderWriteOut() const;
    // Waits until every answer so far is in the record's file, for at most FolderTimeout; when
    // the log cannot take them (or has not in that time), the record is written whole as after
    // a failed write. The status then says where the record is. For tests, and for a program
    // that must know before it goes on.
    const TJournalStatus& Settle() noexcept;

    // The appending of a log, shared with its thread (core/journal/Journal.cpp's).
    struct TLog;

private:
    struct TFolderWork;
    // This attempt's log, while its answers are appended: stopped, and its thread waited for
    // (at most FolderTimeout), when the journal goes or another takes its place.
    class TLogSlot {
    public:
        TLogSlot() = default;
        TLogSlot(TLogSlot&& other) noexcept;
        TLogSlot& operator=(TLogSlot&& other) noexcept;
        ~TLogSlot();
        std::shared_ptr<TLog> Log;
    };
    // Appends the answers from now on to the log just written into the folder.
    void StartLog(const std::string& written, const TRecordLogChain& chain);
    // Stops the log, waiting for its thread to write what it has (at most FolderTimeout); false
    // when it has not come back by then, and the folder is then not tried until it has.
    bool EndLog();
    // The log failed, or stopped answering: the record written whole from now on.
    void LeaveLog(bool answering);
    // Where this attempt's record would wait on this computer, and the notes of temporary files,
    // set up at its start.
    void SetUpPrivateFolders();
    template <class F> const TJournalStatus& Guarded(F&& body) noexcept;
    void Write(const std::string& bytes);
    void WriteWhole();
    // The attempt so far: as a log (its header and a line an answer) written whole, with its
    // answers appended from then on when it went into the folder; or, without logs, the record.
    void WriteSoFar();
    // Runs task (writes into the folder) on a thread of its own and waits FolderTimeout for it;
    // false, with problem set, when it failed or has not come back; otherwise note, when given,
    // gets what the task returned.
    bool InFolder(std::function<std::string()> task, std::string& problem,
                  std::string* note = nullptr);
    std::size_t CountWaiting(const std::string& spool) const;
    // The folder of the notes of temporary files; nullopt when it cannot be had.
    std::optional<std::string> Notes() const;

    std::optional<TJournalSetting> setting_;
    TJournalOptions options_;
    std::function<void(const std::string& fileName, const std::string& bytes)> folderWrite_;
    // Shared with a write into the folder that may outlive this object.
    std::shared_ptr<TFolderWork> folderWork_;
    // This run's own part of the names of its temporary files in the folder.
    std::string runToken_;
    std::string pupilName_;
    std::string pupilClass_;
    bool begun_ = false;
    TJournalRecord record_;
    std::array<std::uint8_t, 32> key_{};
    TJournalStatus status_;
    std::optional<std::string> spool_;
    std::string spoolProblem_;
    std::optional<std::string> notes_;
    TLogSlot log_;
    // Whether this attempt's answers go into a log: not under a test's stand-in for the folder,
    // nor after the folder took no more lines.
    bool logging_ = false;
    // A log's thread left on a share that stopped answering; the folder is not tried until it
    // has come back.
    std::shared_ptr<TLog> stuckLog_;
};
