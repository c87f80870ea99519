// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Platform.h"

#include "core/system/Errors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Platform {

namespace {

// Only slashes at the end go, and the size test keeps the root: "/run/user//" becomes "/run/user",
// while "///" stops at "/". An empty string stays empty, and back() is not called on it.
std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string ModeText(mode_t mode) {
    char text[8];
    // The mask drops the file type bits that lstat puts in the same number, so 040750 is shown as
    // "0750".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// $XDG_RUNTIME_DIR is only taken when it is absolute (a relative one is invalid and ignored) and
// private; the session manager normally makes it so, but nothing forces a user's environment to.
std::optional<std::string> PrivateRuntimeDir() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    // The slashes must go before the check: with a trailing slash, lstat would follow a symlink to
    // its directory and the link would go unnoticed.
    std::string dir = WithoutTrailingSlashes(value);
    if (!PrivateDirectoryProblem(dir).empty())
        return std::nullopt;
    return dir;
}

std::string FallbackDirectory() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        throw EWorkDirError("Не найден временный каталог для рабочей копии: " + error.message());
    // The effective uid in the name gives each account a directory of its own: uid 1000 with /tmp
    // gets /tmp/viradava-1000.
    return WithoutTrailingSlashes(
        (temp / ("viradava-" + std::to_string(static_cast<unsigned long>(::geteuid())))).string());
}

} // namespace

// Returns the first reason why dir is not a real directory of the effective user's alone, or an
// empty string when it is one. Callers test for emptiness and put the text into their own
// messages.
std::string PrivateDirectoryProblem(const std::string& dir) {
    // lstat, so that a symlink is seen as what it is rather than as the directory it points to.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return SystemReason(errno);
    // A symlink would fail the directory test below as well; testing for it first gives the more
    // exact reason.
    if (S_ISLNK(st.st_mode))
        return "это символьная ссылка";
    if (!S_ISDIR(st.st_mode))
        return "это не каталог";
    if (st.st_uid != ::geteuid())
        return "его владелец — другой пользователь (uid " +
               std::to_string(static_cast<unsigned long>(st.st_uid)) + ")";
    // One bit for group or others is enough to refuse: 0700 passes, 0710 does not.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "он открыт для группы или других пользователей (права " + ModeText(st.st_mode) + ")";
    return {};
}

// Takes the session's runtime directory if it passes the check, otherwise makes or reuses a
// per-user one in the temporary directory. Throws EWorkDirError rather than return a directory
// that failed the check.
std::string GetWindowsDirectory() {
    if (auto dir = PrivateRuntimeDir())
        return *dir;

    const std::string dir = FallbackDirectory();
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // The umask may have taken bits from the owner; put back exactly rwx for the owner.
        // A sticky temporary directory keeps others from swapping the new entry meanwhile.
        ::chmod(dir.c_str(), 0700);
    } else if (errno != EEXIST) {
        throw EWorkDirError("Не удаётся создать каталог для рабочей копии «" + dir +
                            "»: " + SystemReason(errno));
    }
    // Checked whether mkdir made the directory or found the name taken: an existing entry may be a
    // link, a plain file or another user's directory.
    const std::string problem = PrivateDirectoryProblem(dir);
    if (!problem.empty())
        throw EWorkDirError("Каталог для рабочей копии «" + dir +
                            "» нельзя использовать: " + problem);
    return dir;
}

bool IsPathSeparator(char c) {
    return c == '/';
}

bool IsFullPath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

const char* const FullPathRule = "от «/»";
const bool DollarEndsAName = false;

std::string WithoutTrailingSeparators(std::string path) {
    return WithoutTrailingSlashes(std::move(path));
}

// An empty dir gives the bare name; adding a slash there would turn a relative name into one under
// the root.
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string NativePath(std::string path) {
    return path;
}

std::string HomeDirectory() {
    // An empty HOME counts as unset, and the password database is asked instead. The result is
    // empty when neither gives a directory, so callers must test for that.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// An empty user means the current account. The problem text is written only when nullopt is
// returned.
std::optional<std::string> HomeDirectoryOf(const std::string& user, std::string& problem) {
    if (user.empty()) {
        std::string home = HomeDirectory();
        if (home.empty()) {
            problem = "не найден домашний каталог";
            return std::nullopt;
        }
        return home;
    }
    const passwd* entry = ::getpwnam(user.c_str());
    if (entry == nullptr || entry->pw_dir == nullptr) {
        problem = "нет пользователя «" + user + "»";
        return std::nullopt;
    }
    // Copied at once, because the entry lies in static storage that a later password lookup may
    // overwrite.
    return std::string(entry->pw_dir);
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable that is set but empty gives an empty string; only an unset one gives nullopt.
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::string HostName() {
    // The array starts zeroed and its last byte is not offered to gethostname, so the name ends in
    // a null even if it was cut short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string AccountName() {
    // The password database comes first because USER is only an environment value and can say
    // anything. The uid in digits is the last resort, so there is always some name.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name)
        return entry->pw_name;
    if (const char* user = std::getenv("USER"); user != nullptr)
        return user;
    return std::to_string(static_cast<unsigned long>(::geteuid()));
}

// Makes one level only, so the parent must exist. A name already there counts as success and keeps
// its mode; RuntimeDirectory therefore checks the result itself.
void MakePrivateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0)
        ::chmod(dir.c_str(), 0700); // the umask may have taken bits from the owner
    else if (errno != EEXIST)
        throw EWorkDirError("Не удаётся создать каталог «" + dir + "»: " + SystemReason(errno));
}

std::string StateDirectory() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = WithoutTrailingSlashes(state);
    } else {
        const std::string home = HomeDirectory();
        if (home.empty() || home[0] != '/')
            throw EWorkDirError("Не найден домашний каталог для записей журнала");
        // The levels are made from the top down, since mkdir does not make missing parents. With
        // HOME=/home/a the result is /home/a/.local/state/viradava.
        MakePrivateDirectory(home + "/.local");
        base = home + "/.local/state";
    }
    MakePrivateDirectory(base);
    const std::string dir = JoinPath(base, "viradava");
    MakePrivateDirectory(dir);
    return dir;
}

std::string RuntimeDirectory() {
    const std::string dir = JoinPath(GetWindowsDirectory(), "viradava");
    MakePrivateDirectory(dir);
    // The directory may have been there already with wider rights, which MakePrivateDirectory
    // leaves alone, so it is checked before use.
    if (const std::string problem = PrivateDirectoryProblem(dir); !problem.empty())
        throw EWorkDirError(problem);
    return dir;
}

// Works as StateDirectory does, with XDG_DATA_HOME and .local/share as the base.
std::string DataDirectory() {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        base = WithoutTrailingSlashes(data);
    } else {
        const std::string home = HomeDirectory();
        if (home.empty() || home[0] != '/')
            throw EWorkDirError("Не найден домашний каталог для данных урока");
        MakePrivateDirectory(home + "/.local");
        base = home + "/.local/share";
    }
    MakePrivateDirectory(base);
    const std::string dir = JoinPath(base, "viradava");
    MakePrivateDirectory(dir);
    return dir;
}

namespace {

// XDG base directories must be absolute; a relative one is invalid and skipped.
bool IsAbsolute(const std::string& dir) {
    return !dir.empty() && dir[0] == '/';
}

} // namespace

// The user's own directory comes first, then the system ones in their listed order. Nothing here
// tests whether they exist.
std::vector<std::string> SettingDirectories() {
    std::vector<std::string> dirs;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && IsAbsolute(configHome))
        dirs.emplace_back(configHome);
    else if (const std::string home = HomeDirectory(); IsAbsolute(home))
        dirs.push_back(home + "/.config");

    const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list =
        configDirs != nullptr && configDirs[0] != '\0' ? configDirs : "/etc/xdg";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        // For "/etc/xdg:/opt/etc" the first colon is at 8, so the first piece has 8 characters and
        // the next starts at 9. On the last piece colon is npos, and substr cuts the huge count to
        // the end of the list.
        const std::string dir = list.substr(start, colon - start);
        if (IsAbsolute(dir))
            dirs.push_back(dir);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return dirs;
}

std::vector<TDirectoryEntry> ListDirectory(const std::string& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir + "»: " + SystemReason(errno));
    std::vector<TDirectoryEntry> entries;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            bool directory = entry->d_type == DT_DIR;
            // Some file systems do not report the type, so it is looked up. As with d_type, a
            // symlink to a directory does not count as a directory, nor does an entry whose lstat
            // fails.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                directory = ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            entries.push_back({name, directory});
        }
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir + "»: " + SystemReason(error));
    // readdir promises no order; sorting by name makes the result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const TDirectoryEntry& a, const TDirectoryEntry& b) { return a.Name < b.Name; });
    return entries;
}

std::tm UtcCalendar(std::time_t t) {
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    return utc;
}

std::int32_t LocalOffsetMinutes(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    // tm_gmtoff is in seconds east of UTC at that moment, summer time included: 19800 gives 330,
    // and -12600 gives -210.
    return static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

// timegm also normalises the fields in place, so the caller's value may change: 32 January becomes
// 1 February.
std::time_t TimeOfUtc(std::tm& utc) {
    return ::timegm(&utc);
}

void PrepareStandardStreams() {}

bool IsCharacterConsole(std::FILE*) {
    return false;
}

bool WriteToConsole(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // Leaves out the program's name in argv[0]; argc must be at least 1 for the range to be valid.
    return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

void (*StopCleanUp)() = nullptr;

// After the clean-up the default action is restored and the signal raised again, so the parent
// sees a death by signal, not an ordinary exit. The signal is blocked while its handler runs, so
// the second one takes effect on return.
extern "C" void CleanUpAndStop(int signalNumber) {
    if (StopCleanUp != nullptr)
        StopCleanUp();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace

void CleanUpWhenStopped(void (*cleanUp)()) {
    // Set before the handlers are installed, so that a signal arriving at once finds it. The
    // function runs inside a signal handler and may make only async-signal-safe calls.
    StopCleanUp = cleanUp;
    struct sigaction action {};
    action.sa_handler = CleanUpAndStop;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    // Past a file-size limit a write fails with EFBIG and takes the ordinary way out, with the
    // partial file removed, instead of the process dying of the signal with the file left.
    ::signal(SIGXFSZ, SIG_IGN);
}

// One table for the whole program, made on the first call. The reference is not const, so a hook
// replaced through it stays replaced for later callers.
TFileHooks& FileHooks() {
    static TFileHooks hooks{
        [](int fd, const iovec* pieces, int count) { return ::writev(fd, pieces, count); },
        [](int fd) { return ::fsync(fd); },
    };
    return hooks;
}

} // namespace Platform
