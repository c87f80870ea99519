// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The teachers' tool run from the outside, for its tests: the built t4t started on files in a
// temporary directory with its output captured, under an empty configuration so that the
// built-in key holds unless a test sets one; and the JSON reader for its output.

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>
#ifdef _WIN32
#include "core/system/windows/Text.h"

#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace t4ttest {

namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;

// The tool's output as JSON; nullopt unless it is one valid JSON document and nothing else
// (nlohmann's reader is strict: no trailing commas, no raw control characters in strings).
inline std::optional<TJson> ParseJson(const std::string& text) {
    try {
        return TJson::parse(text);
    } catch (const TJson::parse_error&) {
        return std::nullopt;
    }
}

// The keys of an object in the order they were written.
inline std::vector<std::string> KeysOf(const TJson& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

struct TRunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// One error line of the tool: "t4t: ...\n" and nothing else.
inline ::testing::AssertionResult IsOneErrorLine(const std::string& err) {
    if (err.rfind("t4t: ", 0) == 0 && std::count(err.begin(), err.end(), '\n') == 1 &&
        err.back() == '\n')
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not one error line: [" << err << "]";
}

inline std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

#ifdef _WIN32
// One argument as the C runtime's parser of a command line splits it back out: in quotes, with
// the backslashes before a quote doubled and the quote escaped.
inline std::wstring QuotedArgument(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

using TProcess = HANDLE;
inline const TProcess NoProcess = nullptr;
#else
using TProcess = pid_t;
inline constexpr TProcess NoProcess = -1;
#endif

class TT4tFixture : public ::testing::Test {
protected:
    TRunResult Run(const std::vector<std::string>& args) { return Wait(Spawn(args)); }

#ifdef _WIN32
    // Starts the tool with its output going to files of io_; NoProcess when it cannot be started.
    TProcess Spawn(const std::vector<std::string>& args) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const auto open = [&](const wchar_t* name, DWORD access, DWORD creation) {
            return ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        const HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
        const HANDLE out =
            open(WinText::Widen(io_ / "stdout").c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE err =
            open(WinText::Widen(io_ / "stderr").c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        std::wstring line = QuotedArgument(WinText::Widen(T4T_PATH));
        for (const std::string& arg : args)
            line += L" " + QuotedArgument(WinText::Widen(arg));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        const bool started =
            ::CreateProcessW(WinText::Widen(T4T_PATH).c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
        const DWORD error = started ? 0 : ::GetLastError();
        for (const HANDLE handle : {in, out, err})
            ::CloseHandle(handle);
        if (!started) {
            ADD_FAILURE() << "cannot run " << T4T_PATH << " (error " << error << ")";
            return NoProcess;
        }
        ::CloseHandle(process.hThread);
        return process.hProcess;
    }

    TRunResult Wait(TProcess process) {
        TRunResult result;
        if (process == NoProcess)
            return result;
        ::WaitForSingleObject(process, INFINITE);
        DWORD status = 0;
        ::GetExitCodeProcess(process, &status);
        ::CloseHandle(process);
        result.Status = static_cast<int>(status);
        result.Out = ReadBytes(io_ / "stdout");
        result.Err = ReadBytes(io_ / "stderr");
        return result;
    }
#else
    // Starts the tool with its output going to files of io_; -1 when it cannot be started.
    pid_t Spawn(const std::vector<std::string>& args) {
        const std::string outName = io_ / "stdout";
        const std::string errName = io_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> words{T4T_PATH};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        // The tool starts with every signal at its default action, whatever this process
        // ignores, as it does from a shell.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, T4T_PATH, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot run " << T4T_PATH;
            return -1;
        }
        return pid;
    }

    TRunResult Wait(pid_t pid) {
        TRunResult result;
        if (pid < 0)
            return result;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.Out = ReadBytes(io_ / "stdout");
        result.Err = ReadBytes(io_ / "stderr");
        return result;
    }
#endif

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ / name;
        WriteBytes(path, bytes);
        return path;
    }

    // A test made by the tool from a UTF-8 source; its path.
    std::string MakeTest(const std::string& name, const std::string& source,
                         std::vector<std::string> extra = {}) {
        const std::string test = dir_ / (name + ".t4t");
        std::vector<std::string> args{"encrypt", Write(name + ".txt", source), test};
        args.insert(args.end(), extra.begin(), extra.end());
        const TRunResult made = Run(args);
        EXPECT_EQ(made.Status, 0) << made.Err;
        return test;
    }

    TTempDir dir_; // the teacher's folder
    TTempDir io_;  // captured output and an empty configuration
#ifdef _WIN32
    TScopedEnv configHome_{"APPDATA", io_ / "config"};
    TScopedEnv configDirs_{"ProgramData", io_ / "config-dirs"};
#else
    TScopedEnv configHome_{"XDG_CONFIG_HOME", io_ / "config"};
    TScopedEnv configDirs_{"XDG_CONFIG_DIRS", io_ / "config-dirs"};
#endif
};

} // namespace t4ttest
