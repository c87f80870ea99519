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
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class TServerProcess {
public:
    TServerProcess(std::string program, std::string test, std::string dataDir, bool start)
        : program_(std::move(program)), test_(std::move(test)), dataDir_(std::move(dataDir)),
          start_(start) {}
    ~TServerProcess() { Stop(SIGKILL); }

    // Starts it (on the port it had, after the first time) and waits for its lines.
    bool Launch() {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        std::vector<std::string> args = {program_,       test_,        "--listen",
                                         "127.0.0.1",    "--port",     Port.empty() ? "0" : Port,
                                         "--no-browser", "--data-dir", dataDir_};
        if (start_)
            args.push_back("--start");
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
        // The rest of what it says is not read; it must not block on a full pipe.
        std::thread([lines] {
            char rest[4096];
            while (std::fgets(rest, sizeof rest, lines) != nullptr) {
            }
            std::fclose(lines);
        }).detach();
        return consoleSeen && !Code.empty() && !Port.empty();
    }

    void Stop(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    TLessonAddress Address() const { return {"127.0.0.1", Port}; }

    // A teacher's request on the console's listener.
    TLessonClient::TReply Console(const std::string& method, const std::string& path,
                                  const std::string& body = {}) {
        TLessonClient console({"127.0.0.1", ConsolePort});
        return console.Request(method, path, body, ConsoleToken);
    }

    std::string Code, Port, ConsolePort, ConsoleToken;
    std::vector<std::string> Output;

private:
    std::string program_, test_, dataDir_;
    bool start_;
    pid_t pid_ = -1;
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
