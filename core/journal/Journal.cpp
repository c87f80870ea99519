// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/Journal.h"

#include "core/cipher/KeySetting.h"
#include "core/format/TestFormat.h"
#include "core/run/TestRun.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"

#include <array>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#ifndef VIRADAVA_VERSION
#define VIRADAVA_VERSION "unknown"
#endif

namespace {

// A pupil's name typed into a dialog: blanks around it dropped, kept to a sane length.
constexpr std::size_t MaxPupilText = 200;

// Records in the folder are for the teachers' group to read and nobody else; the umask of a
// pupil's account must not take that from them. On Windows the folder's rights, which a record
// takes on, say who reads it; a record kept on this computer is the user's alone.
constexpr int FolderRecordMode = 0640;
constexpr int SpoolRecordMode = 0600;

using TFolderWrite = std::function<void(const std::string& fileName, const std::string& bytes)>;

// A leftover temporary file of a writer killed mid-write is only removed when it is this old:
// a younger one may be another program's write in progress.
constexpr std::int64_t StaleTemporaryAge = 24 * 60 * 60;

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    std::string out = text.substr(first, last - first + 1);
    if (Utf8Length(SanitizeUtf8(out)) > MaxPupilText)
        out = std::string(Utf8Prefix(SanitizeUtf8(out), MaxPupilText));
    return out;
}

// "<32 hexadecimal digits>.json": the one name a record of ours has.
bool IsRecordName(const std::string& name) {
    const std::string extension = JournalRecordExtension;
    if (name.size() != 32 + extension.size() || name.compare(32, std::string::npos, extension) != 0)
        return false;
    for (std::size_t i = 0; i < 32; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The temporary file TAtomicFile leaves when its writer is killed: ".<record name>.XXXXXX".
bool IsTemporaryOfRecord(const std::string& name) {
    return name.size() > 8 && name[0] == '.' && IsRecordName(name.substr(1, name.size() - 8)) &&
           name[name.size() - 7] == '.';
}

// The names in dir; none when it cannot be read.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    try {
        for (const Platform::TDirectoryEntry& entry : Platform::ListDirectory(dir))
            names.push_back(entry.Name);
    } catch (const EViradavaError&) {
    }
    return names;
}

void WriteFile(const std::string& fileName, const std::string& bytes, int mode) {
    TAtomicFile file(fileName, mode);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
    // Commit gives the mode less the umask; put back what the record needs. A share that
    // keeps no modes refuses, which changes nothing.
    SetFileMode(fileName, mode);
}

// A record's temporary file in the folder: ".<record name>.viradava-<12 hexadecimal digits>", the
// digits the journal's own for one run of the program. Its name is noted beside the spool (in
// JournalNotesDirectory, under the same name) before it is made, so that what a kill or a share
// that never came back leaves in the folder, which the program may not be able to list, is found
// and removed at a later delivery.
constexpr const char* FolderTemporaryMark = ".viradava-";
constexpr std::size_t RunTokenSize = 12;

bool IsHex(const std::string& text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return !text.empty();
}

bool IsFolderTemporaryName(const std::string& name) {
    const std::string mark = FolderTemporaryMark;
    const std::size_t recordSize = 32 + std::string(JournalRecordExtension).size();
    return name.size() == 1 + recordSize + mark.size() + RunTokenSize && name[0] == '.' &&
           IsRecordName(name.substr(1, recordSize)) &&
           name.compare(1 + recordSize, mark.size(), mark) == 0 &&
           IsHex(name.substr(name.size() - RunTokenSize));
}

// Where one run writes into the folder and keeps its notes: taken by value by the folder's
// thread.
struct TFolderPlace {
    TFolderWrite Hook; // for tests; empty for the real writer
    std::string Folder;
    std::optional<std::string> Spool;
    std::optional<std::string> Notes;
    std::string RunToken;
};

void WriteRecordFile(const std::string& fileName, const std::string& tempName,
                     const std::string& bytes) {
    TAtomicFile file(fileName, FolderRecordMode, tempName);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
    SetFileMode(fileName, FolderRecordMode);
}

// Writes one record file into the folder, its temporary file noted beside the spool first.
void WriteIntoFolder(const TFolderPlace& place, const std::string& name, const std::string& bytes) {
    const std::string target = Platform::JoinPath(place.Folder, name);
    if (place.Hook) {
        place.Hook(target, bytes);
        return;
    }
    const std::string tempBase = "." + name + FolderTemporaryMark + place.RunToken;
    const std::string temp = Platform::JoinPath(place.Folder, tempBase);
    if (place.Notes) {
        const std::string note = Platform::JoinPath(*place.Notes, tempBase);
        if (!NameExists(note))
            WriteFile(note, temp, SpoolRecordMode);
    }
    try {
        WriteRecordFile(target, temp, bytes);
    } catch (const EFCreateError&) {
        // A temporary file of this run's is there, from a write that could not remove it.
        if (!RemoveFile(temp))
            throw;
        WriteRecordFile(target, temp, bytes);
    }
}

// The temporary file a note names goes, and then the note. A temporary file that is not there
// (most often: its write ended well) lets the note go only when reached, the folder was just
// written, is its folder: a share not mounted shows an empty folder too. Only a name of the
// note's own form is removed.
void RemoveLeftover(const std::string& notePath, const std::string& noteName,
                    const std::string* reached) {
    std::string temp;
    try {
        temp = ReadWholeFile(notePath, 64 * 1024);
    } catch (const EViradavaError&) {
        return;
    }
    if (Platform::LastPathPart(temp) != noteName) {
        RemoveFile(notePath);
        return;
    }
    const bool reachedThere =
        reached != nullptr && Platform::JoinPath(*reached, noteName) == temp && NameMissing(temp);
    if (RemoveFile(temp) || reachedThere)
        RemoveFile(notePath);
}

int StateRank(TJournalState state) {
    return state == TJournalState::InProgress ? 0 : 1;
}

// Whether a copy kept here should replace the record of the same name in the folder: not when
// that one is a record of the same attempt that has as many answers and as late a state, or more
// (the copy is then an older one a kill kept from being removed).
bool ShouldReplace(const std::string& kept, const std::string& there) {
    static const std::array<std::uint8_t, 32> anyKey{};
    std::string why;
    const std::optional<TParsedRecord> inFolder = ParseRecord(there, anyKey, why);
    const std::optional<TParsedRecord> here = ParseRecord(kept, anyKey, why);
    if (!inFolder)
        return true;
    if (!here)
        return false;
    const TJournalRecord& a = here->Record;
    const TJournalRecord& b = inFolder->Record;
    if (a.Attempt != b.Attempt)
        return true;
    const bool notBehind =
        a.Answers.size() >= b.Answers.size() && StateRank(a.State) >= StateRank(b.State);
    const bool ahead =
        a.Answers.size() > b.Answers.size() || StateRank(a.State) > StateRank(b.State);
    return notBehind && ahead;
}

// The record of the folder's that a copy kept here would replace; a program may be appending to
// it (its attempt's log) meanwhile.
std::string ReadFolderRecord(const std::string& fileName) {
    TFile file = TFile::OpenRegular(fileName, O_RDONLY | OpenBesideWriter);
    std::string bytes;
    if (!file)
        throw EFOpenError(FileErrorMessage("открыть", fileName, errno));
    if (!file.ReadAll(bytes, MaxJournalRecordSize))
        throw EFOpenError(FileErrorMessage("прочитать", fileName, errno));
    return bytes;
}

// One record kept here moved into the folder, unless the folder holds as much of it already.
void DeliverOne(const TFolderPlace& place, const std::string& name, const std::string& path) {
    // Bytes as they are: the record was signed when it was written.
    const std::string bytes = ReadWholeFile(path, MaxJournalRecordSize);
    const std::string target = Platform::JoinPath(place.Folder, name);
    if (!NameMissing(target) && !ShouldReplace(bytes, ReadFolderRecord(target))) {
        RemoveFile(path);
        return;
    }
    WriteIntoFolder(place, name, bytes);
    RemoveFile(path);
}

// Removes the temporary files that earlier runs left in the folder, as their notes name them;
// reached is the folder when it was just written.
void RemoveLeftovers(const TFolderPlace& place, bool reached) {
    if (!place.Notes)
        return;
    for (const std::string& name : Names(*place.Notes))
        if (IsFolderTemporaryName(name) &&
            name.compare(name.size() - RunTokenSize, RunTokenSize, place.RunToken) != 0)
            RemoveLeftover(Platform::JoinPath(*place.Notes, name), name,
                           reached ? &place.Folder : nullptr);
}

// Moves the records waiting in the spool (but except) into the folder, and removes what earlier
// runs left there. One that cannot be moved stays, and the others go on; the text names those
// that stayed, with their reasons, and is empty when none did. Runs on the folder's own thread,
// which may outlive the journal: it takes everything it uses by value.
std::string DeliverWaiting(const TFolderPlace& place, const std::string& except) {
    // With except, this attempt's record has just been written into the folder.
    RemoveLeftovers(place, !except.empty());
    const std::string& spool = *place.Spool;
    std::string stayed;
    for (const std::string& name : Names(spool)) {
        const std::string path = Platform::JoinPath(spool, name);
        if (IsTemporaryOfRecord(name)) {
            const std::optional<std::int64_t> age = SecondsSinceWritten(path);
            if (age && *age > StaleTemporaryAge)
                RemoveFile(path);
            continue;
        }
        if (!IsRecordName(name) || name == except)
            continue;
        try {
            DeliverOne(place, name, path);
        } catch (const EViradavaError& error) {
            stayed += (stayed.empty() ? "" : "; ") + ("«" + name + "»: " + error.what());
        }
    }
    if (stayed.empty())
        return {};
    return "остались на этом компьютере: " + stayed;
}

} // namespace

namespace {

// A folder of the journal's in the user's private state folder, made if missing, and refused,
// as the working copy's folder is, when it is not closed to everybody else.
std::string PrivateStateFolder(const char* name) {
    const std::string dir = Platform::JoinPath(Platform::StateDirectory(), name);
    Platform::MakePrivateDirectory(dir);
    const std::string problem = Platform::PrivateDirectoryProblem(dir);
    if (!problem.empty())
        throw EWorkDirError("Каталог для записей журнала «" + dir +
                            "» нельзя использовать: " + problem);
    return dir;
}

} // namespace

std::string JournalSpoolDirectory() {
    return PrivateStateFolder("journal");
}

std::string JournalNotesDirectory() {
    return PrivateStateFolder("journal-writes");
}

std::string TJournalStatus::Line() const {
    switch (Place) {
    case TJournalPlace::Off:
    case TJournalPlace::Folder:
        return {};
    case TJournalPlace::ThisComputer:
        return "Результат пока сохранён на этом компьютере: папка журнала недоступна.";
    case TJournalPlace::Nowhere:
        return "Результат не удалось сохранить для журнала.";
    }
    return {};
}

// The state of the one write into the folder at a time, between the journal and the thread that
// does it.
struct TJournal::TFolderWork {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Busy = false; // a write is out and has not come back
    std::uint64_t Round = 0;
    std::uint64_t DoneRound = 0;
    std::string Error; // of DoneRound; empty when it succeeded
    std::string Note;  // of DoneRound, when it succeeded: what the task had to say
};

// The appending of one attempt's log, between the journal and the thread that does it. The
// thread holds it too: left on a share that stopped answering, it may outlive the journal.
struct TJournal::TLog {
    std::mutex Lock;
    std::condition_variable Changed;
    std::string FileName;
    std::uint64_t WrittenSize = 0;
    TFolderWrite Hook;
    TRecordLogChain Chain; // the thread's alone
    std::vector<TJournalAnswer> Queue;
    bool InFlight = false; // lines are being written and flushed
    std::chrono::steady_clock::time_point Since;
    bool Stop = false;
    bool Done = false; // the thread has ended and closed the file
    std::string Error; // why the lines stopped going in
};

TJournal::TJournal(std::optional<TJournalSetting> setting, TJournalOptions options)
    : setting_(std::move(setting)), options_(std::move(options)),
      folderWork_(std::make_shared<TFolderWork>()) {
    folderWrite_ = options_.FolderWrite;
    try {
        runToken_ = NewAttemptId().substr(0, RunTokenSize);
    } catch (...) {
        runToken_ = std::string(RunTokenSize, '0');
    }
}

bool TJournal::InFolder(std::function<std::string()> task, std::string& problem,
                        std::string* note) {
    if (!folderWork_)
        folderWork_ = std::make_shared<TFolderWork>();
    const std::shared_ptr<TFolderWork> work = folderWork_;
    std::unique_lock<std::mutex> lock(work->Lock);
    if (work->Busy) {
        problem = "папка журнала «" + setting_->Folder + "» не отвечает";
        return false;
    }
    work->Busy = true;
    const std::uint64_t round = ++work->Round;
    lock.unlock();
    const auto run = [work, round, task = std::move(task)] {
        std::string error;
        std::string said;
        try {
            said = task();
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty())
                error = "ошибка записи";
        } catch (...) {
            error = "ошибка записи";
        }
        const std::lock_guard<std::mutex> done(work->Lock);
        work->Error = std::move(error);
        work->Note = std::move(said);
        work->DoneRound = round;
        work->Busy = false;
        work->Changed.notify_all();
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        run(); // no thread to be had: the write is done here, as it would be without a share
    }
    lock.lock();
    if (!work->Changed.wait_for(lock, options_.FolderTimeout,
                                [&] { return work->DoneRound == round; })) {
        problem = "папка журнала «" + setting_->Folder + "» не отвечает";
        return false;
    }
    problem = work->Error;
    if (note != nullptr)
        *note = work->Note;
    return problem.empty();
}

bool TJournal::FolderWriteOut() const {
    if (stuckLog_) {
        const std::lock_guard<std::mutex> lock(stuckLog_->Lock);
        if (!stuckLog_->Done)
            return true;
    }
    if (!folderWork_)
        return false;
    const std::lock_guard<std::mutex> lock(folderWork_->Lock);
    return folderWork_->Busy;
}

namespace {

// The file at its name is still the one open: not removed, renamed or replaced meanwhile (a
// share remounted, a folder moved, a pupil's hand), which would take the lines nowhere.
bool StillThere(TFile& file, const std::string& fileName) {
    TFileStatus mine;
    TFileStatus there;
    TFile named = TFile::OpenRegular(fileName, O_RDONLY | O_NOFOLLOW | OpenBesideWriter, 0, &there);
    return named && file.Status(mine) && mine.Device == there.Device && mine.Inode == there.Inode;
}

void AppendLines(const std::shared_ptr<TJournal::TLog>& shared) {
    TJournal::TLog& log = *shared;
    TFile file;
    std::string error;
    // Opening the file on a share that stopped answering is as much out as a write.
    {
        const std::lock_guard<std::mutex> lock(log.Lock);
        log.InFlight = true;
        log.Since = std::chrono::steady_clock::now();
    }
    try {
        if (!log.Hook) {
            TFileStatus status;
            file = TFile::OpenForAppending(log.FileName, &status);
            if (!file)
                error = FileErrorMessage("дописать", log.FileName, errno);
            else if (status.Size != log.WrittenSize)
                error = "запись «" + log.FileName + "» изменена не этой программой";
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::unique_lock<std::mutex> lock(log.Lock);
    log.InFlight = false;
    log.Changed.notify_all();
    while (error.empty()) {
        log.Changed.wait(lock, [&] { return !log.Queue.empty() || log.Stop; });
        if (log.Queue.empty())
            break;
        std::vector<TJournalAnswer> batch;
        batch.swap(log.Queue);
        log.InFlight = true;
        log.Since = std::chrono::steady_clock::now();
        lock.unlock();
        try {
            std::string lines;
            for (const TJournalAnswer& answer : batch)
                lines += RecordLogLine(answer, log.Chain);
            if (log.Hook)
                log.Hook(log.FileName, lines);
            else if (!file.WriteAll(lines.data(), lines.size()) || !file.Sync())
                error = FileErrorMessage("дописать", log.FileName, errno);
            else if (!StillThere(file, log.FileName))
                error = "запись «" + log.FileName + "» убрана или заменена";
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty())
                error = "ошибка записи";
        } catch (...) {
            error = "ошибка записи";
        }
        lock.lock();
        log.InFlight = false;
        log.Changed.notify_all();
    }
    lock.unlock();
    file.Close();
    lock.lock();
    log.Error = error;
    log.Done = true;
    log.Changed.notify_all();
}

// Tells the log's thread to end once it has written what it has; true when it has ended within
// timeout.
bool StopLog(TJournal::TLog& log, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(log.Lock);
    log.Stop = true;
    log.Changed.notify_all();
    return log.Changed.wait_for(lock, timeout, [&] { return log.Done; });
}

} // namespace

TJournal::TLogSlot::TLogSlot(TLogSlot&& other) noexcept : Log(std::move(other.Log)) {}

TJournal::TLogSlot& TJournal::TLogSlot::operator=(TLogSlot&& other) noexcept {
    if (this != &other) {
        if (Log)
            StopLog(*Log, JournalFolderTimeout);
        Log = std::move(other.Log);
    }
    return *this;
}

TJournal::TLogSlot::~TLogSlot() {
    if (Log)
        StopLog(*Log, JournalFolderTimeout);
}

void TJournal::StartLog(const std::string& written, const TRecordLogChain& chain) {
    auto log = std::make_shared<TLog>();
    log->FileName = Platform::JoinPath(setting_->Folder, RecordFileName());
    log->WrittenSize = written.size();
    log->Hook = options_.LogAppend;
    log->Chain = chain;
    try {
        std::thread(AppendLines, log).detach();
    } catch (const std::system_error&) {
        return; // no thread to be had: the record is written whole after every answer
    }
    log_.Log = std::move(log);
}

bool TJournal::EndLog() {
    if (!log_.Log)
        return true;
    const std::shared_ptr<TLog> log = std::move(log_.Log);
    if (StopLog(*log, options_.FolderTimeout))
        return true;
    stuckLog_ = log;
    return false;
}

void TJournal::LeaveLog(bool answering) {
    const std::shared_ptr<TLog> log = std::move(log_.Log);
    // A thread that failed ends at once; one out on a share that stopped answering is not
    // waited for.
    if (!StopLog(*log, answering ? options_.FolderTimeout : std::chrono::milliseconds(0)))
        stuckLog_ = log;
    // A folder that takes whole files but not lines takes whole records to the attempt's end;
    // one that stopped answering gets the log again once it is back.
    if (answering)
        logging_ = false;
    WriteSoFar();
}

TJournal TJournal::FromSchoolSetting() {
    return TJournal(LoadJournalSetting());
}

std::string TJournal::RecordFileName() const {
    return record_.Attempt + JournalRecordExtension;
}

template <class F> const TJournalStatus& TJournal::Guarded(F&& body) noexcept {
    if (!setting_) {
        status_ = TJournalStatus{};
        return status_;
    }
    // Whatever goes wrong (a full disk, a share gone, memory), the test goes on: the caller
    // hears where the record is, never an exception.
    const char* fixed = "внутренняя ошибка";
    try {
        body();
        return status_;
    } catch (const std::bad_alloc&) {
        fixed = "не хватает памяти";
    } catch (const std::exception& error) {
        try {
            status_.Problem = error.what();
            status_.Place = TJournalPlace::Nowhere;
            return status_;
        } catch (...) {
        }
    } catch (...) {
    }
    status_.Place = TJournalPlace::Nowhere;
    try {
        status_.Problem = fixed;
    } catch (...) {
        status_.Problem.clear();
    }
    return status_;
}

std::optional<std::string> TJournal::Notes() const {
    if (options_.FolderWrite)
        return std::nullopt; // a test's writer makes no temporary files of ours
    try {
        return JournalNotesDirectory();
    } catch (const EViradavaError&) {
        // Without notes a write still goes; only what a kill would leave could not be found.
        return std::nullopt;
    }
}

std::size_t TJournal::CountWaiting(const std::string& spool) const {
    std::size_t count = 0;
    for (const std::string& name : Names(spool))
        if (IsRecordName(name))
            ++count;
    return count;
}

const TJournalStatus& TJournal::DeliverKept() noexcept {
    return Guarded([this] {
        status_ = TJournalStatus{TJournalPlace::Folder, {}, 0};
        const std::string spool = JournalSpoolDirectory();
        std::string problem;
        std::string stayed;
        const TFolderPlace place{folderWrite_, setting_->Folder, spool, Notes(), runToken_};
        if (!InFolder([place] { return DeliverWaiting(place, {}); }, problem, &stayed))
            status_.Problem = problem;
        else
            status_.Problem = stayed;
        status_.Waiting = CountWaiting(spool);
        if (status_.Waiting > 0)
            status_.Place = TJournalPlace::ThisComputer;
    });
}

void TJournal::SetPupil(const std::string& name, const std::string& className) noexcept {
    try {
        pupilName_ = Trimmed(name);
        pupilClass_ = Trimmed(className);
    } catch (...) {
        // Out of memory for a name: the record goes without it rather than not at all.
        pupilName_.clear();
        pupilClass_.clear();
    }
}

void TJournal::SetUpPrivateFolders() {
    spool_.reset();
    spoolProblem_.clear();
    try {
        spool_ = JournalSpoolDirectory();
    } catch (const EViradavaError& error) {
        spoolProblem_ = error.what();
    }
    notes_ = Notes();
}

void TJournal::WriteWhole() {
    Write(SerializeRecord(record_, key_));
}

void TJournal::Write(const std::string& bytes) {
    const std::string name = RecordFileName();
    // Made and checked at the attempt's start (they are the user's own, closed to everybody
    // else); tried again only when that failed.
    if (!spool_)
        SetUpPrivateFolders();
    const std::optional<std::string>& spool = spool_;
    const std::string& spoolProblem = spoolProblem_;
    // The folder first; once the record is there, the records waiting here follow it (but not
    // this attempt's own copy, which only this thread removes: a write that came back too late
    // must not take away a newer copy kept meanwhile). Not while a log's thread is still out on
    // a share that stopped answering.
    std::string problem;
    std::string stayed;
    bool written = false;
    if (stuckLog_) {
        const std::lock_guard<std::mutex> lock(stuckLog_->Lock);
        if (!stuckLog_->Done)
            problem = "папка журнала «" + setting_->Folder + "» не отвечает";
    }
    if (problem.empty()) {
        stuckLog_.reset();
        const TFolderPlace place{folderWrite_, setting_->Folder, spool, notes_, runToken_};
        written = InFolder(
            [place, bytes, name] {
                WriteIntoFolder(place, name, bytes);
                if (place.Spool)
                    return DeliverWaiting(place, name);
                return std::string();
            },
            problem, &stayed);
    }
    if (written) {
        status_ = TJournalStatus{TJournalPlace::Folder, stayed, 0};
        if (spool) {
            RemoveFile(Platform::JoinPath(*spool, name));
            status_.Waiting = CountWaiting(*spool);
        }
        return;
    }
    if (!spool) {
        status_ = TJournalStatus{TJournalPlace::Nowhere,
                                 problem + "; на этом компьютере: " + spoolProblem, 0};
        return;
    }
    try {
        WriteFile(Platform::JoinPath(*spool, name), bytes, SpoolRecordMode);
        status_ = TJournalStatus{TJournalPlace::ThisComputer, problem, CountWaiting(*spool)};
    } catch (const EViradavaError& spoolError) {
        status_ = TJournalStatus{TJournalPlace::Nowhere,
                                 problem + "; на этом компьютере: " + spoolError.what(), 0};
    }
}

const TJournalStatus& TJournal::Begin(const TTestRun& run) noexcept {
    if (begun_ && record_.State == TJournalState::InProgress)
        Abandon();
    return Guarded([&] {
        begun_ = false;
        TJournalRecord record;
        record.Attempt = NewAttemptId();
        record.ProgramVersion = VIRADAVA_VERSION;
        record.PupilName = pupilName_;
        record.PupilClass = pupilClass_;
        record.Host = Platform::HostName();
        record.Account = Platform::AccountName();
        record.TestFile = ExtractTestName(run.TestPath);
        try {
            record.TestSha256 = FileSha256Hex(run.TestPath, MaxTestFileSize);
        } catch (const EViradavaError&) {
            // The test was read a moment ago; without its hash the record still tells the
            // teacher its name.
        }
        record.Started = JournalNow();
        if (const std::optional<TAttemptPlan>& plan = run.Plan())
            record.Plan = TJournalPlan{plan->Seed, plan->Questions, plan->Answers};
        record_ = std::move(record);
        key_ = JournalKey(run.CryptKey);
        begun_ = true;
        SetUpPrivateFolders();
        // A test's stand-in for the folder's writes takes whole records only.
        logging_ = !folderWrite_ || options_.LogAppend;
        WriteSoFar();
    });
}

void TJournal::WriteSoFar() {
    if (!logging_) {
        WriteWhole();
        return;
    }
    TRecordLogChain chain;
    std::string bytes = RecordLogHeader(record_, key_, chain);
    for (const TJournalAnswer& answer : record_.Answers)
        bytes += RecordLogLine(answer, chain);
    Write(bytes);
    // Kept on this computer instead, the log is written so, whole, after every answer, until one
    // finds the folder back; the answers then go on as lines.
    if (status_.Place == TJournalPlace::Folder)
        StartLog(bytes, chain);
}

const TJournalStatus& TJournal::Answered(const TAnswerStep& step) noexcept {
    return Guarded([&] {
        if (!begun_ || record_.State != TJournalState::InProgress)
            return;
        if (step.TimedOut) {
            // No answer: the time ran out, and the questions not answered count as wrong.
            record_.State = TJournalState::TimedOut;
            record_.Ended = JournalNow();
            record_.Result = ResultAsShown(step.Total, step.RightCount);
            EndLog();
            WriteWhole();
            return;
        }
        if (step.Chosen == 0)
            return;
        TJournalAnswer answer;
        // The test's numbers, so that figures per question add up over attempts in any order;
        // with a plan, the position and the place shown beside them.
        answer.Question = step.FileQuestion != 0 ? step.FileQuestion : step.Question;
        answer.Chosen = step.FileChosen != 0 ? step.FileChosen : step.Chosen;
        if (record_.Plan) {
            answer.Position = step.Question;
            answer.Place = step.Chosen;
        }
        answer.Right = step.Right;
        answer.At = JournalNow();
        record_.Answers.push_back(answer);
        if (step.Finished) {
            record_.State = TJournalState::Finished;
            record_.Ended = answer.At;
            // The total as the testing window showed it, which the result window takes.
            record_.Result = ResultAsShown(step.Total, step.RightCount);
            EndLog();
            WriteWhole();
            return;
        }
        if (log_.Log) {
            TLog& log = *log_.Log;
            std::unique_lock<std::mutex> lock(log.Lock);
            const bool failed = !log.Error.empty() || log.Done;
            const bool stuck = log.InFlight && std::chrono::steady_clock::now() - log.Since >
                                                   options_.FolderTimeout;
            if (!failed && !stuck) {
                log.Queue.push_back(answer);
                lock.unlock();
                log.Changed.notify_all();
                return;
            }
            lock.unlock();
            LeaveLog(!stuck);
            return;
        }
        WriteSoFar();
    });
}

const TJournalStatus& TJournal::Abandon() noexcept {
    return Guarded([&] {
        if (!begun_ || record_.State != TJournalState::InProgress)
            return;
        record_.State = TJournalState::Abandoned;
        record_.Ended = JournalNow();
        EndLog();
        WriteWhole();
    });
}

const TJournalStatus& TJournal::Settle() noexcept {
    return Guarded([&] {
        if (!log_.Log)
            return;
        TLog& log = *log_.Log;
        std::unique_lock<std::mutex> lock(log.Lock);
        const bool settled = log.Changed.wait_for(lock, options_.FolderTimeout, [&] {
            return (log.Queue.empty() && !log.InFlight) || !log.Error.empty() || log.Done;
        });
        const bool failed = !log.Error.empty() || log.Done;
        lock.unlock();
        if (!settled || failed)
            LeaveLog(settled);
    });
}
