// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real lesson server, viradava-urok, as a process of the test's own on the loopback address:
// started with a test, its lines read for the lesson's code, the pupils' port and the console's
// address; stopped with a signal and started again on the same test, port and database; and a
// queue that stands in for a front end's windows' thread, which the client's session hands its
// results to.

#include "lesson/client/LessonClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
// Under Wine the server is the Linux program (a Unix process Wine starts, whose output and end a
// Windows process cannot hold): started through a small shell script that writes its output to a
// file, sends it the signal the test leaves in another and says when it has gone. Its paths are
// the Unix names of the test's files.
#include "core/system/windows/Text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <windows.h>
#ifndef SIGKILL
#define SIGKILL 9
#endif
#else
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TServerProcess {
public:
    TServerProcess(std::string program, std::string test, std::string dataDir, bool start)
        : program_(std::move(program)), test_(std::move(test)), dataDir_(std::move(dataDir)),
          start_(start) {}
    ~TServerProcess() { Stop(SIGKILL); }

    // Starts it (on the port it had, after the first time) and waits for its lines.
    bool Launch() {
        std::vector<std::string> args = {program_,       UnixName(test_), "--listen",
                                         "127.0.0.1",    "--port",        Port.empty() ? "0" : Port,
                                         "--no-browser", "--data-dir",    UnixName(dataDir_)};
        if (start_)
            args.push_back("--start");
#ifdef _WIN32
        FILE* lines = Spawn(args);
        if (lines == nullptr)
            return false;
#else
        int out[2];
        if (::pipe(out) != 0)
            return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that dies takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* lines = ::fdopen(out[0], "r");
#endif
        char buffer[4096];
        bool consoleSeen = false;
        while (!consoleSeen && std::fgets(buffer, sizeof buffer, lines) != nullptr) {
            std::string line(buffer);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            Output.push_back(line);
            const auto after = [&](const std::string& prefix) -> std::optional<std::string> {
                if (line.rfind(prefix, 0) == 0)
                    return line.substr(prefix.size());
                return std::nullopt;
            };
            if (auto code = after("Код урока: "))
                Code = *code;
            if (auto port = after("Порт для учеников: "))
                Port = *port;
            if (auto console = after("Пульт учителя: ")) {
                // http://127.0.0.1:PORT/console#TOKEN
                const std::string& url = *console;
                const auto host = url.find("127.0.0.1:");
                const auto path = url.find("/console");
                const auto hash = url.find('#');
                if (host != std::string::npos && path != std::string::npos &&
                    hash != std::string::npos) {
                    ConsolePort = url.substr(host + 10, path - host - 10);
                    ConsoleToken = url.substr(hash + 1);
                }
                consoleSeen = true;
            }
        }
#ifdef _WIN32
        std::fclose(lines);
#else
        // The rest of what it says is not read; it must not block on a full pipe.
        std::thread([lines] {
            char rest[4096];
            while (std::fgets(rest, sizeof rest, lines) != nullptr) {
            }
            std::fclose(lines);
        }).detach();
#endif
        return consoleSeen && !Code.empty() && !Port.empty();
    }

#ifdef _WIN32
    // The signal is written for the script, which sends it and says when the server has gone.
    void Stop(int signal) {
        if (!running_)
            return;
        running_ = false;
        std::ofstream(File(L"stop.tmp"), std::ios::binary) << signal << "\n";
        std::filesystem::rename(File(L"stop.tmp"), File(L"stop"));
        for (int i = 0; i < 400 && !std::filesystem::exists(File(L"ended")); ++i)
            Sleep(50);
    }

    // The Unix name of a file of the test's (Wine's own call); the name itself elsewhere.
    static std::string UnixName(const std::string& name) {
        using TUnixName = char*(CDECL*)(LPCWSTR);
        const auto call = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (call == nullptr)
            return name;
        const std::wstring wide = WinText::Widen(name);
        char* unix = call(wide.c_str());
        if (unix == nullptr)
            return name;
        std::string result(unix);
        HeapFree(GetProcessHeap(), 0, unix);
        return result;
    }
#else
    void Stop(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    static std::string UnixName(const std::string& name) {
        return name;
    }
#endif

    TLessonAddress Address() const {
        return {"127.0.0.1", Port};
    }

    // A teacher's request on the console's listener.
    TLessonClient::TReply Console(const std::string& method, const std::string& path,
                                  const std::string& body = {}) {
        TLessonClient console({"127.0.0.1", ConsolePort});
        return console.Request(method, path, body, ConsoleToken);
    }

    std::string Code, Port, ConsolePort, ConsoleToken;
    std::vector<std::string> Output;

private:
#ifdef _WIN32
    std::filesystem::path File(const wchar_t* name) const {
        return std::filesystem::path(WinText::Widen(dataDir_)) / (std::wstring(L"urok-") + name);
    }

    // The script beside the data, run by the Unix shell: the server's output in a file, which is
    // read once the console's line is in it; the server killed at the latest after 5 minutes,
    // should the test have gone without stopping it.
    FILE* Spawn(const std::vector<std::string>& args) {
        for (const wchar_t* name : {L"stop", L"ended", L"output"})
            std::filesystem::remove(File(name));
        std::ofstream(File(L"run.sh"), std::ios::binary)
            << "out=$1; stop=$2; ended=$3; shift 3\n"
               // The files by their real names, not through Wine's drive letters.
               "n=$#\n"
               "while [ $n -gt 0 ]; do\n"
               "  a=$1; shift; [ -e \"$a\" ] && a=$(realpath \"$a\"); set -- \"$@\" \"$a\"\n"
               "  n=$((n - 1))\n"
               "done\n"
               "\"$@\" </dev/null >\"$out\" 2>&1 &\n"
               "server=$!; n=0\n"
               "while [ ! -e \"$stop\" ] && kill -0 \"$server\" 2>/dev/null && [ $n -lt 3000 ]; "
               "do\n"
               "  sleep 0.1; n=$((n + 1))\n"
               "done\n"
               "signal=$(cat \"$stop\" 2>/dev/null)\n"
               "kill -\"${signal:-9}\" \"$server\" 2>/dev/null\n"
               "wait \"$server\" 2>/dev/null\n"
               ": >\"$ended\"\n";
        const auto unixFile = [this](const wchar_t* name) {
            return WinText::Widen(UnixName(WinText::Narrow(File(name).native())));
        };
        std::wstring line = L"Z:\\bin\\sh \"" + unixFile(L"run.sh") + L"\" \"" +
                            unixFile(L"output") + L"\" \"" + unixFile(L"stop") + L"\" \"" +
                            unixFile(L"ended") + L"\"";
        for (const std::string& arg : args)
            line += L" \"" + WinText::Widen(arg) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return nullptr;
        if (process.hProcess != nullptr)
            CloseHandle(process.hProcess);
        if (process.hThread != nullptr)
            CloseHandle(process.hThread);
        running_ = true;
        for (int i = 0; i < 400; ++i) {
            std::ifstream output(File(L"output"), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(output)),
                                   std::istreambuf_iterator<char>());
            if (text.find("Пульт учителя: ") != std::string::npos &&
                text.find('\n', text.find("Пульт учителя: ")) != std::string::npos)
                break;
            if (std::filesystem::exists(File(L"ended")))
                break;
            Sleep(50);
        }
        return _wfopen(File(L"output").c_str(), L"rb");
    }

    bool running_ = false;
#endif
    std::string program_, test_, dataDir_;
    bool start_;
#ifndef _WIN32
    pid_t pid_ = -1;
#endif
};

// What a front end's windows' thread would run, run by the test when it waits.
class TPostQueue {
public:
    std::function<void(std::function<void()>)> Post() {
        return [this](std::function<void()> call) {
            {
                const std::lock_guard<std::mutex> guard(lock_);
                calls_.push_back(std::move(call));
            }
            wake_.notify_all();
        };
    }

    // Runs what comes until done() holds; false after timeout.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> guard(lock_);
                if (!wake_.wait_until(guard, end, [this] { return !calls_.empty(); }))
                    return done();
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
};
