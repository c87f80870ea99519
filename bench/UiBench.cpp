// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of the windows: the program's start-up against an empty Qt window, time and peak
// memory, and, to tell the cost of the first text from ours, against a window that shows only
// the start window's two controls; and the result window's first showing after the last answer,
// against one frame. Each measurement is a process of its own, started from here offscreen, the
// programs in turns, medians compared; "--runs=N" sets how many of each (20 by default).

#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double FrameSeconds = 0.016;
constexpr int WarmUpRuns = 2;
constexpr std::int32_t ResultWindowTestQuestions = 10;

struct TStartup {
    // From the moment the process is started to the window painted and the loop idle.
    double Seconds;
    long PeakKb;
};

TStartup RunStartup(const std::string& program) {
    std::int64_t startNs = 0;
    std::istringstream out(RunSibling(program, {}, &startNs));
    long long idleNs = 0;
    long peakKb = 0;
    if (!(out >> idleNs >> peakKb))
        throw std::runtime_error(program + " printed no figures");
    return {double(idleNs - startNs) / 1e9, peakKb};
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintStartupFigures(int runs) {
    const std::vector<std::string> programs = {"bench_startup", "bench_empty_window",
                                               "bench_text_window"};
    std::vector<std::vector<double>> seconds(programs.size());
    std::vector<std::vector<long>> peaks(programs.size());
    for (int run = 0; run < WarmUpRuns + runs; ++run) {
        // In turns, so that whatever the machine does meanwhile weighs on all alike.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const TStartup startup = RunStartup(programs[p]);
            if (run < WarmUpRuns)
                continue; // the first starts fill the caches of the disk and of fontconfig
            seconds[p].push_back(startup.Seconds);
            peaks[p].push_back(startup.PeakKb);
        }
    }
    const double ours = Median(seconds[0]);
    const double empty = Median(seconds[1]);
    const double text = Median(seconds[2]);
    PrintFigure({"Start-up to the start window shown and idle, against an empty Qt window",
                 FormatSeconds(ours), FormatSeconds(empty), ours / empty, 1.3});
    PrintFigure({"Start-up, against a Qt window with the start window's two controls",
                 FormatSeconds(ours), FormatSeconds(text), ours / text, 0});
    const double oursPeak = double(Median(peaks[0]));
    const double emptyPeak = double(Median(peaks[1]));
    PrintFigure({"Start-up peak memory, against an empty Qt window", FormatKb(oursPeak),
                 FormatKb(emptyPeak), oursPeak / emptyPeak, 1.5});
}

void PrintResultWindowFigure(const TBenchEnvironment& environment, int runs) {
    const std::string test = environment.File("result-window.t4t");
    WriteEncryptedTest(test, MakeBenchTest(ResultWindowTestQuestions));
    std::vector<double> seconds;
    for (int run = 0; run < WarmUpRuns + runs; ++run) {
        const double ns = std::stod(RunSibling("bench_result_window", {test}));
        if (run >= WarmUpRuns)
            seconds.push_back(ns / 1e9);
    }
    const double shown = Median(seconds);
    PrintFigure({"Result window first shown after the last answer, against one frame",
                 FormatSeconds(shown), FormatSeconds(FrameSeconds), shown / FrameSeconds, 1.0});
}

} // namespace

int main(int argc, char** argv) {
    try {
        const int runs = RunsFromArguments(argc, argv, 20);
        if (runs == 0)
            return 2;
        const TBenchEnvironment environment;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        PrintStartupFigures(runs);
        PrintResultWindowFigure(environment, runs);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_ui: %s\n", error.what());
        return 1;
    }
}
