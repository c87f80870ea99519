#include "core/JournalFolder.h"

#include "core/Errors.h"
#include "core/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

struct TDirEntry {
    std::string Name;
    bool Directory = false;
};

std::vector<TDirEntry> List(const std::string& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir + "»: " + SystemReason(errno));
    std::vector<TDirEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            bool directory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                directory = ::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            entries.push_back({name, directory});
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir + "»: " + SystemReason(error));
    std::sort(entries.begin(), entries.end(),
              [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
    return entries;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsTestName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return EndsWith(lower, ".t4t");
}

// What the writer leaves when it is killed before its rename: ".<name>.XXXXXX".
bool IsWritersTemporary(const std::string& name) {
    return name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.' &&
           EndsWith(name.substr(0, name.size() - 7), JournalRecordExtension);
}

} // namespace

std::vector<std::string> TestFilesIn(const std::string& dir) {
    std::vector<std::string> tests;
    for (const TDirEntry& entry : List(dir))
        if (!entry.Directory && IsTestName(entry.Name))
            tests.push_back(dir + "/" + entry.Name);
    return tests;
}

TJournalFolder ReadJournalFolder(const std::string& folder, const TCryptKey& schoolKey) {
    const auto key = JournalKey(schoolKey);
    TJournalFolder out;
    for (const TDirEntry& entry : List(folder)) {
        const std::string path = folder + "/" + entry.Name;
        if (entry.Directory) {
            out.Skipped.push_back({entry.Name, "это каталог"});
            continue;
        }
        if (IsTestName(entry.Name)) {
            out.TestFiles.push_back(path);
            continue;
        }
        if (IsWritersTemporary(entry.Name)) {
            out.Skipped.push_back(
                {entry.Name, "недописанная запись: временный файл прерванной записи"});
            continue;
        }
        std::string bytes;
        try {
            bytes = ReadWholeFile(path, MaxJournalRecordSize);
        } catch (const EFOpenError& error) {
            out.Skipped.push_back({entry.Name, error.what()});
            continue;
        }
        std::string why;
        std::optional<TParsedRecord> parsed = ParseRecord(bytes, key, why);
        if (!parsed) {
            out.Skipped.push_back({entry.Name, why});
            continue;
        }
        TJournalEntry journalEntry{entry.Name, std::move(parsed->Record), false, {}};
        if (!parsed->Signed) {
            journalEntry.Edited = true;
            journalEntry.EditedWhy = "проверочная подпись (hmac) не сходится: запись изменена "
                                     "вручную или сделана с другим ключом";
        } else if (entry.Name != journalEntry.Record.Attempt + JournalRecordExtension) {
            journalEntry.Edited = true;
            journalEntry.EditedWhy =
                "копия записи " + journalEntry.Record.Attempt + JournalRecordExtension;
        }
        out.Entries.push_back(std::move(journalEntry));
    }
    return out;
}
