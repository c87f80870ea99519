// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small layer that stands in for the system calls the rest of the core relies on: the
// directory of the working copy (a private one of the user's) and flushing a file to the disk, the
// rules of a path, the folders of the settings, listing a folder and the calendar. Tests may watch
// the writes and flushes of a wipe through the hooks. linux/Platform.cpp holds it for Linux,
// windows/Platform.cpp for Windows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>
#ifndef _WIN32
#include <sys/uio.h>
#endif

#if defined(_WIN32) && defined(GetWindowsDirectory)
// windows.h names its own pair of functions GetWindowsDirectory (a macro for GetWindowsDirectoryW):
// the name here is this layer's.
#undef GetWindowsDirectory
#endif

namespace Platform {

#ifdef _WIN32
// A file is a HANDLE; INVALID_HANDLE_VALUE is none.
using TNativeFile = void*;
inline const TNativeFile NoFile = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
// One piece of a batch of writes, named as POSIX names iovec's members.
struct TWritePiece {
    void* iov_base;
    std::size_t iov_len;
};
inline constexpr char PathSeparator = '\\';
#else
using TNativeFile = int;
inline constexpr TNativeFile NoFile = -1;
using TWritePiece = iovec;
inline constexpr char PathSeparator = '/';
#endif

// The directory for the working copy, without a trailing separator. On Linux: $XDG_RUNTIME_DIR
// when it is a directory of the user's, not a symlink and closed to group and others; otherwise
// "viradava-<uid>" in the system's temporary directory, made with mode 0700. On Windows:
// %LOCALAPPDATA%\Viradava, made with rights for the user alone. Raises EWorkDirError when that
// one exists but is unsafe, or cannot be made.
std::string GetWindowsDirectory();
#ifdef _WIN32
// Where windows.h comes after this header, it turns the name above into this one.
inline std::string GetWindowsDirectoryW() {
    return GetWindowsDirectory();
}
#endif

// Checks that dir is a real directory of the user's, closed to everyone else (on Linux: to group
// and others; on Windows: owned by the user, no link, and no right granted to anyone but the user
// and the system); the reason in Russian when it is not.
std::string PrivateDirectoryProblem(const std::string& dir);

// Whether path is a full path, one that names its folder wherever the program starts: on Linux
// from "/"; on Windows a drive and its root ("Z:\journal") or a share
// ("\\server\share\journal"), with '/' or '\' between the parts.
bool IsFullPath(const std::string& path);
// How a full path begins, for a message: "от «/»" on Linux, the drive or share form on Windows.
extern const char* const FullPathRule;
// path without the separators at its end; a root keeps its own ("/", "Z:\").
std::string WithoutTrailingSeparators(std::string path);
// dir and name with the system's separator between them (none added after one dir ends with).
std::string JoinPath(const std::string& dir, const std::string& name);
// Whether a '$' at the end of a path or before a separator is a letter of a name: on Windows,
// where a hidden share is named so ("\\server\journal$"); on Linux it is a slip.
extern const bool DollarEndsAName;

// Whether c ends a folder's name in a path: '/' everywhere, '\\' too on Windows.
bool IsPathSeparator(char c);
// The part of path after its last separator (all of it when it has none).
std::string LastPathPart(const std::string& path);
// path with every '/' written as the system writes its separator.
std::string NativePath(std::string path);

// The user's home folder; empty when none is known.
std::string HomeDirectory();
// The home folder of the user named, or of the user the program runs as when user is empty;
// nullopt, with problem set in Russian, when there is none (on Windows only the own one is known).
std::optional<std::string> HomeDirectoryOf(const std::string& user, std::string& problem);
// The environment variable in UTF-8; nullopt when it is not set.
std::optional<std::string> EnvironmentVariable(const std::string& name);
// The machine's name on the network; empty when it cannot be had.
std::string HostName();
// The name of the account the program runs as (on Linux its passwd entry, else $USER, else the
// uid; on Windows GetUserNameW, else %USERNAME%).
std::string AccountName();

// The private folder of what the program keeps between its runs, made when missing and
// without a trailing separator: on Linux $XDG_STATE_HOME/viradava (default
// ~/.local/state/viradava), folders made with mode 0700; on Windows the working copy's folder,
// %LOCALAPPDATA%\Viradava (GetWindowsDirectory). Raises EWorkDirError when it cannot be made.
std::string StateDirectory();
// The private folder of what lives as long as the user's session (a lesson's token), made when
// missing and checked, without a trailing separator: on Linux "viradava" in the working copy's
// folder ($XDG_RUNTIME_DIR/viradava, mode 0700); on Windows the working copy's folder itself,
// %LOCALAPPDATA%\Viradava. Raises EWorkDirError when it cannot be made or is not the user's alone.
std::string RuntimeDirectory();
// The private folder of the data the teacher's programs keep (the lesson server's databases),
// made when missing and without a trailing separator: on Linux $XDG_DATA_HOME/viradava (default
// ~/.local/share/viradava), folders made with mode 0700; on Windows %LOCALAPPDATA%\Viradava
// (GetWindowsDirectory). Raises EWorkDirError when it cannot be made.
std::string DataDirectory();
// Makes dir, when missing, a folder for the user alone (mode 0700; on Windows owned by the user,
// rights for the user and the system, handed down to what is made inside). Raises EWorkDirError
// when it cannot be made; one that is there is left as it is (PrivateDirectoryProblem checks it).
void MakePrivateDirectory(const std::string& dir);

// The folders a setting file is looked for in, the user's own first: on Linux
// $XDG_CONFIG_HOME (or ~/.config) and then $XDG_CONFIG_DIRS (or /etc/xdg); on Windows %APPDATA%
// and then %ProgramData%. A folder that is not a full path is skipped.
std::vector<std::string> SettingDirectories();

// One name in a folder, "." and ".." left out; Directory is true only for a real folder, never
// for a link to one.
struct TDirectoryEntry {
    std::string Name;
    bool Directory = false;
};
// The names in dir, sorted by their bytes. Raises EFOpenError when dir cannot be read.
std::vector<TDirectoryEntry> ListDirectory(const std::string& dir);

// The calendar of a moment in UTC.
std::tm UtcCalendar(std::time_t t);
// How far the local time of t is ahead of UTC, in minutes.
std::int32_t LocalOffsetMinutes(std::time_t t);
// The moment of a calendar date and time in UTC; the fields are normalised as mktime does.
std::time_t TimeOfUtc(std::tm& utc);

// The standard streams made ready for UTF-8 bytes as they are (on Windows: binary, no CR added).
void PrepareStandardStreams();
// Whether stream (stdout or stderr) is a console that takes text as characters rather than bytes
// (on Windows; never on Linux, where a terminal reads the UTF-8 bytes).
bool IsCharacterConsole(std::FILE* stream);
// Writes whole UTF-8 text to such a console as characters; false when that fails.
bool WriteToConsole(std::FILE* stream, std::string_view text);
// The program's arguments after its name, in UTF-8 (on Windows read from the UTF-16 command line,
// not from argv, which holds them in the ANSI code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Has cleanUp called when the program is told to stop (on Linux SIGINT, SIGTERM and SIGHUP; on
// Windows Ctrl+C, Ctrl+Break and a closed console), before it ends as it would have; cleanUp must
// be safe in a signal handler. A write past the file-size limit then fails with EFBIG instead of
// killing the program.
void CleanUpWhenStopped(void (*cleanUp)());

// The writes and flushes of WipeFile go through these, so that a test can watch them. A wipe
// hands over its writes in batches: each piece of a batch is one write of the block, written
// one after another at the file's position (writev; WriteFile piece by piece on Windows).
struct TFileHooks {
    std::function<ssize_t(TNativeFile fd, const TWritePiece* pieces, int count)> Write;
    std::function<int(TNativeFile fd)> FlushFileBuffers;
};
TFileHooks& FileHooks();

} // namespace Platform
