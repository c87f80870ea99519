// SPDX-License-Identifier: GPL-3.0-or-later
// The journal as the program keeps it: a real test run with a recording stand-in for the
// windows, and the record files it leaves in the folder or, when the folder cannot be written,
// on this computer until the folder is back. The same cases run on Windows, but those of modes,
// users and killed processes; tests/core/windows/ has the Windows rights of the records.

#include "core/journal/Journal.h"
#include "core/journal/JournalFolder.h"
#include "core/journal/JournalRecord.h"
#include "core/run/Summary.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "tests/support/TestRunFixture.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Writes one section with four answers. A right of "-" leaves the Right line out, which gives a
// question whose right answer cannot be read.
std::string Question(int n, const std::string& right) {
    const std::string q = std::to_string(n);
    std::string text = "[Question_" + q + "]\nQuestion=Вопрос " + q + "\n";
    for (int k = 1; k <= 4; ++k)
        text += "Answer_" + std::to_string(k) + "=Ответ " + q + "." + std::to_string(k) + "\n";
    if (right != "-")
        text += "Right=" + right + "\n";
    return text;
}

// Builds a whole test, numbering the questions from 1 in the order of the list. The count is a
// text of its own and is not taken from the list; "-" leaves the [INFO] section out, which gives a
// test that does not say how many questions it has.
std::string PlainTest(const std::string& count, const std::vector<std::string>& rights) {
    std::string text = count == "-" ? "" : "[INFO]\nNumberOfQuestions=" + count + "\n";
    for (std::size_t i = 0; i < rights.size(); ++i)
        text += Question(static_cast<int>(i + 1), rights[i]);
    return text;
}

// Names beginning with a dot are listed too, so comparing the whole set also shows that no
// temporary file was left behind. A directory that is not there raises, so callers check for it
// where that can happen.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Derived from the key that the runs below hand out, so a record the journal signs during a run
// verifies here.
const auto Key = JournalKey(TestKey);

// A record file read back; fails the test when it is not a signed record.
TJournalRecord ReadRecord(const std::string& fileName) {
    std::string why;
    const auto parsed = ParseRecord(ReadBytes(fileName), Key, why);
    EXPECT_TRUE(parsed) << fileName << ": " << why;
    // The failure is already noted; an empty record lets the caller go on without dereferencing a
    // result that is not there.
    if (!parsed)
        return {};
    EXPECT_TRUE(parsed->Signed) << fileName;
    return parsed->Record;
}

class JournalTest : public TTestRunFixture {
protected:
    TTempDir folder_;
#ifdef _WIN32
    // Beside the working copy, in the fixture's %LOCALAPPDATA%\Viradava.
    std::string Spool() const {
        return Platform::JoinPath(privateDir, "journal");
    }
#else
    TTempDir state_;
    TScopedEnv stateHome_{"XDG_STATE_HOME", state_.Path().string()};

    std::string Spool() const {
        return state_ / "viradava/journal";
    }
#endif

    TJournal Journal(const std::string& folder) {
        return TJournal(TJournalSetting{folder, true});
    }
};

TEST_F(JournalTest, RecordsRightWrongAndAbandonedRunsAsTheWindowsShowThem) {
    const struct {
        const char* Name;
        std::string Plain;
        std::vector<int> Answers;
        bool Abandon;
        TJournalState State;
        std::vector<bool> Right;
        std::optional<TJournalResult> Result;
    } cases[] = {
        {"all right",
         PlainTest("3", {"1", "2", "3"}),
         {1, 2, 3},
         false,
         TJournalState::Finished,
         {true, true, true},
         TJournalResult{"3", "3", "5", ""}},
        {"right, wrong, right",
         PlainTest("3", {"1", "2", "3"}),
         {1, 4, 3},
         false,
         TJournalState::Finished,
         {true, false, true},
         TJournalResult{"3", "2", "4", ""}},
        {"all wrong",
         PlainTest("2", {"1", "1"}),
         {2, 3},
         false,
         TJournalState::Finished,
         {false, false},
         TJournalResult{"2", "0", "2", ""}},
        {"right answer unreadable",
         PlainTest("1", {"-"}),
         {1},
         false,
         TJournalState::Finished,
         {false},
         TJournalResult{"1", "0", "2", ""}},
        {"no count: the grade cannot be computed",
         PlainTest("-", {"1"}),
         {1},
         false,
         TJournalState::Finished,
         {true},
         std::nullopt},
        {"abandoned after one answer",
         PlainTest("3", {"1", "2", "3"}),
         {1},
         true,
         TJournalState::Abandoned,
         {true},
         std::nullopt},
        {"abandoned before any answer",
         PlainTest("2", {"1", "2"}),
         {},
         true,
         TJournalState::Abandoned,
         {},
         std::nullopt},
        {"left in the middle without a word",
         PlainTest("2", {"1", "2"}),
         {2},
         false,
         TJournalState::InProgress,
         {false},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder_.Path() / "");
        fs::create_directory(folder_.Path());
        TRecordingView caseView;
        std::optional<TTestRun> caseRun;
        caseRun.emplace(caseView, [] { return TestKey; });
        caseRun->TestFileName = MakeTest(c.Plain);
        TJournal journal = Journal(folder_.Path().string());
        journal.SetPupil("  Иванова Мария ", "7а");
        const TJournalTime before = JournalNow();
        caseRun->StartTestRun();
        EXPECT_EQ(journal.Begin(*caseRun).Place, TJournalPlace::Folder);

        const std::string file = folder_ / journal.RecordFileName();
        EXPECT_EQ(Listing(folder_.Path()), std::set<std::string>{journal.RecordFileName()});
        EXPECT_EQ(ReadRecord(file).State, TJournalState::InProgress);
        for (std::size_t i = 0; i < c.Answers.size(); ++i) {
            EXPECT_EQ(journal.Answered(caseRun->ProcessAnswer(c.Answers[i])).Place,
                      TJournalPlace::Folder);
            // Every answer goes in, a moment later, with every answer before it.
            EXPECT_EQ(journal.Settle().Place, TJournalPlace::Folder);
            EXPECT_EQ(ReadRecord(file).Answers.size(), i + 1);
        }
        if (c.Abandon)
            journal.Abandon();
        const TJournalTime after = JournalNow();

        const TJournalRecord r = ReadRecord(file);
        EXPECT_EQ(r, journal.Record());
        EXPECT_EQ(r.Attempt + ".json", journal.RecordFileName());
        EXPECT_EQ(r.PupilName, "Иванова Мария");
        EXPECT_EQ(r.PupilClass, "7а");
        EXPECT_EQ(r.ProgramVersion, VIRADAVA_VERSION);
        EXPECT_FALSE(r.Host.empty());
        EXPECT_FALSE(r.Account.empty());
        EXPECT_EQ(r.TestFile, "test.t4t");
        EXPECT_EQ(r.TestSha256, Sha256Hex(ReadBytes(caseRun->TestFileName)));
        EXPECT_EQ(r.State, c.State);
        EXPECT_GE(r.Started.UnixSeconds, before.UnixSeconds);
        EXPECT_LE(r.Started.UnixSeconds, after.UnixSeconds);
        EXPECT_EQ(r.Started.OffsetMinutes, before.OffsetMinutes);
        ASSERT_EQ(r.Answers.size(), c.Right.size());
        for (std::size_t i = 0; i < r.Answers.size(); ++i) {
            EXPECT_EQ(r.Answers[i].Question, static_cast<std::int32_t>(i + 1));
            EXPECT_EQ(r.Answers[i].Chosen, c.Answers[i]);
            EXPECT_EQ(r.Answers[i].Right, c.Right[i]) << i;
            EXPECT_GE(r.Answers[i].At.UnixSeconds, r.Started.UnixSeconds);
        }
        EXPECT_EQ(r.Ended.has_value(), c.State != TJournalState::InProgress);
        if (c.State == TJournalState::Finished) {
            ASSERT_TRUE(r.Result);
            // What the result window computes from the testing window's count and the run.
            TJournalResult shown{caseView.Total, std::to_string(caseRun->RightCount), "2", ""};
            try {
                shown.Grade = ComputeGrade(shown.Right, shown.Total);
            } catch (const std::exception& error) {
                shown.GradeError = error.what();
            }
            EXPECT_EQ(*r.Result, shown);
            if (c.Result)
                EXPECT_EQ(*r.Result, *c.Result);
            else
                EXPECT_NE(r.Result->GradeError, "");
        } else {
            EXPECT_FALSE(r.Result);
        }
        // Closing the window now: a test in the middle is abandoned, an ended one stays.
        journal.Abandon();
        EXPECT_EQ(ReadRecord(file).State,
                  c.State == TJournalState::InProgress ? TJournalState::Abandoned : c.State);
        EXPECT_FALSE(fs::exists(Spool()) && !Listing(Spool()).empty());
    }
}

TEST_F(JournalTest, RecordsThePlanAndEachAnswerAsShownAndByTheTestsNumbers) {
    using namespace std::chrono;
    std::string plain = "[INFO]\nNumberOfQuestions=4\nShuffleQuestions=1\nShuffleAnswers=1\n"
                        "QuestionsPerAttempt=3\nTimeLimit=2\n";
    for (int n = 1; n <= 4; ++n)
        plain += Question(n, std::to_string(n));
    struct TCase {
        const char* Name;
        int Answered; // then the time runs out, unless all were answered
        TJournalState State;
        TJournalResult Result;
    };
    const TCase cases[] = {
        {"all answered", 3, TJournalState::Finished, {"3", "2", "4", ""}},
        {"the time ran out after one", 1, TJournalState::TimedOut, {"3", "1", "2", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder_.Path() / "");
        fs::create_directory(folder_.Path());
        steady_clock::time_point now{hours(3)};
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.SeedSource = [] { return 0xFEEDFACE12345678u; };
        caseRun.Clock = [&now] { return now; };
        caseRun.TestFileName = MakeTest(plain);
        caseRun.StartTestRun();
        TJournal journal = Journal(folder_.Path().string());
        journal.Begin(caseRun);
        const TAttemptPlan plan = *caseRun.Plan();
        // Right at the first position, wrong (the place after the right one) at the others.
        std::vector<std::int32_t> places;
        for (std::int32_t p = 1; p <= c.Answered; ++p) {
            const std::int32_t rightPlace = plan.PlaceOf(p, plan.QuestionAt(p));
            places.push_back(p == 1 || p == 3 ? rightPlace : rightPlace % 4 + 1);
            journal.Answered(caseRun.ProcessAnswer(places.back()));
        }
        if (c.Answered < plan.Size()) {
            now += minutes(2);
            journal.Answered(caseRun.EndOnTime());
        }
        const std::string file = folder_ / journal.RecordFileName();
        const TJournalRecord r = ReadRecord(file);
        EXPECT_EQ(r, journal.Record());
        ASSERT_TRUE(r.Plan);
        EXPECT_EQ(r.Plan->Seed, 0xFEEDFACE12345678u);
        EXPECT_EQ(r.Plan->Questions, plan.Questions);
        EXPECT_EQ(r.Plan->Answers, plan.Answers);
        ASSERT_EQ(r.Answers.size(), static_cast<std::size_t>(c.Answered));
        for (std::int32_t p = 1; p <= c.Answered; ++p) {
            const TJournalAnswer& a = r.Answers[static_cast<std::size_t>(p - 1)];
            const std::int32_t place = places[static_cast<std::size_t>(p - 1)];
            EXPECT_EQ(a.Position, p);
            EXPECT_EQ(a.Place, place);
            EXPECT_EQ(a.Question, plan.QuestionAt(p));
            EXPECT_EQ(a.Chosen, plan.AnswerAt(p, place));
            // Question n's right answer is its answer n.
            EXPECT_EQ(a.Right, a.Chosen == a.Question);
        }
        EXPECT_EQ(r.State, c.State);
        EXPECT_TRUE(r.Ended);
        ASSERT_TRUE(r.Result);
        EXPECT_EQ(*r.Result, c.Result);
        const std::string bytes = ReadBytes(file);
        EXPECT_NE(bytes.find("\"seed\": \"feedface12345678\""), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(std::string("\"state\": \"") + JournalStateName(c.State) + "\""),
                  std::string::npos);
        // Closing the window after the end changes nothing.
        journal.Abandon();
        EXPECT_EQ(ReadRecord(file).State, c.State);
    }
    EXPECT_STREQ(JournalStateName(TJournalState::TimedOut), "timed-out");

    // A test without options writes the record as before: no plan, nothing shown apart.
    fs::remove_all(folder_.Path() / "");
    fs::create_directory(folder_.Path());
    TRecordingView plainView;
    TTestRun plainRun(plainView, [] { return TestKey; });
    plainRun.TestFileName = MakeTest(PlainTest("2", {"1", "2"}), "plain.t4t");
    plainRun.StartTestRun();
    TJournal journal = Journal(folder_.Path().string());
    journal.Begin(plainRun);
    journal.Answered(plainRun.ProcessAnswer(1));
    journal.Settle();
    const std::string bytes = ReadBytes(folder_ / journal.RecordFileName());
    EXPECT_EQ(ReadRecord(folder_ / journal.RecordFileName()).Answers.size(), 1u);
    EXPECT_EQ(bytes.find("plan"), std::string::npos);
    EXPECT_EQ(bytes.find("shown"), std::string::npos);
}

TEST(JournalRecordPlanTest, APlanOrAShownAnswerOutOfShapeMakesTheRecordUnreadable) {
    TJournalRecord r;
    r.Attempt = std::string(32, 'a');
    r.Plan = TJournalPlan{0x0123456789ABCDEFu, {3, 1}, {{{2, 1, 4, 3}}, {{1, 2, 3, 4}}}};
    r.Answers.push_back({3, 2, false, {}, 1, 1});
    std::string why;
    const auto parsed = ParseRecord(SerializeRecord(r, Key), Key, why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(parsed->Signed);
    EXPECT_EQ(parsed->Record, r);
    const std::string good = SerializeRecord(r, Key);
    struct TCase {
        std::string From, To, Field;
    };
    const TCase cases[] = {
        {"\"0123456789abcdef\"", "\"0123456789ABCDEF\"", "plan.seed"},
        {"\"0123456789abcdef\"", "81985529216486895", "plan.seed"},
        {"\"questions\": [\n      3,", "\"questions\": [\n      0,", "plan.questions"},
        {"2,\n        1,\n        4,\n        3", "2,\n        1,\n        5,\n        3",
         "plan.answers"},
        {"\"chosen\": 1", "\"chosen\": 5", "answers[0].shown.chosen"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Field);
        std::string bytes = good;
        const std::size_t at = bytes.find(c.From);
        ASSERT_NE(at, std::string::npos) << bytes;
        bytes.replace(at, c.From.size(), c.To);
        EXPECT_FALSE(ParseRecord(bytes, Key, why));
        EXPECT_NE(why.find(c.Field), std::string::npos) << why;
    }
}

TEST_F(JournalTest, WithoutTheSettingNothingIsWrittenAnywhere) {
    TJournal journal;
    EXPECT_FALSE(journal.Enabled());
    EXPECT_FALSE(journal.AskName());
    run.TestFileName = MakeTest(PlainTest("1", {"1"}));
    run.StartTestRun();
    EXPECT_EQ(journal.Begin(run).Place, TJournalPlace::Off);
    EXPECT_EQ(journal.Answered(run.ProcessAnswer(1)).Place, TJournalPlace::Off);
    EXPECT_EQ(journal.DeliverKept().Place, TJournalPlace::Off);
    EXPECT_EQ(journal.Status().Line(), "");
#ifdef _WIN32
    EXPECT_FALSE(fs::exists(Spool()));
#else
    EXPECT_TRUE(Listing(state_.Path()).empty());
#endif
}

TEST_F(JournalTest, AnUnwritableFolderKeepsTheRecordHereUntilItIsBack) {
    const struct {
        const char* Name;
        std::function<std::string()> Folder; // made unwritable
        std::function<void(const std::string&)> Restore;
    } cases[] = {
        {"a folder not there (a share not mounted)", [&] { return folder_ / "share"; },
         [](const std::string& f) { fs::create_directory(f); }},
        {"a file where the folder should be",
         [&] {
             WriteBytes(folder_ / "share", "x");
             return folder_ / "share";
         },
         [](const std::string& f) {
             fs::remove(f);
             fs::create_directory(f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder_ / "share");
        fs::remove_all(Spool());
        const std::string folder = c.Folder();
        TRecordingView caseView;
        std::optional<TTestRun> caseRun;
        caseRun.emplace(caseView, [] { return TestKey; });
        caseRun->TestFileName = MakeTest(PlainTest("3", {"1", "2", "3"}));
        caseRun->StartTestRun();
        TJournal journal = Journal(folder);

        const TJournalStatus& kept = journal.Begin(*caseRun);
        EXPECT_EQ(kept.Place, TJournalPlace::ThisComputer);
        EXPECT_NE(kept.Problem.find(folder), std::string::npos) << kept.Problem;
        EXPECT_EQ(kept.Waiting, 1u);
        EXPECT_NE(kept.Line(), "");
        EXPECT_EQ(Platform::PrivateDirectoryProblem(Spool()), "");
#ifndef _WIN32
        EXPECT_EQ(fs::status(Spool()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
        EXPECT_EQ(ReadRecord(Spool() + "/" + journal.RecordFileName()).State,
                  TJournalState::InProgress);
        EXPECT_EQ(journal.Answered(caseRun->ProcessAnswer(1)).Place, TJournalPlace::ThisComputer);
        EXPECT_EQ(ReadRecord(Spool() + "/" + journal.RecordFileName()).Answers.size(), 1u);

        // The share comes back: the next write goes there, and the copy here goes.
        c.Restore(folder);
        const TJournalStatus& back = journal.Answered(caseRun->ProcessAnswer(2));
        EXPECT_EQ(back.Place, TJournalPlace::Folder);
        EXPECT_EQ(back.Waiting, 0u);
        EXPECT_EQ(back.Line(), "");
        EXPECT_EQ(ReadRecord(folder + "/" + journal.RecordFileName()).Answers.size(), 2u);
        EXPECT_TRUE(Listing(Spool()).empty());
    }
}

TEST_F(JournalTest, RecordsLeftHereAreDeliveredAtTheNextStartOrTheNextWrite) {
    const std::string share = folder_ / "share";
    const auto attempt = [&](const std::string& folder, int answer) {
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName = MakeTest(PlainTest("1", {"1"}));
        caseRun.StartTestRun();
        TJournal journal = Journal(folder);
        journal.Begin(caseRun);
        journal.Answered(caseRun.ProcessAnswer(answer));
        return std::make_pair(journal.RecordFileName(), journal.Status());
    };
    const auto [first, firstStatus] = attempt(share, 1);
    const auto [second, secondStatus] = attempt(share, 2);
    EXPECT_EQ(firstStatus.Place, TJournalPlace::ThisComputer);
    EXPECT_EQ(secondStatus.Waiting, 2u);
    EXPECT_EQ(Listing(Spool()), (std::set<std::string>{first, second}));
    // A temporary file of a writer killed long ago goes; a fresh one may be a write going on.
    const std::string stale = Spool() + "/." + first + ".Ab12Cd";
    const std::string fresh = Spool() + "/." + second + ".Ef34Gh";
    WriteBytes(stale, "{");
    WriteBytes(fresh, "{");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(48));

    // Still no share at the next start: they stay.
    TJournal still = Journal(share);
    EXPECT_EQ(still.DeliverKept().Place, TJournalPlace::ThisComputer);
    EXPECT_EQ(still.Status().Waiting, 2u);

    fs::create_directory(share);
    TJournal started = Journal(share);
    const TJournalStatus& delivered = started.DeliverKept();
    EXPECT_EQ(delivered.Place, TJournalPlace::Folder);
    EXPECT_EQ(delivered.Waiting, 0u);
    EXPECT_EQ(Listing(share), (std::set<std::string>{first, second}));
    EXPECT_EQ(Listing(Spool()), std::set<std::string>{"." + second + ".Ef34Gh"});
    EXPECT_EQ(ReadRecord(share + "/" + first).Answers.at(0).Right, true);
    EXPECT_EQ(ReadRecord(share + "/" + second).Answers.at(0).Right, false);

    // Another one kept here goes with the next attempt's first write to the share.
    fs::rename(share, folder_ / "away");
    const auto [third, thirdStatus] = attempt(share, 1);
    EXPECT_EQ(thirdStatus.Place, TJournalPlace::ThisComputer);
    fs::rename(folder_ / "away", share);
    const auto [fourth, fourthStatus] = attempt(share, 1);
    EXPECT_EQ(fourthStatus.Place, TJournalPlace::Folder);
    EXPECT_EQ(Listing(share), (std::set<std::string>{first, second, third, fourth}));
}

// One entry here that cannot be moved (a folder, a pipe, a file no one may read, one too large to
// be a record, a record whose name another pupil took in the folder first) stays, says why, and
// keeps none of the records after it from going.
TEST_F(JournalTest, AnEntryThatCannotBeDeliveredStaysAndTheOthersGo) {
    const auto name = [](const char* first, int n) {
        std::string digits = std::to_string(n);
        return first + std::string(32 - 1 - digits.size(), '0') + digits + ".json";
    };
    // Sorted before the good ones, which the delivery reaches last.
    const std::string folderEntry = name("0", 1);
    const std::string tooLarge = name("0", 2);
    const std::string pipe = name("0", 3);
    const std::string unreadable = name("0", 4);
    const std::string takenThere = name("0", 5);
    const std::vector<std::string> good = {name("f", 1), name("f", 2)};
    const auto scenario = [&](const std::string& folder, [[maybe_unused]] bool posix) {
        const std::string spool = JournalSpoolDirectory();
        fs::create_directory(Platform::JoinPath(spool, folderEntry));
        WriteBytes(Platform::JoinPath(spool, tooLarge), "{");
        fs::resize_file(Platform::JoinPath(spool, tooLarge), MaxJournalRecordSize + 1);
        WriteBytes(Platform::JoinPath(spool, takenThere), "record 5");
        fs::create_directory(Platform::JoinPath(folder, takenThere));
        std::vector<std::string> stay = {folderEntry, tooLarge, takenThere};
#ifndef _WIN32
        if (posix) {
            EXPECT_EQ(::mkfifo(Platform::JoinPath(spool, pipe).c_str(), 0600), 0);
            WriteBytes(Platform::JoinPath(spool, unreadable), "record 4");
            fs::permissions(Platform::JoinPath(spool, unreadable), fs::perms::none);
            stay.push_back(pipe);
            stay.push_back(unreadable);
        }
#endif
        for (const std::string& g : good)
            WriteBytes(Platform::JoinPath(spool, g), "record " + g);

        TJournal journal = Journal(folder);
        const TJournalStatus& status = journal.DeliverKept();
        EXPECT_EQ(status.Place, TJournalPlace::ThisComputer);
        EXPECT_EQ(status.Waiting, stay.size());
        for (const std::string& g : good) {
            EXPECT_EQ(ReadBytes(Platform::JoinPath(folder, g)), "record " + g);
            EXPECT_FALSE(fs::exists(Platform::JoinPath(spool, g)));
        }
        for (const std::string& s : stay) {
            EXPECT_NE(status.Problem.find("«" + s + "»"), std::string::npos) << status.Problem;
            EXPECT_TRUE(fs::exists(fs::symlink_status(Platform::JoinPath(spool, s)))) << s;
        }
        return !::testing::Test::HasFailure();
    };
#ifdef _WIN32
    EXPECT_TRUE(scenario(folder_.Path().string(), false));
#else
    // A file of mode 0000 stops everyone but root: the case runs as an ordinary user.
    EXPECT_TRUE(AsUnprivilegedUser([&](const TTempDir& own) {
        const TScopedEnv state("XDG_STATE_HOME", own / "state");
        fs::create_directory(own / "folder");
        return scenario(own / "folder", true);
    }));
#endif
}

// A kill between writing the newer record into the folder and removing the older copy kept here
// leaves both: the next delivery must not put the older one over the newer.
TEST_F(JournalTest, AnOlderCopyKeptHereNeverReplacesTheNewerRecordInTheFolder) {
    const std::string share = folder_ / "share";
    const std::string away = folder_ / "away";
    const struct {
        const char* Name;
        int KeptAnswers;   // answered with the folder away, the copy here saved after them
        int FolderAnswers; // then answered with the folder back
        bool Abandon;      // then the window closed
        std::size_t Want;  // answers in the folder after the next start
        TJournalState WantState;
    } cases[] = {
        {"more answers in the folder", 2, 1, false, 3, TJournalState::InProgress},
        {"the folder's record abandoned", 1, 0, true, 1, TJournalState::Abandoned},
        {"the last answer in the folder, finished", 2, 1, false, 3, TJournalState::Finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(share);
        fs::remove_all(away);
        fs::remove_all(Spool());
        fs::create_directory(away);
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        const int total = c.WantState == TJournalState::Finished ? 3 : 4;
        caseRun.TestFileName = MakeTest(PlainTest(std::to_string(total), {"1", "1", "1", "1"}));
        caseRun.StartTestRun();
        TJournal journal = Journal(share);
        EXPECT_EQ(journal.Begin(caseRun).Place, TJournalPlace::ThisComputer);
        for (int i = 0; i < c.KeptAnswers; ++i) {
            journal.Answered(caseRun.ProcessAnswer(1));
        }
        const std::string kept = Platform::JoinPath(Spool(), journal.RecordFileName());
        const std::string older = ReadBytes(kept);
        fs::rename(away, share);
        for (int i = 0; i < c.FolderAnswers; ++i) {
            EXPECT_EQ(journal.Answered(caseRun.ProcessAnswer(1)).Place, TJournalPlace::Folder);
        }
        if (c.Abandon) {
            EXPECT_EQ(journal.Abandon().Place, TJournalPlace::Folder);
        }
        ASSERT_FALSE(fs::exists(kept));
        WriteBytes(kept, older); // as the kill left it

        const TJournalStatus next = Journal(share).DeliverKept();
        EXPECT_EQ(next.Place, TJournalPlace::Folder);
        EXPECT_EQ(next.Waiting, 0u);
        const TJournalRecord r = ReadRecord(Platform::JoinPath(share, journal.RecordFileName()));
        EXPECT_EQ(r.Answers.size(), c.Want);
        EXPECT_EQ(r.State, c.WantState);
        EXPECT_FALSE(fs::exists(kept));
    }

    // A copy here that is ahead of the folder's record still goes there.
    fs::remove_all(share);
    fs::remove_all(Spool());
    fs::create_directory(share);
    run.TestFileName = MakeTest(PlainTest("3", {"1", "1", "1"}));
    run.StartTestRun();
    TJournal journal = Journal(share);
    journal.Begin(run);
    EXPECT_EQ(journal.Answered(run.ProcessAnswer(1)).Place, TJournalPlace::Folder);
    fs::rename(share, away);
    // The answer's line goes where the folder's record no longer is: it is written whole here.
    journal.Answered(run.ProcessAnswer(2));
    EXPECT_EQ(journal.Settle().Place, TJournalPlace::ThisComputer);
    fs::rename(away, share);
    EXPECT_EQ(Journal(share).DeliverKept().Place, TJournalPlace::Folder);
    EXPECT_EQ(ReadRecord(Platform::JoinPath(share, journal.RecordFileName())).Answers.size(), 2u);
}

// A write cut off in the middle (here by the file-size limit's signal, as a kill or a share that
// never answers again would leave it) leaves its temporary file in the folder under a name that
// tells what it is; the next delivery removes it, though the folder cannot be listed.
TEST_F(JournalTest, ATemporaryFileLeftInTheFolderGoesAtTheNextDelivery) {
#ifdef _WIN32
    GTEST_SKIP() << "file-size limits and their signal are POSIX";
#else
    run.TestFileName = MakeTest(PlainTest("2", {"1", "2"}));
    run.StartTestRun();
    const std::string folder = folder_.Path().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the note of the temporary file, not for the record.
        const rlimit noCore{0, 0};
        const rlimit small{400, 400};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &small);
        TJournal journal = Journal(folder);
        journal.SetPupil(std::string(150, 'x'), "7а");
        journal.Begin(run);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::set<std::string> left = Listing(folder_.Path());
    ASSERT_EQ(left.size(), 1u);
    const std::string temporary = *left.begin();
    EXPECT_EQ(temporary[0], '.');
    const TJournalFolder read = ReadJournalFolder(folder, TestKey);
    ASSERT_EQ(read.Skipped.size(), 1u);
    EXPECT_NE(read.Skipped[0].Reason.find("недописанная запись"), std::string::npos);

    // Into a folder the program may create files in but not list, as a class folder is.
    ::chmod(folder.c_str(), 0333);
    const TJournalStatus delivered = Journal(folder).DeliverKept();
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(delivered.Place, TJournalPlace::Folder);
    EXPECT_TRUE(Listing(folder_.Path()).empty());
#endif
}

TEST_F(JournalTest, NeitherFolderNorSpoolWritableIsReportedNeverRaised) {
#ifdef _WIN32
    // A file where the spool should be (the spool open to others: tests/core/windows/).
    WriteBytes(Spool(), "x");
    const std::string refused = "не каталог";
#else
    // The spool open to others is refused, as the working copy's directory would be.
    fs::create_directories(Spool());
    fs::permissions(Spool(), fs::perms::owner_all | fs::perms::group_all);
    const std::string refused = "открыт для группы";
#endif
    run.TestFileName = MakeTest(PlainTest("1", {"1"}));
    run.StartTestRun();
    TJournal journal = Journal(folder_ / "missing");
    const TJournalStatus& status = journal.Begin(run);
    EXPECT_EQ(status.Place, TJournalPlace::Nowhere);
    EXPECT_NE(status.Problem.find(refused), std::string::npos) << status.Problem;
    EXPECT_NE(status.Line(), "");
    EXPECT_EQ(journal.Answered(run.ProcessAnswer(1)).Place, TJournalPlace::Nowhere);
    EXPECT_EQ(journal.Record().State, TJournalState::Finished);

    // A run whose files are gone by now still gets its record, without what cannot be read.
#ifdef _WIN32
    fs::remove(Spool());
#else
    fs::permissions(Spool(), fs::perms::owner_all);
#endif
    fs::create_directory(folder_ / "missing");
    TRecordingView otherView;
    TTestRun gone(otherView, [] { return TestKey; });
    gone.TestPath = dir / "vanished.t4t";
    gone.WorkFileName = dir / "vanished.tmp";
    gone.CryptKey = TestKey;
    EXPECT_EQ(journal.Begin(gone).Place, TJournalPlace::Folder);
    EXPECT_EQ(journal.Record().TestSha256, "");
    EXPECT_EQ(journal.Record().TestFile, "vanished.t4t");
}

TEST_F(JournalTest, RecordsInTheFolderAreForTheTeachersGroupWhateverTheUmask) {
#ifdef _WIN32
    GTEST_SKIP() << "modes and the umask are POSIX: on Windows a record takes the folder's rights "
                    "(tests/core/windows/)";
#else
    const TScopedUmask mask(077);
    run.TestFileName = MakeTest(PlainTest("1", {"1"}));
    run.StartTestRun();
    TJournal journal = Journal(folder_.Path().string());
    journal.Begin(run);
    EXPECT_EQ(fs::status(folder_ / journal.RecordFileName()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

// The classroom set-up: a folder of the teacher's, mode 1733, where a pupil can create files but
// not list them. The program never needs to read it.
TEST_F(JournalTest, APupilWritesIntoAFolderItCannotRead) {
#ifdef _WIN32
    GTEST_SKIP() << "users and folder modes are POSIX here";
#else
    const std::string test = MakeTest(PlainTest("2", {"1", "2"}));
    const std::string folder = folder_ / "class";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), ::geteuid() == 0 ? 01733 : 0333);
    ::chmod(folder_.Path().c_str(), 0755);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(test.c_str(), 0644);
    std::string name;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const bool passed = AsUnprivilegedUser([&](const TTempDir& own) {
        const TScopedEnv state("XDG_STATE_HOME", own / "state");
        TRecordingView pupilView;
        TTestRun pupilRun(pupilView, [] { return TestKey; });
        pupilRun.TestPath = test;
        pupilRun.CryptKey = TestKey;
        pupilRun.WorkFileName = own / "none.tmp";
        TJournal journal = Journal(folder);
        bool good = journal.Begin(pupilRun).Place == TJournalPlace::Folder;
        TAnswerStep step;
        step.Question = 1;
        step.Chosen = 3;
        good = good && journal.Answered(step).Place == TJournalPlace::Folder;
        good = good && journal.Abandon().Place == TJournalPlace::Folder;
        const std::string written = journal.RecordFileName();
        good = good && ::write(pipeEnds[1], written.data(), written.size()) ==
                           static_cast<ssize_t>(written.size());
        return good;
    });
    ::close(pipeEnds[1]);
    char buffer[64] = {};
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(passed);
    ASSERT_GT(got, 0);
    ::chmod(folder.c_str(), 0755);
    const std::string file = folder + "/" + std::string(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(Listing(folder), std::set<std::string>{fs::path(file).filename().string()});
    EXPECT_EQ(ReadRecord(file).State, TJournalState::Abandoned);
#endif
}

// A share that stops answering (a hard NFS mount whose server went away) must not hold the
// test: the write into it is left to come back on its own, and the record is kept here.
TEST_F(JournalTest, AShareThatStopsAnsweringDoesNotHoldTheTest) {
    struct TShare {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Answering = false;
        int Calls = 0;
        int Returned = 0;
    };
    const auto share = std::make_shared<TShare>();
    TJournalOptions options;
    options.FolderTimeout = std::chrono::milliseconds(2000);
    options.FolderWrite = [share](const std::string& fileName, const std::string& bytes) {
        std::unique_lock<std::mutex> lock(share->Lock);
        ++share->Calls;
        share->Changed.wait(lock, [&] { return share->Answering; });
        lock.unlock();
        TAtomicFile file(fileName, 0640);
        file.Write(bytes.data(), bytes.size());
        file.Commit();
        lock.lock();
        ++share->Returned;
        share->Changed.notify_all();
    };
    const auto answer = [&](bool answering) {
        const std::lock_guard<std::mutex> lock(share->Lock);
        share->Answering = answering;
        share->Changed.notify_all();
    };
    const auto waitReturned = [&](int count) {
        std::unique_lock<std::mutex> lock(share->Lock);
        share->Changed.wait(lock, [&] { return share->Returned >= count; });
    };

    run.TestFileName = MakeTest(PlainTest("3", {"1", "2", "3"}));
    run.StartTestRun();
    auto journal =
        std::make_unique<TJournal>(TJournalSetting{folder_.Path().string(), true}, options);
    const TJournalStatus& first = journal->Begin(run);
    EXPECT_EQ(first.Place, TJournalPlace::ThisComputer);
    EXPECT_NE(first.Problem.find("не отвечает"), std::string::npos) << first.Problem;
    const std::string kept = Spool() + "/" + journal->RecordFileName();
    EXPECT_EQ(ReadRecord(kept).Answers.size(), 0u);

    // While that write is out, the share is not tried again: the answer is kept here at once.
    EXPECT_EQ(journal->Answered(run.ProcessAnswer(1)).Place, TJournalPlace::ThisComputer);
    EXPECT_EQ(ReadRecord(kept).Answers.size(), 1u);
    {
        const std::lock_guard<std::mutex> lock(share->Lock);
        EXPECT_EQ(share->Calls, 1);
    }

    // The share answers again: the late write lands, and leaves the newer copy here alone.
    answer(true);
    waitReturned(1);
    // The write has returned to the journal's thread; the journal hears of it a moment later.
    for (int i = 0; i < 10000 && journal->FolderWriteOut(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(journal->FolderWriteOut());
    EXPECT_EQ(ReadRecord(kept).Answers.size(), 1u);
    const TJournalStatus& back = journal->Answered(run.ProcessAnswer(2));
    EXPECT_EQ(back.Place, TJournalPlace::Folder);
    EXPECT_EQ(ReadRecord(folder_ / journal->RecordFileName()).Answers.size(), 2u);
    EXPECT_FALSE(fs::exists(kept));

    // A write still out when the journal goes comes back to nothing that is gone.
    answer(false);
    EXPECT_EQ(journal->Answered(run.ProcessAnswer(3)).Place, TJournalPlace::ThisComputer);
    journal.reset();
    answer(true);
    waitReturned(3);
}

// While the attempt goes on, its record in the folder is a log: made with the attempt, a line
// more with each answer, which the teachers' tool reads as the pupil goes on (on Windows, beside
// the handle that appends); the end of the attempt writes the record whole over it.
TEST_F(JournalTest, AnAttemptInProgressIsALogAndItsEndTheRecordWhole) {
    const std::string logStart = std::string("{\"format\":\"") + JournalLogFormatName + "\"";
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "abandoned");
        fs::remove_all(folder_.Path() / "");
        fs::create_directory(folder_.Path());
        TRecordingView caseView;
        TTestRun caseRun(caseView, [] { return TestKey; });
        caseRun.TestFileName = MakeTest(PlainTest("3", {"1", "2", "3"}));
        caseRun.StartTestRun();
        TJournal journal = Journal(folder_.Path().string());
        EXPECT_EQ(journal.Begin(caseRun).Place, TJournalPlace::Folder);
        const std::string file = folder_ / journal.RecordFileName();
        for (const int answer : {1, 3}) {
            EXPECT_EQ(journal.Answered(caseRun.ProcessAnswer(answer)).Place, TJournalPlace::Folder);
            EXPECT_EQ(journal.Settle().Place, TJournalPlace::Folder);
            const std::string bytes = ReadBytes(file);
            EXPECT_EQ(bytes.substr(0, logStart.size()), logStart);
            const TJournalFolder read = ReadJournalFolder(folder_.Path().string(), TestKey);
            ASSERT_EQ(read.Entries.size(), 1u);
            EXPECT_TRUE(read.Skipped.empty());
            EXPECT_FALSE(read.Entries[0].Edited) << read.Entries[0].EditedWhy;
            EXPECT_EQ(read.Entries[0].Record, journal.Record());
        }
        if (finish)
            journal.Answered(caseRun.ProcessAnswer(3));
        else
            journal.Abandon();
        EXPECT_EQ(journal.Status().Place, TJournalPlace::Folder);
        EXPECT_EQ(ReadBytes(file), SerializeRecord(journal.Record(), Key));
        EXPECT_EQ(ReadRecord(file).State,
                  finish ? TJournalState::Finished : TJournalState::Abandoned);
        EXPECT_EQ(Listing(folder_.Path()), std::set<std::string>{journal.RecordFileName()});
    }
}

// A log that stops taking lines (a full disk, a share gone, the file removed) costs nothing: the
// record is written whole, with every answer, as it would be without logs, and stays so to the
// end of the attempt.
TEST_F(JournalTest, ALogThatCannotBeAppendedToGivesWayToTheWholeRecord) {
    struct TAppends {
        std::mutex Lock;
        int Calls = 0;
    };
    const auto appends = std::make_shared<TAppends>();
    TJournalOptions options;
    options.LogAppend = [appends](const std::string&, const std::string&) {
        const std::lock_guard<std::mutex> lock(appends->Lock);
        ++appends->Calls;
        throw EFCreateError("Нет места на диске");
    };
    run.TestFileName = MakeTest(PlainTest("4", {"1", "2", "3", "4"}));
    run.StartTestRun();
    TJournal journal(TJournalSetting{folder_.Path().string(), true}, options);
    EXPECT_EQ(journal.Begin(run).Place, TJournalPlace::Folder);
    const std::string file = folder_ / journal.RecordFileName();
    journal.Answered(run.ProcessAnswer(1));
    EXPECT_EQ(journal.Settle().Place, TJournalPlace::Folder);
    EXPECT_EQ(ReadBytes(file), SerializeRecord(journal.Record(), Key));
    EXPECT_EQ(ReadRecord(file).Answers.size(), 1u);
    // The next answers are written whole at once, and the log is not tried again.
    EXPECT_EQ(journal.Answered(run.ProcessAnswer(2)).Place, TJournalPlace::Folder);
    EXPECT_EQ(ReadBytes(file), SerializeRecord(journal.Record(), Key));
    EXPECT_EQ(journal.Answered(run.ProcessAnswer(3)).Place, TJournalPlace::Folder);
    EXPECT_EQ(ReadBytes(file), SerializeRecord(journal.Record(), Key));
    EXPECT_EQ(journal.Answered(run.ProcessAnswer(4)).Place, TJournalPlace::Folder);
    const TJournalRecord r = ReadRecord(file);
    EXPECT_EQ(r.Answers.size(), 4u);
    EXPECT_EQ(r.State, TJournalState::Finished);
    const std::lock_guard<std::mutex> lock(appends->Lock);
    EXPECT_EQ(appends->Calls, 1);
}

// A share that stops answering in the middle of the log's lines holds neither the pupil's answer
// nor the next: after the folder's timeout the record is written whole on this computer, with
// every answer, and the folder is not tried until the lines have come back.
TEST_F(JournalTest, ALogOnAShareThatStopsAnsweringDoesNotHoldTheTest) {
    struct TShare {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Answering = false;
        int Calls = 0;
        bool Returned = false;
    };
    const auto share = std::make_shared<TShare>();
    TJournalOptions options;
    options.FolderTimeout = std::chrono::milliseconds(300);
    options.LogAppend = [share](const std::string&, const std::string&) {
        std::unique_lock<std::mutex> lock(share->Lock);
        ++share->Calls;
        share->Changed.wait(lock, [&] { return share->Answering; });
        share->Returned = true;
        share->Changed.notify_all();
    };
    run.TestFileName = MakeTest(PlainTest("5", {"1", "2", "3", "4", "1"}));
    run.StartTestRun();
    auto journal =
        std::make_unique<TJournal>(TJournalSetting{folder_.Path().string(), true}, options);
    EXPECT_EQ(journal->Begin(run).Place, TJournalPlace::Folder);
    const std::string kept = Spool() + "/" + journal->RecordFileName();
    const std::string there = folder_ / journal->RecordFileName();

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(journal->Answered(run.ProcessAnswer(1)).Place, TJournalPlace::Folder);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The second answer finds the first's line still out: kept here, whole, without a wait.
    const auto second = std::chrono::steady_clock::now();
    const TJournalStatus& keptHere = journal->Answered(run.ProcessAnswer(2));
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(250));
    EXPECT_EQ(keptHere.Place, TJournalPlace::ThisComputer);
    EXPECT_NE(keptHere.Problem.find("не отвечает"), std::string::npos) << keptHere.Problem;
    EXPECT_EQ(ReadRecord(kept).Answers.size(), 2u);
    EXPECT_TRUE(journal->FolderWriteOut());
    // Nor is the folder tried for the third.
    EXPECT_EQ(journal->Answered(run.ProcessAnswer(3)).Place, TJournalPlace::ThisComputer);
    EXPECT_EQ(ReadRecord(kept).Answers.size(), 3u);
    EXPECT_EQ(ReadRecord(there).Answers.size(), 0u);

    // The share answers again: the next answer finds it, the attempt so far goes there as a log
    // and the copy here goes; the answer after it is a line again, and the last one ends the
    // record whole.
    {
        const std::lock_guard<std::mutex> lock(share->Lock);
        share->Answering = true;
        share->Changed.notify_all();
    }
    for (int i = 0; i < 10000 && journal->FolderWriteOut(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(journal->FolderWriteOut());
    EXPECT_EQ(journal->Answered(run.ProcessAnswer(4)).Place, TJournalPlace::Folder);
    EXPECT_EQ(ReadRecord(there).Answers.size(), 4u);
    EXPECT_EQ(ReadBytes(there).rfind(std::string("{\"format\":\"") + JournalLogFormatName, 0), 0u);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(journal->Answered(run.ProcessAnswer(1)).Place, TJournalPlace::Folder);
    const TJournalRecord r = ReadRecord(there);
    EXPECT_EQ(r.Answers.size(), 5u);
    EXPECT_EQ(r.State, TJournalState::Finished);
    journal.reset();
    const std::lock_guard<std::mutex> lock(share->Lock);
    EXPECT_EQ(share->Calls, 1);
}

// A power cut or a kill between two writes leaves the last complete record: a child answers a
// long test as fast as it can and is killed with SIGKILL at moments spread over its writes.
TEST_F(JournalTest, AWriterKilledMidWayLeavesTheLastCompleteRecord) {
#ifdef _WIN32
    GTEST_SKIP() << "fork and SIGKILL are POSIX";
#else
    std::vector<std::string> rights(3000, "1");
    const std::string test = MakeTest(PlainTest("3000", rights));
    for (const int delayMs : {0, 1, 3, 7, 15, 30, 60}) {
        SCOPED_TRACE(delayMs);
        fs::remove_all(folder_.Path() / "");
        fs::create_directory(folder_.Path());
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            TRecordingView childView;
            TTestRun childRun(childView, [] { return TestKey; });
            childRun.TestFileName = test;
            childRun.StartTestRun();
            TJournal journal = Journal(folder_.Path().string());
            journal.Begin(childRun);
            for (int i = 0; i < 3000; ++i) {
                journal.Answered(childRun.ProcessAnswer(1 + i % 4));
                journal.Settle();
                // One byte per answer written in full.
                if (::write(report[1], "+", 1) != 1)
                    ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(report[1]);
        // The first record is there before the first answer.
        std::size_t done = 0;
        char byte;
        if (::read(report[0], &byte, 1) == 1)
            ++done;
        ::usleep(static_cast<useconds_t>(delayMs * 1000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        while (::read(report[0], &byte, 1) == 1)
            ++done;
        ::close(report[0]);

        std::vector<std::string> records;
        for (const std::string& name : Listing(folder_.Path()))
            if (name[0] != '.')
                records.push_back(name);
        ASSERT_EQ(records.size(), 1u);
        const TJournalRecord r = ReadRecord(folder_ / records[0]);
        // Every answer reported as written is in, and at most the one being written besides.
        EXPECT_GE(r.Answers.size(), done);
        EXPECT_LE(r.Answers.size(), done + 1);
        for (std::size_t i = 0; i < r.Answers.size(); ++i)
            ASSERT_EQ(r.Answers[i].Chosen, static_cast<std::int32_t>(1 + i % 4));
    }
#endif
}

} // namespace
