// SPDX-License-Identifier: GPL-3.0-or-later
// The teachers' tool from the outside: each test runs the built t4t on files in a temporary
// directory, with an empty configuration so that the built-in key holds unless a test sets one.

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/Encoding.h"
#include "tests/support/TempDir.h"
#include "tests/t4t/T4tFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifndef _WIN32
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace t4ttest;

// These tests compose small question files with Info and Section, hand them to the tool through
// Run or MakeTest, and compare its exit status, both output streams and the files left in dir_.
// The expected statuses form one scheme: 0 for success, 1 when the content is at fault, 2 for a
// wrong call or a file or setting that cannot be used. Many tests loop over a table of cases that
// share one folder, so a later case overwrites or removes the files of an earlier one. Where a
// check must not rest on the tool alone, the cipher is called directly. The umask and the
// file-size limit are changed around a start because the tool inherits them.
class T4tTest : public TT4tFixture {};

// The UTF-8 byte order mark. It is a plain pointer, so in a concatenation the other operand has to
// be a std::string, or this one must be wrapped in std::string first.
constexpr const char* Bom = "\xEF\xBB\xBF";
// Each name needs both a .txt under EXAMPLES_SOURCE_DIR and a .t4t under EXAMPLES_BUILD_DIR, so
// the examples have to be built before the tests run.
const std::vector<std::string> ExampleNames{"geografiya", "matematika", "oshibki"};

// A question section with plain texts; right is written as it stands.
std::string Section(int n, const std::string& right = "1") {
    const std::string number = std::to_string(n);
    // The block ends in a newline, so sections can be joined by plain concatenation. An empty
    // right still writes the line "Right=" with nothing after it, which is how a question without
    // an answer number is made.
    return "[Question_" + number + "]\nQuestion=Вопрос " + number + "\nAnswer_1=один\n" +
           "Answer_2=два\nAnswer_3=три\nAnswer_4=четыре\nRight=" + right + "\n";
}

// The count is text and not a number, so that a test can write "0x02", "десять" or a value with no
// sections behind it. Nothing closes [INFO] here: option lines appended right after the result
// still belong to that section, until the next Section begins.
std::string Info(const std::string& count) {
    return "[INFO]\nNumberOfQuestions=" + count + "\n";
}

// UTF-8 -> UTF-16LE for the letters the tests use (all in the Basic Multilingual Plane).
std::string Utf16Le(std::string_view utf8) {
    // The result holds a zero byte after each ASCII letter, so it has to travel as a std::string
    // with its length; passed on as a C string it would end after the first letter.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Gives the low six bits of the byte k places after the lead. It captures i by reference,
        // so it must be called before i is moved on, as both branches below do.
        const auto next = [&](std::size_t k) {
            return static_cast<unsigned>(static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        };
        unsigned cp = lead;
        // The three-byte leads are tested first because they also satisfy the test for 0xC0. For
        // the two-byte "ә", D3 99, the other branch gives 0x13 << 6 | 0x19 = 0x4D9.
        if (lead >= 0xE0) {
            cp = (lead & 0x0Fu) << 12 | next(1) << 6 | next(2);
            i += 3;
        } else if (lead >= 0xC0) {
            cp = (lead & 0x1Fu) << 6 | next(1);
            i += 2;
        } else {
            i += 1;
        }
        // The low byte goes first, as little-endian asks: U+04D9 is written as D9 04.
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

TEST_F(T4tTest, ExamplesRoundTripAndTheBuiltOnesAreWindows1251UnderTheBuiltInKey) {
    for (const std::string& name : ExampleNames) {
        SCOPED_TRACE(name);
        const std::string sourceName = std::string(EXAMPLES_SOURCE_DIR) + "/" + name + ".txt";
        // The text is compared byte for byte after the round trip. As decrypt --utf8 writes no
        // byte order mark, an example source must be UTF-8 without one, and must use only letters
        // that Windows-1251 has.
        const std::string source = ReadBytes(sourceName);
        const std::string test = dir_ / (name + ".t4t");
        ASSERT_EQ(Run({"encrypt", sourceName, test}).Status, 0);
        ASSERT_EQ(Run({"decrypt", test, dir_ / "back.txt", "--utf8"}).Status, 0);
        EXPECT_EQ(ReadBytes(dir_ / "back.txt"), source);

        // The build's test, decrypted by the cipher itself, is the source in Windows-1251.
        const std::string built = ReadBytes(std::string(EXAMPLES_BUILD_DIR) + "/" + name + ".t4t");
        // Equal bytes are expected from two separate runs, so encryption must depend on the source
        // and the key alone. Anything random or dated in the output would break this.
        EXPECT_EQ(built, ReadBytes(test));
        std::string plain(built.size(), '\0');
        // The cipher keeps the length, so the buffer for the plain text has the size of the test.
        // Calling it here, past the tool, catches an error that encrypt and decrypt would share
        // and so cancel out in the round trip.
        ASSERT_TRUE(DecryptBlock(reinterpret_cast<const std::uint8_t*>(built.data()),
                                 static_cast<std::uint32_t>(built.size()),
                                 reinterpret_cast<std::uint8_t*>(plain.data()),
                                 static_cast<std::uint32_t>(plain.size()), BuiltInCryptKey));
        EXPECT_LT(plain.size(), source.size()); // one byte per Cyrillic letter
        EXPECT_EQ(Cp1251ToUtf8(plain), source);
    }
}

TEST_F(T4tTest, CheckFindsThePlantedProblemsAndPassesTheCleanExamples) {
    struct TCase {
        std::string Name;
        // The status follows the findings: 1 as soon as a problem is reported, 0 when there is
        // none, although the tool itself ran well in both cases.
        int Status;
        std::string Out;
    };
    // The whole output is pinned, with the wording and the order of the lines. The closing number
    // counts the problem lines above it, 4 for the third example, so an edit to that example's
    // source has to be repeated here.
    const TCase cases[] = {
        {"geografiya", 0, "Проблем не найдено, вопросов: 10\n"},
        {"matematika", 0, "Проблем не найдено, вопросов: 25\n"},
        {"oshibki", 1,
         "вопрос 2: нет ответа в) (Answer_3); ученик увидит «Ошибка»\n"
         "вопрос 4: Right=7 вне 1–4; ни один ответ не засчитается\n"
         "вопрос 5: нет номера верного ответа (Right); ученик увидит «Неправильно считан "
         "ответ!», и ответ не засчитается\n"
         "вопрос 6: раздел [Question_6] за пределами числа вопросов (5) и никогда не будет "
         "задан\n"
         "Найдено проблем: 4\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunResult r =
            Run({"check", std::string(EXAMPLES_BUILD_DIR) + "/" + c.Name + ".t4t"});
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Out, c.Out);
        EXPECT_EQ(r.Err, "");
    }
}

TEST_F(T4tTest, EncryptReadsEverySourceEncodingAndWritesWindows1251OrUtf8) {
    const std::string utf8 = "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=Ёж или ель?\n"
                             "Answer_1=ёж\nAnswer_2=ель\nAnswer_3=оба\nAnswer_4=-\nRight=3\n";
    // The same text as utf8 above, written out by hand in Windows-1251, one byte per letter: "Ёж"
    // is A8 E6 here and four bytes there. Writing the bytes by hand keeps the expectation free of
    // the converter under test.
    const std::string cp1251 = "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion="
                               "\xA8\xE6 \xE8\xEB\xE8 \xE5\xEB\xFC?\nAnswer_1=\xB8\xE6\n"
                               "Answer_2=\xE5\xEB\xFC\nAnswer_3=\xEE\xE1\xE0\nAnswer_4=-\n"
                               "Right=3\n";
    struct TCase {
        const char* Name;
        std::string Source;
    };
    const TCase cases[] = {
        {"UTF-8", utf8},
        {"UTF-8 with BOM", Bom + utf8},
        {"Windows-1251", cp1251},
        {"UTF-16LE with BOM", "\xFF\xFE" + Utf16Le(utf8)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string source = Write("source.txt", c.Source);
        // Four sources times two output forms make eight runs. They share their file names, so
        // each run also overwrites the test and the plain file of the one before.
        for (const bool asUtf8 : {false, true}) {
            std::vector<std::string> args{"encrypt", source, dir_ / "t.t4t"};
            if (asUtf8)
                args.push_back("--utf8");
            const TRunResult made = Run(args);
            ASSERT_EQ(made.Status, 0) << made.Err;
            ASSERT_EQ(Run({"decrypt", dir_ / "t.t4t", dir_ / "plain"}).Status, 0);
            // What comes out depends on --utf8 alone and not on the encoding of the source.
            // Without that option on decrypt the stored bytes come back untouched, which shows
            // that encrypt --utf8 puts a byte order mark before the text, even when the source had
            // none.
            EXPECT_EQ(ReadBytes(dir_ / "plain"), asUtf8 ? Bom + utf8 : cp1251) << asUtf8;
        }
    }
}

TEST_F(T4tTest, DecryptGivesTheProgramsBytesOrUtf8FromEveryPlainEncoding) {
    // The line ends are mixed on purpose: Info writes LF and the last line has CR LF. Both must
    // survive the change of encoding as they are.
    const std::string utf8 = Info("1") + "[Question_1]\nQuestion=Ёж\r\n";
    const std::string plains[] = {
        Info("1") + "[Question_1]\nQuestion=\xA8\xE6\r\n",
        Bom + utf8,
        "\xFF\xFE" + Utf16Le(utf8),
    };
    for (const std::string& plain : plains) {
        // Three bytes are enough to tell the cases apart in a failure message: "[IN" for
        // Windows-1251, EF BB BF for UTF-8, FF FE and a "[" for UTF-16.
        SCOPED_TRACE(plain.substr(0, 3));
        std::string scrambled(plain.size(), '\0');
        // The tool cannot prepare these files, since its encrypt would turn a UTF-16 source into
        // Windows-1251 or UTF-8. The cipher called directly keeps the encoding of each plain text.
        ASSERT_TRUE(EncryptBlock(reinterpret_cast<const std::uint8_t*>(plain.data()),
                                 static_cast<std::uint32_t>(plain.size()),
                                 reinterpret_cast<std::uint8_t*>(scrambled.data()),
                                 static_cast<std::uint32_t>(scrambled.size()), BuiltInCryptKey));
        const std::string test = Write("t.t4t", scrambled);
        ASSERT_EQ(Run({"decrypt", test, dir_ / "raw"}).Status, 0);
        EXPECT_EQ(ReadBytes(dir_ / "raw"), plain);
        ASSERT_EQ(Run({"decrypt", test, dir_ / "edit", "--utf8"}).Status, 0);
        // With --utf8 the three encodings end in one and the same text, and the byte order mark is
        // dropped on the way.
        EXPECT_EQ(ReadBytes(dir_ / "edit"), utf8);
    }
}

TEST_F(T4tTest, ACharacterOutsideWindows1251IsNamedByLineAndColumn) {
    struct TCase {
        const char* Name;
        std::string Source;
        std::string Place;
    };
    // "ә" (U+04D9) is a Tatar letter that Windows-1251 lacks.
    const TCase cases[] = {
        {"LF, after Cyrillic letters", Info("1") + "[Question_1]\nQuestion=Сәлам\n",
         "строка 4, столбец 11"},
        {"CR LF", "[INFO]\r\n\r\nAnswer_1=ә\r\n", "строка 3, столбец 10"},
        {"lone CR", "[INFO]\rx\rAnswer_1=аә\r", "строка 3, столбец 11"},
        {"BOM is not a column", std::string(Bom) + "ә", "строка 1, столбец 1"},
        {"UTF-16LE", "\xFF\xFE" + Utf16Le("[INFO]\nя ә"), "строка 2, столбец 3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string source = Write("tatar.txt", c.Source);
        const TRunResult r = Run({"encrypt", source, dir_ / "tatar.t4t"});
        // Status 1 and not 2: the file was read well, and its content is what cannot be encrypted.
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(IsOneErrorLine(r.Err));
        EXPECT_NE(r.Err.find("«" + source + "», " + c.Place +
                             ": символа «ә» (U+04D9) нет в "
                             "Windows-1251"),
                  std::string::npos)
            << r.Err;
        EXPECT_NE(r.Err.find("--utf8"), std::string::npos);
        // The refused encryption leaves just its source in the folder, neither a destination nor a
        // temporary file.
        EXPECT_EQ(Listing(dir_.Path()), std::set<std::string>{"tatar.txt"});
    }

    // The same text passes with --utf8, the way out that the error message names, and the letter
    // then reaches the output of show unharmed.
    const std::string test =
        MakeTest("tatar", Info("1") + "[Question_1]\nQuestion=Сәлам\n", {"--utf8"});
    const TRunResult shown = Run({"show", test, "--json"});
    ASSERT_EQ(shown.Status, 0) << shown.Err;
    const std::optional<TJson> json = ParseJson(shown.Out);
    // An assertion and not an expectation, because the next line dereferences the optional, which
    // is undefined when the output was no JSON.
    ASSERT_TRUE(json) << shown.Out;
    EXPECT_EQ((*json)["questions"][0]["question"], "Сәлам");
}

TEST_F(T4tTest, EncryptRefusesWhatIsNoSourceSayingWhatItIs) {
    const std::string test = MakeTest("made", Info("1") + Section(1));
    std::string binary;
    std::uint32_t seed = 1;
    // Bytes that look random but are the same in every run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits by definition, and the top byte is taken because the
    // low bits of such a generator repeat after short periods. The first step gives 0x41C67EA6, of
    // which 0x41 is stored.
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary += static_cast<char>(seed >> 24);
    }
    struct TCase {
        const char* Name;
        std::string Source;
        std::string Says;
    };
    const TCase cases[] = {
        {"a test already", ReadBytes(test), "это уже тест .t4t"},
        {"UTF-16LE without a mark", Utf16Le(Info("1") + Section(1)),
         "похоже, это текст в кодировке UTF-16 без метки BOM"},
        {"not a text", binary, "это не текст"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removing the destination first ties the check at the end of the loop to this case;
        // otherwise a file wrongly written by one case would fail the later ones as well.
        fs::remove(dir_ / "again.t4t");
        const std::string source = Write("source.bin", c.Source);
        const TRunResult r = Run({"encrypt", source, dir_ / "again.t4t"});
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(IsOneErrorLine(r.Err));
        EXPECT_NE(r.Err.find("«" + source + "»: " + c.Says), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(dir_ / "again.t4t"));
    }
}

TEST_F(T4tTest, WritesReplaceTheDestinationAtomicallyWithTheUmasksMode) {
    const std::string good = Write("good.txt", Info("1") + Section(1));
    const std::string bad = Write("bad.txt", Info("1") + "[Question_1]\nQuestion=ә\n");
    // The old content is a marker: reading it back unchanged proves that a failed run did not
    // touch the destination. Its mode is set to 0600 below, so that a group right found later
    // cannot come from the old file.
    const std::string dest = Write("dest.t4t", "прежний тест");
#ifndef _WIN32
    ::chmod(dest.c_str(), 0600);
#endif
    // Taken when the two sources and the destination are in place. Comparing with it later shows
    // both a lost file and a temporary one left behind.
    const std::set<std::string> before = Listing(dir_.Path());

    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
    };
    const TCase failures[] = {
        {"a character outside Windows-1251", {"encrypt", bad, dest}},
        {"a missing source", {"encrypt", dir_ / "none.txt", dest}},
        {"a folder as source", {"decrypt", dir_.Path().string(), dest}},
    };
    for (const TCase& c : failures) {
        SCOPED_TRACE(c.Name);
        const TRunResult r = Run(c.Args);
        // Only a non-zero status is asked for, as the cases differ in it: a character outside the
        // encoding gives 1, a source that cannot be read gives 2.
        EXPECT_NE(r.Status, 0);
        EXPECT_EQ(ReadBytes(dest), "прежний тест");
        EXPECT_EQ(Listing(dir_.Path()), before);
    }

#ifdef _WIN32
    // A file takes the rights of its folder on Windows: no mode to look at.
    const TRunResult made = Run({"encrypt", good, dest});
#else
    // The umask belongs to the process and is inherited at the start, so it is set just for this
    // run and put back afterwards. With 027 a new file of mode 0666 becomes 0640, which is what
    // the check below looks for: read and write for the owner, read for the group.
    const mode_t oldMask = ::umask(027);
    const TRunResult made = Run({"encrypt", good, dest});
    ::umask(oldMask);
#endif
    ASSERT_EQ(made.Status, 0) << made.Err;
    EXPECT_NE(ReadBytes(dest), "прежний тест");
#ifndef _WIN32
    EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    // The destination was there before, so a successful replacement leaves the same set of names.
    EXPECT_EQ(Listing(dir_.Path()), before);
}

#ifndef _WIN32
TEST_F(T4tTest, DecryptWritesThePlainTestForItsOwnerOnly) {
    const std::string test = MakeTest("t", Info("1") + Section(1));
    // An empty umask takes no rights away. The narrow mode 0600 must then come from the tool
    // itself and not from the settings of the machine that runs the tests.
    const mode_t oldMask = ::umask(0);
    const TRunResult r = Run({"decrypt", test, dir_ / "plain.txt"});
    ::umask(oldMask);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(fs::status(dir_ / "plain.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A big test in the plain: its answers must not stay behind in a hidden temporary file when a
// write is cut short, neither by a file-size limit nor by a signal.
TEST_F(T4tTest, AnInterruptedWriteLeavesNoPartialFile) {
    std::string plain = Info("1");
    // About 60 MB of repeated sections, far above the 1 MB limit used below and enough for the
    // write to last until a signal can catch it. The sections all carry number 1, which does no
    // harm, since decrypt is not asked to make sense of them.
    while (plain.size() < (60u << 20))
        plain += Section(1);
    std::string scrambled(plain.size(), '\0');
    TCipherStream(BuiltInCryptKey, true)
        .Process(reinterpret_cast<const std::uint8_t*>(plain.data()),
                 reinterpret_cast<std::uint8_t*>(scrambled.data()), plain.size());
    const std::string test = Write("big.t4t", scrambled);
    plain.clear();
    scrambled.clear();
    const std::set<std::string> before = Listing(dir_.Path());

    {
        SCOPED_TRACE("a file-size limit");
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        rlimit limit = old;
        limit.rlim_cur = 1 << 20; // inherited by the tool, let go again at once
        ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Ignoring SIGXFSZ above covers this process alone, because Spawn gives the tool the
        // default action for every signal. The default would kill it, so status 2 below, and not
        // 128 + SIGXFSZ, shows that the tool itself turns the signal into an ordinary write error.
        const pid_t pid = Spawn({"decrypt", test, dir_ / "plain.txt"});
        ::setrlimit(RLIMIT_FSIZE, &old);
        // By now the old limit is back in this process, while the tool keeps the one it started
        // with, since limits are copied at the start.
        const TRunResult r = Wait(pid);
        EXPECT_EQ(r.Status, 2);
        EXPECT_TRUE(IsOneErrorLine(r.Err));
        EXPECT_NE(r.Err.find("файл слишком велик"), std::string::npos) << r.Err;
        EXPECT_EQ(Listing(dir_.Path()), before);
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        // The tool is stopped while the folder is looked at, so that it cannot finish between
        // the look and the signal: once the temporary file is there, it is in the middle of its
        // 60 MB. A tool that ran to the end between two looks (a loaded machine) is run again.
        TRunResult r;
        // If all five tools run to their end too early, r keeps its initial status of -1, so the
        // check after the loop fails instead of passing without having tested anything.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const pid_t pid = Spawn({"decrypt", test, dir_ / "plain.txt"});
            bool finished = false;
            // The bound keeps a tool that never writes from hanging the test: 200000 rounds with a
            // sleep of 100 microseconds come to at least 20 seconds.
            for (int i = 0; i < 200000 && !finished; ++i) {
                ::kill(pid, SIGSTOP);
                int status = 0;
                ::waitpid(pid, &status, WUNTRACED);
                // With WUNTRACED the call returns for a stop as well as for an end. If the tool
                // has ended, this call has already collected it, so Wait must not be called for
                // that pid again; the branch below keeps to that.
                finished = !WIFSTOPPED(status);
                // One more name in the folder means that the write has begun. Leaving the loop
                // here skips the SIGCONT, so the tool is still stopped when the signal is sent.
                if (!finished && Listing(dir_.Path()).size() != before.size())
                    break;
                ::kill(pid, SIGCONT);
                ::usleep(100);
            }
            // A signal sent to a stopped process stays pending, so it needs the SIGCONT after it
            // to take effect.
            if (!finished) {
                ::kill(pid, signalNumber);
                ::kill(pid, SIGCONT);
                r = Wait(pid);
                break;
            }
            // The finished tool has left its complete output. Without removing it, the next
            // attempt would take that file for a temporary one at its first look.
            fs::remove(dir_ / "plain.txt");
        }
        // Wait reports death by a signal as 128 plus its number, so SIGINT, which is 2, is
        // expected as 130.
        EXPECT_EQ(r.Status, 128 + signalNumber);
        EXPECT_EQ(Listing(dir_.Path()), before);
    }
}
#else
TEST_F(T4tTest, DecryptWritesThePlainTestForItsOwnerOnly) {
    // The test keeps its name on Windows and is reported there as skipped with the reason, instead
    // of vanishing from the list.
    GTEST_SKIP() << "file modes are POSIX: on Windows a file takes the rights of its folder";
}

TEST_F(T4tTest, AnInterruptedWriteLeavesNoPartialFile) {
    GTEST_SKIP() << "file-size limits and signals are POSIX; Windows has the console's Ctrl+C";
}
#endif

TEST_F(T4tTest, UnreadableInputIsOneLineAndExitTwo) {
    const std::string good = Write("good.txt", Info("1") + Section(1));
#ifndef _WIN32
    // Nobody ever writes to this pipe, so a tool that simply opened it for reading would block,
    // and the test with it, since Wait has no time limit. The pipe has to be recognised before
    // such an open.
    const std::string fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = Write("locked.t4t", "x");
    ::chmod(locked.c_str(), 0);
#endif
    fs::create_directory(dir_ / "folder");

    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        // Set for the case that relies on mode 0 keeping the reader out. It is passed over when
        // the tests run as root, for whom the open would succeed.
        bool PermissionBound; // root reads any file
    };
    const TCase cases[] = {
        {"encrypt: missing source", {"encrypt", dir_ / "none.txt", dir_ / "x.t4t"}, false},
        {"encrypt: folder as source", {"encrypt", dir_ / "folder", dir_ / "x.t4t"}, false},
        {"encrypt: folder as destination", {"encrypt", good, dir_ / "folder"}, false},
        {"encrypt: destination in a missing folder", {"encrypt", good, dir_ / "no/x.t4t"}, false},
        {"show: missing test", {"show", dir_ / "none.t4t"}, false},
        {"check: folder", {"check", dir_ / "folder"}, false},
#ifdef _WIN32
        {"decrypt: a device", {"decrypt", "NUL", dir_ / "x.txt"}, false},
#else
        {"decrypt: named pipe", {"decrypt", fifo, dir_ / "x.txt"}, false},
        {"check: unreadable", {"check", locked}, true},
#endif
    };
    // Taken after the pipe, the locked file and the folder are made. One listing serves all cases,
    // because none of them may add anything.
    const std::set<std::string> before = Listing(dir_.Path());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
#ifndef _WIN32
        if (c.PermissionBound && ::geteuid() == 0)
            continue;
#endif
        const TRunResult r = Run(c.Args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(IsOneErrorLine(r.Err));
        EXPECT_NE(r.Err.find("Не удаётся"), std::string::npos) << r.Err;
        EXPECT_EQ(Listing(dir_.Path()), before);
    }
}

TEST_F(T4tTest, WrongCallsGiveAHintAndExitTwo) {
    // A well-formed test, so that status 2 in the cases that name it comes from the call and not
    // from a bad file.
    const std::string test = MakeTest("t", Info("1") + Section(1));
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        // A fragment that must appear in the error line, often with the faulty word quoted, so
        // that the hint is about this very mistake. The import cases stand outside any condition
        // on the importer, so their hints are expected from a build without it too.
        const char* Says;
    };
    const TCase cases[] = {
        {"no command", {}, "не указана команда"},
        {"unknown command", {"open", test}, "неизвестная команда «open»"},
        {"unknown option", {"show", test, "--verbose"}, "неизвестный параметр «--verbose»"},
        {"too few files", {"encrypt", test}, "нужны два имени файлов"},
        {"too many files", {"check", test, test}, "нужно одно имя файла"},
        {"option of another command", {"encrypt", test, "x", "--json"}, "--json не подходит"},
        {"--utf8 on check", {"check", test, "--utf8"}, "--utf8 не подходит"},
        {"--key without a key", {"show", test, "--key"}, "после --key нужен ключ"},
        {"--key twice", {"show", test, "--key", "1,2,3", "--key=1,2,3"}, "указан дважды"},
        {"a key of two numbers", {"show", test, "--key", "1,2"}, "1,2"},
        {"results without a folder", {"results"}, "нужно одно имя каталога"},
        {"an option of results elsewhere",
         {"show", test, "--csv", "x.csv"},
         "--csv не подходит к команде show"},
        {"--class without a class", {"results", ".", "--class"}, "после --class нужно"},
        {"--since not a date", {"results", ".", "--since", "22.12.2026"}, "«22.12.2026»"},
        {"--since a month 13", {"results", ".", "--since=2026-13-01"}, "ГГГГ-ММ-ДД"},
        {"--test twice", {"results", ".", "--test", "a", "--test", "b"}, "--test указан дважды"},
        {"import with one file", {"import", test}, "нужны два имени файлов"},
        {"--format elsewhere",
         {"encrypt", test, "x", "--format", "gift"},
         "--format не подходит к команде encrypt"},
        {"--format without a format", {"import", test, "x", "--format"}, "после --format нужен"},
        {"--json on import", {"import", test, "x", "--json"}, "--json не подходит"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunResult r = Run(c.Args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(IsOneErrorLine(r.Err));
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    }
}

TEST_F(T4tTest, HelpExplainsEveryCommand) {
    // Both spellings must print to standard output with status 0, unlike a missing command, which
    // is an error on the other stream.
    for (const char* asked : {"--help", "help"}) {
        SCOPED_TRACE(asked);
        const TRunResult r = Run({asked});
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Err, "");
        for (const char* word :
             {"t4t encrypt ТЕКСТ ТЕСТ.t4t", "t4t decrypt ТЕСТ.t4t ТЕКСТ", "t4t show ТЕСТ.t4t",
              "t4t check ТЕСТ.t4t", "t4t results КАТАЛОГ", "--test ИМЯ", "--class КЛАСС",
              "--since ГГГГ-ММ-ДД", "--csv ФАЙЛ", "--tests КАТАЛОГ", "изменён вручную", "--utf8",
              "--json", "--key M,I,S", "Коды выхода"})
            EXPECT_NE(r.Out.find(word), std::string::npos) << word;
        // import is told of where this t4t has it, and only there: a build without the
        // importer refuses it.
        for (const char* word :
             {"t4t import ИСТОЧНИК ТЕСТ.t4t", "--format ФОРМАТ", "moodle-xml", "import"}) {
            // A plain if and not a directive, so both branches are compiled in each build; the
            // macro must therefore always be defined, as 0 or 1. Without the importer even the
            // bare word "import" must be absent, so the rest of the help cannot mention it either.
            if (VIRADAVA_HAS_IMPORTER)
                EXPECT_NE(r.Out.find(word), std::string::npos) << word;
            else
                EXPECT_EQ(r.Out.find(word), std::string::npos) << word;
        }
    }
}

#if !VIRADAVA_HAS_IMPORTER
TEST_F(T4tTest, ImportRefusedWhereTheImporterIsNotBuilt) {
    const TRunResult r = Run({"import", "quiz.gift", "quiz.t4t"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_TRUE(IsOneErrorLine(r.Err)) << r.Err;
}
#endif

TEST_F(T4tTest, ShowPresentsTheTestAsTheProgramWill) {
    const TRunResult text = Run({"show", std::string(EXAMPLES_BUILD_DIR) + "/geografiya.t4t"});
    ASSERT_EQ(text.Status, 0) << text.Err;
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the output: the title shows the file name without its folder.
    EXPECT_EQ(text.Out.rfind("Тест «geografiya.t4t»\nЧисло вопросов на экране: 10\n", 0), 0u);
    EXPECT_NE(text.Out.find("Вопрос 10\n  Какой остров — самый большой в России?\n  а) Сахалин\n"
                            "  б) Кунашир\n  в) Врангеля\n  г) Колгуев\n  Верный ответ: 1 (а)\n"),
              std::string::npos);

    struct TCase {
        const char* Name;
        std::string Source;
        // The count as it stands in the file, or "Ошибка" when there is none, beside Total, the
        // number the program works with. They differ for "0x04", counted as 4, and for a missing
        // count, taken as 1.
        std::string TotalText;
        int Total;
        std::vector<std::string> Entries; // "n" or "n-through"
        // How many further questions after the last entry lack a section and are only counted.
        // With a count of 5 and two sections, question 3 is listed as the pattern and 4 and 5 make
        // 2; with 2147483647 and one section, 2 is the pattern and 2147483645 remain.
        long long More;
        std::string LastQuestion;
        int LastRight;
        std::string TextLine; // a line the text form must hold
    };
    // Missing sections are shortened in two ways. Those before a later section become one entry
    // with a range, "2-3" when 1 and 4 exist; those at the end become one entry and a remainder.
    // The right answer 88 stands both for a missing section and for a Right that does not read as
    // a number, as with "x". Even with a count of 0 the first question is shown.
    const TCase cases[] = {
        {"count 0 still asks question 1",
         Info("0") + Section(1) + Section(2),
         "0",
         0,
         {"1"},
         0,
         "Вопрос 1",
         1,
         "Число вопросов на экране: 0\nЧисло вопросов для подсчёта: 0\n"},
        {"no number of questions",
         Section(1),
         "Ошибка",
         1,
         {"1"},
         0,
         "Вопрос 1",
         1,
         "Число вопросов на экране: Ошибка\nЧисло вопросов для подсчёта: 1\n"},
        {"count past the sections",
         Info("5") + Section(1) + Section(2, "0x02"),
         "5",
         5,
         {"1", "2", "3"},
         2,
         "Ошибка",
         88,
         "Ещё 2 вопроса (4–5) — то же, что вопрос 3: «Ошибка» и верный ответ 88\n"},
        {"a huge count",
         Info("2147483647") + Section(1),
         "2147483647",
         2147483647,
         {"1", "2"},
         2147483645,
         "Ошибка",
         88,
         "Ещё 2147483645 вопросов (3–2147483647)"},
        {"a run of missing sections",
         Info("0x04") + Section(1) + Section(4, "x"),
         "0x04",
         4,
         {"1", "2-3", "4"},
         0,
         "Вопрос 4",
         88,
         "Вопросы 2–3 (разделов нет, все одинаковые)\n"},
        {"texts that need escaping",
         Info("1") + "[Question_1]\nQuestion=Он сказал: \"да\" \\ и\tвсё\x01!\nRight=4\n",
         "1",
         1,
         {"1"},
         0,
         "Он сказал: \"да\" \\ и\tвсё\x01!",
         4,
         "Верный ответ: 4 (г)\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string test = MakeTest("t", c.Source);
        const TRunResult r = Run({"show", test, "--json"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const std::optional<TJson> json = ParseJson(r.Out);
        ASSERT_TRUE(json) << r.Out;
        // The reader keeps the order of the keys, so this pins their order as well as their names.
        EXPECT_EQ(KeysOf(*json), (std::vector<std::string>{"total_text", "total", "questions",
                                                           "more_with_defaults"}));
        EXPECT_EQ((*json)["total_text"], c.TotalText);
        EXPECT_EQ((*json)["total"], c.Total);
        EXPECT_EQ((*json)["more_with_defaults"], c.More);
        const TJson& questions = (*json)["questions"];
        ASSERT_TRUE(questions.is_array());
        std::vector<std::string> entries;
        for (const TJson& q : questions) {
            std::string entry = std::to_string(q["n"].get<long long>());
            std::vector<std::string> keys{"n", "question", "answers", "right"};
            if (q.contains("through")) {
                entry += "-" + std::to_string(q["through"].get<long long>());
                // The key "through" appears only on an entry that stands for a run, and then
                // directly after "n"; single questions must not carry it.
                keys.insert(keys.begin() + 1, "through");
            }
            entries.push_back(entry);
            EXPECT_EQ(KeysOf(q), keys);
            // Four answers are given for each entry, also for one whose section is missing.
            EXPECT_EQ(q["answers"].size(), 4u);
        }
        EXPECT_EQ(entries, c.Entries);
        // Calling back() on an empty array is undefined, so the test has to stop here if there are
        // no questions.
        ASSERT_FALSE(questions.empty());
        EXPECT_EQ(questions.back()["question"], c.LastQuestion);
        EXPECT_EQ(questions.back()["right"], c.LastRight);

        const TRunResult plain = Run({"show", test});
        EXPECT_NE(plain.Out.find(c.TextLine), std::string::npos) << plain.Out;
    }
}

TEST_F(T4tTest, CheckReportsWhatThePupilWouldMeet) {
    // Longer than the 2047 characters that the program shows, so check must say that the answer
    // will be cut.
    const std::string longText(2100, 'a');
    const std::string missingSection =
        "; ученик увидит «Ошибка» вместо вопроса и ответов и сообщение «Неправильно считан "
        "ответ!»";
    const std::string lostAnswer =
        "; ученик увидит «Неправильно считан ответ!», и ответ не засчитается";
    const std::string noGrade = "; тест кончится после вопроса 1, а отметку программа не выставит";
    struct TCase {
        const char* Name;
        std::string Source;
        int Status;
        // The problem lines in the order they are printed, without the closing line, which the
        // loop below adds.
        std::vector<std::string> Lines;
    };
    // Neighbouring questions with the same problem share one line and count once: with a count of
    // 3 and sections 1, 3, 4, 5 and 7, the output names 2 as missing, 4–5 as one run past the
    // count and 7 alone, and is silent on 6. A count that is no positive number is treated as 1.
    // The ranges are tried at their edges: TimeLimit passes at 600 and fails at 0 and 601, and
    // QuestionsPerAttempt may not exceed the number of questions, so 3 fails for 2.
    const TCase cases[] = {
        {"not a test",
         "просто текст\n",
         1,
         {"файл не похож на тест: нет ни раздела [INFO], ни раздела [Question_1] (тест "
          "зашифрован другим ключом или это не тест)"}},
        {"no [INFO]",
         Section(1),
         1,
         {"число вопросов: нет раздела [INFO]; ученик увидит «Ошибка», тест кончится после "
          "вопроса 1, а отметку программа не выставит"}},
        {"no NumberOfQuestions",
         "[INFO]\nNumberOfQuestions\n" + Section(1),
         1,
         {"число вопросов: в разделе [INFO] нет NumberOfQuestions; ученик увидит «Ошибка», тест "
          "кончится после вопроса 1, а отметку программа не выставит"}},
        {"count not a number",
         Info("десять") + Section(1),
         1,
         {"число вопросов: NumberOfQuestions=«десять» не число" + noGrade}},
        {"count 0 and a section past it",
         Info("0") + Section(1) + Section(2),
         1,
         {"число вопросов: NumberOfQuestions=«0» не положительное число" + noGrade,
          "вопрос 2: раздел [Question_2] за пределами числа вопросов (1) и никогда не будет "
          "задан"}},
        {"count shown otherwise than counted",
         Info("0x02") + Section(1) + Section(2),
         1,
         {"число вопросов: NumberOfQuestions=«0x02» записано не так, как считается; ученик "
          "увидит «0x02», а не 2"}},
        {"a huge count",
         Info("2147483647") + Section(1) + Section(2),
         1,
         {"вопросы 3–2147483647: нет разделов [Question_3]–[Question_2147483647]" +
          missingSection}},
        {"a gap and sections past the count",
         Info("3") + Section(1) + Section(3) + Section(4) + Section(5) + Section(7),
         1,
         {"вопрос 2: нет раздела [Question_2]" + missingSection,
          "вопросы 4–5: разделы [Question_4]–[Question_5] за пределами числа вопросов (3) и "
          "никогда не будут заданы",
          "вопрос 7: раздел [Question_7] за пределами числа вопросов (3) и никогда не будет "
          "задан"}},
        {"empty, cut and missing texts",
         Info("1") + "[Question_1]\nQuestion=\nAnswer_1=" + longText +
             "\nAnswer_2\nAnswer_3=\"\"\nAnswer_4=г\nRight=abc\n",
         1,
         {"вопрос 1: пустой текст вопроса (Question)",
          "вопрос 1: ответ а) (Answer_1) длиннее 2047 символов; ученик увидит только первые 2047",
          "вопрос 1: нет ответа б) (Answer_2); ученик увидит «Ошибка»",
          "вопрос 1: пустой ответ в) (Answer_3)", "вопрос 1: Right=«abc» не число" + lostAnswer}},
        {"Right values",
         Info("4") + Section(1, "88") + Section(2, "") + Section(3, "0") + Section(4, "0x04"),
         1,
         {"вопрос 1: Right=88 вне 1–4" + lostAnswer,
          "вопрос 2: нет номера верного ответа (Right)" + lostAnswer,
          "вопрос 3: Right=0 вне 1–4; ни один ответ не засчитается"}},
        {"a section the program never reads",
         Info("2") + Section(1) + Section(2) + "[Question_02]\nQuestion=x\n",
         1,
         {"раздел [Question_02] никогда не будет прочитан: разделы вопросов называются "
          "[Question_1], [Question_2] и так далее"}},
        {"options well set",
         Info("2") + "ShuffleQuestions=1\nShuffleAnswers=0\nQuestionsPerAttempt=0x02\n" +
             "TimeLimit=600\n" + Section(1) + Section(2),
         0,
         {}},
        {"options that do not read or lie outside their ranges",
         Info("2") + "ShuffleQuestions=да\nShuffleAnswers=2\nQuestionsPerAttempt=3\n" +
             "TimeLimit=0\n" + Section(1) + Section(2),
         1,
         {"параметры теста: ShuffleQuestions=«да» не число; вопросы пойдут в порядке файла",
          "параметры теста: ShuffleAnswers=2 не 0 и не 1; ответы пойдут в порядке файла",
          "параметры теста: QuestionsPerAttempt=3 вне 1–2; ученику будут заданы все вопросы",
          "параметры теста: TimeLimit=0 вне 1–600 минут; время не ограничено"}},
        {"an empty option and a time too long",
         Info("2") + "QuestionsPerAttempt=\nTimeLimit=601\n" + Section(1) + Section(2),
         1,
         {"параметры теста: QuestionsPerAttempt=«» не число; ученику будут заданы все вопросы",
          "параметры теста: TimeLimit=601 вне 1–600 минут; время не ограничено"}},
        {"names in another case are found",
         "[info]\nnumberofquestions=2\n[QUESTION_1]\nquestion=a\nanswer_1=1\nANSWER_2=2\n"
         "Answer_3=3\nanswer_4=4\nright=1\n" +
             Section(2),
         0,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunResult r = Run({"check", MakeTest("t", c.Source)});
        std::string expected;
        for (const std::string& line : c.Lines)
            expected += line + "\n";
        // The success line has the number 2 fixed in it, so a case without problem lines must have
        // exactly two questions.
        expected += c.Lines.empty() ? "Проблем не найдено, вопросов: 2\n"
                                    : "Найдено проблем: " + std::to_string(c.Lines.size()) + "\n";
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Out, expected);
        EXPECT_EQ(r.Err, "");
    }
}

TEST_F(T4tTest, ShowPrintsTheOptionsAsTheyTakeEffectAndNothingForATestWithout) {
    struct TCase {
        const char* Name;
        std::string Options;
        std::string Text; // the lines after "Число вопросов для подсчёта: 3"
        // Compared as parsed JSON. An empty text means that the member must be absent altogether,
        // not present with default values.
        std::string Json; // the "options" member, or "" for none
    };
    const TCase cases[] = {
        {"none", "", "", ""},
        {"all four", "ShuffleQuestions=1\nShuffleAnswers=1\nQuestionsPerAttempt=2\nTimeLimit=45\n",
         "Порядок вопросов: свой в каждой попытке\nПорядок ответов: свой в каждой попытке\n"
         "Вопросов в попытке: 2 из 3\nВремя на тест: 45 минут\n",
         R"({"shuffle_questions":true,"shuffle_answers":true,"questions_per_attempt":2,)"
         R"("time_limit_minutes":45})"},
        {"unreadable ones are as absent",
         "ShuffleQuestions=да\nQuestionsPerAttempt=4\nTimeLimit=1\n",
         "Порядок вопросов: как в файле\nПорядок ответов: как в файле\n"
         "Вопросов в попытке: все\nВремя на тест: 1 минута\n",
         R"({"shuffle_questions":false,"shuffle_answers":false,"questions_per_attempt":null,)"
         R"("time_limit_minutes":1})"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The options follow Info directly, so they fall into [INFO]. Three questions are the
        // upper bound for QuestionsPerAttempt: 2 takes effect, while 4 is treated as if it were
        // not set and shows as null.
        const std::string test =
            MakeTest("t", Info("3") + c.Options + Section(1) + Section(2) + Section(3));
        const TRunResult text = Run({"show", test});
        ASSERT_EQ(text.Status, 0) << text.Err;
        const std::string head = "Число вопросов для подсчёта: 3\n";
        // The expected lines are matched together with the line before and the first question
        // after them, so an empty Text proves that nothing at all is printed between the two.
        EXPECT_NE(text.Out.find(head + c.Text + "\nВопрос 1\n"), std::string::npos) << text.Out;
        const TRunResult json = Run({"show", test, "--json"});
        ASSERT_EQ(json.Status, 0) << json.Err;
        // The plain reader sorts its keys, unlike TJson, so the order of the options does not
        // matter in this comparison.
        const nlohmann::json doc = nlohmann::json::parse(json.Out);
        if (c.Json.empty())
            EXPECT_FALSE(doc.contains("options"));
        else
            EXPECT_EQ(doc.at("options"), nlohmann::json::parse(c.Json));
    }
}

TEST_F(T4tTest, CheckTellsASourceNotYetEncryptedFromATest) {
    // Write and not MakeTest: the text reaches check without being encrypted, and must be told
    // apart from a test under another key, which gets a different message.
    const TRunResult r = Run({"check", Write("t.txt", Info("1") + Section(1))});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "файл не зашифрован: это текст теста, а не тест .t4t; тест из него делает "
                     "t4t encrypt\nНайдено проблем: 1\n");
}

// The names come to the tool as the system gives them (UTF-16 on Windows) and reach the files as
// the same letters.
TEST_F(T4tTest, CyrillicFoldersAndNamesAreTakenAsGiven) {
    const std::string folder = dir_ / "Тесты 7 «Б» класс";
    fs::create_directory(Utf8Path(folder));
    const std::string source = folder + "/Физика — ёж.txt";
    WriteBytes(source, Info("1") + Section(1));
    // Joined as a filesystem path and turned back into UTF-8, so on Windows this name has the
    // system's separator, whereas the source above is joined with "/". The tool has to take both.
    const std::string testName = Utf8Name(fs::path(Utf8Path(folder)) / Utf8Path("Физика — ёж.t4t"));
    ASSERT_EQ(Run({"encrypt", source, testName}).Status, 0);
    EXPECT_TRUE(fs::exists(Utf8Path(testName)));

    const TRunResult checked = Run({"check", testName});
    EXPECT_EQ(checked.Out, "Проблем не найдено, вопросов: 1\n");
    const TRunResult shown = Run({"show", testName});
    // Only the first line is compared. It must give the file name alone, with its letters intact,
    // while the error for a missing file below repeats the whole path as it was passed.
    EXPECT_EQ(shown.Out.substr(0, shown.Out.find('\n')), "Тест «Физика — ёж.t4t»");
    const TRunResult missing = Run({"show", folder + "/Химия.t4t"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("«" + folder + "/Химия.t4t»"), std::string::npos) << missing.Err;
}

TEST_F(T4tTest, KeyOptionOverridesTheSchoolSettingAndTheBuiltInKey) {
    const std::string notATest = "файл не похож на тест: нет ни раздела [INFO], ни раздела "
                                 "[Question_1] (тест зашифрован другим ключом или это не тест)\n"
                                 "Найдено проблем: 1\n";
    const std::string clean = "Проблем не найдено, вопросов: 1\n";
    const std::string builtIn = "52845,22719,0x5A3C";
    // Made under a key of its own, so check finds it in order only when the key in force is this
    // one. That makes the result of check show which key was used.
    const std::string test =
        MakeTest("own", Info("1") + Section(1), {"--key", "12345,6789,0x1234"});

    struct TCase {
        const char* Name;
        std::string Setting; // viradava.conf, or none
        std::vector<std::string> Key;
        int Status;
        std::string Out;
    };
    // The order of precedence is option, setting, built-in key. The third number may be decimal or
    // hexadecimal: 4660 is 0x1234. In the fourth case the setting alone would open the test, so
    // the finding that it is no test proves that the option won. An incomplete [Key] section ends
    // the run with status 2 and does not fall back to the built-in key.
    const TCase cases[] = {
        {"built-in key", "", {}, 1, notATest},
        {"the same key given", "", {"--key", "12345,6789,4660"}, 0, clean},
        {"the school's setting",
         "[Key]\nMultiplier=12345\nIncrement=6789\nStartKey=0x1234\n",
         {},
         0,
         clean},
        {"--key over the setting",
         "[Key]\nMultiplier=12345\nIncrement=6789\nStartKey=0x1234\n",
         {"--key", builtIn},
         1,
         notATest},
        {"a broken setting", "[Key]\nMultiplier=1\n", {}, 2, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The setting of the case before would still apply otherwise, since the environment points
        // to this folder for the whole test.
        fs::remove_all(io_ / "config");
        if (!c.Setting.empty()) {
            fs::create_directories(io_ / "config/viradava");
            WriteBytes(io_ / "config/viradava/viradava.conf", c.Setting);
        }
        std::vector<std::string> args{"check", test};
        args.insert(args.end(), c.Key.begin(), c.Key.end());
        const TRunResult r = Run(args);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Out, c.Out);
        if (c.Status == 2) {
            EXPECT_TRUE(IsOneErrorLine(r.Err));
        }
    }

    // A setting without its [Key] section leaves the built-in key, with a word on it.
    fs::create_directories(io_ / "config/viradava");
    // The section name is misspelt, so the tool finds no [Key] at all. Unlike the incomplete
    // section above, this is only a warning on the error stream, and check goes on and prints its
    // findings.
    WriteBytes(io_ / "config/viradava/viradava.conf", "[Kye]\nMultiplier=12345\n");
    const TRunResult slip = Run({"check", test});
    EXPECT_EQ(slip.Out, notATest);
    EXPECT_TRUE(IsOneErrorLine(slip.Err));
    EXPECT_NE(slip.Err.find("нет раздела [Key]; действует встроенный ключ"), std::string::npos)
        << slip.Err;

    // Read under another key, the test still shows, with a warning about the key.
    fs::remove_all(io_ / "config");
    const TRunResult shown = Run({"show", test});
    // Here show differs from check: the same test under the wrong key gives status 1 there, but
    // show still succeeds and puts its doubt about the key on the error stream.
    EXPECT_EQ(shown.Status, 0);
    EXPECT_TRUE(IsOneErrorLine(shown.Err));
    EXPECT_NE(shown.Err.find("другим ключом"), std::string::npos);
}

} // namespace
