// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's client against the real lesson server, viradava-urok, as a process on the loopback
// address: a whole lesson through the client's session and the pupil's flow gives the windows
// what the same test from the file gives them; the lesson waits for the teacher's start; a server
// killed while an answer waits, and started again, gets that answer once and the pupil goes on;
// the server's refusals reach the pupil in its words; the ticket joins the same attempt again.

#include "core/cipher/KeySetting.h"
#include "core/run/PupilFlow.h"
#include "lesson/client/LessonSession.h"
#include "tests/lesson/LessonServerProcess.h"
#include "tests/support/TestRunFixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <thread>

using nlohmann::json;

namespace {

std::string QuestionText(int n, const char* right) {
    const std::string q = std::to_string(n);
    std::string text = "[Question_" + q + "]\nQuestion=Вопрос " + q + "\n";
    for (int k = 1; k <= 4; ++k)
        text += "Answer_" + std::to_string(k) + "=Ответ " + q + "." + std::to_string(k) + "\n";
    return right == nullptr ? text : text + "Right=" + right + "\n";
}

// Three questions; the second has no Right, so its answer brings the message and is wrong.
const std::string ThreeQuestions = "\xEF\xBB\xBF[INFO]\nNumberOfQuestions=3\n" +
                                   QuestionText(1, "2") + QuestionText(2, nullptr) +
                                   QuestionText(3, "4");

// The pupil's windows as far as the flow asks them, into the view's events.
class TWindowsRecorder : public IPupilWindows {
public:
    explicit TWindowsRecorder(TRecordingView& view) : view_(view) {}
    void ShowError(const char* text) override {
        view_.Events.push_back(std::string("error ") + text);
    }
    void ShowStartWindow() override {}
    void SayOnStandardError(const std::string&) override {}
    std::optional<TPupil> AskPupilName() override { return std::nullopt; }
    void OpenTestingWindow() override { view_.Events.push_back("open testing"); }
    void RefuseAnswers() override {}
    void ShowAnswerColors(int) override {}
    void SetJournalLine(const std::string& line) override {
        view_.Events.push_back("line " + line);
    }
    void CloseStartWindow() override {}

private:
    TRecordingView& view_;
};

// The testing window's texts in order until the hand-over. The test name's hint is left out:
// the server shows the name part of its path only, never its own folders.
std::vector<std::string> TestingWindowEvents(const std::vector<std::string>& events) {
    std::vector<std::string> seen;
    for (const std::string& event : events) {
        if (event == "hide testing")
            break;
        if (event.starts_with("name ")) {
            seen.push_back(event.substr(0, event.find(" | ")));
            continue;
        }
        for (const char* kind : {"name ", "total ", "number ", "question ", "answer", "message "})
            if (event.starts_with(kind))
                seen.push_back(event);
    }
    return seen;
}

class LessonServerTest : public TTestRunFixture {
protected:
    TTempDir data;
    TTempDir config;
    // No school's setting of the machine's: the built-in key, no journal.
    TScopedEnv configHome{"XDG_CONFIG_HOME", config.Path().string()};
    TScopedEnv configDirs{"XDG_CONFIG_DIRS", (config.Path() / "none").string()};
    std::string testFile;
    std::optional<TServerProcess> server;

    void SetUp() override {
#if !defined(VIRADAVA_UROK) && defined(_WIN32)
        GTEST_SKIP() << "no Linux viradava-urok named (VIRADAVA_LINUX_UROK, which scripts/test "
                        "sets to the Linux tree's)";
#elif !defined(VIRADAVA_UROK)
        GTEST_SKIP() << "viradava-urok is not built in this tree";
#else
        testFile = MakeTest(ThreeQuestions, "урок.t4t", BuiltInCryptKey);
#endif
    }

    void Launch([[maybe_unused]] bool start) {
#ifdef VIRADAVA_UROK
        server.emplace(VIRADAVA_UROK, testFile, data.Path().string(), start);
        ASSERT_TRUE(server->Launch()) << ::testing::PrintToString(server->Output);
#endif
    }

    // The pupil: the flow over the windows' recorder, fed by a session on the queue.
    struct TPupilSide {
        TRecordingView View;
        TWindowsRecorder Windows{View};
        TPupilFlow Flow{View, Windows};
        TPostQueue Queue;
        std::vector<TRemoteStep> Steps;
        std::vector<bool> Connection;
        std::vector<std::string> Refusals;
        std::optional<TJoined> Joined;
        std::string Problem;
        bool Ready = false;
        std::unique_ptr<TLessonSession> Session;

        explicit TPupilSide(const TLessonAddress& address) {
            TLessonSession::THandlers handlers;
            handlers.Step = [this](const TRemoteStep& step) {
                Steps.push_back(step);
                if (!Ready) {
                    if (step.Waiting())
                        return;
                    Ready = true;
                    Flow.RemoteTestReady(*Session, step);
                    Flow.TestingWindowActivated();
                } else {
                    Flow.RemoteStepArrived(step);
                }
            };
            handlers.Connection = [this](bool lost) { Connection.push_back(lost); };
            handlers.Refused = [this](const std::string& text) { Refusals.push_back(text); };
            Session = std::make_unique<TLessonSession>(address, Queue.Post(), std::move(handlers));
        }

        bool Join(const std::string& code, const std::string& resume = {}) {
            bool done = false;
            Session->Join(TJoinRequest{code, "Иванова Мария", "7а", "pc-07", "ivanova", resume},
                          [this, &done](std::optional<TJoined> joined, const std::string& problem,
                                        const std::string&) {
                              Joined = joined;
                              Problem = problem;
                              done = true;
                          });
            return Queue.RunUntil([&] { return done; }) && Joined.has_value();
        }

        bool Answer(int k) {
            Flow.AnswerPicked(k);
            Flow.AnswerConfirmed();
            return Queue.RunUntil([this] { return !Flow.AnswerWaiting(); });
        }
    };
};

TEST_F(LessonServerTest, AWholeLessonShowsWhatTheFileShows) {
    Launch(true);
    for (const std::vector<int>& answers : {std::vector<int>{2, 4, 1}, std::vector<int>{2, 1, 4}}) {
        SCOPED_TRACE(answers[2]);
        // The file, as the pupil's program runs it alone.
        TRecordingView fileView;
        TTestRun fileRun(fileView, [] { return BuiltInCryptKey; });
        fileRun.TestFileName = testFile;
        fileRun.StartTestRun();
        for (int answer : answers)
            fileRun.ProcessAnswer(answer);
        fileRun.WipeWorkingCopy();

        TPupilSide pupil(server->Address());
        // Each plan is another pupil of the same lesson.
        pupil.Session->Join(
            TJoinRequest{server->Code, "Ученик " + std::to_string(answers[2]), "7а", "", "", ""},
            [&](std::optional<TJoined> joined, const std::string& problem, const std::string&) {
                pupil.Joined = joined;
                pupil.Problem = problem;
            });
        ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.Ready; })) << pupil.Problem;
        for (int answer : answers)
            ASSERT_TRUE(pupil.Answer(answer));
        ASSERT_TRUE(pupil.View.ResultShown);

        EXPECT_EQ(TestingWindowEvents(pupil.View.Events), TestingWindowEvents(fileView.Events));
        EXPECT_EQ(pupil.View.TestName, "урок.t4t");
        EXPECT_EQ(pupil.View.WrongList, fileView.WrongList);
        EXPECT_EQ(pupil.View.Log, fileView.Log);
        ASSERT_EQ(pupil.View.Slices.size(), fileView.Slices.size());
        for (std::size_t i = 0; i < fileView.Slices.size(); ++i) {
            EXPECT_EQ(pupil.View.Slices[i].Value, fileView.Slices[i].Value);
            EXPECT_EQ(pupil.View.Slices[i].Label, fileView.Slices[i].Label);
            EXPECT_EQ(pupil.View.Slices[i].Color, fileView.Slices[i].Color);
        }
        EXPECT_EQ(pupil.Flow.Run().RightCount, fileRun.RightCount);
        EXPECT_EQ(pupil.Flow.Run().WrongList, fileRun.WrongList);
        EXPECT_EQ(pupil.Flow.ResultLogHidden(), fileView.Log.empty());
        EXPECT_TRUE(pupil.Refusals.empty()) << pupil.Refusals.front();
        // Nothing of the test on the pupil's disk.
        EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
        // The ticket is kept until the result window closes.
        ASSERT_TRUE(LoadLessonTicket());
        EXPECT_EQ(LoadLessonTicket()->Token, pupil.Joined->Token);
        pupil.Flow.ResultWindowClosed();
        EXPECT_FALSE(LoadLessonTicket());
    }
}

TEST_F(LessonServerTest, TheLessonWaitsForTheTeachersStart) {
    Launch(false);
    TPupilSide pupil(server->Address());
    ASSERT_TRUE(pupil.Join(server->Code)) << pupil.Problem;
    // The join's state, and again once the socket of the events is open.
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.Steps.size() >= 2; }));
    EXPECT_TRUE(pupil.Steps[0].Waiting() && pupil.Steps[1].Waiting());
    EXPECT_FALSE(pupil.Ready);
    // Nothing to answer before the start.
    TLessonClient client(server->Address());
    try {
        client.Answer(pupil.Joined->Token, 1, 1);
        ADD_FAILURE() << "an answer before the start was taken";
    } catch (const ELessonRefused& refused) {
        EXPECT_EQ(refused.Code, "not-started");
    }
    const TLessonClient::TReply started = server->Console("POST", "/api/v1/console/start");
    ASSERT_EQ(started.Status, 200) << started.Body;
    // The event, over the WebSocket, brings question 1.
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.Ready; }));
    EXPECT_EQ(pupil.View.Question, "Вопрос 1");
    EXPECT_EQ(pupil.View.CurrentNumber, "1");
    EXPECT_EQ(pupil.View.Total, "3");
    // The teacher ends it: the result, as if the time ran out, with the teacher's line.
    const TLessonClient::TReply ended = server->Console("POST", "/api/v1/console/end");
    ASSERT_EQ(ended.Status, 200) << ended.Body;
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.View.ResultShown; }));
    EXPECT_EQ(pupil.View.WrongList, " 1 2 3");
    EXPECT_NE(std::find(pupil.View.Events.begin(), pupil.View.Events.end(),
                        "line Урок окончен учителем."),
              pupil.View.Events.end());
}

TEST_F(LessonServerTest, AnAnswerWaitingThroughALostServerIsTakenOnce) {
    Launch(true);
    TPupilSide pupil(server->Address());
    ASSERT_TRUE(pupil.Join(server->Code)) << pupil.Problem;
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.Ready; }));
    // The server goes as a power cut takes it.
    server->Stop(SIGKILL);
    pupil.Flow.AnswerPicked(2);
    pupil.Flow.AnswerConfirmed();
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return !pupil.Connection.empty(); }));
    EXPECT_TRUE(pupil.Connection.back());
    // Tried again quietly meanwhile: the question stays, the answer waits.
    pupil.Queue.RunUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_TRUE(pupil.Flow.AnswerWaiting());
    EXPECT_EQ(pupil.View.Question, "Вопрос 1");
    EXPECT_EQ(pupil.Flow.Run().SelectedAnswer, 2);
    // Started again, it carries the lesson on, and the answer goes through.
    ASSERT_NO_FATAL_FAILURE(server->Launch());
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return !pupil.Flow.AnswerWaiting(); }));
    EXPECT_EQ(pupil.View.Question, "Вопрос 2");
    EXPECT_EQ(pupil.View.CurrentNumber, "2");
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return !pupil.Connection.back(); }));
    EXPECT_TRUE(pupil.Refusals.empty());
    // Once: the teacher's console counts one answer to question 1, and the rest goes on.
    const json snapshot = json::parse(server->Console("GET", "/api/v1/console/lesson").Body);
    ASSERT_TRUE(snapshot.contains("questions")) << snapshot.dump();
    EXPECT_EQ(snapshot["questions"][0]["answered"], 1) << snapshot.dump();
    EXPECT_EQ(snapshot["questions"][0]["right"], 1) << snapshot.dump();
    ASSERT_TRUE(pupil.Answer(1));
    ASSERT_TRUE(pupil.Answer(4));
    ASSERT_TRUE(pupil.View.ResultShown);
    EXPECT_EQ(pupil.View.WrongList, " 2");
    EXPECT_EQ(pupil.Flow.Run().RightCount, 2);
}

TEST_F(LessonServerTest, TheServersRefusalsAndAJoinAgain) {
    Launch(true);
    TLessonClient client(server->Address());
    const TLessonInfo info = client.Lesson();
    EXPECT_EQ(info.Protocol, 1);
    EXPECT_EQ(info.Test, "урок.t4t");
    EXPECT_EQ(info.Count, "3");
    const std::string wrongCode = server->Code == "000000" ? "000001" : "000000";
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        int Status;
        const char* Code;
    };
    const TCase cases[] = {
        {"a wrong code",
         [&] {
             client.Join({wrongCode, "Петров Пётр", "7а", "", "", ""});
         },
         403, "wrong-code"},
        {"an unknown token", [&] { client.Attempt("0123456789abcdef0123456789abcdef"); }, 401,
         "unknown-token"},
        {"an empty name",
         [&] {
             client.Join({server->Code, " ", "7а", "", "", ""});
         },
         422, "bad-name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Call();
            ADD_FAILURE() << "not refused";
        } catch (const ELessonRefused& refused) {
            EXPECT_EQ(refused.Status, c.Status);
            EXPECT_EQ(refused.Code, c.Code);
            EXPECT_FALSE(std::string(refused.what()).empty());
        }
    }
    // The program closed, or crashed, in the middle: its ticket joins the same attempt.
    const TJoined first = client.Join({server->Code, "Сидоров Иван", "7а", "", "", ""});
    EXPECT_FALSE(first.Resumed);
    const TRemoteStep one = client.Answer(first.Token, 1, 2);
    ASSERT_TRUE(one.Question);
    const TJoined again = client.Join({server->Code, "Сидоров Иван", "7а", "", "", first.Token});
    EXPECT_TRUE(again.Resumed);
    EXPECT_EQ(again.Attempt, first.Attempt);
    const TRemoteStep stands = client.Attempt(again.Token);
    ASSERT_TRUE(stands.Question);
    EXPECT_EQ(stands.Question->Number, 2);
    // The same answer again gets the same reply and counts once.
    const TRemoteStep resent = client.Answer(again.Token, 1, 2);
    EXPECT_EQ(resent, one);
}

// HTTPS: the Windows client speaks plain HTTP only (no libssl for MinGW).
#ifndef _WIN32
// The school's certificate of the lesson, made for 127.0.0.1, and a stranger's.
bool MakeCertificate(const std::string& dir, const std::string& name, const std::string& ip) {
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + ip +
        " -addext subjectAltName=IP:" + ip + " -keyout " + dir + "/" + name + ".key -out " + dir +
        "/" + name + ".crt >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST_F(LessonServerTest, OverHttpsTheServersCertificateIsTheSchools) {
    const std::string certs = data.Path().string();
    if (!MakeCertificate(certs, "urok", "127.0.0.1") ||
        !MakeCertificate(certs, "chuzhoy", "127.0.0.1"))
        GTEST_SKIP() << "openssl cannot make a certificate here";
    // The teacher's computer's setting: the server speaks HTTPS on the pupils' port.
    std::filesystem::create_directories(config.Path() / "viradava");
    WriteBytes(config.Path() / "viradava" / "viradava.conf",
               "[Lesson]\nCertificate=" + certs + "/urok.crt\nPrivateKey=" + certs + "/urok.key\n");
    Launch(false);
    TLessonAddress address = server->Address();
    address.CertificateFile = certs + "/urok.crt";

    TPupilSide pupil(address);
    ASSERT_TRUE(pupil.Join(server->Code)) << pupil.Problem;
    // The start comes over the WebSocket, through TLS too: once the socket is open (its opening
    // reports the attempt again), nothing else would bring it.
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.Steps.size() >= 2; }));
    EXPECT_TRUE(pupil.Steps[1].Waiting());
    ASSERT_EQ(server->Console("POST", "/api/v1/console/start").Status, 200);
    ASSERT_TRUE(pupil.Queue.RunUntil([&] { return pupil.Ready; }));
    EXPECT_EQ(pupil.View.Question, "Вопрос 1");
    ASSERT_TRUE(pupil.Answer(2));
    EXPECT_EQ(pupil.View.Question, "Вопрос 2");
    EXPECT_TRUE(pupil.Refusals.empty());

    // A server whose certificate is not the school's, a name the certificate does not hold, and
    // plain HTTP to it: no lesson.
    struct TCase {
        const char* Name;
        TLessonAddress Address;
    };
    const TCase cases[] = {
        {"a stranger's certificate", {"127.0.0.1", server->Port, certs + "/chuzhoy.crt"}},
        {"another name", {"localhost", server->Port, certs + "/urok.crt"}},
        {"plain HTTP", {"127.0.0.1", server->Port}},
        {"no such certificate file", {"127.0.0.1", server->Port, certs + "/net.crt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLessonClient client(c.Address, std::chrono::seconds(2));
        EXPECT_THROW(client.Lesson(), std::exception);
    }
    try {
        TLessonClient(cases[0].Address).Lesson();
    } catch (const ELessonUnreachable& error) {
        EXPECT_NE(std::string(error.what()).find("certificate verify failed"), std::string::npos)
            << error.what();
    }
}

#endif

} // namespace
