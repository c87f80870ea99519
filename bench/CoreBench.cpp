// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks of the core: the cipher, CryptFile's memory, opening a test, one answer step
// (without and with the class journal), the reader and the wipe. Each figure is held against a
// limit measured in the same run, next to it, so that a slow or noisy machine moves both and the
// ratio still tells a regression. The Google Benchmark report goes to the standard error; the
// figures, one line each, to the output.

#include "bench/BenchSupport.h"
#include "core/cipher/KeySetting.h"
#include "core/cipher/TestFile.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"
#include "core/format/TestDocument.h"
#include "core/journal/Journal.h"
#include "core/run/TestRun.h"
#include "core/run/WorkingCopy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr std::size_t CipherBytes = 1 << 20;
constexpr std::size_t SmallWipeSize = 1 << 20;
constexpr std::size_t LargeTestBytes = 50'000'000; // about: a whole number of questions
constexpr std::int32_t TestSizes[] = {10, 1000, 10000};
// The answer step with the class journal, held against the step without it at each length.
constexpr std::int32_t JournalSizes[] = {10, 100, 1000, 10000};
constexpr double JournalStepGoal = 3;
constexpr std::int32_t ParsedTest = 10000;
constexpr int WipePasses = 3;
constexpr double CryptFileMemoryLimitKb = 4 * 1024;
constexpr double FrameSeconds = 0.016;
constexpr double KeyLimitSeconds = 0.050; // a wait a teacher does not notice

// The files and buffers every benchmark reads; made once, before any of them runs.
struct TBenchData {
    TBenchEnvironment Environment;
    std::map<std::int32_t, std::string> TestFiles; // question count -> test file
    std::string ParsedPlain;                       // the plain bytes of the ParsedTest test
    std::string LargeTestFile;
    std::vector<std::uint8_t> CipherInput;
    // The wipes' working copies are made as the program makes them, by DecryptFile from these;
    // the limit writes the same bytes from memory.
    std::string SmallWipeTest;
    std::vector<std::uint8_t> SmallWipeBytes;
    std::vector<std::uint8_t> LargeWipeBytes;
};
TBenchData* Data = nullptr;

// The key passed through the optimiser's blind spot, so that no loop is specialised to its
// constant values.
TCryptKey OpaqueKey() {
    TCryptKey key = BuiltInCryptKey;
    benchmark::DoNotOptimize(key);
    return key;
}

// The limit of a stream cipher whose state depends on the last byte: the same chain from each
// byte to the next (XOR with the high byte, 8-bit addition, multiply, add), written as the
// plainest loop, with nothing else in it.
[[gnu::noinline]] void DependencyLoop(const std::uint8_t* source, std::uint8_t* dest,
                                      std::size_t size, std::uint16_t multiplier,
                                      std::uint16_t increment, std::uint16_t state) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto out = static_cast<std::uint8_t>(source[i] ^ (state >> 8));
        dest[i] = out;
        state = static_cast<std::uint16_t>(static_cast<std::uint8_t>(out + state) * multiplier +
                                           increment);
    }
}

void BenchDecryptBlock(benchmark::State& state) {
    const std::vector<std::uint8_t>& in = Data->CipherInput;
    std::vector<std::uint8_t> out(in.size());
    const auto size = static_cast<std::uint32_t>(in.size());
    for (auto _ : state) {
        const TCryptKey key = OpaqueKey();
        benchmark::DoNotOptimize(DecryptBlock(in.data(), size, out.data(), size, key));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BenchDependencyLoop(benchmark::State& state) {
    const std::vector<std::uint8_t>& in = Data->CipherInput;
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        const TCryptKey key = OpaqueKey();
        DependencyLoop(in.data(), out.data(), in.size(), key.Multiplier, key.Increment,
                       key.StartKey);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BenchMemcpy(benchmark::State& state) {
    const std::vector<std::uint8_t>& in = Data->CipherInput;
    std::vector<std::uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Opening starts from a machine without an old working copy; wiping one is a figure of its own.
void RemoveWorkingCopy(benchmark::State& state) {
    state.PauseTiming();
    ::unlink(Data->Environment.WorkingCopy().c_str());
    state.ResumeTiming();
}

void BenchOpen(benchmark::State& state, std::int32_t questions) {
    const std::string& testFile = Data->TestFiles.at(questions);
    for (auto _ : state) {
        RemoveWorkingCopy(state);
        TBenchView view;
        TTestRun run(view);
        run.TestFileName = testFile;
        run.StartTestRun();
        benchmark::DoNotOptimize(view.Answers[3].data());
    }
}

// What opening cannot do without: decrypting the test into the working copy and reading it once.
void BenchOpenLimit(benchmark::State& state, std::int32_t questions) {
    const std::string& testFile = Data->TestFiles.at(questions);
    const std::string workingCopy = Data->Environment.WorkingCopy();
    for (auto _ : state) {
        RemoveWorkingCopy(state);
        DecryptFile(testFile, workingCopy, BuiltInCryptKey);
        const TIniFile ini(workingCopy);
        benchmark::DoNotOptimize(ini.Readable());
    }
}

// One answer to a question in the middle of the test, answered wrong: the longer path, on which
// the five texts of the question are read again for the result log.
void BenchStep(benchmark::State& state, std::int32_t questions) {
    ::unlink(Data->Environment.WorkingCopy().c_str());
    TBenchView view;
    TTestRun run(view);
    run.TestFileName = Data->TestFiles.at(questions);
    run.StartTestRun();
    const std::int32_t question = std::max(1, questions / 2);
    const std::int32_t answer = WrongAnswerOf(question);
    for (auto _ : state) {
        run.QuestionNo = question;
        run.ProcessAnswer(answer);
        run.WrongList.clear();
    }
    if (run.RightCount != 0 || view.ResultShown)
        state.SkipWithError("the step did not take the wrong-answer path");
}

// The same step with the class journal kept, as the program keeps it: into a folder on the
// disk, the record holding the answers to every question before (answered first, not timed), so
// that the step is the middle of the test in both.
void BenchJournalStep(benchmark::State& state, std::int32_t questions) {
    ::unlink(Data->Environment.WorkingCopy().c_str());
    const std::string folder = Data->Environment.File("journal-" + std::to_string(questions));
    std::filesystem::create_directory(folder);
    TBenchView view;
    TTestRun run(view);
    run.TestFileName = Data->TestFiles.at(questions);
    run.StartTestRun();
    TJournal journal(TJournalSetting{folder, false});
    if (journal.Begin(run).Place != TJournalPlace::Folder) {
        state.SkipWithError("the journal's folder could not be written");
        return;
    }
    const std::int32_t question = std::max(1, questions / 2);
    for (std::int32_t q = 1; q < question; ++q)
        journal.Answered(run.ProcessAnswer(WrongAnswerOf(q)));
    journal.Settle();
    const std::int32_t answer = WrongAnswerOf(question);
    for (auto _ : state) {
        run.QuestionNo = question;
        journal.Answered(run.ProcessAnswer(answer));
        run.WrongList.clear();
    }
    if (run.RightCount != 0 || view.ResultShown)
        state.SkipWithError("the step did not take the wrong-answer path");
    if (journal.Settle().Place != TJournalPlace::Folder)
        state.SkipWithError(
            ("the journal's record is not in the folder: " + journal.Status().Problem).c_str());
    journal.Abandon();
    std::filesystem::remove_all(folder);
}

void BenchParse(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string bytes = Data->ParsedPlain;
        state.ResumeTiming();
        const TIniFile ini = TIniFile::FromBytes(std::move(bytes));
        benchmark::DoNotOptimize(ini.Readable());
    }
}

// The least any reader must do: look at every byte once, here to count the lines.
void BenchCountLines(benchmark::State& state) {
    const std::string& bytes = Data->ParsedPlain;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::count(bytes.begin(), bytes.end(), '\n'));
}

// What the editor does at each change of a question's text: set it, then list the problems.
void BenchDocumentEdit(benchmark::State& state) {
    TTestDocument doc = TTestDocument::FromPlainText(Data->ParsedPlain);
    const std::size_t middle = doc.QuestionCount() / 2;
    TTestQuestion texts[2] = {doc.Question(middle), doc.Question(middle)};
    texts[1].Question += " (изменён)";
    std::size_t i = 0;
    for (auto _ : state) {
        doc.SetQuestion(middle, texts[++i % 2]);
        benchmark::DoNotOptimize(doc.Problems().size());
    }
}

// The editor's three waits on the 10,000-question test, each against the least its work needs.
// Open: the test read and made a document, its problems listed; against the file read and
// decrypted.
void BenchEditorOpen(benchmark::State& state) {
    const std::string& file = Data->TestFiles.at(ParsedTest);
    for (auto _ : state) {
        const TTestDocument doc = LoadTestFile(file, BuiltInCryptKey);
        benchmark::DoNotOptimize(doc.Problems().size());
    }
}

std::string ReadFileBytes(const std::string& file) {
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[64 * 1024];
    ssize_t got;
    while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

void BenchEditorOpenLimit(benchmark::State& state) {
    const std::string& file = Data->TestFiles.at(ParsedTest);
    for (auto _ : state) {
        const std::string bytes = ReadFileBytes(file);
        std::string plain(bytes.size(), '\0');
        const auto size = static_cast<std::uint32_t>(bytes.size());
        DecryptBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()), size,
                     reinterpret_cast<std::uint8_t*>(plain.data()), size, BuiltInCryptKey);
        benchmark::DoNotOptimize(plain.data());
    }
}

// A key in an answer's field: the question set with one letter more (or less), then its
// problems listed, as the editor does before the problems panel is drawn again; held against
// 50 ms, a wait a teacher does not notice.
void BenchEditorKey(benchmark::State& state) {
    TTestDocument doc = TTestDocument::FromPlainText(Data->ParsedPlain);
    const std::size_t middle = doc.QuestionCount() / 2;
    TTestQuestion texts[2] = {doc.Question(middle), doc.Question(middle)};
    texts[1].Answers[2] += "ы";
    std::size_t i = 0;
    for (auto _ : state) {
        doc.SetQuestion(middle, texts[++i % 2]);
        benchmark::DoNotOptimize(doc.Problems().size());
    }
}

// Save: a changed test found to fit Windows-1251, written so and encrypted, atomically; against
// the plain text encrypted and written to a temporary file, flushed and renamed.
void BenchEditorSave(benchmark::State& state) {
    TTestDocument doc = TTestDocument::FromPlainText(Data->ParsedPlain);
    TTestQuestion changed = doc.Question(0);
    changed.Question += " (изменён)";
    doc.SetQuestion(0, changed);
    const std::string file = Data->Environment.File("saved.t4t");
    for (auto _ : state) {
        // The editor asks first whether every letter has its Windows-1251 byte.
        if (!doc.FitsCp1251())
            state.SkipWithError("the test does not fit Windows-1251");
        SaveTestFile(file, doc, BuiltInCryptKey, TTextEncoding::Cp1251);
    }
    ::unlink(file.c_str());
}

void BenchEditorSaveLimit(benchmark::State& state) {
    const std::string& plain = Data->ParsedPlain;
    const std::string file = Data->Environment.File("loop-saved.t4t");
    const std::string temporary = file + ".tmp";
    for (auto _ : state) {
        std::string scrambled(plain.size(), '\0');
        const auto size = static_cast<std::uint32_t>(plain.size());
        EncryptBlock(reinterpret_cast<const std::uint8_t*>(plain.data()), size,
                     reinterpret_cast<std::uint8_t*>(scrambled.data()), size, BuiltInCryptKey);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, scrambled.data(), scrambled.size()) !=
                          static_cast<ssize_t>(scrambled.size())) {
            state.SkipWithError("cannot write the file");
            break;
        }
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), file.c_str());
    }
    ::unlink(file.c_str());
}

// The first question moved to the end: every section renamed and moved.
void BenchDocumentMove(benchmark::State& state) {
    TTestDocument doc = TTestDocument::FromPlainText(Data->ParsedPlain);
    for (auto _ : state) {
        doc.MoveQuestion(0, doc.QuestionCount() - 1);
        benchmark::DoNotOptimize(doc.Question(0).Right);
    }
}

const std::vector<std::uint8_t>& WipeBytes(bool large) {
    return large ? Data->LargeWipeBytes : Data->SmallWipeBytes;
}

// Each wipe starts from a working copy decrypted as a test run decrypts it (the block size of its
// writes decides how the page cache holds the file) and then flushed, as an old copy left by an
// earlier run has long been. The whole file system is flushed, so that no writing left behind by
// another benchmark (the working copies of the openings) competes with the flushes measured.
void MakeWorkingCopy(benchmark::State& state, bool large, const std::string& file) {
    state.PauseTiming();
    DecryptFile(large ? Data->LargeTestFile : Data->SmallWipeTest, file, BuiltInCryptKey);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
    state.ResumeTiming();
}

void BenchWipe(benchmark::State& state, bool large) {
    const std::string file = Data->Environment.File("wiped.tmp");
    for (auto _ : state) {
        MakeWorkingCopy(state, large, file);
        WipeFile(file);
    }
}

// One pass as the system allows it at best: the same bytes in one write, then one flush.
void BenchWipeLimit(benchmark::State& state, bool large) {
    const std::string file = Data->Environment.File("written.tmp");
    const std::vector<std::uint8_t>& bytes = WipeBytes(large);
    for (auto _ : state) {
        MakeWorkingCopy(state, large, file);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 ||
            ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("cannot write the file");
            break;
        }
        ::fsync(fd);
        ::close(fd);
    }
    ::unlink(file.c_str());
}

void RegisterBenchmarks() {
    benchmark::RegisterBenchmark("cipher/DecryptBlock", BenchDecryptBlock);
    benchmark::RegisterBenchmark("cipher/dependency_loop", BenchDependencyLoop);
    benchmark::RegisterBenchmark("cipher/memcpy", BenchMemcpy);
    for (const std::int32_t questions : TestSizes) {
        const std::string suffix = "/" + std::to_string(questions);
        benchmark::RegisterBenchmark(("open" + suffix).c_str(), BenchOpen, questions);
        benchmark::RegisterBenchmark(("open_limit" + suffix).c_str(), BenchOpenLimit, questions);
        benchmark::RegisterBenchmark(("step" + suffix).c_str(), BenchStep, questions);
    }
    for (const std::int32_t questions : JournalSizes) {
        const std::string suffix = "/" + std::to_string(questions);
        if (std::find(std::begin(TestSizes), std::end(TestSizes), questions) == std::end(TestSizes))
            benchmark::RegisterBenchmark(("step" + suffix).c_str(), BenchStep, questions);
        benchmark::RegisterBenchmark(("journal_step" + suffix).c_str(), BenchJournalStep,
                                     questions);
    }
    benchmark::RegisterBenchmark("parse/10000", BenchParse);
    benchmark::RegisterBenchmark("count_lines/10000", BenchCountLines);
    benchmark::RegisterBenchmark("document_edit/10000", BenchDocumentEdit);
    benchmark::RegisterBenchmark("document_move/10000", BenchDocumentMove);
    benchmark::RegisterBenchmark("editor_open/10000", BenchEditorOpen);
    benchmark::RegisterBenchmark("editor_open_limit/10000", BenchEditorOpenLimit);
    benchmark::RegisterBenchmark("editor_key/10000", BenchEditorKey);
    benchmark::RegisterBenchmark("editor_save/10000", BenchEditorSave);
    benchmark::RegisterBenchmark("editor_save_limit/10000", BenchEditorSaveLimit);
    // A 50 MB wipe takes about a second; a few iterations per repetition are enough.
    benchmark::RegisterBenchmark("wipe/1MB", BenchWipe, false)->MinTime(0.3);
    benchmark::RegisterBenchmark("wipe_limit/1MB", BenchWipeLimit, false)->MinTime(0.3);
    benchmark::RegisterBenchmark("wipe/50MB", BenchWipe, true)->Iterations(1);
    benchmark::RegisterBenchmark("wipe_limit/50MB", BenchWipeLimit, true)->Iterations(1);
}

// Keeps the seconds per iteration of each benchmark: the median of its repetitions, or its one
// run when it was not repeated.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single)
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    std::optional<double> Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? std::nullopt : std::optional<double>(found->second);
    }

private:
    std::map<std::string, double> seconds_;
};

// Prints a figure when both of its benchmarks ran (a filter may have left one out).
void FigureOfTimes(const TCollectingReporter& times, const std::string& name,
                   const std::string& ours, const std::string& limit, double goal,
                   const std::function<std::string(double)>& format, double oursScale = 1) {
    const auto oursSeconds = times.Seconds(ours);
    const auto limitSeconds = times.Seconds(limit);
    if (!oursSeconds || !limitSeconds)
        return;
    const double perUnit = *oursSeconds * oursScale;
    PrintFigure({name, format(perUnit), format(*limitSeconds), perUnit / *limitSeconds, goal});
}

std::function<std::string(double)> Throughput(std::size_t bytes) {
    return [bytes](double seconds) { return FormatBytesPerSecond(double(bytes) / seconds); };
}

void PrintTimeFigures(const TCollectingReporter& times) {
    FigureOfTimes(times, "Cipher: DecryptBlock, 1 MiB, against the dependency loop",
                  "cipher/DecryptBlock", "cipher/dependency_loop", 1.2, Throughput(CipherBytes));
    FigureOfTimes(times, "Cipher: DecryptBlock, 1 MiB, against memcpy", "cipher/DecryptBlock",
                  "cipher/memcpy", 0, Throughput(CipherBytes));
    for (const std::int32_t questions : TestSizes) {
        const std::string count = std::to_string(questions);
        FigureOfTimes(times,
                      "Opening a test, " + count + " questions, against DecryptFile + one read",
                      "open/" + count, "open_limit/" + count, 0, FormatSeconds);
    }
    for (const std::int32_t questions : {1000, 10000})
        FigureOfTimes(times,
                      "ProcessAnswer step, " + std::to_string(questions) +
                          " questions, against 10 questions",
                      "step/" + std::to_string(questions), "step/10", questions == 10000 ? 3 : 0,
                      FormatSeconds);
    for (const std::int32_t questions : JournalSizes) {
        const std::string count = std::to_string(questions);
        FigureOfTimes(times,
                      "Answer step with the class journal, " + count +
                          " questions, against the step without it",
                      "journal_step/" + count, "step/" + count, JournalStepGoal, FormatSeconds);
    }
    if (const auto step = times.Seconds("step/10000"))
        PrintFigure({"ProcessAnswer step, 10000 questions, against one frame", FormatSeconds(*step),
                     FormatSeconds(FrameSeconds), *step / FrameSeconds, 0});
    FigureOfTimes(times, "TIniFile parse, 10000 questions, against counting its lines",
                  "parse/10000", "count_lines/10000", 3, FormatSeconds);
    FigureOfTimes(times,
                  "Editor: a question set + its problems, 10000 questions, against TIniFile parse",
                  "document_edit/10000", "parse/10000", 0, FormatSeconds);
    FigureOfTimes(times,
                  "Editor: the first question moved last, 10000 questions, against TIniFile parse",
                  "document_move/10000", "parse/10000", 0, FormatSeconds);
    FigureOfTimes(times,
                  "Editor: open (read, decrypt, document, problems), 10000 questions, against "
                  "reading and decrypting",
                  "editor_open/10000", "editor_open_limit/10000", 3, FormatSeconds);
    if (const auto key = times.Seconds("editor_key/10000"))
        PrintFigure({"Editor: a key to its problems listed, 10000 questions, against 50 ms",
                     FormatSeconds(*key), FormatSeconds(KeyLimitSeconds), *key / KeyLimitSeconds,
                     1});
    FigureOfTimes(times,
                  "Editor: save in Windows-1251, 10000 questions, against encrypting + fsync + "
                  "rename",
                  "editor_save/10000", "editor_save_limit/10000", 1.5, FormatSeconds);
    FigureOfTimes(times, "WipeFile, 1 MiB, per pass, against one write + fsync", "wipe/1MB",
                  "wipe_limit/1MB", 1.5, Throughput(SmallWipeSize), 1.0 / WipePasses);
    FigureOfTimes(times, "WipeFile, 50 MB, per pass, against one write + fsync", "wipe/50MB",
                  "wipe_limit/50MB", 1.5, Throughput(Data->LargeWipeBytes.size()),
                  1.0 / WipePasses);
}

long MedianOfRuns(const std::vector<std::string>& args) {
    std::vector<long> peaks;
    for (int run = 0; run < 5; ++run)
        peaks.push_back(std::stol(RunSibling("bench_memory_probe", args)));
    std::sort(peaks.begin(), peaks.end());
    return peaks[peaks.size() / 2];
}

// Peak memory of a process that decrypts the 50 MB test, above the same program doing nothing.
void PrintMemoryFigure() {
    const long base = MedianOfRuns({"base"});
    const long decrypting =
        MedianOfRuns({"decrypt", Data->LargeTestFile, Data->Environment.File("large-plain.tmp")});
    const double above = double(decrypting - base);
    PrintFigure({"CryptFile, 50 MB test: peak memory above the process's base", FormatKb(above),
                 FormatKb(CryptFileMemoryLimitKb), above / CryptFileMemoryLimitKb, 1.0});
}

std::vector<std::uint8_t> Prefix(const std::string& bytes, std::size_t size) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

void MakeBenchData(TBenchData& data) {
    std::vector<std::int32_t> sizes(std::begin(TestSizes), std::end(TestSizes));
    sizes.insert(sizes.end(), std::begin(JournalSizes), std::end(JournalSizes));
    for (const std::int32_t questions : sizes) {
        if (data.TestFiles.count(questions) != 0)
            continue;
        const std::string file =
            data.Environment.File("test-" + std::to_string(questions) + ".t4t");
        const std::string plain = MakeBenchTest(questions);
        WriteEncryptedTest(file, plain);
        data.TestFiles[questions] = file;
        if (questions == ParsedTest)
            data.ParsedPlain = plain;
    }
    const std::string large = MakeBenchTest(QuestionsForSize(LargeTestBytes));
    data.LargeTestFile = data.Environment.File("test-50MB.t4t");
    WriteEncryptedTest(data.LargeTestFile, large);
    // The cipher reads a scrambled test; the wipes overwrite plain ones, as the working copy is.
    data.CipherInput.resize(CipherBytes);
    EncryptBlock(reinterpret_cast<const std::uint8_t*>(large.data()), CipherBytes,
                 data.CipherInput.data(), CipherBytes, BuiltInCryptKey);
    data.SmallWipeTest = data.Environment.File("wipe-1MiB.t4t");
    WriteEncryptedTest(data.SmallWipeTest, large.substr(0, SmallWipeSize));
    data.SmallWipeBytes = Prefix(large, SmallWipeSize);
    data.LargeWipeBytes = Prefix(large, large.size());
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Repeated and interleaved, each figure from medians; flags given on the command line
        // come later and win.
        std::vector<char*> args = {argv[0]};
        char repetitions[] = "--benchmark_repetitions=5";
        char aggregates[] = "--benchmark_report_aggregates_only=true";
        char interleaving[] = "--benchmark_enable_random_interleaving=true";
        args.insert(args.end(), {repetitions, aggregates, interleaving});
        args.insert(args.end(), argv + 1, argv + argc);
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
        if (benchmark::ReportUnrecognizedArguments(count, args.data()))
            return 2;

        auto data = std::make_unique<TBenchData>();
        MakeBenchData(*data);
        Data = data.get();

        RegisterBenchmarks();
        TCollectingReporter reporter;
        reporter.SetOutputStream(&std::cerr);
        reporter.SetErrorStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        PrintTimeFigures(reporter);
        PrintMemoryFigure();
        Data = nullptr;
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_core: %s\n", error.what());
        return 1;
    }
}
