#include "core/Journal.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Platform.h"
#include "core/PosixFile.h"
#include "core/TestFormat.h"
#include "core/TestRun.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef VIRADAVA_VERSION
#define VIRADAVA_VERSION "unknown"
#endif

namespace {

// A pupil's name typed into a dialog: blanks around it dropped, kept to a sane length.
constexpr std::size_t MaxPupilText = 200;

// Records in the folder are for the teachers' group to read and nobody else; the umask of a
// pupil's account must not take that from them.
constexpr mode_t FolderRecordMode = 0640;
constexpr mode_t SpoolRecordMode = 0600;

// A leftover temporary file of a writer killed mid-write is only removed when it is this old:
// a younger one may be another program's write in progress.
constexpr std::time_t StaleTemporaryAge = 24 * 60 * 60;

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

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string AccountName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"); user != nullptr)
        return user;
    return std::to_string(static_cast<unsigned long>(::geteuid()));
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

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        return names;
    while (const dirent* entry = ::readdir(stream))
        names.emplace_back(entry->d_name);
    ::closedir(stream);
    return names;
}

void WriteFile(const std::string& fileName, const std::string& bytes, mode_t mode) {
    TAtomicFile file(fileName, mode);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
    // Commit gives the mode less the umask; put back what the record needs. A share that
    // keeps no modes refuses, which changes nothing.
    ::chmod(fileName.c_str(), mode);
}

void MakeDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0)
        ::chmod(dir.c_str(), 0700);
    else if (errno != EEXIST)
        throw EWorkDirError("Не удаётся создать каталог «" + dir + "»: " + SystemReason(errno));
}

std::string StateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return state;
    const std::string home = HomeDirectory();
    if (home.empty() || home[0] != '/')
        throw EWorkDirError("Не найден домашний каталог для записей журнала");
    MakeDirectory(home + "/.local");
    return home + "/.local/state";
}

} // namespace

std::string JournalSpoolDirectory() {
    std::string base = StateHome();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    MakeDirectory(base);
    MakeDirectory(base + "/viradava");
    const std::string dir = base + "/viradava/journal";
    MakeDirectory(dir);
    const std::string problem = Platform::PrivateDirectoryProblem(dir);
    if (!problem.empty())
        throw EWorkDirError("Каталог для записей журнала «" + dir +
                            "» нельзя использовать: " + problem);
    return dir;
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

TJournal::TJournal(std::optional<TJournalSetting> setting) : setting_(std::move(setting)) {}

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

std::size_t TJournal::CountWaiting(const std::string& spool) const {
    std::size_t count = 0;
    for (const std::string& name : Names(spool))
        if (IsRecordName(name))
            ++count;
    return count;
}

void TJournal::DeliverWaiting(const std::string& spool, const std::string& except) {
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : Names(spool)) {
        const std::string path = spool + "/" + name;
        if (IsTemporaryOfRecord(name)) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && now - st.st_mtime > StaleTemporaryAge)
                ::unlink(path.c_str());
            continue;
        }
        if (!IsRecordName(name) || name == except)
            continue;
        // Bytes as they are: the record was signed when it was written.
        const std::string bytes = ReadWholeFile(path, MaxJournalRecordSize);
        WriteFile(setting_->Folder + "/" + name, bytes, FolderRecordMode);
        ::unlink(path.c_str());
    }
}

const TJournalStatus& TJournal::DeliverKept() noexcept {
    return Guarded([this] {
        status_ = TJournalStatus{TJournalPlace::Folder, {}, 0};
        const std::string spool = JournalSpoolDirectory();
        try {
            DeliverWaiting(spool, {});
        } catch (const EViradavaError& error) {
            status_.Problem = error.what();
        }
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

void TJournal::Write() {
    const std::string bytes = SerializeRecord(record_, key_);
    const std::string name = RecordFileName();
    try {
        WriteFile(setting_->Folder + "/" + name, bytes, FolderRecordMode);
    } catch (const EViradavaError& folderError) {
        const std::string problem = folderError.what();
        try {
            const std::string spool = JournalSpoolDirectory();
            WriteFile(spool + "/" + name, bytes, SpoolRecordMode);
            status_ = TJournalStatus{TJournalPlace::ThisComputer, problem, CountWaiting(spool)};
        } catch (const EViradavaError& spoolError) {
            status_ = TJournalStatus{TJournalPlace::Nowhere,
                                     problem + "; на этом компьютере: " + spoolError.what(), 0};
        }
        return;
    }
    status_ = TJournalStatus{TJournalPlace::Folder, {}, 0};
    // The folder is back: this attempt's waiting copy is out of date, and the others go on now.
    try {
        const std::string spool = JournalSpoolDirectory();
        ::unlink((spool + "/" + name).c_str());
        try {
            DeliverWaiting(spool, name);
        } catch (const EViradavaError& error) {
            status_.Problem = error.what();
        }
        status_.Waiting = CountWaiting(spool);
    } catch (const EViradavaError&) {
        // No spool to look into: nothing can be waiting in it.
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
        record.Host = HostName();
        record.Account = AccountName();
        record.TestFile = ExtractTestName(run.TestPath);
        try {
            record.TestSha256 = FileSha256Hex(run.TestPath, MaxTestFileSize);
        } catch (const EViradavaError&) {
            // The test was read a moment ago; without its hash the record still tells the
            // teacher its name.
        }
        record.Started = JournalNow();
        record_ = std::move(record);
        // The count as the testing window shows it, from the same working copy: the result
        // window takes its total from there.
        totalText_ =
            TIniFile(run.WorkFileName).ReadString(InfoSection, NumberOfQuestionsKey, MissingText);
        key_ = JournalKey(run.CryptKey);
        lastRightCount_ = run.RightCount;
        begun_ = true;
        Write();
    });
}

const TJournalStatus& TJournal::Answered(const TTestRun& run, std::int32_t answerNo) noexcept {
    return Guarded([&] {
        if (!begun_ || record_.State != TJournalState::InProgress)
            return;
        TJournalAnswer answer;
        // ProcessAnswer has moved on to the next question and counted a right answer.
        answer.Question = run.QuestionNo - 1;
        answer.Chosen = answerNo;
        answer.Right = run.RightCount > lastRightCount_;
        answer.At = JournalNow();
        lastRightCount_ = run.RightCount;
        record_.Answers.push_back(answer);
        if (run.Finished()) {
            record_.State = TJournalState::Finished;
            record_.Ended = answer.At;
            record_.Result = ResultAsShown(totalText_, run.RightCount);
        }
        Write();
    });
}

const TJournalStatus& TJournal::Abandon() noexcept {
    return Guarded([&] {
        if (!begun_ || record_.State != TJournalState::InProgress)
            return;
        record_.State = TJournalState::Abandoned;
        record_.Ended = JournalNow();
        Write();
    });
}
