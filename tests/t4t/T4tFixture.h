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
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

class TT4tFixture : public ::testing::Test {
protected:
    TRunResult Run(const std::vector<std::string>& args) { return Wait(Spawn(args)); }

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
    TScopedEnv configHome_{"XDG_CONFIG_HOME", io_ / "config"};
    TScopedEnv configDirs_{"XDG_CONFIG_DIRS", io_ / "config-dirs"};
};

} // namespace t4ttest
