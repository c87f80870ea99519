// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BenchSupport.h"

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/run/WorkingCopy.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives benchmark programs their surroundings: a temporary tree that the XDG variables point at,
// repeatable test files, memory and clock readings, a runner for neighbouring programs and the
// printing of results. A TBenchEnvironment has to exist before code looks up the XDG directories;
// RunSibling passes environ on, so child programs see the same tree. Test text flows from
// TTextRandom through AppendCyrillicText into MakeBenchTest, and WriteEncryptedTest scrambles such
// bytes before WriteWholeFile stores them.
extern char** environ;

namespace {

// An existing directory counts as a failure too, so success means that a new one was made.
void MakePrivateDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + dir + ": " + std::strerror(errno));
}

// A small deterministic generator, so that a test of a given size is the same at every run.
class TTextRandom {
public:
    // Returns a value from 0 to bound - 1; bound must not be zero. The multiplication wraps modulo
    // 2^64, and the low bits of such a generator repeat quickly, so only the upper 31 are used.
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_ = 0x5A3C;
};

// Exactly TextBytes bytes of Windows-1251 Cyrillic: a capital, then lower-case words of two to
// nine letters between single blanks, ending in the given mark.
void AppendCyrillicText(std::string& out, TTextRandom& random, char mark) {
    std::string text;
    text.reserve(TextBytes);
    text += static_cast<char>(0xC0 + random.Next(32)); // А..Я
    // Stops one byte short, at 199, to leave room for the mark.
    while (text.size() < TextBytes - 1) {
        std::uint32_t letters = 2 + random.Next(8);
        // The first word joins the capital without a blank.
        if (text.size() > 1)
            text += ' ';
        while (letters-- > 0 && text.size() < TextBytes - 1)
            text += static_cast<char>(0xE0 + random.Next(32)); // а..я
    }
    // A blank added as byte 199 leaves no room for a letter after it, so a letter takes its place
    // and the length stays exact.
    if (text.back() == ' ')
        text.back() = static_cast<char>(0xE0);
    text += mark;
    out += text;
}

} // namespace

TBenchEnvironment::TBenchEnvironment() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
    // holds the real path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "viradava-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    root_ = pattern;
    MakePrivateDirectory(root_ + "/runtime");
    MakePrivateDirectory(root_ + "/config");
    MakePrivateDirectory(root_ + "/files");
    MakePrivateDirectory(root_ + "/data");
    ::setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ + "/config").c_str(), 1);
    // What the program keeps for the user (records it could not hand over yet, say) stays here.
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ + "/data").c_str(), 1);
}

TBenchEnvironment::~TBenchEnvironment() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

// Relies on the constructor pointing XDG_RUNTIME_DIR at the same runtime directory; change the two
// together.
std::string TBenchEnvironment::WorkingCopy() const {
    return root_ + "/runtime/" + WorkCopyName;
}

std::string MakeBenchTest(std::int32_t questions) {
    std::string out;
    out.reserve(static_cast<std::size_t>(questions) * (5 * TextBytes + 100) + 64);
    out += "[INFO]\r\nNumberOfQuestions=" + std::to_string(questions) + "\r\n";
    // One generator serves the whole test, so the texts differ within it, yet each call starts
    // again from the same state.
    TTextRandom random;
    for (std::int32_t n = 1; n <= questions; ++n) {
        out += "[Question_" + std::to_string(n) + "]\r\nQuestion=";
        AppendCyrillicText(out, random, '?');
        for (int k = 1; k <= 4; ++k) {
            out += "\r\nAnswer_" + std::to_string(k) + "=";
            AppendCyrillicText(out, random, '.');
        }
        out += "\r\nRight=" + std::to_string(RightAnswerOf(n)) + "\r\n";
    }
    return out;
}

// The difference between two small tests cancels the [INFO] header and leaves one question, 1078
// bytes, and the division rounds up: 50,000,000 bytes give 46383 questions. Question numbers with
// more digits make the real test slightly larger.
std::int32_t QuestionsForSize(std::size_t bytes) {
    const std::size_t perQuestion = MakeBenchTest(2).size() - MakeBenchTest(1).size();
    return static_cast<std::int32_t>((bytes + perQuestion - 1) / perQuestion);
}

void WriteWholeFile(const std::string& fileName, const std::string& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a late write error, which the stream's destructor would swallow; a
    // failed open or write shows up here as well.
    if (!out.flush())
        throw std::runtime_error("cannot write " + fileName);
}

void WriteEncryptedTest(const std::string& fileName, const std::string& plain) {
    std::string scrambled(plain.size(), '\0');
    // The size is passed in 32 bits, so the plain text must stay below 4 GiB.
    const auto size = static_cast<std::uint32_t>(plain.size());
    EncryptBlock(reinterpret_cast<const std::uint8_t*>(plain.data()), size,
                 reinterpret_cast<std::uint8_t*>(scrambled.data()), size, BuiltInCryptKey);
    WriteWholeFile(fileName, scrambled);
}

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // rfind from position 0 tests only the start of the line; strtol then skips the padding and
    // stops before the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string RunSibling(const std::string& program, const std::vector<std::string>& args,
                       std::int64_t* startNs) {
    // Found from the running executable's own location, so neither the current directory nor PATH
    // matters.
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / program).string();
    // The pointers borrow from path and args, which must stay unchanged until the spawn; the list
    // has to end in a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copy made by dup2 does not
    // inherit the flag.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The standard error is kept aside and shown only when the program fails: Qt's offscreen
    // platform warns about things it cannot do, such as raising a window.
    struct TCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // A file, unlike a second pipe, cannot fill up and block the child while only its output is
    // being read.
    const std::unique_ptr<std::FILE, TCloser> errors(std::tmpfile());
    if (!errors)
        throw std::runtime_error("tmpfile failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(errors.get()), STDERR_FILENO);
    pid_t pid = 0;
    // Taken after the pipe and the file are set up, so their cost is not counted.
    if (startNs != nullptr)
        *startNs = MonotonicNs();
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        // posix_spawn returns its error number instead of setting errno.
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
    }

    std::string output;
    char buffer[4096];
    // Reads to the end before waiting, since a child with more output than the pipe holds would
    // otherwise block forever. End of file comes only when every write end is closed, hence the
    // parent's close above.
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is a failure too, and the exit status means something only after a normal
    // exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string message = program + " failed:\n";
        // The child wrote through the same open file and moved its shared position to the end.
        std::rewind(errors.get());
        while (std::fgets(buffer, sizeof buffer, errors.get()) != nullptr)
            message += buffer;
        throw std::runtime_error(message + output);
    }
    return output;
}

void PrintFigure(const TFigure& figure) {
    char ratio[32];
    // Small ratios keep three significant places, so that they do not all read 0.00.
    std::snprintf(ratio, sizeof ratio, figure.Ratio < 0.1 ? "%.3g" : "%.2f", figure.Ratio);
    char goal[32] = "-";
    const char* verdict = "info";
    if (figure.Goal > 0) {
        std::snprintf(goal, sizeof goal, "<= %.2f", figure.Goal);
        // The unrounded ratio decides: 1.204 against a goal of 1.2 prints as 1.20 but is a MISS. A
        // ratio that is not finite misses, even minus infinity.
        verdict = std::isfinite(figure.Ratio) && figure.Ratio <= figure.Goal ? "PASS" : "MISS";
    }
    std::printf("FIGURE\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.Name.c_str(), figure.Ours.c_str(),
                figure.Limit.c_str(), ratio, goal, verdict);
    std::fflush(stdout);
}

std::string FormatSeconds(double seconds) {
    char text[32];
    // The unit is chosen before rounding: 0.0042 becomes "4.20 ms", and zero falls through to "0
    // ns".
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

std::string FormatBytesPerSecond(double bytesPerSecond) {
    char text[32];
    // Decimal units, unlike FormatKb: 2.5e9 gives "2.50 GB/s".
    if (bytesPerSecond >= 1e9)
        std::snprintf(text, sizeof text, "%.2f GB/s", bytesPerSecond / 1e9);
    else
        std::snprintf(text, sizeof text, "%.0f MB/s", bytesPerSecond / 1e6);
    return text;
}

std::string FormatKb(double kb) {
    char text[32];
    // The absolute value picks the unit, since a difference of two peaks can be negative: -2048
    // gives "-2.00 MB".
    if (std::fabs(kb) >= 1024)
        std::snprintf(text, sizeof text, "%.2f MB", kb / 1024);
    else
        std::snprintf(text, sizeof text, "%.0f kB", kb);
    return text;
}

int RunsFromArguments(int argc, char** argv, int defaultRuns) {
    int runs = defaultRuns;
    for (int i = 1; i < argc; ++i) {
        // N must be positive, which leaves 0 free to tell the caller that the arguments were
        // wrong. When the option is repeated, the last one wins.
        if (std::strncmp(argv[i], "--runs=", 7) != 0 || std::atoi(argv[i] + 7) <= 0) {
            std::fprintf(stderr, "usage: %s [--runs=N]\n", argv[0]);
            return 0;
        }
        runs = std::atoi(argv[i] + 7);
    }
    return runs;
}
