// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on Windows: the private directory is %LOCALAPPDATA%\Viradava, made with
// rights for the user (and the system) alone and checked as the Linux layer checks its 0700
// directory: no link, the user its owner, no right granted to anyone else.
#include "core/system/Platform.h"

#include "core/system/Errors.h"
#include "core/system/windows/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <optional>
#include <vector>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
// The layer's own GetWindowsDirectory, not windows.h's.
#undef GetWindowsDirectory

namespace Platform {

namespace {

// Deleter for memory the security calls hand back through an out pointer: Windows allocates it
// with LocalAlloc, so LocalFree has to release it, not delete.
struct TLocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The "?" returned for a SID that can't be converted matches no real SID text, so comparisons with
// the user's SID or the fixed ones in MayHoldRights fail and the directory is refused.
std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text))
        return "?";
    // Frees the buffer on leaving the function, after the return value has copied the text into a
    // std::string.
    const std::unique_ptr<char, TLocalFree> owned(text);
    return text;
}

// "DOMAIN\name (S-1-...)" for a message, or the SID alone when it names no account.
std::string AccountOf(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    const std::string text = SidText(sid);
    // The lookup fails for a SID without an account, such as that of a deleted user, and also when
    // a name doesn't fit its 256 characters.
    if (!::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return text;
    std::string account = WinText::Narrow(domain);
    if (!account.empty())
        account += "\\";
    return account + WinText::Narrow(name) + " (" + text + ")";
}

// The ones beside the user who may hold rights on the private directory: the system itself (as
// root may on Linux), and "creator owner", which hands its rights to the creator of a new file.
bool MayHoldRights(const std::string& sid, const std::string& user) {
    // S-1-5-18 is the system and S-1-3-0 is "creator owner". The match is on the exact SID text,
    // so a right given to a group, Administrators included, counts as a right of someone else.
    return sid == user || sid == "S-1-5-18" || sid == "S-1-3-0";
}

// A folder from the environment counts only when it is a full path: "C:\..." or "\\server\...".
bool IsAbsolute(const std::string& dir) {
    // The third character matters: "C:data" is relative to the current folder of drive C and is
    // not accepted. The size is tested first so that the indexes stay in range.
    const bool drive = dir.size() >= 3 && dir[1] == ':' && IsPathSeparator(dir[2]);
    const bool share = dir.size() >= 2 && IsPathSeparator(dir[0]) && dir[1] == dir[0];
    return drive || share;
}

// Takes the environment's folder when it is a full path, else asks the shell for the known folder.
// Throws EWorkDirError when neither gives a full path.
std::string LocalAppData() {
    std::string dir = WinText::Environment("LOCALAPPDATA");
    if (IsAbsolute(dir))
        return dir;
    // The shell's string must be released with CoTaskMemFree whether or not the call succeeds; a
    // null pointer is allowed there.
    PWSTR known = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK)
        dir = WinText::Narrow(known);
    ::CoTaskMemFree(known);
    // When the shell call fails, dir still holds the environment value already rejected above, so
    // this one test covers both failures.
    if (!IsAbsolute(dir))
        throw EWorkDirError("Не найден каталог данных пользователя (LOCALAPPDATA) для рабочей "
                            "копии");
    return dir;
}

// Stops at three characters so that a drive root keeps its backslash: "C:\" stays, while
// "C:\Data\\" becomes "C:\Data".
std::string WithoutTrailingBackslashes(std::string dir) {
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

} // namespace

// Returns "" when dir passes all the checks, otherwise the reason as the tail of a message. It
// only reads and changes no rights, and the first failed check decides the reason.
std::string PrivateDirectoryProblem(const std::string& dir) {
    const std::wstring wide = WinText::Widen(dir);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return SystemReason(WinText::ErrnoFromWin32(::GetLastError()));
    // Tested before the directory bit, because a junction or directory link carries that bit too.
    // The attributes are those of the link itself, not of its target.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return "это символьная ссылка или точка соединения";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return "это не каталог";

    // Both owner and dacl will point inside descriptor, so neither may be used once descriptor is
    // freed.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetNamedSecurityInfoW(
        wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "его права не читаются: " + SystemReason(WinText::ErrnoFromWin32(error));
    const std::unique_ptr<void, TLocalFree> owned(descriptor);

    const std::string user = WinText::CurrentUserSid();
    // Has to come before the comparisons below, which all rely on user being a real SID.
    if (user.empty())
        return "не удаётся узнать текущего пользователя";
    // Ownership is strict: a folder owned by the Administrators group is refused even if the user
    // belongs to it. MakeFolderForUser therefore names the owner explicitly.
    if (owner == nullptr || SidText(owner) != user)
        return "его владелец — другой пользователь: " +
               (owner == nullptr ? std::string("не указан") : AccountOf(owner));
    // A missing list grants everyone full access. A list that is there but has no entries grants
    // nobody anything, and passes the loop below.
    if (dacl == nullptr)
        return "у него нет списка прав: он открыт всем";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            return "его права не читаются";
        // A denial takes rights away; only what is granted can open the directory to others.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            // Other entry types, such as object or callback ones, may be laid out differently from
            // ACCESS_ALLOWED_ACE, so the directory is refused rather than the entry misread or
            // skipped.
            if (header->AceType == ACCESS_DENIED_ACE_TYPE)
                continue;
            return "в его правах есть запись, которую программа не понимает";
        }
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        // SidStart is only the first DWORD of the SID, which runs on past the end of the struct,
        // so its address is taken and not its value.
        const PSID sid = &ace->SidStart;
        // The access mask is not looked at: even a right to read, held by anyone else, makes the
        // directory unfit.
        if (!MayHoldRights(SidText(sid), user))
            return "он открыт для других пользователей: права есть у " + AccountOf(sid);
    }
    return {};
}

namespace {

// Makes dir for the user alone when it is missing: owned by the user, rights for the user and the
// system only, not inherited from the folder above, and handed down to the files made inside.
// "" when it is made or was there; otherwise why not.
std::string MakeFolderForUser(const std::string& dir) {
    const std::string user = WinText::CurrentUserSid();
    // In this notation O: sets the owner and D:P a list closed to inherited entries. Each A entry
    // allows full access (FA), passed on to files (OI) and folders (CI); SY is the system. The
    // result has to stay within what PrivateDirectoryProblem accepts, or GetWindowsDirectory would
    // refuse the folder it has just made.
    const std::string rights = "O:" + user + "D:P(A;OICI;FA;;;" + user + ")(A;OICI;FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
                            rights.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return "не удаётся составить его права";
    const std::unique_ptr<void, TLocalFree> owned(descriptor);
    // Passing the rights at creation means the folder never exists with wider ones, as it would if
    // they were set afterwards.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Makes only the last folder of the path; the ones above it must exist.
    if (!::CreateDirectoryW(WinText::Widen(dir).c_str(), &attributes)) {
        const DWORD error = ::GetLastError();
        // Something of that name already being there is no error here, and its owner and rights
        // stay as they are. It may even be a file, which is why GetWindowsDirectory runs
        // PrivateDirectoryProblem next.
        if (error != ERROR_ALREADY_EXISTS)
            return SystemReason(WinText::ErrnoFromWin32(error));
    }
    return {};
}

} // namespace

// Makes the folder first and checks it second, so one that was there before gets the same check as
// a new one. Nothing is cached: each call repeats both steps and may throw EWorkDirError.
std::string GetWindowsDirectory() {
    const std::string dir = WithoutTrailingBackslashes(LocalAppData()) + "\\Viradava";
    if (const std::string why = MakeFolderForUser(dir); !why.empty())
        throw EWorkDirError("Не удаётся создать каталог для рабочей копии «" + dir + "»: " + why);
    const std::string problem = PrivateDirectoryProblem(dir);
    if (!problem.empty())
        throw EWorkDirError("Каталог для рабочей копии «" + dir +
                            "» нельзя использовать: " + problem);
    return dir;
}

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the root of a full path ("Z:\" or "\\server\share"), 0 when it has none.
std::size_t RootLength(const std::string& path) {
    // "Z:\a" gives 3, the root with its separator. "Z:" and "Z:a" have no root, since they depend
    // on the drive's current folder.
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsPathSeparator(path[2]))
        return 3;
    if (path.size() < 2 || !IsPathSeparator(path[0]) || !IsPathSeparator(path[1]))
        return 0;
    // A server, then a share, each a name of its own; "\\.\" and "\\?\" are the system's
    // device and raw names, not shares.
    std::size_t end = 2;
    while (end < path.size() && !IsPathSeparator(path[end]))
        ++end;
    const std::string server = path.substr(2, end - 2);
    // A server with nothing after it, as in "\\srv", is not a root either.
    if (server.empty() || server == "." || server == "?" || end == path.size())
        return 0;
    const std::size_t share = end + 1;
    end = share;
    while (end < path.size() && !IsPathSeparator(path[end]))
        ++end;
    // For "\\srv\share\dir" the server ends at 5, the share starts at 6 and ends at 11, so the
    // root is 11 long, without the separator after it. "\\srv\" has an empty share and gives 0.
    return end > share ? end : 0;
}

} // namespace

bool IsFullPath(const std::string& path) {
    return RootLength(path) > 0;
}

// A fragment to be set into a longer message; keep it in step with what RootLength accepts.
const char* const FullPathRule =
    "с буквы диска («Z:\\...») или с имени общей папки («\\\\сервер\\папка\\...»)";
const bool DollarEndsAName = true;

// The root is never cut: "Z:\" stays whole, and "\\srv\share\" loses only its last separator. The
// minimum of 1 keeps a lone "\" from becoming an empty path.
std::string WithoutTrailingSeparators(std::string path) {
    const std::size_t root = std::max<std::size_t>(RootLength(path), 1);
    while (path.size() > root && IsPathSeparator(path.back()))
        path.pop_back();
    return path;
}

// An empty dir gives the name alone, without a leading backslash that would turn it into a path
// from the drive's root. "Z:\" and "a" give "Z:\a", with no doubled separator.
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || IsPathSeparator(dir.back()))
        return dir + name;
    return dir + "\\" + name;
}

std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string HomeDirectory() {
    return WinText::Environment("USERPROFILE");
}

// An empty user means one's own folder. On nullopt, problem holds the reason; on success it is
// left untouched.
std::optional<std::string> HomeDirectoryOf(const std::string& user, std::string& problem) {
    if (!user.empty()) {
        problem = "«~" + user + "»: на Windows известна только своя домашняя папка, «~»";
        return std::nullopt;
    }
    std::string home = HomeDirectory();
    if (home.empty()) {
        problem = "не найдена домашняя папка (USERPROFILE)";
        return std::nullopt;
    }
    return home;
}

// Tells an unset variable (nullopt) from one set to an empty text, which WinText::Environment does
// not.
std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const std::wstring wideName = WinText::Widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                    static_cast<DWORD>(value.size()));
        // Zero comes back both for a missing variable and for an empty one. Only the last error
        // tells them apart, so it is cleared before each call, lest an older error be read here.
        if (got == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        // On success got leaves out the NUL, so it is below the buffer's size. A value of 256
        // characters first returns 257, the buffer grows to that, and the second call returns 256.
        // Looping also covers a value that grows between the calls.
        if (got < value.size()) {
            value.resize(got);
            return WinText::Narrow(value);
        }
        // Too small: got is the size needed, the terminating NUL included.
        value.resize(got);
    }
}

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        // The failed call may have changed size, which must again be the buffer's capacity before
        // the fallback to the NetBIOS name.
        size = 256;
        if (!::GetComputerNameW(name, &size))
            return {};
    }
    return WinText::Narrow(std::wstring_view(name, size));
}

std::string AccountName() {
    wchar_t name[257] = {};
    DWORD size = 257;
    // Unlike the host name calls, this one counts the NUL: a name of four characters gives size 5.
    // A size of 1 would be an empty name, and then USERNAME is tried.
    if (::GetUserNameW(name, &size) && size > 1)
        return WinText::Narrow(std::wstring_view(name, size - 1));
    return WinText::Environment("USERNAME");
}

void MakePrivateDirectory(const std::string& dir) {
    if (const std::string why = MakeFolderForUser(dir); !why.empty())
        throw EWorkDirError("Не удаётся создать папку «" + dir + "»: " + why);
}

// State, runtime and data share one folder on Windows, so their files must not have the same
// names. Each of the three calls makes and checks the folder again and may throw.
std::string StateDirectory() {
    return GetWindowsDirectory();
}

std::string RuntimeDirectory() {
    return GetWindowsDirectory();
}

std::string DataDirectory() {
    return GetWindowsDirectory();
}

// The user's own folder comes before the machine-wide one. A variable that is unset or not a full
// path is left out, so the list may be empty; whether the folders exist is not checked.
std::vector<std::string> SettingDirectories() {
    std::vector<std::string> dirs;
    for (const char* name : {"APPDATA", "ProgramData"})
        if (const std::string dir = WinText::Environment(name); IsAbsolute(dir))
            dirs.push_back(dir);
    return dirs;
}

std::vector<TDirectoryEntry> ListDirectory(const std::string& dir) {
    // The names in UTF-16, handed on in UTF-8; a link is not taken for the folder it leads to.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(WinText::Widen(dir + "\\*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir +
                          "»: " + SystemReason(WinText::ErrnoFromWin32(::GetLastError())));
    std::vector<TDirectoryEntry> entries;
    do {
        const std::string name = WinText::Narrow(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        if (name != "." && name != "..")
            entries.push_back({name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
    } while (::FindNextFileW(search, &found));
    // Read before FindClose, which could replace the last error.
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    // Running out of names is the normal end. After any other error the list may be incomplete, so
    // it is dropped and the call throws.
    if (error != ERROR_NO_MORE_FILES)
        throw EFOpenError("Не удаётся прочитать каталог «" + dir +
                          "»: " + SystemReason(WinText::ErrnoFromWin32(error)));
    // The file system promises no order of its own. Names are compared by their UTF-8 bytes, so
    // "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const TDirectoryEntry& a, const TDirectoryEntry& b) { return a.Name < b.Name; });
    return entries;
}

// Microsoft's gmtime_s takes the result first and the time second, the reverse of the C standard's
// function of that name.
std::tm UtcCalendar(std::time_t t) {
    std::tm utc{};
    ::gmtime_s(&utc, &t);
    return utc;
}

std::int32_t LocalOffsetMinutes(std::time_t t) {
    // No tm_gmtoff here: the local time read as if it were UTC is ahead by the offset.
    std::tm local{};
    ::localtime_s(&local, &t);
    // Three hours ahead of UTC the difference is 10800 seconds, which gives 180; west of UTC the
    // result is negative.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(::_mkgmtime(&local)) - t) / 60);
}

// Also rewrites utc: fields out of range are normalized, and the day of the week and of the year
// are filled in. A time that can't be represented gives -1.
std::time_t TimeOfUtc(std::tm& utc) {
    return ::_mkgmtime(&utc);
}

// In text mode the C library would turn each "\n" into "\r\n". Call it before anything is printed,
// so that all output goes out byte for byte.
void PrepareStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

namespace {

// GetConsoleMode succeeds only for a console, so a stream redirected to a file or a pipe gives
// nullptr, as does a process without standard handles. Any stream other than stderr is taken for
// stdout.
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

} // namespace

bool IsCharacterConsole(std::FILE* stream) {
    return ConsoleOf(stream) != nullptr;
}

// False means either that the stream is no console and nothing was written, or that a write
// failed, perhaps after part of the text. The text should hold whole UTF-8 characters, as each
// call converts its own piece separately.
bool WriteToConsole(std::FILE* stream, std::string_view text) {
    const HANDLE handle = ConsoleOf(stream);
    if (handle == nullptr)
        return false;
    const std::wstring wide = WinText::Widen(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        // Long text goes out in pieces of at most 8192 UTF-16 units: 20000 units take writes of
        // 8192, 8192 and 3616.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        DWORD put = 0;
        // A write that succeeds but takes nothing also ends the loop, which would otherwise never
        // finish.
        if (!::WriteConsoleW(handle, wide.data() + done, chunk, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return true;
}

// The arguments of main are ignored because they come in the ANSI code page and can lose
// characters; the UTF-16 command line is split again instead. The program's own name is skipped,
// and a failed split gives an empty list.
std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(WinText::Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

namespace {

// Set by CleanUpWhenStopped and read by CleanUpAndStop, since a console handler takes no argument
// of its own.
void (*StopCleanUp)() = nullptr;

// Windows runs this on a thread of its own while the rest of the program goes on, so the clean-up
// must cope with that. FALSE passes the event to the next handler; the default one ends the
// process.
BOOL WINAPI CleanUpAndStop(DWORD) {
    if (StopCleanUp != nullptr)
        StopCleanUp();
    return FALSE;
}

} // namespace

void CleanUpWhenStopped(void (*cleanUp)()) {
    // Stored before the handler is registered, so that an event arriving at once already finds it.
    StopCleanUp = cleanUp;
    ::SetConsoleCtrlHandler(CleanUpAndStop, TRUE);
}

// Returns a reference to the one table, built on first use, so a hook replaced through it changes
// for all later callers.
TFileHooks& FileHooks() {
    static TFileHooks hooks{
        [](TNativeFile file, const TWritePiece* pieces, int count) -> ssize_t {
            ssize_t total = 0;
            for (int i = 0; i < count; ++i) {
                DWORD put = 0;
                // Keeps to the convention of writev: if pieces of 10 and 5 bytes are given and the
                // second fails, the result is 10. Only a failure before any byte is written gives
                // -1.
                if (!::WriteFile(file, pieces[i].iov_base, static_cast<DWORD>(pieces[i].iov_len),
                                 &put, nullptr))
                    return total > 0 ? total : -1;
                total += put;
            }
            return total;
        },
        [](TNativeFile file) { return ::FlushFileBuffers(file) ? 0 : -1; },
    };
    return hooks;
}

} // namespace Platform
