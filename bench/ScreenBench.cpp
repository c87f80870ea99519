// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of what a pupil waits for on the screen, measured on an X server (scripts/bench
// starts a private Xvfb for them): the start-up to the start window mapped, against a one-label
// Qt window; Return in the open dialog to question 1 drawn, against a plain loop that decrypts
// the same test; Return to the next question drawn, against one frame; and the result window
// drawn after the last answer of a long test, against a short one, with the program's peak
// memory. The keys go through the X server (XTEST), as a keyboard's would, and the time of each
// is taken just before it is sent; the programs report when the screen shows the answer (see
// ScreenProgram.cpp). Each figure is a median; "--runs=N" sets how many runs make it.

#include "bench/BenchSupport.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double FrameSeconds = 0.016;
constexpr int WarmUpRuns = 2;
constexpr std::int32_t LongTest = 10000;
constexpr std::int32_t ShortTest = 10;
constexpr int StepsPerRun = 15;
const std::string StartWindowTitle = "Viradava - Ученик";
const std::string LabelWindowTitle = "bench_label_window";

// X key symbols used here (X11/keysymdef.h); the printable ASCII ones are their characters.
constexpr xcb_keysym_t KeyReturn = 0xFF0D;
constexpr xcb_keysym_t KeyShiftL = 0xFFE1;
constexpr xcb_keysym_t KeyControlL = 0xFFE3;

// The path of a program beside this one.
std::string Sibling(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <class T> T Median(std::vector<T> values) {
    if (values.empty())
        throw std::runtime_error("no measurements");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One connection to the X server: the keyboard of the figures, and a watch on the windows mapped
// at the top level.
class TXDisplay {
public:
    TXDisplay() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            throw std::runtime_error(
                "cannot connect to the X server (DISPLAY=" +
                std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ")");
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        xcb_test_get_version_reply_t* version = xcb_test_get_version_reply(
            connection_, xcb_test_get_version(connection_, 2, 2), nullptr);
        if (version == nullptr)
            throw std::runtime_error("the X server has no XTEST extension");
        std::free(version);
        ReadKeyboardMapping(setup);
    }
    ~TXDisplay() { xcb_disconnect(connection_); }
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    // Presses and releases the key of each character in turn, as fast as the server takes them.
    void Type(const std::string& text) {
        for (const char c : text)
            Queue({static_cast<xcb_keysym_t>(static_cast<unsigned char>(c))});
        Flush();
    }

    // One stroke of a key, with the modifiers before it held down; returns the time just before
    // the stroke left for the X server.
    std::int64_t Stroke(const std::vector<xcb_keysym_t>& chord) {
        Queue(chord);
        const std::int64_t ns = MonotonicNs();
        Flush();
        return ns;
    }

    // SubstructureNotify on the root window: a MapNotify for every top-level window mapped.
    void WatchTopLevelMaps(bool watch) {
        const std::uint32_t mask = watch ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    struct TMapped {
        std::int64_t Ns;
        std::string Title;
    };
    // The next top-level window mapped (not an override-redirect one: a menu, a tooltip), with
    // the time its MapNotify arrived.
    TMapped WaitForTopLevelMap(int timeoutMs) {
        const std::int64_t deadline = MonotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const std::int64_t ns = MonotonicNs();
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const bool topLevel = mapped && map->event == root_ && map->override_redirect == 0;
                const xcb_window_t window = topLevel ? map->window : 0;
                std::free(event);
                if (topLevel)
                    return {ns, Title(window)};
            }
            if (xcb_connection_has_error(connection_) != 0)
                throw std::runtime_error("the X server connection broke");
            const std::int64_t left = deadline - MonotonicNs();
            if (left <= 0)
                throw std::runtime_error("no window was mapped");
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left / 1'000'000) + 1);
        }
    }

private:
    struct TKey {
        xcb_keycode_t Code;
        bool Shifted;
    };

    void ReadKeyboardMapping(const xcb_setup_t* setup) {
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                     static_cast<std::uint8_t>(count)),
            nullptr);
        if (mapping == nullptr)
            throw std::runtime_error("cannot read the keyboard mapping");
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        // The first key that gives the symbol wins, unshifted before shifted.
        for (int column = std::min(perCode, 2) - 1; column >= 0; --column)
            for (int code = count - 1; code >= 0; --code)
                if (const xcb_keysym_t sym = syms[code * perCode + column]; sym != 0)
                    keys_[sym] = {static_cast<xcb_keycode_t>(setup->min_keycode + code),
                                  column == 1};
        std::free(mapping);
    }

    TKey KeyOf(xcb_keysym_t sym) const {
        const auto found = keys_.find(sym);
        if (found == keys_.end())
            throw std::runtime_error("no key gives the symbol " + std::to_string(sym));
        return found->second;
    }

    void Fake(std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }

    // The keys of a chord pressed in order and released in reverse, a shift around a shifted one.
    void Queue(const std::vector<xcb_keysym_t>& chord) {
        std::vector<xcb_keycode_t> down;
        for (const xcb_keysym_t sym : chord) {
            const TKey key = KeyOf(sym);
            if (key.Shifted)
                down.push_back(KeyOf(KeyShiftL).Code);
            down.push_back(key.Code);
        }
        for (const xcb_keycode_t code : down)
            Fake(XCB_KEY_PRESS, code);
        for (auto code = down.rbegin(); code != down.rend(); ++code)
            Fake(XCB_KEY_RELEASE, *code);
    }

    void Flush() {
        if (xcb_flush(connection_) <= 0)
            throw std::runtime_error("cannot send to the X server");
    }

    std::string Title(xcb_window_t window) {
        // Qt names its windows in UTF-8 in _NET_WM_NAME.
        xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, 12, "_NET_WM_NAME"), nullptr);
        xcb_atom_t atom = XCB_ATOM_WM_NAME;
        if (name != nullptr)
            atom = name->atom;
        std::free(name);
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        std::string title;
        if (property != nullptr)
            title.assign(static_cast<const char*>(xcb_get_property_value(property)),
                         static_cast<std::size_t>(xcb_get_property_value_length(property)));
        std::free(property);
        return title;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::map<xcb_keysym_t, TKey> keys_;
};

// One line of a program under test: "KIND NS REST".
struct TReport {
    std::string Kind;
    std::int64_t Ns = 0;
    std::string Rest;
};

// A program under test on the X server, started in the test files' folder; its reports come
// through a pipe, its standard error is kept aside and shown when something goes wrong. Ended
// with SIGTERM, as a logout ends it, which lets it wipe its working copy.
class TProgramUnderTest {
public:
    TProgramUnderTest(const std::string& path, const std::vector<std::string>& args,
                      const std::string& folder)
        : path_(path) {
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        errors_ = std::tmpfile();
        int out[2];
        if (errors_ == nullptr || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the pipe and the file for " + path);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ::fileno(errors_), STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        startNs_ = MonotonicNs();
        const int spawned =
            ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (spawned != 0) {
            pid_ = 0;
            throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
        }
    }
    ~TProgramUnderTest() {
        Stop();
        ::close(out_);
        std::fclose(errors_);
    }
    TProgramUnderTest(const TProgramUnderTest&) = delete;
    TProgramUnderTest& operator=(const TProgramUnderTest&) = delete;

    // CLOCK_MONOTONIC just before the program was started.
    std::int64_t StartNs() const { return startNs_; }

    // The next report of this kind that wanted accepts; the others are passed over.
    TReport Next(const std::string& kind, int timeoutMs,
                 const std::function<bool(const TReport&)>& wanted = {}) {
        const std::int64_t deadline = MonotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                const std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                TReport report = Parse(line);
                if (report.Kind == kind && (!wanted || wanted(report)))
                    return report;
            }
            const std::int64_t left = deadline - MonotonicNs();
            if (left <= 0)
                Fail("timed out waiting for \"" + kind + "\"");
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left / 1'000'000) + 1) <= 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Fail("ended before \"" + kind + "\"");
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    void Stop() {
        if (pid_ == 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
            if (waited == 3000) // 30 s: it hangs
                ::kill(pid_, SIGKILL);
            Pause(10);
        }
        pid_ = 0;
    }

private:
    static TReport Parse(const std::string& line) {
        TReport report;
        const std::size_t kindEnd = line.find(' ');
        report.Kind = line.substr(0, kindEnd);
        if (kindEnd == std::string::npos)
            return report;
        std::size_t nsEnd = 0;
        report.Ns = std::stoll(line.substr(kindEnd + 1), &nsEnd);
        const std::size_t restStart = kindEnd + 1 + nsEnd;
        if (restStart < line.size())
            report.Rest = line.substr(restStart + 1);
        return report;
    }

    [[noreturn]] void Fail(const std::string& what) {
        Stop();
        std::string message = path_ + " " + what + ":\n";
        std::rewind(errors_);
        char line[4096];
        while (std::fgets(line, sizeof line, errors_) != nullptr)
            message += line;
        throw std::runtime_error(message);
    }

    std::string path_;
    pid_t pid_ = 0;
    int out_ = -1;
    std::FILE* errors_ = nullptr;
    std::int64_t startNs_ = 0;
    std::string buffer_;
};

// The benchmark's files: the tests, in the folder the programs start in, as a pupil's would be.
struct TScreenFiles {
    std::string Folder;
    std::string LongTestName;
    std::string ShortTestName;
    std::string WorkingCopy;
    // Beside the working copy, so that the plain loop writes to the same file system.
    std::string LoopCopy;
};

// The moments what a figure measures begins are taken after everything before them has settled,
// as a pupil reads before pressing a key.
constexpr int SettleMs = 50;

xcb_keysym_t DigitKey(std::int32_t answer) {
    return static_cast<xcb_keysym_t>('0' + answer);
}

void PrintStartupFigure(TXDisplay& display, const TScreenFiles& files, int runs) {
    const std::vector<std::pair<std::string, std::string>> programs = {
        {VIRADAVA_PROGRAM, StartWindowTitle}, {Sibling("bench_label_window"), LabelWindowTitle}};
    std::vector<std::vector<double>> seconds(programs.size());
    display.WatchTopLevelMaps(true);
    for (int run = 0; run < WarmUpRuns + runs; ++run) {
        // In turns, so that whatever the machine does meanwhile weighs on both alike.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            TProgramUnderTest program(programs[p].first, {}, files.Folder);
            const TXDisplay::TMapped mapped = display.WaitForTopLevelMap(30'000);
            if (mapped.Title != programs[p].second)
                throw std::runtime_error("the first window mapped was \"" + mapped.Title +
                                         "\", not \"" + programs[p].second + "\"");
            const double took = double(mapped.Ns - program.StartNs()) / 1e9;
            std::fprintf(stderr, "start-up %d, %s: %s\n", run, programs[p].first.c_str(),
                         FormatSeconds(took).c_str());
            if (run >= WarmUpRuns)
                seconds[p].push_back(took);
            program.Stop();
            display.WatchTopLevelMaps(true); // drops the events of the windows going
        }
    }
    display.WatchTopLevelMaps(false);
    const double ours = Median(seconds[0]);
    const double label = Median(seconds[1]);
    PrintFigure(
        {"Start-up to the start window mapped on the X server, against a one-label Qt window",
         FormatSeconds(ours), FormatSeconds(label), ours / label, 1.3});
}

// The least that opening the test costs: its bytes read, decrypted and written to a new file
// beside where the working copy goes, closed as the copy is, by a plain loop of its own.
double PlainLoopSeconds(const TScreenFiles& files) {
    ::unlink(files.LoopCopy.c_str());
    const double ns = std::stod(
        RunSibling("bench_crypt_loop",
                   {"copy", "decrypt", files.Folder + "/" + files.LongTestName, files.LoopCopy}));
    ::unlink(files.LoopCopy.c_str());
    return ns / 1e9;
}

// Flushes what earlier runs left to write, so that it does not compete with the one measured.
void FlushFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

struct TOpenRun {
    double OpenSeconds;
    std::vector<double> StepSeconds;
};

// The pupil's road: Ctrl+O in the start window, the test's name typed into the open dialog,
// Return; then for each question the wrong answer's digit and Return.
TOpenRun RunOpenAndSteps(TXDisplay& display, const TScreenFiles& files) {
    TProgramUnderTest program(Sibling("bench_screen_program"), {}, files.Folder);
    program.Next("start", 30'000);
    display.Stroke({KeyControlL, 'o'});
    program.Next("dialog", 10'000);
    display.Type(files.LongTestName);
    program.Next("typed", 10'000,
                 [&](const TReport& report) { return report.Rest == files.LongTestName; });
    // The dialog looks the name up in the folder meanwhile; a pupil is slower than that.
    Pause(300);

    TOpenRun result{};
    std::int64_t pressed = display.Stroke({KeyReturn});
    TReport shown =
        program.Next("question", 30'000, [](const TReport& report) { return report.Rest == "1"; });
    result.OpenSeconds = double(shown.Ns - pressed) / 1e9;

    for (std::int32_t question = 1; question <= StepsPerRun; ++question) {
        const std::int32_t answer = WrongAnswerOf(question);
        Pause(SettleMs);
        display.Stroke({DigitKey(answer)});
        program.Next("picked", 10'000,
                     [&](const TReport& report) { return report.Rest == std::to_string(answer); });
        Pause(SettleMs);
        pressed = display.Stroke({KeyReturn});
        shown = program.Next("question", 10'000, [&](const TReport& report) {
            return report.Rest == std::to_string(question + 1);
        });
        result.StepSeconds.push_back(double(shown.Ns - pressed) / 1e9);
    }
    program.Stop();
    return result;
}

void PrintOpenAndStepFigures(TXDisplay& display, const TScreenFiles& files, int runs) {
    std::vector<double> opens, loops, steps;
    for (int run = 0; run < 1 + runs; ++run) {
        // Opening starts from a machine without an old working copy: wiping one is not opening.
        if (std::filesystem::exists(files.WorkingCopy))
            throw std::runtime_error("a working copy was left behind: " + files.WorkingCopy);
        FlushFileSystem(files.Folder);
        const double loop = PlainLoopSeconds(files);
        FlushFileSystem(files.Folder);
        const TOpenRun measured = RunOpenAndSteps(display, files);
        std::fprintf(stderr, "opening %d: %s, plain loop %s; steps %s to %s, median %s\n", run,
                     FormatSeconds(measured.OpenSeconds).c_str(), FormatSeconds(loop).c_str(),
                     FormatSeconds(*std::min_element(measured.StepSeconds.begin(),
                                                     measured.StepSeconds.end()))
                         .c_str(),
                     FormatSeconds(*std::max_element(measured.StepSeconds.begin(),
                                                     measured.StepSeconds.end()))
                         .c_str(),
                     FormatSeconds(Median(measured.StepSeconds)).c_str());
        if (run == 0)
            continue; // the first run fills the caches
        loops.push_back(loop);
        opens.push_back(measured.OpenSeconds);
        steps.insert(steps.end(), measured.StepSeconds.begin(), measured.StepSeconds.end());
    }
    const double open = Median(opens);
    const double loop = Median(loops);
    PrintFigure({"Return in the open dialog to question 1 on the screen, 10000 questions, "
                 "against a plain decrypting loop",
                 FormatSeconds(open), FormatSeconds(loop), open / loop, 1.5});
    const double step = Median(steps);
    PrintFigure({"Return to the next question on the screen, 10000 questions, against one frame",
                 FormatSeconds(step), FormatSeconds(FrameSeconds), step / FrameSeconds, 1.0});
}

struct TResultRun {
    double Seconds;
    long PeakKb;
};

// Every answer wrong: the program answers all but the last itself, the last comes by its digit
// and Return; then the result window with the log of all the wrong answers.
TResultRun RunResult(TXDisplay& display, const TScreenFiles& files, std::int32_t questions) {
    const std::string& test = questions == LongTest ? files.LongTestName : files.ShortTestName;
    TProgramUnderTest program(Sibling("bench_screen_program"),
                              {"--answer-all-but-last=" + std::to_string(questions), test},
                              files.Folder);
    program.Next("question", 600'000,
                 [&](const TReport& report) { return report.Rest == std::to_string(questions); });
    const std::int32_t answer = WrongAnswerOf(questions);
    Pause(SettleMs);
    display.Stroke({DigitKey(answer)});
    program.Next("picked", 10'000,
                 [&](const TReport& report) { return report.Rest == std::to_string(answer); });
    Pause(SettleMs);
    const std::int64_t pressed = display.Stroke({KeyReturn});
    const TReport shown = program.Next("result", 30'000);
    program.Stop();
    return {double(shown.Ns - pressed) / 1e9, std::stol(shown.Rest)};
}

void PrintResultFigures(TXDisplay& display, const TScreenFiles& files, int runs) {
    std::vector<double> longSeconds, shortSeconds;
    std::vector<long> longPeaks, shortPeaks;
    for (int run = 0; run < runs; ++run) {
        const TResultRun shortRun = RunResult(display, files, ShortTest);
        const TResultRun longRun = RunResult(display, files, LongTest);
        std::fprintf(stderr, "result window %d: %s after %d answers (peak %s), %s after %d (%s)\n",
                     run, FormatSeconds(longRun.Seconds).c_str(), LongTest,
                     FormatKb(double(longRun.PeakKb)).c_str(),
                     FormatSeconds(shortRun.Seconds).c_str(), ShortTest,
                     FormatKb(double(shortRun.PeakKb)).c_str());
        shortSeconds.push_back(shortRun.Seconds);
        shortPeaks.push_back(shortRun.PeakKb);
        longSeconds.push_back(longRun.Seconds);
        longPeaks.push_back(longRun.PeakKb);
    }
    const double longShown = Median(longSeconds);
    const double shortShown = Median(shortSeconds);
    PrintFigure({"Result window on the screen after the last answer, 10000 wrong against 10",
                 FormatSeconds(longShown), FormatSeconds(shortShown), longShown / shortShown, 1.5});
    const double longPeak = double(Median(longPeaks));
    const double shortPeak = double(Median(shortPeaks));
    PrintFigure({"Peak memory with the result window, 10000 wrong answers against 10",
                 FormatKb(longPeak), FormatKb(shortPeak), longPeak / shortPeak, 0});
}

} // namespace

int main(int argc, char** argv) {
    try {
        const int runs = RunsFromArguments(argc, argv, 7);
        if (runs == 0)
            return 2;
        const TBenchEnvironment environment;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The bare X server's look whatever desktop the bench was started from: Qt's own open
        // dialog, not one a desktop's platform theme would put in its place.
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
        ::unsetenv("QT_QPA_PLATFORMTHEME");
        TScreenFiles files;
        files.Folder = std::filesystem::path(environment.File("x")).parent_path();
        files.LongTestName = "test-" + std::to_string(LongTest) + ".t4t";
        files.ShortTestName = "test-" + std::to_string(ShortTest) + ".t4t";
        files.WorkingCopy = environment.WorkingCopy();
        files.LoopCopy = std::filesystem::path(files.WorkingCopy).parent_path() / "plain-loop.tmp";
        WriteEncryptedTest(environment.File(files.LongTestName), MakeBenchTest(LongTest));
        WriteEncryptedTest(environment.File(files.ShortTestName), MakeBenchTest(ShortTest));

        TXDisplay display;
        std::fprintf(stderr, "start-up...\n");
        PrintStartupFigure(display, files, runs * 3);
        std::fprintf(stderr, "opening and steps...\n");
        PrintOpenAndStepFigures(display, files, runs);
        std::fprintf(stderr, "result window...\n");
        PrintResultFigures(display, files, std::max(1, runs / 2));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_screen: %s\n", error.what());
        return 1;
    }
}
