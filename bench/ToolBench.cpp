// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of the teachers' tool on a 50 MB test: t4t decrypt and t4t encrypt (of a
// Windows-1251 and of a UTF-8 source) against the plain loop that reads, turns and writes the same
// bytes to a temporary file beside the destination, flushes and renames it, as t4t must; t4t import
// of a 26 MB quiz in each line format against a Python csv pass and of a 36 MB Moodle XML one
// against xmllint --noout; and each one's peak memory. Every run is a process of its own, started
// through bench_launch, which reports its wall time and its own peak resident set; t4t and the loop
// go in turns, the file system flushed before each, so that neither pays for the other's writing.
// "--runs=N" sets how many of each make the medians (5 by default).
// And t4t results on a class's journal folder of 300 records into which a pupil dropped 200
// sparse files of 2 GB named as tests and 4 files of 15 MB of "[", against the same folder
// without them: the time and the peak memory of the report must stay those of the records.

#include "bench/BenchSupport.h"
#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/journal/JournalRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t TestBytes = 50'000'000; // about: a whole number of questions
constexpr double DecryptPeakLimitKb = 16 * 1024;
constexpr double DecryptTimeGoal = 1.3;
constexpr double EncryptTimeGoal = 1.3;
constexpr double ImportXmlGoal = 2.0;
constexpr double ImportLinesGoal = 3.0;

struct TLaunched {
    double Seconds;
    long PeakKb;
};

TLaunched Launch(const std::vector<std::string>& command) {
    std::istringstream out(RunSibling("bench_launch", command));
    long long ns = 0;
    long peakKb = 0;
    if (!(out >> ns >> peakKb))
        throw std::runtime_error("bench_launch printed no figures");
    return {double(ns) / 1e9, peakKb};
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The generated tests hold ASCII and the Windows-1251 letters А..я (0xC0..0xFF) only.
std::string Cp1251LettersToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte >= 0xC0) {
            const unsigned codePoint = 0x410 + (byte - 0xC0u);
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            throw std::runtime_error("a byte the generated tests never hold");
        }
    }
    return out;
}

// The number of questions that makes a UTF-8 source of about the given size.
std::int32_t QuestionsForUtf8Size(std::size_t bytes) {
    const std::size_t perQuestion =
        Cp1251LettersToUtf8(MakeBenchTest(2)).size() - Cp1251LettersToUtf8(MakeBenchTest(1)).size();
    return static_cast<std::int32_t>((bytes + perQuestion - 1) / perQuestion);
}

// Quizzes for t4t import, in UTF-8: every question and answer 200 Cyrillic letters and blanks
// (words of 3 to 9 letters), the right answer the second.
std::string Words(std::uint32_t& seed) {
    std::string text;
    std::size_t letters = 0;
    while (letters < 200) {
        if (letters > 0) {
            text += ' ';
            ++letters;
        }
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = std::min<std::size_t>(3 + (seed >> 16) % 7, 200 - letters);
        for (std::size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned codePoint = 0x430 + (seed >> 16) % 32;
            text += static_cast<char>(0xC0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        letters += length;
    }
    return text;
}

enum class TQuiz { Aiken, Gift, Csv, MoodleXml };

std::string MakeQuiz(TQuiz kind, std::size_t bytes) {
    std::string out;
    std::uint32_t seed = 1;
    if (kind == TQuiz::Csv)
        out += "Вопрос;Ответ 1;Ответ 2;Ответ 3;Ответ 4;Верный\n";
    if (kind == TQuiz::MoodleXml)
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
    for (int n = 1; out.size() < bytes; ++n) {
        const std::string q = Words(seed);
        std::string a[4];
        for (std::string& answer : a)
            answer = Words(seed);
        switch (kind) {
        case TQuiz::Aiken:
            out += q + "?\nA. " + a[0] + "\nB. " + a[1] + "\nC. " + a[2] + "\nD. " + a[3] +
                   "\nANSWER: B\n\n";
            break;
        case TQuiz::Gift:
            out += "::В" + std::to_string(n) + ":: " + q + "? {\n  ~" + a[0] + "\n  =" + a[1] +
                   "\n  ~" + a[2] + "\n  ~" + a[3] + "\n}\n\n";
            break;
        case TQuiz::Csv:
            out += q + "?;" + a[0] + ";" + a[1] + ";" + a[2] + ";" + a[3] + ";2\n";
            break;
        case TQuiz::MoodleXml:
            out += "  <question type=\"multichoice\">\n    <name><text>Вопрос " +
                   std::to_string(n) + "</text></name>\n    <questiontext format=\"html\"><text>" +
                   q + "?</text></questiontext>\n";
            for (int k = 0; k < 4; ++k)
                out += std::string("    <answer fraction=\"") + (k == 1 ? "100" : "0") +
                       "\" format=\"html\"><text>" + a[k] + "</text></answer>\n";
            out += "    <single>true</single>\n  </question>\n";
            break;
        }
    }
    if (kind == TQuiz::MoodleXml)
        out += "</quiz>\n";
    return out;
}

std::string Scrambled(const std::string& plain) {
    std::string scrambled(plain.size(), '\0');
    const auto size = static_cast<std::uint32_t>(plain.size());
    EncryptBlock(reinterpret_cast<const std::uint8_t*>(plain.data()), size,
                 reinterpret_cast<std::uint8_t*>(scrambled.data()), size, BuiltInCryptKey);
    return scrambled;
}

void FlushFileSystem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

bool SameBytes(const std::string& fileName, const std::string& bytes) {
    std::ifstream in(fileName, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read == bytes;
}

// One way of turning a file, by t4t and by the plain loop, into destinations beside each other.
struct TCase {
    std::string Name;
    std::vector<std::string> Tool;
    std::vector<std::string> Loop;
    std::string ToolDest;
    std::string LoopDest;
    std::size_t SourceBytes;
    std::vector<TLaunched> ToolRuns, LoopRuns;
};

} // namespace

// A class's journal folder: 300 signed records of 30 answers each, of a test that is not beside
// them (so that every file named as a test is looked at); with the traps, also 200 sparse files
// of 2 GB named as tests and 4 files of 15 MB of "[".
void WriteJournal(const std::string& dir, bool withTraps) {
    std::filesystem::create_directories(dir);
    const auto key = JournalKey(BuiltInCryptKey);
    for (int n = 1; n <= 300; ++n) {
        char attempt[40];
        std::snprintf(attempt, sizeof attempt, "%032x", n);
        TJournalRecord r;
        r.Attempt = attempt;
        r.PupilName = "Ученик " + std::to_string(n);
        r.PupilClass = "7а";
        r.Account = "pupil";
        r.TestFile = "t.t4t";
        r.TestSha256 = std::string(64, 'c');
        r.Started = {1797920100 + n, 180};
        for (int q = 1; q <= 30; ++q)
            r.Answers.push_back({q, 1, q % 2 == 0, {1797920100 + n + 30 * q, 180}});
        WriteWholeFile(dir + "/" + r.Attempt + ".json", SerializeRecord(r, key));
    }
    if (!withTraps)
        return;
    for (int i = 0; i < 200; ++i) {
        const std::string name = dir + "/a" + std::to_string(i) + ".t4t";
        WriteWholeFile(name, "");
        std::filesystem::resize_file(name, 2ull * 1024 * 1024 * 1024);
    }
    const std::string deep(15 * 1024 * 1024, '[');
    for (int i = 0; i < 4; ++i)
        WriteWholeFile(dir + "/deep" + std::to_string(i) + ".json", deep);
}

int main(int argc, char** argv) {
    try {
        const int runs = RunsFromArguments(argc, argv, 5);
        if (runs == 0)
            return 2;
        const TBenchEnvironment environment;
        const std::string t4t = VIRADAVA_T4T;
        const std::string loop =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_crypt_loop")
                .string();

        const std::string plain = MakeBenchTest(QuestionsForSize(TestBytes));
        const std::string test = environment.File("test-50MB.t4t");
        const std::string source1251 = environment.File("source-1251.txt");
        const std::string sourceUtf8 = environment.File("source-utf8.txt");
        WriteEncryptedTest(test, plain);
        WriteWholeFile(source1251, plain);
        const std::string utf8Plain = MakeBenchTest(QuestionsForUtf8Size(TestBytes));
        const std::string utf8 = Cp1251LettersToUtf8(utf8Plain);
        WriteWholeFile(sourceUtf8, utf8);

        const auto file = [&](const std::string& name) { return environment.File(name); };
        std::vector<TCase> cases = {
            {"t4t decrypt, 50 MB test",
             {t4t, "decrypt", test, file("decrypted.txt")},
             {loop, "atomic", "decrypt", test, file("loop-decrypted.txt")},
             file("decrypted.txt"),
             file("loop-decrypted.txt"),
             plain.size(),
             {},
             {}},
            {"t4t encrypt, 50 MB Windows-1251 source",
             {t4t, "encrypt", source1251, file("encrypted-1251.t4t")},
             {loop, "atomic", "encrypt", source1251, file("loop-encrypted-1251.t4t")},
             file("encrypted-1251.t4t"),
             file("loop-encrypted-1251.t4t"),
             plain.size(),
             {},
             {}},
            {"t4t encrypt, 50 MB UTF-8 source",
             {t4t, "encrypt", sourceUtf8, file("encrypted-utf8.t4t")},
             {loop, "atomic", "encrypt", sourceUtf8, file("loop-encrypted-utf8.t4t")},
             file("encrypted-utf8.t4t"),
             file("loop-encrypted-utf8.t4t"),
             utf8.size(),
             {},
             {}},
        };
        // t4t import of a quiz in each format, against the least a reader of it must do: a
        // Python csv pass for the line formats (it splits every line into its fields), xmllint
        // --noout for Moodle XML (it parses the XML and builds nothing of it).
        const std::string csvPass = "import csv, sys\n"
                                    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                    "    sum(1 for _ in csv.reader(f, delimiter=';'))\n";
        const std::pair<TQuiz, std::string> quizzes[] = {{TQuiz::Aiken, "aiken.txt"},
                                                         {TQuiz::Gift, "quiz.gift"},
                                                         {TQuiz::Csv, "quiz.csv"},
                                                         {TQuiz::MoodleXml, "moodle.xml"}};
        const std::size_t firstImport = cases.size();
        for (const auto& [kind, name] : quizzes) {
            const bool xml = kind == TQuiz::MoodleXml;
            const std::string quiz = MakeQuiz(kind, xml ? 36'000'000 : 26'000'000);
            WriteWholeFile(file(name), quiz);
            std::vector<std::string> limit =
                xml ? std::vector<std::string>{"/usr/bin/xmllint", "--noout", file(name)}
                    : std::vector<std::string>{"/usr/bin/python3", "-c", csvPass, file(name)};
            cases.push_back({"t4t import, " + std::to_string(quiz.size() / 1'000'000) + " MB " +
                                 (xml ? "Moodle XML" : name),
                             {t4t, "import", file(name), file(name + ".t4t")},
                             limit,
                             file(name + ".t4t"),
                             file(name + ".none"),
                             quiz.size(),
                             {},
                             {}});
        }

        for (int run = 0; run < 1 + runs; ++run) {
            for (TCase& turn : cases) {
                ::unlink(turn.ToolDest.c_str());
                ::unlink(turn.LoopDest.c_str());
                FlushFileSystem(test);
                const TLaunched tool = Launch(turn.Tool);
                FlushFileSystem(test);
                const TLaunched plainLoop = Launch(turn.Loop);
                if (run == 0)
                    continue; // the first run fills the caches
                turn.ToolRuns.push_back(tool);
                turn.LoopRuns.push_back(plainLoop);
            }
        }
        // What was measured did the work: t4t gives back the plain text, and makes the tests the
        // core's cipher makes (of the UTF-8 source, a Windows-1251 one).
        if (!SameBytes(cases[0].ToolDest, plain) ||
            !SameBytes(cases[1].ToolDest, Scrambled(plain)) ||
            !SameBytes(cases[2].ToolDest, Scrambled(utf8Plain)))
            throw std::runtime_error("t4t did not write the bytes it should have");

        for (const TCase& turn : cases) {
            std::vector<double> toolSeconds, loopSeconds;
            std::vector<long> peaks;
            for (const TLaunched& measured : turn.ToolRuns) {
                toolSeconds.push_back(measured.Seconds);
                peaks.push_back(measured.PeakKb);
            }
            for (const TLaunched& measured : turn.LoopRuns)
                loopSeconds.push_back(measured.Seconds);
            const double tool = Median(toolSeconds);
            const double plainLoop = Median(loopSeconds);
            const bool decrypt = &turn == &cases[0];
            const auto index = static_cast<std::size_t>(&turn - cases.data());
            if (index >= firstImport) {
                const bool xml = turn.Loop.front() == "/usr/bin/xmllint";
                PrintFigure({turn.Name + (xml ? ", against xmllint --noout"
                                              : ", against a Python csv pass"),
                             FormatSeconds(tool), FormatSeconds(plainLoop), tool / plainLoop,
                             xml ? ImportXmlGoal : ImportLinesGoal});
                const double peak = double(Median(peaks));
                const double peakLimit = 3.0 * double(turn.SourceBytes) / 1024;
                PrintFigure({turn.Name + ": peak memory, against three times the source",
                             FormatKb(peak), FormatKb(peakLimit), peak / peakLimit, 1.0});
                continue;
            }
            PrintFigure({turn.Name + ", against a plain loop (temporary file, fsync, rename)",
                         FormatSeconds(tool), FormatSeconds(plainLoop), tool / plainLoop,
                         decrypt ? DecryptTimeGoal : EncryptTimeGoal});
            const double peak = double(Median(peaks));
            const double peakLimit =
                decrypt ? DecryptPeakLimitKb : 2.0 * double(turn.SourceBytes) / 1024;
            PrintFigure({turn.Name + ": peak memory, against " +
                             (decrypt ? std::string("16 MB") : "twice the source"),
                         FormatKb(peak), FormatKb(peakLimit), peak / peakLimit, 1.0});
        }

        const std::string clean = environment.File("journal");
        const std::string trapped = environment.File("journal-trapped");
        WriteJournal(clean, false);
        WriteJournal(trapped, true);
        std::vector<TLaunched> cleanRuns, trappedRuns;
        for (int run = 0; run < 1 + runs; ++run) {
            const TLaunched withTraps = Launch({t4t, "results", trapped});
            const TLaunched without = Launch({t4t, "results", clean});
            if (run == 0)
                continue;
            trappedRuns.push_back(withTraps);
            cleanRuns.push_back(without);
        }
        const auto seconds = [](const std::vector<TLaunched>& launched) {
            std::vector<double> values;
            for (const TLaunched& l : launched)
                values.push_back(l.Seconds);
            return Median(values);
        };
        const auto peak = [](const std::vector<TLaunched>& launched) {
            std::vector<double> values;
            for (const TLaunched& l : launched)
                values.push_back(double(l.PeakKb));
            return Median(values);
        };
        const std::string what = "t4t results, 300 records and 200 sparse 2 GB *.t4t and 4 × 15 MB "
                                 "of \"[\", against the 300 records alone";
        PrintFigure({what, FormatSeconds(seconds(trappedRuns)), FormatSeconds(seconds(cleanRuns)),
                     seconds(trappedRuns) / seconds(cleanRuns), 2.0});
        PrintFigure({what + ": peak memory", FormatKb(peak(trappedRuns)), FormatKb(peak(cleanRuns)),
                     peak(trappedRuns) / peak(cleanRuns), 2.0});
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_t4t: %s\n", error.what());
        return 1;
    }
}
