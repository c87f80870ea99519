// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/JournalSetting.h"

#include "core/cipher/KeySetting.h"
#include "core/format/IniFile.h"
#include "core/system/Platform.h"

namespace {

// Turns the [Journal] section of a setting file into a checked TJournalSetting. LoadJournalSetting
// takes the section from the school's setting in force and ReadJournalSetting from one named file;
// both hand it to JournalFromSetting, which has ExpandPath resolve the folder before it tests for
// a full path. A missing section gives nullopt, while a bad value throws EJournalSettingError, so
// a caller can tell no journal from a broken one. ExpandPath reports failure through its problem
// text, which JournalFromSetting puts into the exception.
constexpr const char* JournalSection = "Journal";
constexpr const char* FolderKey = "Folder";
constexpr const char* AskNameKey = "AskName";

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The separator after "~" or "~user", or the end.
std::size_t EndOfUser(std::string_view text) {
    // Starts past the "~" that the caller has found at index 0. For "~user/x" the result is 5, so
    // the caller cuts out the 4 characters "user"; for a bare "~" it is 1 and the user is empty.
    std::size_t end = 1;
    while (end < text.size() && !Platform::IsPathSeparator(text[end]))
        ++end;
    return end;
}

[[noreturn]] void ThrowBadValue(const std::string& fileName, const char* key,
                                const std::string& value, const std::string& why) {
    throw EJournalSettingError("В файле настройки «" + fileName + "» в разделе [" + JournalSection +
                               "] значение " + key + "=«" + value + "» не подходит: " + why);
}

} // namespace

std::optional<std::string> ExpandPath(std::string_view text, std::string& problem) {
    std::string out;
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '~') {
        const std::size_t end = EndOfUser(text);
        const std::optional<std::string> home =
            Platform::HomeDirectoryOf(std::string(text.substr(1, end - 1)), problem);
        if (!home)
            return std::nullopt;
        out = *home;
        // The loop goes on at the separator, so "/x" is copied after the home directory. The home
        // directory itself is not scanned for "$", and a "~" further on is an ordinary letter.
        pos = end;
    }
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '$') {
            out += c;
            ++pos;
            continue;
        }
        std::string name;
        if (pos + 1 < text.size() && text[pos + 1] == '{') {
            const std::size_t close = text.find('}', pos + 2);
            if (close == std::string_view::npos) {
                problem = "после «${» нет закрывающей «}»";
                return std::nullopt;
            }
            // In "${AB}/x" with pos 0, close is 4: the name is the 2 characters from index 2, and
            // reading goes on at 5.
            name = text.substr(pos + 2, close - pos - 2);
            pos = close + 1;
            bool good = !name.empty() && IsNameStart(name[0]);
            for (const char n : name)
                good = good && IsNameChar(n);
            if (!good) {
                problem = "«${" + name + "}» не имя переменной окружения";
                return std::nullopt;
            }
        } else {
            std::size_t end = pos + 1;
            // A digit cannot start a name, so "$7a" leaves end at pos + 1 and the name empty,
            // which the checks below then refuse.
            if (end < text.size() && IsNameStart(text[end]))
                while (end < text.size() && IsNameChar(text[end]))
                    ++end;
            name = text.substr(pos + 1, end - pos - 1);
            if (name.empty() && Platform::DollarEndsAName &&
                (end == text.size() || Platform::IsPathSeparator(text[end]))) {
                // The end of a hidden share's name: "\\server\journal$\7a".
                out += c;
                ++pos;
                continue;
            }
            if (name.empty()) {
                // A "$" that names nothing is most likely a slip; taking it as a letter would
                // quietly give another folder.
                problem = "знак «$» не начинает имя переменной окружения";
                return std::nullopt;
            }
            pos = end;
        }
        const std::optional<std::string> value = Platform::EnvironmentVariable(name);
        if (!value) {
            problem = "переменная окружения " + name + " не задана";
            return std::nullopt;
        }
        // The value goes straight to out, so a "$" or "~" inside it stays as it is and expansion
        // cannot loop.
        out += *value;
    }
    return out;
}

std::optional<TJournalSetting> ReadJournalSetting(const std::string& fileName) {
    const std::optional<TIniFile> setting = ReadSettingFile(fileName);
    if (!setting)
        return std::nullopt;
    return JournalFromSetting(*setting, fileName);
}

std::optional<TJournalSetting> JournalFromSetting(const TIniFile& ini, const std::string& fileName,
                                                  bool fromPolicy) {
    if (!ini.SectionExists(JournalSection))
        return std::nullopt;

    TJournalSetting journal;
    // Asked apart from the empty value below, so that a key left out and a key left blank get
    // different messages.
    if (!ini.ValueExists(JournalSection, FolderKey))
        throw EJournalSettingError("В файле настройки «" + fileName + "» в разделе [" +
                                   JournalSection + "] не задан " + FolderKey +
                                   " — каталог журнала");
    const std::string folder = ini.ReadString(JournalSection, FolderKey, "");
    if (folder.empty())
        ThrowBadValue(fileName, FolderKey, folder, "каталог журнала не указан");
    std::string problem;
    std::optional<std::string> expanded = ExpandPath(folder, problem);
    // Must come before the general check of expanded: a policy path that fails to expand gets the
    // policy's message, not the reason from ExpandPath. Comparing with the text as written catches
    // any expansion that changed it.
    if (fromPolicy && (!expanded || *expanded != folder))
        ThrowBadValue(fileName, FolderKey, folder,
                      "в файле политики путь пишется полностью, без «~» и переменных окружения: "
                      "их задаёт учётная запись ученика");
    if (!expanded)
        ThrowBadValue(fileName, FolderKey, folder, problem);
    // Tested after expansion, so "$DIR/7a" passes when DIR holds a full path. The message shows
    // both the text as written and what it became.
    if (!Platform::IsFullPath(*expanded))
        ThrowBadValue(fileName, FolderKey, folder,
                      std::string("нужен полный путь, ") + Platform::FullPathRule +
                          " (получилось «" + *expanded + "»)");
    journal.Folder = Platform::WithoutTrailingSeparators(Platform::NativePath(*expanded));

    // Without the key AskName keeps its default, true. With it only the exact texts "1" and "0"
    // are taken, so "yes" is an error.
    if (ini.ValueExists(JournalSection, AskNameKey)) {
        const std::string ask = ini.ReadString(JournalSection, AskNameKey, "");
        if (ask == "1")
            journal.AskName = true;
        else if (ask == "0")
            journal.AskName = false;
        else
            ThrowBadValue(fileName, AskNameKey, ask, "нужно 1 (спрашивать имя) или 0");
    }
    return journal;
}

std::optional<TJournalSetting> LoadJournalSetting() {
    const TSchoolSetting school = TSchoolSetting::Load();
    // The section brings its own file name and policy flag, so an error names the file that really
    // holds the value.
    if (const auto section = school.Section(JournalSection))
        return JournalFromSetting(section->Ini, section->FileName, section->FromPolicy);
    return std::nullopt;
}
