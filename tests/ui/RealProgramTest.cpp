// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started as the desktop starts it (on the offscreen platform): a signal to go
// ends it while a box of the start is up, before its event loop has run; and it leaves no core
// dump behind, which would hold the test's text with every right answer.

#include "tests/ui/UiTestSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One run of the program with its own environment, killed when the test is done with it.
class TRealProgram {
public:
    // Starts the program with these arguments and these variables added to the test's own.
    // With coreDumps the limit of core dumps is lifted for it, in dir as its current folder.
    TRealProgram(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& variables, const std::string& dir,
                 bool coreDumps = false) {
        std::vector<std::string> argv = {VIRADAVA_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envp = variables;
        envp.push_back("QT_QPA_PLATFORM=offscreen");
        // The C library takes the first of two entries of one name: the given ones replace the
        // test's own.
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(envp.begin(), envp.end(),
                             [&](const std::string& given) { return given.starts_with(name); }))
                envp.push_back(entry);
        }
        std::vector<char*> argvPointers;
        for (std::string& argument : argv)
            argvPointers.push_back(argument.data());
        argvPointers.push_back(nullptr);
        std::vector<char*> envpPointers;
        for (std::string& entry : envp)
            envpPointers.push_back(entry.data());
        envpPointers.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe between fork and exec in a program with threads.
            if (coreDumps) {
                const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
                ::setrlimit(RLIMIT_CORE, &unlimited);
            }
            if (::chdir(dir.c_str()) != 0)
                ::_exit(126);
            // The test's own signal mask and dispositions are no part of the program's start.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argvPointers[0], argvPointers.data(), envpPointers.data());
            ::_exit(127);
        }
    }
    TRealProgram(const TRealProgram&) = delete;
    TRealProgram& operator=(const TRealProgram&) = delete;
    ~TRealProgram() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const { return pid_; }

    // Waits until the program has taken its signals and sits waiting in an event loop: it has
    // used no processor time for a while. The start is one run of code up to the first box, so
    // that then the box is up.
    bool WaitUntilIdle() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        long lastTime = -1;
        int quiet = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Ended())
                return false;
            const auto [state, time] = StateAndTime();
            if (CatchesSigterm() && state == 'S' && time == lastTime) {
                if (++quiet >= 3)
                    return true;
            } else {
                quiet = 0;
            }
            lastTime = time;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Whether the program has ended within the time, its status then in Status().
    bool EndsWithin(std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Ended())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return Ended();
    }

    int Status() const { return status_.value_or(-1); }

private:
    bool Ended() {
        if (status_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_.has_value();
    }

    std::string Proc(const char* name) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The state of the main thread and the processor time of the whole program, in ticks.
    std::pair<char, long> StateAndTime() const {
        const std::string stat = Proc("stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return {'?', -1};
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        char state = '?';
        long time = 0;
        for (int n = 3; fields >> field; ++n) {
            if (n == 3)
                state = field[0];
            else if (n == 14 || n == 15)
                time += std::stol(field);
            if (n == 15)
                break;
        }
        return {state, time};
    }

    bool CatchesSigterm() const {
        const std::string status = Proc("status");
        const std::size_t at = status.find("SigCgt:");
        if (at == std::string::npos)
            return false;
        const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
        return (caught >> (SIGTERM - 1) & 1) != 0;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string StatusText(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("killed by ") + sigabbrev_np(WTERMSIG(status)) +
               (WCOREDUMP(status) ? ", core dumped" : "");
    return "status " + std::to_string(status);
}

// A box that the start shows before the event loop runs.
struct TStartBox {
    const char* Name;
    // The program's arguments and its setting file's text (none when empty), given the folder
    // of the run.
    std::function<std::vector<std::string>(const TTempDir&)> Arguments;
    std::string Setting;
};

void PrintTo(const TStartBox& box, std::ostream* out) {
    *out << box.Name;
}

const TStartBox StartBoxes[] = {
    {"Usage", [](const TTempDir&) { return std::vector<std::string>{"--neizvestno"}; }, ""},
    {"MissingTest", [](const TTempDir& dir) { return std::vector<std::string>{dir / "net.t4t"}; },
     ""},
    // A double-click on a test, when the school's journal asks the pupil's name.
    {"PupilName",
     [](const TTempDir& dir) {
         return std::vector<std::string>{MakeTestFile(dir, "test.t4t", TwoQuestions(2))};
     },
     "[Journal]\nFolder=${VIRADAVA_TEST_JOURNAL}\nAskName=1\n"},
    {"BrokenJournal", [](const TTempDir&) { return std::vector<std::string>{}; },
     "[Journal]\nFolder=otnositelnyj/put\n"},
};

const int StartSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};

class SignalInAStartBoxTest : public testing::TestWithParam<std::tuple<TStartBox, int>> {};

std::string NameOfParam(const testing::TestParamInfo<std::tuple<TStartBox, int>>& info) {
    return std::string(std::get<0>(info.param).Name) + "_SIG" +
           sigabbrev_np(std::get<1>(info.param));
}

} // namespace

TEST_P(SignalInAStartBoxTest, EndsTheProgram) {
    const auto& [box, signalNumber] = GetParam();
    TTempDir dir;
    TTempDir settings;
    std::filesystem::create_directories(dir.Path() / "journal");
    std::vector<std::string> variables = {"VIRADAVA_TEST_JOURNAL=" + (dir / "journal")};
    if (!box.Setting.empty()) {
        std::filesystem::create_directories(settings.Path() / "viradava");
        WriteBytes(settings / "viradava/viradava.conf", box.Setting);
        variables.push_back("XDG_CONFIG_DIRS=" + settings.Path().string());
    }
    TRealProgram program(box.Arguments(dir), variables, dir.Path().string());
    ASSERT_TRUE(program.WaitUntilIdle()) << StatusText(program.Status());
    ASSERT_EQ(::kill(program.Pid(), signalNumber), 0);
    ASSERT_TRUE(program.EndsWithin(15s)) << "the program stays after the signal";
    // It ended its own way, as after a close, not by the signal.
    EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0)
        << StatusText(program.Status());
}

INSTANTIATE_TEST_SUITE_P(RealProgram, SignalInAStartBoxTest,
                         testing::Combine(testing::ValuesIn(StartBoxes),
                                          testing::ValuesIn(StartSignals)),
                         NameOfParam);

TEST(RealProgram, LeavesNoCoreDumpWhenItCrashes) {
    // In the middle of a test, with the plain copy's text in memory: a crash (here SIGABRT,
    // which keeps its default) must not write the memory to the disk, whatever the limit of
    // core dumps.
    TTempDir dir;
    const std::string test = MakeTestFile(dir, "test.t4t", TwoQuestions(2));
    TRealProgram program({test}, {}, dir.Path().string(), true);
    ASSERT_TRUE(program.WaitUntilIdle()) << StatusText(program.Status());
    ASSERT_EQ(::kill(program.Pid(), SIGABRT), 0);
    ASSERT_TRUE(program.EndsWithin(30s));
    ASSERT_TRUE(WIFSIGNALED(program.Status())) << StatusText(program.Status());
    EXPECT_EQ(WTERMSIG(program.Status()), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(program.Status())) << StatusText(program.Status());
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path().string();
}
