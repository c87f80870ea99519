// SPDX-License-Identifier: GPL-3.0-or-later
// What the test run does with every kind of bad input and fault we know of: the behaviour of a
// run with defaults, or one clear error, never a crash or a hang, and no plain copy left once the
// program is done with it.

#include "core/run/Summary.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestRunFixture.h"
#include "tests/support/Unprivileged.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Encrypts one test below with a key the run does not use, so that decrypting it yields no
// readable sections.
constexpr TCryptKey OtherKey{0x1234, 0x4321, 0x0EEF};

// Adds the check at the program's end to the shared fixture, which supplies the run, its recording
// view and the temporary directory.
class FaultMatrixTest : public TTestRunFixture {
protected:
    // The program's end after a run: the copy is wiped, and nothing plain stays behind.
    void EndProgram() {
        // A run that was refused has no copy, and wiping a missing one raises EFOpenError.
        if (fs::exists(WorkCopy()))
            run.WipeWorkingCopy();
        // symlink_status looks at the name itself, so a link left behind is noticed even when its
        // target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(WorkCopy())));
    }
};

TEST_F(FaultMatrixTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    // Opening a pipe for reading normally blocks until somebody writes to it, and /dev/zero never
    // comes to an end; either would hang a start that simply opened and read the file. deleted.t4t
    // is never created.
    ASSERT_EQ(::mkfifo((dir / "pipe.t4t").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.t4t");
    const std::string paths[] = {dir / "folder.t4t", dir / "pipe.t4t", "/dev/zero",
                                 dir / "deleted.t4t"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        run.TestFileName = path;
        try {
            run.StartTestRun();
            ADD_FAILURE() << "no error raised";
        } catch (const EFOpenError& error) {
            EXPECT_NE(std::string(error.what()).find("«" + path + "»"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(WorkCopy()));
    }
    // The view heard nothing in the four attempts: the refusal comes before anything is shown.
    EXPECT_TRUE(view.Events.empty());
}

// Permission faults, as an ordinary user: root reads and writes whatever it likes.
bool RunsAsUser(const std::function<bool(const TTempDir&, TTestRun&, TRecordingView&)>& body) {
    // The runtime directory is separate from the one with the test file, so that a body can close
    // either without touching the other. It is declared before the run and therefore outlives it.
    // The result is the body's own verdict.
    return AsUnprivilegedUser([&](const TTempDir& dir) {
        TTempDir runtimeDir;
        TScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.Path().string());
        TRecordingView view;
        TTestRun run(view, [] { return TestKey; });
        WriteBytes(dir / "plain.ini", "[INFO]\nNumberOfQuestions=2\n[Question_1]\nRight=1\n");
        CryptFile(dir / "plain.ini", dir / "test.t4t", TestKey, true);
        run.TestFileName = dir / "test.t4t";
        return body(runtimeDir, run, view);
    });
}

TEST_F(FaultMatrixTest, AnUnreadableTestIsRefused) {
    // True needs both the message about denied access and no working copy. A start that raises
    // nothing falls through to false.
    EXPECT_TRUE(RunsAsUser([](const TTempDir& runtimeDir, TTestRun& run, TRecordingView&) {
        ::chmod(run.TestFileName.c_str(), 0);
        try {
            run.StartTestRun();
        } catch (const EFOpenError& error) {
            return std::string(error.what()).find("доступ запрещён") != std::string::npos &&
                   !fs::exists(runtimeDir / "ZIDuduZare.tmp");
        }
        return false;
    }));
}
// Files that are tests in name only: the run goes on with the defaults and ends after one
// answer, as a test without a count does.
TEST_F(FaultMatrixTest, ContentsThatAreNoTestRunOnTheDefaults) {
    // Fixed arithmetic instead of random numbers, so that a failure repeats: the bytes begin 0,
    // 138, 25 and stay below 251.
    std::string garbage;
    for (int i = 0; i < 5000; ++i)
        garbage += static_cast<char>((i * 7919) % 251);
    const struct {
        const char* Name;
        std::string Plain;
        TCryptKey Key;
    } cases[] = {
        {"empty", "", TestKey},
        {"zero bytes", std::string(4096, '\0'), TestKey},
        {"binary garbage", garbage, TestKey},
        {"another key", "[INFO]\nNumberOfQuestions=3\n[Question_1]\nQuestion=Q\n", OtherKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingView caseView;
        // Each case has its own run and view, so that messages do not add up, but the working copy
        // has one path for them all and is wiped before the next case.
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName = MakeTest(c.Plain, "case.t4t", c.Key);
        caseRun.StartTestRun();
        EXPECT_EQ(caseView.Total, "Ошибка");
        EXPECT_EQ(caseView.Question, "Ошибка");
        // No right answer can be read from such contents, so answer 1 brings the message, and
        // without a count the run is over after it.
        caseRun.ProcessAnswer(1);
        EXPECT_TRUE(caseRun.Finished());
        EXPECT_EQ(caseView.Messages, std::vector<std::string>{"Неправильно считан ответ!"});
        caseRun.WipeWorkingCopy();
        EXPECT_FALSE(fs::exists(WorkCopy()));
    }
}

TEST_F(FaultMatrixTest, OddLineEndsNulBytesAndLongLinesAreRead) {
    const std::string longText(100000, 'q');
    // The s suffix keeps the NUL inside the literal; without it the text would end at "Answer_1=a"
    // and the Right key would be lost.
    run.TestFileName = MakeTest("[INFO]\rNumberOfQuestions=2\r[Question_1]\rQuestion=" + longText +
                                "\rAnswer_1=a\0b\rRight=1\r"s);
    run.StartTestRun();
    EXPECT_EQ(view.Total, "2");
    // A value is cut to 2047 characters, and the keys after the long line are still found. The
    // answer ends at its NUL.
    EXPECT_EQ(view.Question, longText.substr(0, 2047));
    EXPECT_EQ(view.Answers[0], "a");
    run.ProcessAnswer(1);
    EXPECT_EQ(run.RightCount, 1);
    EndProgram();
}

TEST_F(FaultMatrixTest, CountsAtAndPastTheEdgesOfTheIntegerRange) {
    // The slice is the count less the one right answer: -3 gives -4, and 0x7FFFFFFF, read as
    // hexadecimal, gives 2147483646. 2147483648 does not fit the range, so its slice is 0 and not
    // 2147483647. A null Grade marks the runs that are still going on.
    const struct {
        const char* Count;
        bool EndsAfterOne;
        double WrongSlice; // after one right answer
        const char* Grade; // of one right answer once the run ended; "error" when it raises
    } cases[] = {
        {"0", true, -1, "error"},
        {"-3", true, -4, "2"},
        {"2147483647", false, 2147483646.0, nullptr},
        {"0x7FFFFFFF", false, 2147483646.0, nullptr},
        {"2147483648", true, 0, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName =
            MakeTest("[INFO]\nNumberOfQuestions="s + c.Count + "\n[Question_1]\nRight=1\n");
        caseRun.StartTestRun();
        // The total is shown as written in the file, even where the number behind it could not be
        // read.
        EXPECT_EQ(caseView.Total, c.Count);
        caseRun.ProcessAnswer(1);
        EXPECT_EQ(caseRun.Finished(), c.EndsAfterOne);
        // An assertion and not an expectation, because the next line indexes the second slice.
        ASSERT_EQ(caseView.Slices.size(), 2u);
        EXPECT_EQ(caseView.Slices[1].Value, c.WrongSlice);
        // Made a string first, since comparing two char pointers would compare addresses.
        if (c.Grade != nullptr && std::string(c.Grade) == "error") {
            EXPECT_THROW(ComputeGrade("1", caseView.Total), EViradavaError);
        } else if (c.Grade != nullptr) {
            EXPECT_EQ(ComputeGrade("1", caseView.Total), c.Grade);
        }
        caseRun.WipeWorkingCopy();
    }
}

TEST_F(FaultMatrixTest, AWorkingCopyTamperedWithMidRunGivesDefaults) {
    // Question 1 has the right answer 1, the one given below. Were it taken from memory and not
    // from the copy at that moment, RightCount would become 1 and the test would fail.
    const std::string plain =
        "[INFO]\nNumberOfQuestions=3\n[Question_1]\nRight=1\n[Question_2]\nRight=1\n";
    const struct {
        const char* Name;
        void (*Tamper)(const std::string& copy, const std::string& elsewhere);
    } cases[] = {
        {"deleted", [](const std::string& copy, const std::string&) { fs::remove(copy); }},
        {"emptied", [](const std::string& copy, const std::string&) { fs::resize_file(copy, 0); }},
        {"replaced by a symlink",
         [](const std::string& copy, const std::string& elsewhere) {
             fs::remove(copy);
             // The target holds no sections, so the defaults result whether or not reading goes
             // through the link.
             WriteBytes(elsewhere, "kept");
             fs::create_symlink(elsewhere, copy);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName = MakeTest(plain, "case.t4t");
        caseRun.StartTestRun();
        c.Tamper(WorkCopy(), dir / "elsewhere");
        caseRun.ProcessAnswer(1);
        EXPECT_EQ(caseRun.RightCount, 0);
        EXPECT_EQ(caseView.Messages, std::vector<std::string>{"Неправильно считан ответ!"});
        // The link must be asked about first: exists follows it, finds the target and would send
        // this case to the plain wipe below.
        if (fs::is_symlink(WorkCopy())) {
            // The wipe refuses to go through the link, and what it points to is untouched.
            EXPECT_THROW(caseRun.WipeWorkingCopy(), EFOpenError);
            EXPECT_EQ(ReadBytes(dir / "elsewhere"), "kept");
            // The refused wipe leaves the link in place, so the test removes it before the final
            // check.
            fs::remove(WorkCopy());
        } else if (fs::exists(WorkCopy())) {
            caseRun.WipeWorkingCopy();
        } else {
            // For the deleted copy there is nothing to open, and the wipe says so with an error
            // instead of passing silently.
            EXPECT_THROW(caseRun.WipeWorkingCopy(), EFOpenError);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(WorkCopy())));
    }
}

TEST_F(FaultMatrixTest, AnUnreadableWorkingCopyMidRunGivesDefaults) {
    EXPECT_TRUE(RunsAsUser([](const TTempDir&, TTestRun& run, TRecordingView& view) {
        run.StartTestRun();
        ::chmod(run.WorkFileName.c_str(), 0);
        // Answer 1 is right in this test, so a count of 0 with one message shows that the closed
        // copy could not be read.
        run.ProcessAnswer(1);
        const bool defaults = run.RightCount == 0 && view.Messages.size() == 1;
        ::chmod(run.WorkFileName.c_str(), 0600);
        // The wipe has to open the copy, which is why its mode is put back before this call.
        run.WipeWorkingCopy();
        return defaults && !fs::exists(run.WorkFileName);
    }));
}
TEST_F(FaultMatrixTest, ADirectoryThatCannotTakeTheCopyIsAClearError) {
    EXPECT_TRUE(RunsAsUser([](const TTempDir& runtimeDir, TTestRun& run, TRecordingView& view) {
        // A directory closed to writing takes neither the lock file nor the copy.
        ::chmod(runtimeDir.Path().c_str(), 0500);
        // The refusal is noted and not returned at once, so that the directory gets its mode back
        // before the body ends.
        bool refused = false;
        try {
            run.StartTestRun();
        } catch (const EFCreateError&) {
            refused = true;
        }
        ::chmod(runtimeDir.Path().c_str(), 0700);
        return refused && view.Events.empty();
    }));
}
TEST_F(FaultMatrixTest, AFullDiskLeavesNoPartialCopy) {
    // The question alone is three times the limit set below. The test is made first, because its
    // own file would not fit under that limit either.
    std::string big = "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=";
    big += std::string(300000, 'x');
    run.TestFileName = MakeTest(big);

    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process. Ignored, it lets the write fail with an error code
    // that the program can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard one keeps its value, so an ordinary process may
    // raise the soft one again afterwards.
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
        run.StartTestRun();
        ADD_FAILURE() << "no error raised";
    } catch (const EFCreateError& error) {
        EXPECT_NE(std::string(error.what()).find("файл слишком велик"), std::string::npos);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process, so both are put back for the tests that
    // follow.
    std::signal(SIGXFSZ, oldHandler);
    // The first part of the copy fitted under the limit, so its absence means that the failed
    // start removed what it had written.
    EXPECT_FALSE(fs::exists(WorkCopy()));
}

TEST_F(FaultMatrixTest, ABrokenKeySettingStopsTheStartBeforeAnythingIsTouched) {
    TTempDir config;
    fs::create_directory(config.Path() / "viradava");
    WriteBytes(config.Path() / "viradava" / "viradava.conf", "[Key]\nMultiplier=70000\n");
    // Set before the run is made, so that the broken setting is in force whenever the run comes to
    // read it.
    TScopedEnv home("XDG_CONFIG_HOME", config.Path().string());
    TRecordingView defaultView;
    TTestRun defaultRun(defaultView); // the school's setting, as the program reads it
    defaultRun.TestFileName = MakeTest("[INFO]\nNumberOfQuestions=1\n");
    try {
        defaultRun.StartTestRun();
        ADD_FAILURE() << "no error raised";
    } catch (const EKeySettingError& error) {
        // The message must name the offending value, so that whoever edits the setting can find
        // it.
        EXPECT_NE(std::string(error.what()).find("70000"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(WorkCopy()));
    EXPECT_TRUE(defaultView.Events.empty());
}

TEST_F(FaultMatrixTest, PathsWithSpacesCyrillicAndNonUtf8BytesWork) {
    // The bytes F4 E8 E7 are Windows-1251 letters but not well-formed UTF-8, since E8 cannot
    // follow F4.
    const std::string names[] = {"my test.t4t", "физика 7 класс.t4t", "\xF4\xE8\xE7.t4t"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName = MakeTest("[INFO]\nNumberOfQuestions=1\n", name);
        caseRun.StartTestRun();
        // The name comes back byte for byte with its extension, and the hint holds the full path;
        // neither is converted or repaired on the way.
        EXPECT_EQ(caseView.TestName, name);
        EXPECT_EQ(caseView.Hint, caseRun.TestFileName);
        EXPECT_EQ(caseView.Total, "1");
        caseRun.WipeWorkingCopy();
    }
}

} // namespace
