// SPDX-License-Identifier: GPL-3.0-or-later
// The pupil's side of a lesson without the network: the addresses, the replies read (and every
// broken one refused), the ticket in the private runtime folder, the waits between tries, --urok
// on the command line, [Lesson] in the setting, and the pupil's flow fed with the replies a
// server's run gives: the testing and result windows get what a run from the file gives them.

#include "core/run/CommandLine.h"
#include "core/run/PupilFlow.h"
#include "lesson/client/LessonReplies.h"
#include "lesson/client/LessonSetting.h"
#include "tests/support/TestRunFixture.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using nlohmann::json;

namespace {

// Each row pairs an input with the host and port it must give. A null Host marks a row that has to
// be refused, and Port is only looked at when Host is set.
TEST(LessonAddress, HostAndPortAreReadAndBadOnesRefused) {
    struct TCase {
        const char* Text;
        const char* Host; // nullptr: refused
        const char* Port;
    };
    // Without a port the default 8740 is filled in. Ports run from 1 to 65535, so 0 and 65536 fall
    // just outside. Brackets keep the colons of an IPv6 address apart from the one before the port
    // and are not part of the host, so an unclosed bracket is refused.
    const TCase cases[] = {
        {"kabinet-12:8740", "kabinet-12", "8740"},
        {"192.168.1.10:80", "192.168.1.10", "80"},
        {"kabinet-12", "kabinet-12", "8740"},
        {"[fe80::1]:9000", "fe80::1", "9000"},
        {"host:0", nullptr, nullptr},
        {"host:65536", nullptr, nullptr},
        {"host:12a", nullptr, nullptr},
        {":8740", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"ho st:1", nullptr, nullptr},
        {"host/x:1", nullptr, nullptr},
        {"[fe80::1:1", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string problem;
        const auto address = ParseLessonAddress(c.Text, problem);
        // A refusal has two parts: no address comes back, and the problem text quotes the input,
        // so that whoever typed it can see what was wrong.
        if (c.Host == nullptr) {
            EXPECT_FALSE(address);
            EXPECT_NE(problem.find(c.Text), std::string::npos) << problem;
        } else {
            // This has to be an ASSERT, because the lines after it dereference the optional.
            ASSERT_TRUE(address) << problem;
            EXPECT_EQ(address->Host, c.Host);
            EXPECT_EQ(address->Port, c.Port);
        }
    }
    // The way back: a host with colons of its own gets its brackets again, or the port could not
    // be told from the address.
    EXPECT_EQ((TLessonAddress{"fe80::1", "9000"}.Text()), "[fe80::1]:9000");
}

// One test splices this into a larger reply as text, another parses it into an object, so it has
// to stay a complete JSON object by itself. The number is a JSON integer while the total is a
// string.
const char* const Question3 =
    R"({"number": 3, "total": "20", "text": "Столица Франции?",
        "answers": ["Париж", "Лион", "Марсель", "Ницца"],
        "testName": "geografiya.t4t", "hint": "geografiya.t4t"})";

TEST(LessonReplies, TheAttemptsStatesAreRead) {
    // A waiting reply needs nothing but its state: neither messages nor a question.
    const TRemoteStep waiting = ReadStep(200, R"({"state": "waiting"})");
    EXPECT_TRUE(waiting.Waiting());

    // Messages and the next question can come in one reply, here the message about the answer just
    // given along with question 3.
    const TRemoteStep asking =
        ReadStep(200, std::string(R"({"messages": ["Неправильно считан ответ!"], "state": "asking",
                             "question": )") +
                          Question3 + "}");
    ASSERT_TRUE(asking.Question);
    EXPECT_EQ(asking.Messages, std::vector<std::string>{"Неправильно считан ответ!"});
    EXPECT_EQ(asking.Question->Number, 3);
    EXPECT_EQ(asking.Question->Total, "20");
    // The answers are indexed from 0, so index 3 is the fourth one, while the answers sent to the
    // server are numbered from 1.
    EXPECT_EQ(asking.Question->Answers[3], "Ницца");

    // One slice has a whole number as its value and the other a fraction, and both must be read.
    const TRemoteStep finished = ReadStep(200, R"({"messages": [], "state": "finished", "result":
        {"testName": "g.t4t", "total": "3", "right": "2", "wrongList": " 2",
         "shownWrongList": " 2", "grade": "3", "gradeError": "", "logHidden": false,
         "log": ["4 - В", "4 - 1", "4 - 2", "4 - 3", "4 - 4", ""],
         "chart": [{"label": "Правильно", "value": 2, "color": "#008000"},
                   {"label": "Неправильно", "value": 1.5, "color": "#FF0000"}],
         "line": "Урок окончен учителем."}})");
    ASSERT_TRUE(finished.Result);
    EXPECT_EQ(finished.Result->Right, "2");
    EXPECT_EQ(finished.Result->Log.size(), 6u);
    ASSERT_EQ(finished.Result->Chart.size(), 2u);
    // The colour arrives as "#RRGGBB" text and is kept as a number, so "#FF0000" becomes 0xFF0000.
    EXPECT_EQ(finished.Result->Chart[1], (TRemoteChartSlice{1.5, "Неправильно", 0xFF0000}));
    EXPECT_EQ(finished.Result->Line, "Урок окончен учителем.");
}

TEST(LessonReplies, ABrokenReplyIsRefusedAndARefusalCarriesTheServersWords) {
    const std::string question = Question3;
    // Each body breaks one rule or more: not JSON or not an object, an unknown state or one of the
    // wrong type, asking without a full question, three answers instead of four, an answer that is
    // a number, a question number too large for a 32-bit int, messages that are not a list, and a
    // colour that is not in the "#RRGGBB" form.
    const std::string broken[] = {
        "",
        "[]",
        "not json",
        R"({"state": "asking"})",
        R"({"state": "elsewhere"})",
        R"({"state": 1})",
        R"({"state": "asking", "question": {"number": "3"}})",
        R"({"state": "asking", "question": {"number": 3, "total": "2", "text": "t",
            "answers": ["1", "2", "3"], "testName": "n", "hint": "h"}})",
        R"({"state": "asking", "question": {"number": 3, "total": "2", "text": "t",
            "answers": ["1", "2", "3", 4], "testName": "n", "hint": "h"}})",
        R"({"state": "asking", "question": {"number": 99999999999, "total": "2", "text": "t",
            "answers": ["1", "2", "3", "4"], "testName": "n", "hint": "h"}})",
        R"({"messages": "one", "state": "waiting"})",
        R"({"state": "finished", "result": {"testName": "g", "total": "3", "right": "2",
            "wrongList": "", "shownWrongList": "нет", "grade": "5", "gradeError": "",
            "logHidden": true, "log": [], "chart": [{"label": "x", "value": 1,
            "color": "green"}], "line": ""}})",
    };
    for (const std::string& body : broken) {
        SCOPED_TRACE(body);
        // The status is 200 throughout, so it is the body alone that causes the exception. A
        // malformed success is an ELessonReplyError, not an ELessonRefused.
        EXPECT_THROW(ReadStep(200, body), ELessonReplyError);
    }
    // A try block is used here instead of EXPECT_THROW because the fields of the exception are
    // checked too. FAIL() is reached only if nothing was thrown.
    try {
        ReadStep(409, R"({"error": "not-started", "message": "Урок ещё не начался."})");
        FAIL();
    } catch (const ELessonRefused& refused) {
        // With an error status, the body's "error" becomes Code, for the program to act on, and
        // its "message" becomes what(), for the pupil to read.
        EXPECT_EQ(refused.Status, 409);
        EXPECT_EQ(refused.Code, "not-started");
        EXPECT_STREQ(refused.what(), "Урок ещё не начался.");
    }
    try {
        // An error page that is not JSON still counts as a refusal and not as a broken reply.
        // There is no code to take from it, so the text has to mention the status, 502.
        ReadJoined(502, "<html>");
        FAIL();
    } catch (const ELessonRefused& refused) {
        EXPECT_EQ(refused.Code, "");
        EXPECT_NE(std::string(refused.what()).find("502"), std::string::npos);
    }
    // A token that is not 32 hexadecimal digits goes neither into a header nor a file.
    EXPECT_THROW(
        ReadJoined(201, R"({"token": "abc\r\nX: y", "attempt": "0123456789abcdef0123456789abcdef",
                                     "state": "waiting"})"),
        ELessonReplyError);
    // A 200 with a valid token and attempt is read as a return to an attempt that already exists,
    // which Resumed reports.
    const TJoined joined = ReadJoined(200, R"({"token": "0123456789abcdef0123456789abcdef",
        "attempt": "fedcba9876543210fedcba9876543210", "state": "running"})");
    EXPECT_TRUE(joined.Resumed);
    EXPECT_EQ(ReadEvent(R"({"event": "started"})"), TLessonEvent::Started);
    EXPECT_EQ(ReadEvent(R"({"event": "replaced"})"), TLessonEvent::Replaced);
    // An event that cannot be parsed gives Other and does not throw, unlike a broken step reply.
    EXPECT_EQ(ReadEvent("{"), TLessonEvent::Other);
}

TEST(LessonReplies, TheBodiesSentAreTheProtocols) {
    // The bodies are parsed before they are compared, so key order and spacing do not matter, but
    // a missing key, an extra one or a number sent as a string fails the test.
    EXPECT_EQ(json::parse(AnswerBody(3, 2)), (json{{"question", 3}, {"answer", 2}}));
    const json join = json::parse(JoinBody(TJoinRequest{"482913", "Иванов Пётр", "7Б", "pc-07", "",
                                                        "0123456789abcdef0123456789abcdef"}));
    // The names of the keys are fixed here: the class goes out as "class" and the token of an
    // earlier attempt as "resume".
    EXPECT_EQ(join, (json{{"code", "482913"},
                          {"name", "Иванов Пётр"},
                          {"class", "7Б"},
                          {"computer", "pc-07"},
                          {"resume", "0123456789abcdef0123456789abcdef"}}));
}

TEST(LessonRetries, TheWaitsDoubleFromAQuarterSecondToFourSeconds) {
    // The wait is 250 ms times 2 to the power of (tries - 1), held at 4000. The fifth try gives
    // 250 * 16 = 4000, and the sixth would give 8000 but stays at 4000. Tries are counted from 1,
    // hence the index tries - 1.
    const long expected[] = {250, 500, 1000, 2000, 4000, 4000, 4000};
    for (int tries = 1; tries <= 7; ++tries)
        EXPECT_EQ(RetryDelay(tries).count(), expected[tries - 1]) << tries;
}

TEST(LessonCommandLine, UrokNamesTheServerInThePlaceOfATest) {
    struct TCase {
        std::vector<std::string> Arguments;
        const char* Server; // nullptr: none
        bool Error;
    };
    // The server may follow as its own argument or after "=". It takes the place of a test file,
    // so giving both is an error. A longer word such as --uroki is not accepted as --urok, and
    // after "--" the same word is no option at all.
    const TCase cases[] = {
        {{"--urok", "kabinet-12:8740"}, "kabinet-12:8740", false},
        {{"--urok=10.0.0.1:9000"}, "10.0.0.1:9000", false},
        {{"--urok"}, nullptr, true},
        {{"--urok="}, nullptr, true},
        {{"--urok", "h:1", "test.t4t"}, nullptr, true},
        {{"--", "--urok"}, nullptr, false},
        {{"--uroki", "h:1"}, nullptr, true},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = ParseCommandLine(c.Arguments);
        SCOPED_TRACE(c.Arguments.front());
        EXPECT_EQ(!line.Error.empty(), c.Error) << line.Error;
        // Where an error is expected, LessonServer is not judged, as the line is refused anyway.
        // It has to be absent only in a valid line that names no server.
        if (c.Server != nullptr)
            EXPECT_EQ(line.LessonServer, std::optional<std::string>(c.Server));
        else
            EXPECT_FALSE(line.LessonServer && !c.Error);
    }
    // "--" still makes a path of what follows.
    EXPECT_EQ(ParseCommandLine({"--", "--urok"}).TestPath, std::optional<std::string>("--urok"));
}

TEST(LessonSettingTest, TheServerIsAnAddressOrAuto) {
    // The file name passed along is not opened: the text comes from memory and the name serves the
    // error messages.
    const auto read = [](const std::string& text) {
        return LessonFromSetting(TIniFile::FromBytes(text), "viradava.conf");
    };
    // No [Lesson] section and a Server without a value both mean that no lesson is set up, which
    // is not an error.
    EXPECT_FALSE(read("[Key]\nKey=1\n"));
    EXPECT_FALSE(read("[Lesson]\nServer=\n"));
    // "auto" gives a setting that is present but default-constructed, with no address in it. That
    // is different from the empty result above, so callers must tell the two apart.
    EXPECT_EQ(read("[Lesson]\nServer=auto\n"), TLessonSetting{});
    EXPECT_EQ(read("[Lesson]\nServer=kabinet-12:8741\n"),
              (TLessonSetting{TLessonAddress{"kabinet-12", "8741"}}));
    // HTTPS: the lesson's certificate, for the server named.
#ifdef _WIN32
    const std::string certificate = "C:\\Viradava\\urok.crt";
#else
    const std::string certificate = "/etc/viradava/urok.crt";
#endif
    // The certificate's path is expected in both places, in the address and in the setting itself.
    // Server names no port here, so 8740 is filled in.
    const TLessonSetting secure{TLessonAddress{"kabinet-12", "8740", certificate}, certificate};
    EXPECT_EQ(read("[Lesson]\nServer=kabinet-12\nCertificate=" + certificate + "\n"), secure);
    // Here the certificate comes with "auto" and a relative path, where the accepted setting above
    // names a server and gives a full path.
    EXPECT_THROW(read("[Lesson]\nServer=auto\nCertificate=urok.crt\n"), ELessonSettingError);
    try {
        read("[Lesson]\nServer=kabinet 12\n");
        FAIL();
    } catch (const ELessonSettingError& error) {
        // The message has to lead to the faulty entry, so it names the file, the section and the
        // key.
        EXPECT_NE(std::string(error.what()).find("viradava.conf, [Lesson] Server"),
                  std::string::npos)
            << error.what();
    }
}

class LessonTicketTest : public ::testing::Test {
protected:
    // The folder is declared before the environment variable because the variable's initialiser
    // reads its path. Members are destroyed in reverse order, so the variable's guard also goes
    // first.
    TTempDir runtimeDir;
#ifdef _WIN32
    TScopedEnv runtime{"LOCALAPPDATA", runtimeDir.Path().string()};
#else
    TScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeDir.Path().string()};
#endif
};

TEST_F(LessonTicketTest, TheTicketIsKeptForTheUserAloneUntilForgotten) {
    // The folder is new for each test, so there is no ticket yet, and a missing file gives an
    // empty result, not an exception.
    EXPECT_FALSE(LoadLessonTicket());
    const TLessonTicket ticket{"kabinet-12:8740",
                               "482913",
                               "Иванов Пётр",
                               "7Б",
                               "0123456789abcdef0123456789abcdef",
                               "fedcba9876543210fedcba9876543210"};
    SaveLessonTicket(ticket);
    const std::string path = LessonTicketPath();
#ifdef _WIN32
    EXPECT_EQ(path, Platform::GetWindowsDirectory() + "\\lesson-token");
#else
    EXPECT_EQ(path, (runtimeDir.Path() / "viradava" / "lesson-token").string());
    struct stat status {};
    // The fields of status mean something only if stat succeeded, hence the ASSERT.
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the file may be read and
    // written by its owner alone, and the folder below is closed to others as well, since the
    // ticket holds the token that resumes the attempt.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((runtimeDir.Path() / "viradava").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
#endif
    EXPECT_EQ(LoadLessonTicket(), ticket);
    ForgetLessonTicket();
    EXPECT_FALSE(std::filesystem::exists(path));
    // A file that is no ticket is none.
    WriteBytes(path, "{\"server\": 1}");
    // The text is valid JSON, but "server" is a number and the other fields are absent. Loading
    // must answer with nothing instead of throwing.
    EXPECT_FALSE(LoadLessonTicket());
}

// The pupil's windows as far as the flow asks them, recorded into the view's events.
class TWindowsRecorder : public IPupilWindows {
public:
    // The recorder writes into the same list as the view, so one sequence shows the order of
    // events across both. It keeps only a reference, so the view has to outlive it.
    explicit TWindowsRecorder(TRecordingView& view) : view_(view) {}
    void ShowError(const char* text) override {
        view_.Events.push_back(std::string("error ") + text);
    }
    void ShowStartWindow() override {}
    void SayOnStandardError(const std::string&) override {}
    std::optional<TPupil> AskPupilName() override { return TPupil{"Иванова Мария", "7а"}; }
    void OpenTestingWindow() override { view_.Events.push_back("open testing"); }
    void RefuseAnswers() override {}
    void ShowAnswerColors(int picked) override {
        view_.Events.push_back("colours " + std::to_string(picked));
    }
    void SetJournalLine(const std::string& line) override {
        view_.Events.push_back("line " + line);
    }
    void CloseStartWindow() override { view_.Events.push_back("close start"); }

private:
    TRecordingView& view_;
};

// The lesson's server as far as the flow speaks to it: the answers it was sent.
class TSentAnswers : public IRemoteTest {
public:
    std::vector<std::pair<int, int>> Sent;
    bool Done = false;
    // The answer is only noted and nothing comes back from here. The test hands the reply to the
    // flow itself, which lets it look at the flow while an answer is still waiting.
    void SendAnswer(int question, int answer) override { Sent.emplace_back(question, answer); }
    void Finished() override { Done = true; }
};

// Builds one section of a test file. QuestionText(1, "2") gives [Question_1] with answers from
// "Ответ 1.1" to "Ответ 1.4" and Right=2, while a null right leaves the Right line out altogether.
std::string QuestionText(int n, const char* right) {
    const std::string q = std::to_string(n);
    std::string text = "[Question_" + q + "]\nQuestion=Вопрос " + q + "\n";
    for (int k = 1; k <= 4; ++k)
        text += "Answer_" + std::to_string(k) + "=Ответ " + q + "." + std::to_string(k) + "\n";
    return right == nullptr ? text : text + "Right=" + right + "\n";
}

// What a server's run shows after a step, as its replies carry it: the question from the
// testing window's fields, or the result from the result window's.
json QuestionOf(const TRecordingView& view) {
    // The window holds the number as text but the protocol wants an integer. std::stoi throws on
    // text without a number, so call this only once a question is shown.
    return {{"number", std::stoi(view.CurrentNumber)},
            {"total", view.Total},
            {"text", view.Question},
            {"answers", {view.Answers[0], view.Answers[1], view.Answers[2], view.Answers[3]}},
            {"testName", view.TestName},
            {"hint", view.Hint}};
}

json ResultOf(const TRecordingView& view, const TTestRun& run) {
    json chart = json::array();
    for (const auto& slice : view.Slices) {
        // Eight characters hold "#", six hexadecimal digits and the terminating zero. The padding
        // in %06X matters: 0x008000 has to come out as "#008000", not "#8000".
        char color[8];
        std::snprintf(color, sizeof color, "#%06X", slice.Color);
        chart.push_back({{"label", slice.Label}, {"value", slice.Value}, {"color", color}});
    }
    // The counts come from the run and the texts from the view. The grade is a fixed value that
    // only makes the reply complete, and the test does not compare it.
    return {{"testName", view.TestName},
            {"total", view.Total},
            {"right", std::to_string(run.RightCount)},
            {"wrongList", run.WrongList},
            {"shownWrongList", run.WrongList},
            {"grade", "3"},
            {"gradeError", ""},
            {"logHidden", view.Log.empty()},
            {"log", view.Log},
            {"chart", chart},
            {"line", ""}};
}

// The testing window's texts and the boxes, in order, until the hand-over; the result window's
// fields are compared as they end, as they are hidden until then.
std::vector<std::string> TestingWindowEvents(const std::vector<std::string>& events) {
    std::vector<std::string> seen;
    for (const std::string& event : events) {
        if (event == "hide testing")
            break;
        // Events outside these kinds, such as "open testing" or "colours 2", come from
        // TWindowsRecorder, which the run from the file does not have. Keeping them would make the
        // two lists differ for no good reason.
        for (const char* kind : {"name ", "total ", "number ", "question ", "answer", "message "})
            if (event.starts_with(kind))
                seen.push_back(event);
    }
    return seen;
}

class LessonFlowTest : public TTestRunFixture {};

// Each plan is played twice: first as a run from the file, whose view is turned into server
// replies after every step, then through the pupil's flow fed with those replies. What the two
// views recorded must agree.
TEST_F(LessonFlowTest, TheServersRepliesShowWhatTheFileShows) {
    // Three questions: the second has no Right, so its answer brings the message and is wrong.
    const std::string plain = "[INFO]\nNumberOfQuestions=3\n" + QuestionText(1, "2") +
                              QuestionText(2, nullptr) + QuestionText(3, "4");
    struct TPlan {
        const char* Name;
        std::vector<int> Answers;
    };
    // The right answers are 2, none and 4. The first plan, 2, 4, 1, gets only question 1 right,
    // and the second, 2, 1, 4, gets questions 1 and 3, so both lists of wrong answers include
    // question 2.
    for (const TPlan& plan : {TPlan{"a wrong answer among right ones", {2, 4, 1}},
                              TPlan{"every answer but the broken one right", {2, 1, 4}}}) {
        SCOPED_TRACE(plan.Name);
        // The file, as the pupil's program runs it alone.
        TRecordingView fileView;
        TTestRun fileRun(fileView, [] { return TestKey; });
        fileRun.TestFileName = MakeTest(plain, "урок.t4t");
        fileRun.StartTestRun();
        // The server's replies, made from the same run step by step.
        std::vector<std::string> replies;
        // The opening question is a reply too, so three answers make four replies and the reply to
        // answer i is replies[i + 1].
        replies.push_back(json{{"state", "asking"}, {"question", QuestionOf(fileView)}}.dump());
        for (int answer : plan.Answers) {
            // The view collects messages over the whole run. Remembering the count lets the reply
            // carry only those this answer brought.
            const std::size_t before = fileView.Messages.size();
            const TAnswerStep step = fileRun.ProcessAnswer(answer);
            json reply = {
                {"messages", std::vector<std::string>(fileView.Messages.begin() +
                                                          static_cast<std::ptrdiff_t>(before),
                                                      fileView.Messages.end())}};
            // ProcessAnswer has already filled the view with either the next question or the
            // result, so the reply is read from the view after the call.
            if (step.Finished) {
                reply["state"] = "finished";
                reply["result"] = ResultOf(fileView, fileRun);
            } else {
                reply["state"] = "asking";
                reply["question"] = QuestionOf(fileView);
            }
            replies.push_back(reply.dump());
        }
        // The run from the file makes a working copy. It has to be gone before the lesson starts,
        // or the check further down that the lesson made none would find this one.
        fileRun.WipeWorkingCopy();

        // The lesson: the same windows fed from the replies.
        TRecordingView view;
        TWindowsRecorder windows(view);
        TSentAnswers server;
        TPupilFlow flow(view, windows);
        flow.RemoteTestReady(server, ReadStep(200, replies[0]));
        flow.TestingWindowActivated();
        for (std::size_t i = 0; i < plan.Answers.size(); ++i) {
            // This confirm must send nothing. It only brings the message box that is taken out of
            // the events before they are compared.
            flow.AnswerConfirmed(); // nothing picked yet
            flow.AnswerPicked(plan.Answers[i]);
            flow.AnswerConfirmed();
            ASSERT_TRUE(flow.AnswerWaiting());
            // While the answer waits, neither another pick nor a second send.
            flow.AnswerPicked(plan.Answers[i] % 4 + 1);
            flow.AnswerConfirmed();
            // The pick made while waiting was the next answer, wrapping round: 2 becomes 3 and 4
            // becomes 1, so it always differs from the real one and stays within 1 to 4. The
            // selection must not have followed it.
            EXPECT_EQ(flow.Run().SelectedAnswer, plan.Answers[i]);
            flow.RemoteStepArrived(ReadStep(200, replies[i + 1]));
            EXPECT_FALSE(flow.AnswerWaiting());
        }
        // An exact count also proves that neither the empty confirm nor the repeated one reached
        // the server.
        ASSERT_EQ(server.Sent.size(), plan.Answers.size());
        for (std::size_t i = 0; i < plan.Answers.size(); ++i)
            EXPECT_EQ(server.Sent[i], std::make_pair(static_cast<int>(i) + 1, plan.Answers[i]));

        // «Выбери ответ.» for each confirm with nothing picked, as the file's testing window says.
        std::vector<std::string> fileEvents = TestingWindowEvents(fileView.Events);
        std::vector<std::string> lessonEvents = TestingWindowEvents(view.Events);
        // Only this one text is removed. Any other message, such as the one for the question
        // without Right, stays in and must match in text and place.
        lessonEvents.erase(
            std::remove(lessonEvents.begin(), lessonEvents.end(), "message Выбери ответ."),
            lessonEvents.end());
        EXPECT_EQ(lessonEvents, fileEvents);
        EXPECT_EQ(view.TestName, fileView.TestName);
        EXPECT_EQ(view.Hint, fileView.Hint);
        EXPECT_EQ(view.WrongList, fileView.WrongList);
        EXPECT_EQ(view.Log, fileView.Log);
        // The loop indexes both lists by the size of one, so a difference in size has to stop the
        // test here.
        ASSERT_EQ(view.Slices.size(), fileView.Slices.size());
        for (std::size_t i = 0; i < view.Slices.size(); ++i) {
            EXPECT_EQ(view.Slices[i].Value, fileView.Slices[i].Value);
            EXPECT_EQ(view.Slices[i].Label, fileView.Slices[i].Label);
            EXPECT_EQ(view.Slices[i].Color, fileView.Slices[i].Color);
        }
        EXPECT_TRUE(view.TestingHidden && view.ResultShown);
        // The result window works out its summary from these, as after the file.
        EXPECT_EQ(flow.Run().RightCount, fileRun.RightCount);
        EXPECT_EQ(flow.Run().WrongList, fileRun.WrongList);
        // The hand-over comes last, after everything the hidden result window holds.
        const auto hide = std::find(view.Events.begin(), view.Events.end(), "hide testing");
        ASSERT_NE(hide, view.Events.end());
        EXPECT_EQ(*(hide + 1), "show result");
        // Nothing of the test on the pupil's disk: no working copy was made.
        EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
        // After the result a confirm is ignored, and the number of answers sent stays as it was.
        flow.AnswerConfirmed();
        EXPECT_EQ(server.Sent.size(), plan.Answers.size());
        // Closing the result window is what makes the flow tell the server's side that it has
        // finished.
        flow.ResultWindowClosed();
        EXPECT_TRUE(server.Done);
    }
}

TEST_F(LessonFlowTest, AnAttemptJoinedAgainGoesOnWhereItStood) {
    TRecordingView view;
    TWindowsRecorder windows(view);
    TSentAnswers server;
    TPupilFlow flow(view, windows);
    json question = json::parse(Question3);
    flow.RemoteTestReady(server,
                         ReadStep(200, json{{"state", "asking"}, {"question", question}}.dump()));
    // Getting the test ready only opens the window. The texts are filled in when the window is
    // activated, so no question event may be here yet.
    EXPECT_EQ(view.Events, std::vector<std::string>{"open testing"});
    flow.TestingWindowActivated();
    // A window can be activated more than once, and the question must still stand as it was.
    flow.TestingWindowActivated();
    EXPECT_EQ(view.CurrentNumber, "3");
    EXPECT_EQ(view.Total, "20");
    EXPECT_EQ(view.Question, "Столица Франции?");
    // The same question again (the lesson's events after a lost connection) changes nothing.
    const std::size_t shown = view.Events.size();
    flow.RemoteStepArrived(ReadStep(200, json{{"state", "asking"}, {"question", question}}.dump()));
    EXPECT_EQ(view.Events.size(), shown);
    // The answer goes out under the question's own number, 3, although it is the first one
    // answered in this flow. Counting from the start of the flow would send 1.
    flow.AnswerPicked(1);
    flow.AnswerConfirmed();
    EXPECT_EQ(server.Sent, (std::vector<std::pair<int, int>>{{3, 1}}));
    // The teacher ends the lesson while the answer waits: the result, with its line.
    flow.RemoteStepArrived(ReadStep(200, R"({"state": "finished", "result":
        {"testName": "geografiya.t4t", "total": "20", "right": "2", "wrongList": " 3 4",
         "shownWrongList": " 3 4", "grade": "2", "gradeError": "", "logHidden": false,
         "log": ["1 - Столица Франции?", "1 - Париж", "1 - Лион", "1 - Марсель", "1 - Ницца", ""],
         "chart": [{"label": "Правильно", "value": 2, "color": "#008000"},
                   {"label": "Неправильно", "value": 18, "color": "#FF0000"}],
         "line": "Урок окончен учителем."}})"));
    // A finished step is accepted in place of the reply to the waiting answer, so the end of the
    // lesson does not leave the pupil stuck in the testing window.
    EXPECT_TRUE(view.ResultShown);
    EXPECT_EQ(view.WrongList, " 3 4");
    // The reply carries the count as the text "2", and the flow puts it into the run as a number,
    // where the result window's summary takes it from.
    EXPECT_EQ(flow.Run().RightCount, 2);
    EXPECT_NE(std::find(view.Events.begin(), view.Events.end(), "line Урок окончен учителем."),
              view.Events.end());
    // A reply that comes after the result changes nothing.
    const std::size_t ended = view.Events.size();
    flow.RemoteStepArrived(ReadStep(200, json{{"state", "asking"}, {"question", question}}.dump()));
    EXPECT_EQ(view.Events.size(), ended);
}

} // namespace
