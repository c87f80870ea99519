// SPDX-License-Identifier: GPL-3.0-or-later
// The lesson server in this process on real sockets of the loopback address: the protocol's
// requests, every bad one refused with its status and message and nothing changed, the join's
// rules, the WebSocket's events, and the same test through the lesson and through the pupil's
// run alone giving the same texts.

#include "core/format/IniFile.h"
#include "core/journal/Journal.h"
#include "core/journal/JournalRecord.h"
#include "core/journal/JournalSetting.h"
#include "core/run/Summary.h"
#include "core/run/TestRun.h"
#include "lesson/server/LessonStore.h"
#include "lesson/server/Server.h"
#include "tests/lesson/LessonClient.h"
#include "tests/support/TestCorpus.h"
#include "tests/support/TestRunFixture.h"
#include "tools/t4t/Results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

constexpr std::array<std::uint8_t, 32> RecordKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

std::string ThreeQuestions() {
    // UTF-8 with its mark, as the reader takes a test for UTF-8.
    return "\xEF\xBB\xBF[INFO]\nNumberOfQuestions=3\n"
           "[Question_1]\nQuestion=Столица Франции?\nAnswer_1=Париж\nAnswer_2=Лион\n"
           "Answer_3=Марсель\nAnswer_4=Ницца\nRight=1\n"
           "[Question_2]\nQuestion=2+2?\nAnswer_1=3\nAnswer_2=4\nAnswer_3=5\nAnswer_4=6\n"
           "Right=2\n"
           "[Question_3]\nQuestion=Сломанный\nAnswer_1=a\nAnswer_2=b\nAnswer_3=c\nAnswer_4=d\n"
           "Right=x\n";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class TLessonServerTest : public TTestRunFixture {
protected:
    std::unique_ptr<TLessonStore> store;
    std::unique_ptr<TLessonServer> server;
    std::thread thread;
    std::uint16_t port = 0, consolePort = 0;
    std::string consoleToken, code;

    ~TLessonServerTest() override { StopServer(); }

    void StartServer(const std::string& plain, bool start = true,
                     const std::string& name = "test.t4t") {
        if (!store)
            store = std::make_unique<TLessonStore>((dir / "urok.sqlite"));
        TLessonSetup setup;
        setup.Test = TIniFile::FromBytes(plain);
        setup.TestName = name;
        setup.TestSha256 = Sha256Hex(plain);
        setup.Computer = "kabinet-12";
        setup.ProgramVersion = "test";
        setup.RecordKey = RecordKey;
        setup.Start = start;
        TServerOptions options;
        options.PupilAddress = "127.0.0.1";
        options.PupilPort = port; // 0 the first time; the same port again after a restart
        server = std::make_unique<TLessonServer>(std::move(setup), *store, options);
        port = server->PupilPort();
        consolePort = server->ConsolePort();
        consoleToken = server->ConsoleUrl().substr(server->ConsoleUrl().find('#') + 1);
        code = server->Lesson().Code();
        thread = std::thread([this] { server->Run(); });
    }

    void StopServer() {
        if (!server)
            return;
        server->Stop();
        thread.join();
        server.reset();
    }

    THttpResult Console(const std::string& method, const std::string& path,
                        const std::string& body = {}) {
        return HttpRequest(consolePort, method, "/api/v1/console/" + path, body, consoleToken);
    }
    std::string Snapshot() { return Console("GET", "lesson").Body; }

    THttpResult Join(const std::string& name, const std::string& className = "7Б",
                     const std::string& extra = {}) {
        return HttpRequest(port, "POST", "/api/v1/join",
                           R"({"code":")" + code + R"(","name":")" + name + R"(","class":")" +
                               className + "\"" + extra + "}");
    }
    THttpResult Answer(const std::string& token, int question, int answer) {
        return HttpRequest(port, "POST", "/api/v1/answer",
                           json{{"question", question}, {"answer", answer}}.dump(), token);
    }
    int AnswersStored() {
        int count = 0;
        for (const TStoredRecord& stored : ReadStoredRecords((dir / "urok.sqlite"))) {
            std::string why;
            count +=
                static_cast<int>(ParseRecord(stored.Record, RecordKey, why)->Record.Answers.size());
        }
        return count;
    }
};

TEST_F(TLessonServerTest, TellsTheLessonAndAsksTheQuestionsWithoutTheRightAnswer) {
    StartServer(ThreeQuestions(), false);
    const THttpResult lesson = HttpRequest(port, "GET", "/api/v1/lesson");
    ASSERT_EQ(lesson.Status, 200);
    EXPECT_EQ(lesson.Json(), json::parse(R"({"protocol":1,"title":"test.t4t","test":"test.t4t",
        "count":"3","computer":"kabinet-12","state":"waiting"})"));

    const THttpResult joined = Join("Иванов Пётр");
    ASSERT_EQ(joined.Status, 201) << joined.Body;
    const std::string token = joined.Json()["token"];
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json(),
              json::parse(R"({"state":"waiting"})"));
    const THttpResult early = Answer(token, 1, 1);
    EXPECT_EQ(early.Status, 409);
    EXPECT_EQ(early.Error(), "not-started");

    ASSERT_EQ(Console("POST", "start").Status, 200);
    EXPECT_EQ(Console("POST", "start").Error(), "not-waiting");
    const THttpResult asked = HttpRequest(port, "GET", "/api/v1/attempt", {}, token);
    EXPECT_EQ(asked.Json(), json::parse(R"({"state":"asking","question":{"number":1,"total":"3",
        "text":"Столица Франции?","answers":["Париж","Лион","Марсель","Ницца"],
        "testName":"test.t4t","hint":"test.t4t"}})"));
    EXPECT_EQ(asked.Body.find("Right"), std::string::npos);

    // The token is kept as its SHA-256 only.
    const std::string database =
        ReadText((dir / "urok.sqlite")) + ReadText((dir / "urok.sqlite-wal"));
    EXPECT_EQ(database.find(token), std::string::npos);
    EXPECT_NE(database.find(Sha256Hex(token)), std::string::npos);

    const THttpResult second = Answer(token, 1, 2);
    ASSERT_EQ(second.Status, 200);
    EXPECT_EQ(second.Json()["messages"], json::array());
    EXPECT_EQ(second.Json()["question"]["number"], 2);
    EXPECT_EQ(Answer(token, 2, 2).Json()["question"]["text"], "Сломанный");
    const THttpResult last = Answer(token, 3, 1);
    ASSERT_EQ(last.Status, 200);
    EXPECT_EQ(last.Json(), json::parse(R"({"messages":["Неправильно считан ответ!"],
        "state":"finished","result":{"testName":"test.t4t","total":"3","right":"1",
        "wrongList":" 1 3","shownWrongList":" 1 3","grade":"2","gradeError":"","logHidden":false,
        "log":["2 - Столица Франции?","2 - Париж","2 - Лион","2 - Марсель","2 - Ницца","",
               "1 - Сломанный","1 - a","1 - b","1 - c","1 - d",""],
        "chart":[{"label":"Правильно","value":1,"color":"#008000"},
                 {"label":"Неправильно","value":2,"color":"#FF0000"}],"line":""}})"));
    // The last reply lost and asked again: the same reply, and one answer.
    EXPECT_EQ(Answer(token, 3, 1).Body, last.Body);
    EXPECT_EQ(Answer(token, 2, 1).Error(), "finished");
    EXPECT_EQ(Answer(token, 3, 2).Error(), "already-answered");
    EXPECT_EQ(HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json()["result"],
              last.Json()["result"]);
    EXPECT_EQ(AnswersStored(), 3);
    const json snapshot = json::parse(Snapshot());
    EXPECT_EQ(snapshot["pupils"][0]["state"], "finished");
    EXPECT_EQ(snapshot["pupils"][0]["grade"], "2");
    EXPECT_EQ(snapshot["questions"], json::parse(R"([{"number":1,"answered":1,"right":0},
        {"number":2,"answered":1,"right":1},{"number":3,"answered":1,"right":0}])"));
}

// Every bad request: its status, its error and message, and nothing changed on the server.
TEST_F(TLessonServerTest, RefusesEveryBadRequestAndChangesNothing) {
    StartServer(ThreeQuestions(), true);
    const std::string token = Join("Иванов Пётр").Json()["token"];
    ASSERT_EQ(Answer(token, 1, 1).Status, 200);
    const std::string unknown(32, 'a');
    const std::string big(5000, ' ');

    struct TCase {
        const char* What;
        std::uint16_t* Port;
        std::string Method, Target, Body, Token;
        int Status;
        std::string Error, Message;
    };
    const std::string join = "/api/v1/join", answer = "/api/v1/answer";
    const std::string c = code;
    const std::string wrongCode = code == "000000" ? "000001" : "000000";
    const std::string tooLong(101, 'a');
    const TCase cases[] = {
        {"a join too big", &port, "POST", join, "{\"code\":\"" + c + "\"}" + big, "", 413,
         "too-large", "Слишком большой запрос."},
        {"a join not JSON", &port, "POST", join, "code=1", "", 400, "bad-request",
         "Неверный запрос."},
        {"a join not an object", &port, "POST", join, "[1,2]", "", 400, "bad-request",
         "Неверный запрос."},
        {"a join without a class", &port, "POST", join, R"({"code":")" + c + R"(","name":"A"})", "",
         400, "bad-request", "Неверный запрос."},
        {"a code not a string", &port, "POST", join, R"({"code":482913,"name":"A","class":"7Б"})",
         "", 400, "bad-request", "Неверный запрос."},
        {"a computer not a string", &port, "POST", join,
         R"({"code":")" + c + R"(","name":"A","class":"7Б","computer":1})", "", 400, "bad-request",
         "Неверный запрос."},
        {"a wrong code", &port, "POST", join,
         R"({"code":")" + wrongCode + R"(","name":"A","class":"7Б"})", "", 403, "wrong-code",
         "Неверный код урока."},
        {"an empty name", &port, "POST", join, R"({"code":")" + c + R"(","name":" ","class":"7Б"})",
         "", 422, "bad-name", "Фамилия и имя: Поле не заполнено."},
        {"a line break in the class", &port, "POST", join,
         R"({"code":")" + c + R"(","name":"A","class":"7\nБ"})", "", 422, "bad-name",
         "Класс: Недопустимый знак: управляющий или невидимый."},
        {"a name too long", &port, "POST", join,
         R"({"code":")" + c + R"(","name":")" + tooLong + R"(","class":"7Б"})", "", 422, "bad-name",
         "Фамилия и имя: Не больше 100 знаков."},
        {"a computer too long", &port, "POST", join,
         R"({"code":")" + c + R"(","name":"A","class":"7Б","computer":")" + std::string(65, 'x') +
             "\"}",
         "", 422, "bad-name", "Компьютер: Не больше 64 знаков."},
        {"a name answering", &port, "POST", join,
         R"({"code":")" + c + R"(","name":" Иванов Пётр","class":"7Б"})", "", 409, "name-taken",
         "Под этим именем в этом классе уже отвечают. Войти снова можно, если учитель "
         "разрешит."},
        {"an unknown token", &port, "GET", "/api/v1/attempt", "", unknown, 401, "unknown-token",
         "Нет такого ученика на уроке."},
        {"a malformed token", &port, "GET", "/api/v1/attempt", "", "zz", 401, "unknown-token",
         "Нет такого ученика на уроке."},
        {"an answer without a token", &port, "POST", answer, R"({"question":2,"answer":1})", "",
         401, "unknown-token", "Нет такого ученика на уроке."},
        {"an answer too big", &port, "POST", answer, R"({"question":2,"answer":1})" + big, token,
         413, "too-large", "Слишком большой запрос."},
        {"an answer not JSON", &port, "POST", answer, "2,1", token, 400, "bad-request",
         "Неверный запрос."},
        {"a question as a text", &port, "POST", answer, R"({"question":"2","answer":1})", token,
         400, "bad-request", "Неверный запрос."},
        {"an answer not whole", &port, "POST", answer, R"({"question":2,"answer":1.0})", token, 400,
         "bad-request", "Неверный запрос."},
        {"an answer missing", &port, "POST", answer, R"({"question":2})", token, 400, "bad-request",
         "Неверный запрос."},
        {"answer 0", &port, "POST", answer, R"({"question":2,"answer":0})", token, 400,
         "bad-answer", "Ответ — число от 1 до 4."},
        {"answer 5", &port, "POST", answer, R"({"question":2,"answer":5})", token, 400,
         "bad-answer", "Ответ — число от 1 до 4."},
        {"a question not asked", &port, "POST", answer, R"({"question":3,"answer":1})", token, 409,
         "not-asked", "Этот вопрос сейчас не задан."},
        {"a question far off", &port, "POST", answer, R"({"question":4294967298,"answer":1})",
         token, 409, "not-asked", "Этот вопрос сейчас не задан."},
        {"another answer to the last", &port, "POST", answer, R"({"question":1,"answer":2})", token,
         409, "already-answered", "На этот вопрос уже дан другой ответ."},
        {"an answer by GET", &port, "GET", answer, "", token, 405, "bad-method",
         "Неверный метод запроса."},
        {"an unknown path", &port, "GET", "/api/v2/lesson", "", "", 404, "not-found",
         "Нет такой страницы."},
        {"the console on the pupils' port", &port, "GET", "/api/v1/console/lesson", "",
         consoleToken, 404, "not-found", "Нет такой страницы."},
        {"the console page on the pupils' port", &port, "GET", "/console", "", "", 404, "not-found",
         "Нет такой страницы."},
        {"the console without its token", &consolePort, "POST", "/api/v1/console/end", "", "", 401,
         "unknown-token", "Неверный ключ пульта."},
        {"the console with a pupil's token", &consolePort, "POST", "/api/v1/console/end", "", token,
         401, "unknown-token", "Неверный ключ пульта."},
        {"a rejoin of no attempt", &consolePort, "POST", "/api/v1/console/rejoin",
         R"({"attempt":"00000000000000000000000000000000"})", consoleToken, 404, "unknown-attempt",
         "Нет такой попытки."},
        {"a pupils' path on the console's port", &consolePort, "GET", "/api/v1/lesson", "",
         consoleToken, 404, "not-found", "Нет такой страницы."},
    };
    const std::string before = Snapshot();
    const int answersBefore = AnswersStored();
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.What);
        const THttpResult r = HttpRequest(*k.Port, k.Method, k.Target, k.Body, k.Token);
        EXPECT_EQ(r.Status, k.Status) << r.Body;
        EXPECT_EQ(r.Error(), k.Error);
        EXPECT_EQ(r.Message(), k.Message);
        EXPECT_EQ(r.Header("content-type"), "application/json");
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_EQ(AnswersStored(), answersBefore);
    // The pupil goes on where it stood.
    EXPECT_EQ(HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json()["question"]["number"],
              2);
}

TEST_F(TLessonServerTest, CapsTheSizesBeforeReadingAndTheConsoleToItsOwnAddress) {
    StartServer(ThreeQuestions(), true);
    // The head says 100,000 bytes and none follow: the refusal comes without waiting for them.
    const std::string refused = RawExchange(port, "POST /api/v1/join HTTP/1.1\r\nHost: x\r\n"
                                                  "Content-Length: 100000\r\n\r\n{");
    EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused;
    EXPECT_NE(refused.find("\"too-large\""), std::string::npos);
    const std::string head = RawExchange(
        port,
        "GET /api/v1/lesson HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n");
    EXPECT_EQ(head.rfind("HTTP/1.1 431", 0), 0u) << head;
    // Another name for the loopback address (a site rebinding its name to it) is refused.
    const THttpResult rebound = HttpRequest(consolePort, "GET", "/api/v1/console/lesson", {},
                                            consoleToken, {{"Host", "evil.example:80"}});
    EXPECT_EQ(rebound.Status, 403);
    EXPECT_EQ(rebound.Error(), "bad-host");
    const THttpResult page = HttpRequest(consolePort, "GET", "/console");
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
    EXPECT_FALSE(page.Header("content-security-policy").empty());
}

TEST_F(TLessonServerTest, LimitsWrongCodesByAddressAndSaysWhenToTryAgain) {
    StartServer(ThreeQuestions(), true);
    auto now = std::chrono::steady_clock::now();
    // Moved on the server's thread between requests only; each request is a full round trip.
    server->Lesson().Now = [&now] { return now; };
    const std::string wrong = code == "000000" ? "000001" : "000000";
    const auto tryCode = [&](const std::string& tried) {
        return HttpRequest(port, "POST", "/api/v1/join",
                           R"({"code":")" + tried + R"(","name":"Петров","class":"7Б"})");
    };
    for (int i = 0; i < TLesson::WrongCodesPerAddress; ++i)
        EXPECT_EQ(tryCode(wrong).Status, 403) << i;
    now += std::chrono::seconds(20);
    for (const std::string& tried : {wrong, code}) {
        const THttpResult limited = tryCode(tried);
        EXPECT_EQ(limited.Status, 429);
        EXPECT_EQ(limited.Error(), "too-many-tries");
        EXPECT_EQ(limited.Header("retry-after"), "40");
        EXPECT_EQ(limited.Message(), "Слишком много неверных кодов. Попробуйте снова через 40 с.");
    }
    EXPECT_EQ(json::parse(Snapshot())["pupils"].size(), 0u);
    now += std::chrono::seconds(40);
    EXPECT_EQ(tryCode(code).Status, 201);
}

TEST_F(TLessonServerTest, LetsAPupilResumeAndTheTeacherLetAnotherMachineTakeOver) {
    StartServer(ThreeQuestions(), true);
    const THttpResult first = Join("Иванов Пётр");
    const std::string token = first.Json()["token"], attempt = first.Json()["attempt"];
    ASSERT_EQ(Answer(token, 1, 1).Status, 200);
    TWsClient events(port, "/api/v1/events");
    events.Send(json{{"token", token}}.dump());

    // The same program again, with its token: the same attempt, the same token.
    const THttpResult resumed = Join("Иванов Пётр", "7Б", R"(,"resume":")" + token + "\"");
    EXPECT_EQ(resumed.Status, 200);
    EXPECT_EQ(resumed.Json()["token"], token);
    EXPECT_EQ(resumed.Json()["attempt"], attempt);
    // A resume under another name is a new join of that name.
    EXPECT_EQ(Join("Сидоров", "7Б", R"(,"resume":")" + token + "\"").Status, 201);

    EXPECT_EQ(Join("Иванов Пётр").Error(), "name-taken");
    const THttpResult let = Console("POST", "rejoin", json{{"attempt", attempt}}.dump());
    ASSERT_EQ(let.Status, 200);
    const THttpResult other = Join("Иванов Пётр");
    ASSERT_EQ(other.Status, 200) << other.Body;
    const std::string newToken = other.Json()["token"];
    EXPECT_NE(newToken, token);
    EXPECT_EQ(other.Json()["attempt"], attempt);
    EXPECT_EQ(events.Read(), R"({"event":"replaced"})");
    EXPECT_EQ(HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Status, 401);
    EXPECT_EQ(
        HttpRequest(port, "GET", "/api/v1/attempt", {}, newToken).Json()["question"]["number"], 2);
    // Once only: a third machine is refused again.
    EXPECT_EQ(Join("Иванов Пётр").Error(), "name-taken");
}

TEST_F(TLessonServerTest, TellsThePupilsAndTheConsoleOverWebSocket) {
    StartServer(ThreeQuestions(), false);
    const std::string token = Join("Иванов Пётр").Json()["token"];
    TWsClient pupil(port, "/api/v1/events");
    pupil.Send(json{{"token", token}}.dump());
    TWsClient console(consolePort, "/api/v1/console/events");
    console.Send(json{{"token", consoleToken}}.dump());
    EXPECT_EQ(json::parse(console.Read())["state"], "waiting");

    ASSERT_EQ(Console("POST", "start").Status, 200);
    EXPECT_EQ(pupil.Read(), R"({"event":"started"})");
    std::string snapshot;
    while (snapshot.empty() || json::parse(snapshot)["state"] != "running")
        snapshot = console.Read();
    ASSERT_EQ(Answer(token, 1, 2).Status, 200);
    const THttpResult ended = Console("POST", "end");
    ASSERT_EQ(ended.Status, 200);
    EXPECT_EQ(json::parse(ended.Body)["state"], "ended");
    EXPECT_EQ(pupil.Read(), R"({"event":"ended"})");

    // The teacher's end: every question not answered wrong, the quiet line, nothing logged.
    const json result = HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json()["result"];
    EXPECT_EQ(result["right"], "0");
    EXPECT_EQ(result["wrongList"], " 1 2 3");
    EXPECT_EQ(result["line"], "Урок окончен учителем.");
    EXPECT_EQ(result["log"].size(), 6u);
    EXPECT_EQ(Join("Новый").Error(), "lesson-ended");

    // Unknown tokens are closed with 1008, messages too big with 1009.
    TWsClient stranger(port, "/api/v1/events");
    stranger.Send(R"({"token":"00000000000000000000000000000000"})");
    EXPECT_EQ(stranger.Read(), "");
    EXPECT_EQ(stranger.CloseCode(), 1008);
    TWsClient flood(port, "/api/v1/events");
    flood.Send(std::string(5000, 'x'));
    EXPECT_EQ(flood.Read(), "");
    EXPECT_EQ(flood.CloseCode(), 1009);
    TWsClient wrongConsole(consolePort, "/api/v1/console/events");
    wrongConsole.Send(json{{"token", token}}.dump());
    EXPECT_EQ(wrongConsole.Read(), "");
    EXPECT_EQ(wrongConsole.CloseCode(), 1008);
}

TEST_F(TLessonServerTest, CarriesTheLessonOnAfterARestart) {
    StartServer(ThreeQuestions(), true);
    const std::string token = Join("Иванов Пётр").Json()["token"];
    ASSERT_EQ(Answer(token, 1, 1).Status, 200);
    const std::string before = Snapshot();
    const std::string oldCode = code;
    const std::uint16_t oldPort = port;
    StopServer();
    StartServer(ThreeQuestions(), false);
    EXPECT_TRUE(server->Lesson().CarriedOn());
    EXPECT_EQ(code, oldCode);
    EXPECT_EQ(port, oldPort);
    // Everything but the connection, which the pupil's program makes again.
    json pupils = json::parse(Snapshot())["pupils"], pupilsBefore = json::parse(before)["pupils"];
    pupils[0].erase("connected");
    pupilsBefore[0].erase("connected");
    EXPECT_EQ(pupils, pupilsBefore);
    // The last answer's reply again, and the next one taken.
    EXPECT_EQ(Answer(token, 1, 1).Json()["question"]["number"], 2);
    EXPECT_EQ(Answer(token, 2, 2).Json()["question"]["number"], 3);
    EXPECT_EQ(AnswersStored(), 2);

    // Another test is another lesson, with another code.
    StopServer();
    port = 0;
    StartServer(ThreeQuestions() + "\n", true);
    EXPECT_FALSE(server->Lesson().CarriedOn());
    EXPECT_NE(code, oldCode);
}

// A test that shuffles its questions and answers asks, after a restart, in the same order as
// before: the plan's seed is the record's.
TEST_F(TLessonServerTest, AShuffledAttemptKeepsItsOrderOverARestart) {
    std::string plain = "[INFO]\nNumberOfQuestions=12\nShuffleQuestions=1\nShuffleAnswers=1\n";
    for (int n = 1; n <= 12; ++n) {
        plain += "[Question_" + std::to_string(n) + "]\nQuestion=Q" + std::to_string(n) + "\n";
        for (int k = 1; k <= 4; ++k)
            plain += "Answer_" + std::to_string(k) + "=A" + std::to_string(n) + "." +
                     std::to_string(k) + "\n";
        plain += "Right=1\n";
    }
    StartServer(plain, true);
    const std::string token = Join("Иванов Пётр").Json()["token"];
    const auto asked = [&] {
        return HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json()["question"];
    };
    std::vector<json> before;
    for (int n = 1; n <= 6; ++n) {
        before.push_back(asked());
        ASSERT_EQ(Answer(token, n, 2).Status, 200);
    }
    const json next = asked();
    const std::string snapshot = Snapshot();
    StopServer();
    StartServer(plain, false);
    EXPECT_EQ(asked(), next);
    EXPECT_EQ(json::parse(Snapshot())["questions"], json::parse(snapshot)["questions"]);
    // The record keeps the test's numbers, the position and the place beside them.
    std::string why;
    const auto record =
        ParseRecord(ReadStoredRecords(dir / "urok.sqlite").at(0).Record, RecordKey, why);
    ASSERT_TRUE(record && record->Record.Plan) << why;
    ASSERT_EQ(record->Record.Answers.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const TJournalAnswer& answer = record->Record.Answers[i];
        EXPECT_EQ(answer.Position, static_cast<int>(i) + 1);
        EXPECT_EQ(answer.Place, 2);
        EXPECT_EQ("Q" + std::to_string(answer.Question), before[i]["text"]);
    }
}

// t4t results --db reads the lesson's records as t4t results reads the same records in a journal
// folder: the same table, figures, JSON and CSV.
TEST_F(TLessonServerTest, TheDatabaseReadsAsTheJournalFolderOfTheSameRecords) {
    StartServer(ThreeQuestions(), true);
    // Under the account that owns the folder's files, as a pupil's record there would be.
    const std::string account = R"(,"account":")" + Platform::AccountName() + "\"";
    const std::string first = Join("Иванов Пётр", "7Б", account).Json()["token"];
    const std::string second = Join("Петрова Анна", "7А", account).Json()["token"];
    Join("Сидоров", "7Б", account);
    for (const auto& [question, answer] : {std::pair{1, 1}, {2, 2}, {3, 1}})
        ASSERT_EQ(Answer(first, question, answer).Status, 200);
    ASSERT_EQ(Answer(second, 1, 3).Status, 200);
    ASSERT_EQ(Console("POST", "end").Status, 200);
    const THttpResult csv = Console("GET", "results.csv");
    StopServer();
    store.reset();

    WriteBytes(dir / LessonKeyName, std::string(RecordKey.begin(), RecordKey.end()));
    const std::string folder = dir / "journal";
    std::filesystem::create_directory(folder);
    for (const TStoredRecord& stored : ReadStoredRecords(dir / "urok.sqlite")) {
        std::string why;
        const auto parsed = ParseRecord(stored.Record, RecordKey, why);
        ASSERT_TRUE(parsed && parsed->Signed) << why;
        WriteBytes(folder + "/" + stored.Attempt + ".json",
                   SerializeRecord(parsed->Record, JournalKey(TestKey)));
    }
    TResultsOptions fromFolder;
    fromFolder.Folder = folder;
    TResultsOptions fromDatabase;
    fromDatabase.Database = dir / "urok.sqlite";
    const std::string table = RunResults(fromFolder, TestKey);
    EXPECT_NE(table.find("Попыток: 3, учеников: 3"), std::string::npos) << table;
    EXPECT_EQ(RunResults(fromDatabase, TestKey), table);
    fromFolder.Json = fromDatabase.Json = true;
    // The same but for the files' owner, which a database has not got.
    json folderJson = json::parse(RunResults(fromFolder, TestKey));
    for (json& attempt : folderJson["attempts"]) {
        EXPECT_EQ(attempt["file_owner"], Platform::AccountName());
        attempt["file_owner"] = nullptr;
    }
    EXPECT_EQ(json::parse(RunResults(fromDatabase, TestKey)), folderJson);
    fromFolder.Json = fromDatabase.Json = false;
    fromFolder.Csv = fromDatabase.Csv = "-";
    const std::string folderCsv = RunResults(fromFolder, TestKey);
    EXPECT_EQ(RunResults(fromDatabase, TestKey), folderCsv);
    // The console's export is the same CSV.
    EXPECT_EQ(csv.Body, folderCsv);
    EXPECT_EQ(csv.Header("content-type"), "text/csv; charset=utf-8");

    // A record changed in the database is marked as changed by hand.
    { TLessonStore reopened(dir / "urok.sqlite"); }
    fromDatabase.Csv.clear();
    WriteBytes(dir / LessonKeyName, std::string(32, 'k'));
    EXPECT_NE(RunResults(fromDatabase, TestKey).find("изменён вручную"), std::string::npos);
}

// What the pupil's program shows for one test and one way of answering it, from its own run.
struct TShown {
    std::vector<std::string> Steps; // per step: the messages, then the question shown after it
    json Result;
};

std::vector<int> Choices(int count) {
    std::vector<int> choices;
    for (int n = 1; n <= count; ++n)
        choices.push_back((n * 7 + count) % 4 + 1);
    return choices;
}

constexpr int MostSteps = 40; // then the lesson is ended

class TSameTextsTest : public TLessonServerTest {
protected:
    // Through the pupil's program alone: the run over the file, with its working copy.
    // Through the pupil's program alone, its class journal written into journalDir.
    TShown Alone(const std::string& plain, const std::string& name, const std::string& journalDir) {
        TRecordingView alone;
        TTestRun pupil(alone, [] { return TestKey; });
        pupil.TestFileName = MakeTest(plain, name);
        TJournal journal(TJournalSetting{journalDir, true});
        journal.SetPupil("Иванов Пётр", "7Б");
        pupil.StartTestRun();
        journal.Begin(pupil);
        TShown shown;
        const auto question = [&] {
            return json{{"number", pupil.QuestionNo},
                        {"total", alone.Total},
                        {"text", alone.Question},
                        {"answers", alone.Answers},
                        {"testName", alone.TestName}}
                .dump();
        };
        shown.Steps.push_back(question());
        std::size_t messages = 0;
        const std::vector<int> choices = Choices(MostSteps);
        bool ended = false;
        for (int step = 0; !pupil.Finished(); ++step) {
            if (step == MostSteps) {
                pupil.EndNow();
                ended = true;
                break;
            }
            journal.Answered(pupil.ProcessAnswer(choices[static_cast<std::size_t>(step)]));
            std::string text = json(std::vector<std::string>(alone.Messages.begin() + messages,
                                                             alone.Messages.end()))
                                   .dump();
            messages = alone.Messages.size();
            shown.Steps.push_back(pupil.Finished() ? text : text + question());
        }
        const TSummary summary =
            MakeSummary(alone.TestName, alone.Total, pupil.RightCount, alone.WrongList);
        const TJournalResult grade = ResultAsShown(alone.Total, pupil.RightCount);
        json chart = json::array();
        for (const auto& slice : alone.Slices) {
            char color[8];
            std::snprintf(color, sizeof color, "#%06X", slice.Color);
            chart.push_back({{"label", slice.Label}, {"value", slice.Value}, {"color", color}});
        }
        shown.Result = {{"testName", summary.TestName},
                        {"total", summary.Total},
                        {"right", summary.RightAnswers},
                        {"wrongList", alone.WrongList},
                        {"shownWrongList", summary.WrongList},
                        {"grade", grade.Grade},
                        {"gradeError", grade.GradeError},
                        {"logHidden", summary.LogHidden},
                        {"log", alone.Log},
                        {"chart", chart},
                        {"line", ended ? "Урок окончен учителем." : ""}};
        return shown;
    }

    // Through the lesson: the same answers over the protocol.
    TShown Lesson(const std::string& plain, const std::string& name) {
        StopServer();
        store.reset();
        std::filesystem::remove_all(dir / "urok.sqlite");
        std::filesystem::remove_all(dir / "urok.sqlite-wal");
        std::filesystem::remove_all(dir / "urok.sqlite-shm");
        port = 0;
        StartServer(plain, true, name);
        const std::string token = Join("Иванов Пётр").Json()["token"];
        TShown shown;
        const auto question = [](json q) {
            q.erase("hint");
            return q.dump();
        };
        json state = HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json();
        shown.Steps.push_back(question(state["question"]));
        const std::vector<int> choices = Choices(MostSteps);
        for (int step = 0; state["state"] == "asking"; ++step) {
            if (step == MostSteps) {
                Console("POST", "end");
                state = HttpRequest(port, "GET", "/api/v1/attempt", {}, token).Json();
                break;
            }
            state =
                Answer(token, state["question"]["number"], choices[static_cast<std::size_t>(step)])
                    .Json();
            const std::string text = state["messages"].dump();
            shown.Steps.push_back(state["state"] == "asking" ? text + question(state["question"])
                                                             : text);
        }
        shown.Result = state["result"];
        return shown;
    }
};

TEST_F(TSameTextsTest, TheLessonShowsWhatThePupilsProgramShowsAlone) {
    std::vector<std::pair<std::string, std::string>> tests;
    for (const char* example : {"geografiya", "matematika", "oshibki"})
        tests.push_back({std::string(example) + ".t4t",
                         ReadText(std::string(EXAMPLES_SOURCE_DIR) + "/" + example + ".txt")});
    for (const TCorpusTest& corpus : VariedTests(24, 2027)) {
        if (corpus.Name.ends_with(".t4t"))
            tests.push_back({corpus.Name, corpus.Bytes});
    }
    ASSERT_GT(tests.size(), 10u);
    int journals = 0;
    for (const auto& [name, plain] : tests) {
        SCOPED_TRACE(name);
        const std::string journalDir = dir / ("journal-" + name);
        std::filesystem::create_directory(journalDir);
        const TShown alone = Alone(plain, name, journalDir);
        const TShown lesson = Lesson(plain, name);
        EXPECT_EQ(lesson.Steps, alone.Steps);
        EXPECT_EQ(lesson.Result, alone.Result);
        if (lesson.Result["line"] != "")
            continue; // ended by the teacher: the pupil's program alone has no such end
        // The journal's table of the attempt: the same counts, grade, state and figures per
        // question from the lesson's database as from the pupil's own record.
        ++journals;
        WriteBytes(dir / LessonKeyName, std::string(RecordKey.begin(), RecordKey.end()));
        TResultsOptions fromFolder, fromDatabase;
        fromFolder.Folder = journalDir;
        fromDatabase.Database = dir / "urok.sqlite";
        fromFolder.Json = fromDatabase.Json = true;
        const auto table = [](const std::string& report) {
            json parsed = json::parse(report);
            json rows = json::array();
            for (json attempt : parsed["attempts"]) {
                for (const char* own : {"file", "attempt", "test_sha256", "started", "started_utc",
                                        "offset", "host", "account", "file_owner", "other_owner"})
                    attempt.erase(own);
                rows.push_back(attempt);
            }
            json questions = json::array();
            for (const json& test : parsed["tests"])
                questions.push_back(test["questions"]);
            return json{{"attempts", rows}, {"questions", questions}};
        };
        const json fromPupil = table(RunResults(fromFolder, TestKey));
        EXPECT_EQ(fromPupil["attempts"].size(), 1u);
        EXPECT_EQ(table(RunResults(fromDatabase, TestKey)), fromPupil);
    }
    EXPECT_GT(journals, 10);
}

} // namespace
