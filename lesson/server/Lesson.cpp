// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/server/Lesson.h"

#include "core/format/TestFormat.h"
#include "core/journal/JournalRecord.h"
#include "core/journal/PupilName.h"
#include "core/run/Summary.h"
#include "core/run/TestRun.h"
#include "core/system/Digest.h"
#include "core/system/Errors.h"
#include "tools/t4t/Results.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

using nlohmann::json;

namespace {

// Runs one lesson: pupils join with a code and answer the test question by question, while the
// teacher's console watches, starts and ends it. HandlePupil and HandleConsole route the requests.
// Each pupil has a TAttempt, whose TTestRun writes into a TCaptureView that the JSON replies are
// built from. A change is made in memory first, queued to the store by Commit and answered from
// its callback, so success is reported after the save. The answers as given and the plan's seed
// are what RebuildRun needs to restore an attempt, after a restart or a failed save.
const char* const EndedLine = "Урок окончен учителем.";

// What the test run writes, kept as the windows would show it.
class TCaptureView : public ITestRunView {
public:
    std::string TestName, Hint, Total, Question, Answers[4], WrongList;
    std::vector<std::string> Log;
    std::vector<std::pair<double, std::pair<std::string, TColorRgb>>> Slices;
    // Nothing in the view empties this list, so whoever feeds the run an answer clears it first;
    // otherwise a reply would repeat the messages of earlier steps.
    std::vector<std::string> Messages; // of the last step

    void SetTestName(const std::string& name, const std::string& hint) override {
        TestName = name;
        Hint = hint;
    }
    void SetTotal(const std::string& text) override { Total = text; }
    void SetCurrentNumber(const std::string&) override {}
    void SetQuestion(const std::string& text) override { Question = text; }
    // k counts from 1 to 4, the array from 0.
    void SetAnswer(int k, const std::string& text) override { Answers[k - 1] = text; }
    // The window steps leave nothing to keep: the replies tell asking from finished by their
    // "state" field.
    void HideTestingWindow() override {}
    void ShowResultWindow() override {}
    void SetWrongList(const std::string& text) override { WrongList = text; }
    void AppendLogLine(const std::string& line) override { Log.push_back(line); }
    void ClearChart() override { Slices.clear(); }
    void AddChartSlice(double value, const std::string& label, TColorRgb color) override {
        Slices.push_back({value, {label, color}});
    }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
};

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The high half of the byte goes first, so 0x3A becomes "3a".
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

// 128 random bits as 32 lowercase hexadecimal digits.
std::string NewToken() {
    std::uint8_t bytes[16];
    // Going on without random bytes would hand out a guessable token, so the failure is thrown.
    // Join calls this before it changes any attempt, so a throw there leaves the lesson as it was.
    if (!RandomBytes(bytes, sizeof bytes))
        throw std::runtime_error("Система не дала случайных чисел.");
    return Hex(bytes, sizeof bytes);
}

// Only the form NewToken makes is accepted. Capital hexadecimal digits are refused, since tokens
// are looked up by the SHA-256 of their text, and another spelling would have another digest.
bool IsToken(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// 6 decimal digits, uniform: a 32-bit draw below a multiple of a million.
std::string NewCode(const std::vector<std::string>& recent) {
    for (;;) {
        std::uint32_t value = 0;
        if (!RandomBytes(reinterpret_cast<std::uint8_t*>(&value), sizeof value))
            throw std::runtime_error("Система не дала случайных чисел.");
        // 4294000000 is the largest multiple of a million that fits in 32 bits. Without the redraw
        // the remainders 0 to 967295 would come up slightly more often than the rest.
        if (value >= 4294000000u)
            continue;
        char text[8];
        // Leading zeros are kept: a draw of 4293000042 gives "000042". The code is therefore text
        // everywhere and is compared as text.
        std::snprintf(text, sizeof text, "%06u", value % 1000000u);
        if (std::find(recent.begin(), recent.end(), text) == recent.end())
            return text;
    }
}

std::string ColorText(TColorRgb color) {
    char text[8];
    // The mask keeps the number to six digits, so "#", the digits and the closing zero fill the 8
    // characters exactly; 0xFF8000 gives "#FF8000".
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(color & 0xFFFFFF));
    return text;
}

// A slice's value: an integer when it is a whole number, as the counts are.
json ChartValue(double value) {
    if (value == static_cast<double>(static_cast<std::int64_t>(value)) && value > -9.0e15 &&
        value < 9.0e15)
        return static_cast<std::int64_t>(value);
    return value;
}

json ErrorBody(const std::string& code, const std::string& message) {
    return json{{"error", code}, {"message", message}};
}

THttpReply JsonReply(int status, const json& body) {
    // dump() throws on a string that is not valid UTF-8, so the texts put into a body have to be
    // UTF-8.
    return THttpReply{status, body.dump(), "application/json", {}};
}

// Null stands for both a missing field and one that is not a string. The pointer leads into body,
// so it is good only as long as body lives unchanged.
const std::string* StringField(const json& body, const char* name) {
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The journal's answer of a step: the test's numbers of the question and the answer, and with a
// plan the position and the place the pupil saw, as the pupil's program records them.
TJournalAnswer JournalAnswerOf(const TAnswerStep& step, bool planned, const TJournalTime& at) {
    TJournalAnswer answer;
    // A zero in FileQuestion or FileChosen means the step has no separate number in the test, and
    // the shown one is used. If the test's question 7 is asked third and its answer 4 stands in
    // place 2, the record gets Question 7, Chosen 4, Position 3 and Place 2.
    answer.Question = step.FileQuestion != 0 ? step.FileQuestion : step.Question;
    answer.Chosen = step.FileChosen != 0 ? step.FileChosen : step.Chosen;
    if (planned) {
        answer.Position = step.Question;
        answer.Place = step.Chosen;
    }
    answer.Right = step.Right;
    answer.At = at;
    return answer;
}

} // namespace

THttpReply ErrorReply(int status, const std::string& code, const std::string& message) {
    return JsonReply(status, ErrorBody(code, message));
}

// One pupil's pass through the test. Lesson maps hold plain pointers to it, so it lives on the
// heap behind a unique_ptr and is not moved. Seed and Given are the source that the run, the view,
// the record's answers and the last reply can be rebuilt from.
struct TLesson::TAttempt {
    TJournalRecord Record;
    std::string TokenSha256;
    bool MayRejoin = false;
    std::string Line;          // the result window's quiet line
    std::uint64_t Seed = 0;    // of the attempt's plan, kept in the record, so that a rebuilt run
                               // asks in the same order
    std::vector<TGiven> Given; // every answer taken, as given
    // Run writes into this object for as long as it exists. Declared before Run, it is destroyed
    // after it, and RebuildRun assigns to it in place so that its address stays the same.
    TCaptureView View;
    std::unique_ptr<TTestRun> Run;
    // Zero means that no answer has been taken yet, so there is nothing to replay.
    std::int32_t LastQuestion = 0; // the question last answered and how, for a replay
    std::int32_t LastChosen = 0;
    std::string LastReply;
    // A count and not a flag, because one pupil may have several sockets open; closing one of them
    // must not make the others look closed.
    int Sockets = 0;
    TClock::time_point LastSeen{};
    // The connection state as ConnectedStatesAged last found it, kept to notice when it changes.
    bool ShownConnected = false;

    // Needs Run, so RebuildRun has to come before the attempt is put where other methods can find
    // it.
    bool Finished() const { return Run->Finished(); }
    const std::string& Id() const { return Record.Attempt; }
};

// Carries on the lesson the store holds open for this test, recognised by the test's SHA-256, or
// else begins a new one. For a carried on lesson the stored code, state and port count, and the
// setup's Start and Port are not used.
TLesson::TLesson(TLessonSetup setup, TLessonStore& store, ILessonOutlet& outlet)
    : setup_(std::move(setup)), store_(store), outlet_(outlet) {
    if (setup_.Title.empty())
        setup_.Title = ExtractTestName(setup_.TestName);
    // Made anew at each construction and not put into the store, so a console token from before a
    // restart no longer works, while the pupils' tokens do.
    consoleToken_ = NewToken();
    {
        // The total as the testing window shows it (a test that draws some of its questions
        // shows their number), from a run of its own.
        TCaptureView probe;
        TTestRun run(probe, [] { return TCryptKey{}; });
        run.StartTestRun(*setup_.Test, setup_.TestName);
        shownTotal_ = probe.Total;
    }
    // Pupils can go on after a restart with the tokens they hold: each attempt comes back under
    // its stored token digest, with its run brought forward to the question it had reached.
    if (auto stored = store_.OpenLessonOf(setup_.TestSha256)) {
        carriedOn_ = true;
        lessonId_ = stored->Lesson.Id;
        code_ = stored->Lesson.Code;
        state_ = stored->Lesson.State;
        storedPort_ = stored->Lesson.Port;
        for (const TAttemptRow& row : stored->Attempts) {
            auto attempt = std::make_unique<TAttempt>();
            std::string why;
            // The fields are the row's; the answers are the answers table's, in order.
            attempt->Record.Attempt = row.Attempt;
            attempt->Record.ProgramVersion = setup_.ProgramVersion;
            attempt->Record.PupilName = row.Name;
            attempt->Record.PupilClass = row.Class;
            attempt->Record.Host = row.Computer;
            attempt->Record.Account = row.Account;
            attempt->Record.TestFile = setup_.TestName;
            attempt->Record.TestSha256 = setup_.TestSha256;
            // Of the signed record only the start time and the plan's seed are read here. The seed
            // must be in place before RebuildRun, because the stored answers are places in the
            // order which that seed gives.
            if (const auto parsed = ParseRecord(row.Record, setup_.RecordKey, why)) {
                attempt->Record.Started = parsed->Record.Started;
                if (parsed->Record.Plan)
                    attempt->Seed = parsed->Record.Plan->Seed;
            }
            // The answers as the pupil gave them: the question asked and the place chosen.
            for (const TAnswerRow& answer : stored->Answers) {
                if (answer.Attempt == row.Attempt)
                    attempt->Given.push_back(
                        {answer.Question, answer.Chosen, {answer.At, answer.AtOffset}});
            }
            attempt->TokenSha256 = row.TokenSha256;
            attempt->MayRejoin = row.MayRejoin;
            RebuildRun(*attempt);
            // The maps take the plain pointer before the unique_ptr is moved into attempts_. The
            // move hands over ownership only; the attempt itself stays at the same address.
            byToken_[attempt->TokenSha256] = attempt.get();
            byId_[attempt->Id()] = attempt.get();
            attempts_.push_back(std::move(attempt));
        }
        // The lesson already has its row and its id, so a carried on lesson must not reach
        // AddLesson below.
        return;
    }
    // A code from one of the last 100 lessons is not given again, so an old join link does not
    // lead into this lesson.
    code_ = NewCode(store_.RecentCodes(100));
    state_ = setup_.Start ? "running" : "waiting";
    storedPort_ = setup_.Port;
    TLessonRow row;
    row.Code = code_;
    row.TestSha256 = setup_.TestSha256;
    row.TestFile = setup_.TestName;
    row.Title = setup_.Title;
    row.State = state_;
    row.Created = JournalNow().UnixSeconds;
    row.Port = setup_.Port;
    // Called directly and not through Commit, since the id it returns is needed in the rows
    // written later.
    lessonId_ = store_.AddLesson(row);
}

TLesson::~TLesson() = default;

// The run again from its first question, fed the answers the record keeps, which it checks again
// (what was right is what the test says); the last step's reply is kept for a replay.
void TLesson::RebuildRun(TAttempt& attempt) {
    attempt.View = TCaptureView();
    attempt.Run = std::make_unique<TTestRun>(attempt.View, [] { return TCryptKey{}; });
    // Zero means no seed yet. Once drawn, the seed is kept, so later rebuilds ask the questions in
    // the same order and the places in Given keep their meaning.
    if (attempt.Seed == 0)
        attempt.Seed = RandomPlanSeed();
    // Set before StartTestRun, so that the plan read just below is made from this seed.
    attempt.Run->SeedSource = [seed = attempt.Seed] { return seed; };
    attempt.Run->StartTestRun(*setup_.Test, setup_.TestName);
    if (const std::optional<TAttemptPlan>& plan = attempt.Run->Plan())
        attempt.Record.Plan = TJournalPlan{plan->Seed, plan->Questions, plan->Answers};
    else
        attempt.Record.Plan.reset();
    attempt.LastQuestion = attempt.LastChosen = 0;
    attempt.LastReply.clear();
    attempt.Record.Answers.clear();
    attempt.Record.State = TJournalState::InProgress;
    attempt.Record.Result.reset();
    attempt.Record.Ended.reset();
    for (const TGiven& answer : attempt.Given) {
        // A run that has finished takes no further answers, so anything left in Given is passed
        // over.
        if (attempt.Run->Finished())
            break;
        attempt.View.Messages.clear();
        const TAnswerStep step = attempt.Run->ProcessAnswer(answer.Chosen);
        // The time is the one kept with the answer and not the present one, so a rebuilt record
        // shows when the pupil really answered.
        Record(attempt, step, answer.At);
        attempt.LastQuestion = answer.Question;
        attempt.LastChosen = answer.Chosen;
        attempt.LastReply = StepReply(attempt, step);
    }
}

// Call it once for each step ProcessAnswer returns, and before RowOf, which copies the record. The
// step that finishes the test also closes the record, with the time of that answer as its end.
void TLesson::Record(TAttempt& attempt, const TAnswerStep& step, const TJournalTime& at) {
    TJournalRecord& record = attempt.Record;
    record.Answers.push_back(JournalAnswerOf(step, record.Plan.has_value(), at));
    if (step.Finished) {
        record.State = TJournalState::Finished;
        record.Ended = at;
        record.Result = ResultAsShown(step.Total, step.RightCount);
    }
}

// Has to be called straight after the step, while the view still holds its messages. By then the
// view shows the next question, so the reply to an answer brings that question along, or the
// result after the last one.
std::string TLesson::StepReply(const TAttempt& attempt, const TAnswerStep& step) const {
    json reply{{"messages", attempt.View.Messages}};
    if (step.Finished) {
        reply["state"] = "finished";
        reply["result"] = ResultValue(attempt);
    } else {
        reply["state"] = "asking";
        reply["question"] = QuestionValue(attempt);
    }
    return reply.dump();
}

std::string TLesson::QuestionJson(const TAttempt& attempt) const {
    return QuestionValue(attempt).dump();
}

std::string TLesson::ResultJson(const TAttempt& attempt) const {
    return ResultValue(attempt).dump();
}

// The number sent here is the run's current one, and the pupil has to send it back as "question":
// Answer refuses a different number, except the one answered last.
json TLesson::QuestionValue(const TAttempt& attempt) const {
    const TCaptureView& view = attempt.View;
    return json{{"number", attempt.Run->QuestionNo},
                {"total", view.Total},
                {"text", view.Question},
                {"answers", {view.Answers[0], view.Answers[1], view.Answers[2], view.Answers[3]}},
                {"testName", view.TestName},
                {"hint", view.Hint}};
}

json TLesson::ResultValue(const TAttempt& attempt) const {
    const TCaptureView& view = attempt.View;
    // The summary gives the texts as the result window shows them, and ResultAsShown gives the
    // grade. The list of wrong answers goes out twice, as the run wrote it and as the summary
    // shows it.
    const TSummary summary =
        MakeSummary(view.TestName, view.Total, attempt.Run->RightCount, view.WrongList);
    const TJournalResult shown = ResultAsShown(view.Total, attempt.Run->RightCount);
    json chart = json::array();
    for (const auto& slice : view.Slices)
        chart.push_back({{"label", slice.second.first},
                         {"value", ChartValue(slice.first)},
                         {"color", ColorText(slice.second.second)}});
    return json{{"testName", summary.TestName},
                {"total", summary.Total},
                {"right", summary.RightAnswers},
                {"wrongList", view.WrongList},
                {"shownWrongList", summary.WrongList},
                {"grade", shown.Grade},
                {"gradeError", shown.GradeError},
                {"logHidden", summary.LogHidden},
                {"log", view.Log},
                {"chart", chart},
                {"line", attempt.Line}};
}

// Call it after the attempt has been changed. The record is copied at this moment, so later
// answers do not alter a row that is already queued, and signing does not touch the live record.
TAttemptRow TLesson::RowOf(const TAttempt& attempt) const {
    const TJournalRecord& r = attempt.Record;
    TAttemptRow row{r.Attempt, lessonId_, attempt.TokenSha256, r.PupilName, r.PupilClass,
                    r.Host,    r.Account, attempt.MayRejoin,   {},          {}};
    // Serialized and signed on the committer's thread, from a copy of the record as it is now.
    row.Sign = [record = r, key = setup_.RecordKey] { return SerializeRecord(record, key); };
    return row;
}

// For changing a lesson the store already has: only the id, the state and the port are filled in,
// and the other fields keep their defaults. The full row is written once, in the constructor.
TLessonRow TLesson::LessonRow() const {
    TLessonRow row;
    row.Id = lessonId_;
    row.State = state_;
    row.Port = storedPort_;
    return row;
}

void TLesson::KeepPort(std::int32_t port) {
    // A port that is already stored costs no write. Otherwise it is queued without a callback, as
    // no request waits for the outcome.
    if (port == storedPort_)
        return;
    storedPort_ = port;
    TStoreWrite write;
    write.Lesson = LessonRow();
    store_.Enqueue(std::move(write), {});
}

// Queues a write and passes its outcome to done through the outlet's Post, not from within the
// store's callback. Callers change the memory before this call, so done(false) is the place to
// undo that. The callbacks hold this, so the lesson must outlive the writes it has queued.
void TLesson::Commit(TStoreWrite write, std::function<void(bool)> done) {
    store_.Enqueue(std::move(write), [this, done = std::move(done)](bool ok) mutable {
        outlet_.Post([done = std::move(done), ok] { done(ok); });
    });
}

TLesson::TAttempt* TLesson::ByToken(const std::string& authorization) {
    static constexpr std::string_view Scheme = "Bearer ";
    // "Bearer " has 7 characters and a token 32, so a proper header is exactly 39 long. The length
    // is checked before the text is cut and hashed.
    if (authorization.size() != Scheme.size() + 32 ||
        authorization.compare(0, Scheme.size(), Scheme) != 0)
        return nullptr;
    const std::string token = authorization.substr(Scheme.size());
    if (!IsToken(token))
        return nullptr;
    // The map is keyed by the digest, as is the store's row; the token itself is kept by the pupil
    // alone.
    const auto it = byToken_.find(Sha256Hex(token));
    return it == byToken_.end() ? nullptr : it->second;
}

bool TLesson::IsConsoleToken(std::string_view token) const {
    // The lengths must agree first, because SameBytes reads token.size() bytes from both sides.
    return token.size() == consoleToken_.size() &&
           SameBytes(token.data(), consoleToken_.data(), token.size());
}

namespace {

THttpReply UnknownToken() {
    return ErrorReply(401, "unknown-token", "Нет такого ученика на уроке.");
}

THttpReply BadRequest() {
    return ErrorReply(400, "bad-request", "Неверный запрос.");
}

THttpReply NotFound() {
    return ErrorReply(404, "not-found", "Нет такой страницы.");
}

THttpReply BadMethod() {
    return ErrorReply(405, "bad-method", "Неверный метод запроса.");
}

} // namespace

// Each path ends in one call of respond, either here or later from a commit's callback. For an
// attempt's requests the token is checked before the method, so a wrong token gets 401 even with a
// wrong method.
void TLesson::HandlePupil(const THttpRequest& request, TRespond respond) {
    if (request.Path == "/api/v1/lesson") {
        if (request.Method != "GET")
            return respond(BadMethod());
        return respond(JsonReply(200, json{{"protocol", 1},
                                           {"title", setup_.Title},
                                           {"test", setup_.TestName},
                                           {"count", shownTotal_},
                                           {"computer", setup_.Computer},
                                           {"state", state_}}));
    }
    if (request.Path == "/api/v1/join") {
        if (request.Method != "POST")
            return respond(BadMethod());
        return Join(request, std::move(respond));
    }
    if (request.Path == "/api/v1/attempt" || request.Path == "/api/v1/answer") {
        TAttempt* attempt = ByToken(request.Authorization);
        if (!attempt)
            return respond(UnknownToken());
        // Read before LastSeen is renewed. A pupil already known as connected causes no message to
        // the console here; one who had dropped out does, because the request makes them connected
        // again.
        const bool wasConnected = attempt->Sockets > 0 || attempt->ShownConnected;
        attempt->LastSeen = Now();
        if (!wasConnected)
            outlet_.Changed();
        if (request.Path == "/api/v1/attempt") {
            if (request.Method != "GET")
                return respond(BadMethod());
            return respond(AttemptState(*attempt));
        }
        if (request.Method != "POST")
            return respond(BadMethod());
        return Answer(*attempt, request, std::move(respond));
    }
    respond(NotFound());
}

// Tells whether this address has to wait before trying a code, and if so fills reply. Wrong tries
// older than CodeWindow are dropped first; then the address's own limit is looked at, and after it
// the limit for all addresses together.
bool TLesson::LimitedTries(const std::string& peer, THttpReply& reply) {
    const TClock::time_point now = Now();
    const auto expire = [&](std::deque<TClock::time_point>& times) {
        while (!times.empty() && now - times.front() >= CodeWindow)
            times.pop_front();
    };
    expire(wrongInAll_);
    auto it = wrongByPeer_.find(peer);
    if (it != wrongByPeer_.end()) {
        expire(it->second);
        if (it->second.empty()) {
            // An address with no recent wrong tries loses its entry, so the map does not keep
            // empty lists for those who come back.
            wrongByPeer_.erase(it);
            it = wrongByPeer_.end();
        }
    }
    const std::deque<TClock::time_point>* full = nullptr;
    if (it != wrongByPeer_.end() && it->second.size() >= WrongCodesPerAddress)
        full = &it->second;
    else if (wrongInAll_.size() >= WrongCodesInAll)
        full = &wrongInAll_;
    if (!full)
        return false;
    // A place becomes free when the oldest try leaves the window. The added 999 ms round up to a
    // whole second: with 12.3 s left the reply says 13, so a pupil who waits that long is not
    // refused again for the same try.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(
                          full->front() + CodeWindow - now + std::chrono::milliseconds(999))
                          .count();
    const std::string seconds = std::to_string(std::max<long long>(1, wait));
    reply = ErrorReply(429, "too-many-tries",
                       "Слишком много неверных кодов. Попробуйте снова через " + seconds + " с.");
    reply.Headers.emplace_back("Retry-After", seconds);
    return true;
}

void TLesson::Join(const THttpRequest& request, TRespond respond) {
    // With false as the last argument the parser returns a discarded value on bad JSON and does
    // not throw.
    const json body = json::parse(request.Body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return respond(BadRequest());
    const std::string* code = StringField(body, "code");
    const std::string* name = StringField(body, "name");
    const std::string* className = StringField(body, "class");
    if (!code || !name || !className)
        return respond(BadRequest());
    // These fields may be left out, but one that is present with another type makes the whole
    // request bad.
    for (const char* optional : {"computer", "account", "resume"}) {
        if (body.contains(optional) && !body[optional].is_string())
            return respond(BadRequest());
    }
    THttpReply limited;
    // Comes before the comparison of the code, so even the right code is refused during the wait;
    // otherwise guessing could go on unhindered. Malformed requests were turned away above and do
    // not count as tries.
    if (LimitedTries(request.Peer, limited))
        return respond(std::move(limited));
    if (*code != code_) {
        const TClock::time_point now = Now();
        // New times go to the back of both lists, which keeps the oldest in front, as LimitedTries
        // relies on.
        wrongByPeer_[request.Peer].push_back(now);
        wrongInAll_.push_back(now);
        return respond(ErrorReply(403, "wrong-code", "Неверный код урока."));
    }
    if (state_ == "ended")
        return respond(ErrorReply(410, "lesson-ended", "Урок уже окончен."));
    struct TField {
        const char* Name;
        const char* Label;
        std::size_t Longest;
    };
    const TField fields[] = {{"name", "Фамилия и имя", MaxPupilNameLength},
                             {"class", "Класс", MaxPupilNameLength},
                             {"computer", "Компьютер", 64},
                             {"account", "Учётная запись", 64}};
    for (const TField& field : fields) {
        const std::string* value = StringField(body, field.Name);
        if (!value)
            continue;
        const std::string problem = PupilNameProblem(*value, field.Longest);
        if (!problem.empty())
            return respond(ErrorReply(422, "bad-name", std::string(field.Label) + ": " + problem));
    }
    // Trimmed before the comparison below, so that a new name is compared in the form the earlier
    // ones were stored in.
    const std::string pupilName = TrimPupilName(*name);
    const std::string pupilClass = TrimPupilName(*className);
    TAttempt* same = nullptr; // answering under this name and class
    // A finished attempt does not hold its name: the same pupil may join again and gets a new
    // attempt.
    for (const auto& attempt : attempts_) {
        if (attempt->Record.PupilName == pupilName && attempt->Record.PupilClass == pupilClass &&
            !attempt->Finished())
            same = attempt.get();
    }
    const std::string token = NewToken();
    const std::string tokenSha = Sha256Hex(token);
    // A pupil who still has a token gets the same attempt back, without the teacher's permission
    // and without a write. Name and class must match the attempt; a token that does not fit is no
    // error, and the request goes on as an ordinary join.
    if (const std::string* resume = StringField(body, "resume")) {
        const auto it = IsToken(*resume) ? byToken_.find(Sha256Hex(*resume)) : byToken_.end();
        if (it != byToken_.end() && it->second->Record.PupilName == pupilName &&
            it->second->Record.PupilClass == pupilClass) {
            TAttempt& attempt = *it->second;
            attempt.LastSeen = Now();
            outlet_.Changed();
            return respond(JsonReply(
                200, json{{"token", *resume}, {"attempt", attempt.Id()}, {"state", state_}}));
        }
    }
    if (same && !same->MayRejoin)
        return respond(ErrorReply(409, "name-taken",
                                  "Под этим именем в этом классе уже отвечают. Войти снова "
                                  "можно, если учитель разрешит."));
    if (same) {
        // Taken over: the old token is unknown from now on, its sockets are told and closed.
        TAttempt& attempt = *same;
        // The permission is good for one takeover and is used up here. The old digest is kept for
        // the callback, which needs it to undo the change.
        const std::string oldSha = attempt.TokenSha256;
        attempt.TokenSha256 = tokenSha;
        attempt.MayRejoin = false;
        byToken_.erase(oldSha);
        byToken_[tokenSha] = &attempt;
        TStoreWrite write;
        write.Attempts.push_back(RowOf(attempt));
        const std::string id = attempt.Id();
        Commit(std::move(write), [this, id, oldSha, token, respond = std::move(respond)](bool ok) {
            TAttempt& attempt = *byId_.at(id);
            if (!ok) {
                // After a failed save the old token works again and the permission is given back,
                // so the pupil can simply repeat the request.
                byToken_.erase(attempt.TokenSha256);
                attempt.TokenSha256 = oldSha;
                attempt.MayRejoin = true;
                byToken_[oldSha] = &attempt;
                return respond(
                    ErrorReply(500, "storage", "Не удалось сохранить. Попробуйте ещё раз."));
            }
            // Sent only once the new token is saved; before that the old page may yet keep the
            // attempt.
            outlet_.SendToAttempt(id, json{{"event", "replaced"}}.dump(), true);
            attempt.LastSeen = Now();
            outlet_.Changed();
            respond(JsonReply(200, json{{"token", token}, {"attempt", id}, {"state", state_}}));
        });
        return;
    }
    auto attempt = std::make_unique<TAttempt>();
    TJournalRecord& record = attempt->Record;
    record.Attempt = NewAttemptId();
    record.ProgramVersion = setup_.ProgramVersion;
    record.PupilName = pupilName;
    record.PupilClass = pupilClass;
    if (const std::string* computer = StringField(body, "computer"))
        record.Host = TrimPupilName(*computer);
    if (const std::string* account = StringField(body, "account"))
        record.Account = TrimPupilName(*account);
    record.TestFile = setup_.TestName;
    record.TestSha256 = setup_.TestSha256;
    record.Started = JournalNow();
    attempt->TokenSha256 = tokenSha;
    attempt->LastSeen = Now();
    // Given is empty, so this draws the seed and stands at the first question. It must come before
    // RowOf, as it puts the plan into the record that is saved.
    RebuildRun(*attempt);
    TStoreWrite write;
    write.Attempts.push_back(RowOf(*attempt));
    const std::string id = record.Attempt;
    byId_[id] = attempt.get();
    byToken_[tokenSha] = attempt.get();
    // Entered before the save is confirmed, so a second join under the same name that arrives
    // meanwhile already finds this attempt and is refused.
    attempts_.push_back(std::move(attempt));
    Commit(std::move(write), [this, id, tokenSha, token, respond = std::move(respond)](bool ok) {
        if (!ok) {
            // Both maps let go of the attempt before the list that owns it destroys it, so no
            // pointer is left behind.
            byToken_.erase(tokenSha);
            byId_.erase(id);
            std::erase_if(attempts_, [&](const auto& a) { return a->Id() == id; });
            return respond(ErrorReply(500, "storage", "Не удалось сохранить. Попробуйте ещё раз."));
        }
        outlet_.Changed();
        // 201 marks a new attempt; a resumed or taken over one is answered with 200.
        respond(JsonReply(201, json{{"token", token}, {"attempt", id}, {"state", state_}}));
    });
}

THttpReply TLesson::AttemptState(const TAttempt& attempt) const {
    // Asked first, so a finished pupil gets the result whatever the lesson's state. A pupil in a
    // waiting lesson is told only that, and does not see the first question early.
    if (attempt.Finished())
        return THttpReply{200,
                          R"({"state":"finished","result":)" + ResultJson(attempt) + "}",
                          "application/json",
                          {}};
    if (state_ == "waiting")
        return JsonReply(200, json{{"state", "waiting"}});
    return THttpReply{200,
                      R"({"state":"asking","question":)" + QuestionJson(attempt) + "}",
                      "application/json",
                      {}};
}

// Takes one answer, or repeats the reply to the last one when the same answer comes again, as it
// does if the reply was lost on the way. The question number in the request tells the two cases
// apart, so a repeat does not count as an answer to the next question.
void TLesson::Answer(TAttempt& attempt, const THttpRequest& request, TRespond respond) {
    const json body = json::parse(request.Body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return respond(BadRequest());
    const auto question = body.find("question");
    const auto answer = body.find("answer");
    // Whole JSON numbers only: 2.0 and "2" are both refused.
    if (question == body.end() || answer == body.end() || !question->is_number_integer() ||
        !answer->is_number_integer())
        return respond(BadRequest());
    // Kept in 64 bits until checked. Narrowed at once, 4294967297 would turn into 1 and could pass
    // for the first question.
    const std::int64_t asked = question->get<std::int64_t>();
    const std::int64_t chosen = answer->get<std::int64_t>();
    if (chosen < 1 || chosen > 4)
        return respond(ErrorReply(400, "bad-answer", "Ответ — число от 1 до 4."));
    if (state_ == "waiting")
        return respond(ErrorReply(409, "not-started", "Урок ещё не начался."));
    // Stands before the check for a finished test, so the reply to the last question can be
    // repeated too. The test for zero keeps a request with question 0 from matching an attempt
    // that has no answers.
    if (attempt.LastQuestion != 0 && asked == attempt.LastQuestion) {
        if (chosen != attempt.LastChosen)
            return respond(
                ErrorReply(409, "already-answered", "На этот вопрос уже дан другой ответ."));
        // A replay: the same reply, once everything queued (this answer too) is on the disk.
        THttpReply reply{200, attempt.LastReply, "application/json", {}};
        store_.AfterQueued([this, reply = std::move(reply), respond](bool) mutable {
            outlet_.Post([reply = std::move(reply), respond] { respond(reply); });
        });
        return;
    }
    if (attempt.Finished())
        return respond(ErrorReply(409, "finished", "Тест уже пройден."));
    if (asked != attempt.Run->QuestionNo)
        return respond(ErrorReply(409, "not-asked", "Этот вопрос сейчас не задан."));

    TAnswerStep step;
    attempt.View.Messages.clear();
    try {
        step = attempt.Run->ProcessAnswer(static_cast<std::int32_t>(chosen));
    } catch (const std::exception&) {
        // The run may have stopped halfway through the step. The answer is not yet in Given, so
        // the rebuild returns to the state before it.
        RebuildRun(attempt);
        return respond(ErrorReply(500, "storage", "Не удалось проверить ответ."));
    }
    // One time for the record, for Given and for the stored answer, so that a rebuild gives the
    // same record.
    const TJournalTime at = JournalNow();
    Record(attempt, step, at);
    attempt.Given.push_back(
        {static_cast<std::int32_t>(asked), static_cast<std::int32_t>(chosen), at});
    attempt.LastQuestion = static_cast<std::int32_t>(asked);
    attempt.LastChosen = static_cast<std::int32_t>(chosen);
    attempt.LastReply = StepReply(attempt, step);

    TStoreWrite write;
    write.Attempts.push_back(RowOf(attempt));
    // The answer's number is the size of Given after it was added, so the first answer gets 1 and
    // the third gets 3.
    write.Answers.push_back({attempt.Id(), static_cast<std::int32_t>(attempt.Given.size()),
                             static_cast<std::int32_t>(asked), static_cast<std::int32_t>(chosen),
                             at.UnixSeconds, at.OffsetMinutes});
    const std::string id = attempt.Id();
    // A copy, because LastReply can change before the save is done. The callback likewise takes
    // the id and looks the attempt up again.
    std::string text = attempt.LastReply;
    Commit(std::move(write), [this, id, text = std::move(text), respond](bool ok) {
        TAttempt& attempt = *byId_.at(id);
        if (!ok) {
            // Back to where the disk stands: the answer was not taken.
            attempt.Given.pop_back();
            RebuildRun(attempt);
            return respond(
                ErrorReply(500, "storage", "Не удалось сохранить ответ. Попробуйте ещё раз."));
        }
        outlet_.Changed();
        respond(THttpReply{200, text, "application/json", {}});
    });
}

// Returns the attempt's id for the caller to keep, or an empty string for an unknown token, in
// which case nothing was counted. For each id returned, PupilSocketClosed must be called once, or
// the pupil stays connected for good.
std::string TLesson::PupilSocketOpened(const std::string& token) {
    if (!IsToken(token))
        return {};
    const auto it = byToken_.find(Sha256Hex(token));
    if (it == byToken_.end())
        return {};
    ++it->second->Sockets;
    it->second->LastSeen = Now();
    outlet_.Changed();
    return it->second->Id();
}

void TLesson::PupilSocketClosed(const std::string& attempt) {
    const auto it = byId_.find(attempt);
    // The attempt can be gone by now: Join removes a new one whose first save failed.
    if (it == byId_.end())
        return;
    --it->second->Sockets;
    // The pupil still counts as connected for ConnectedWindow from here, so a page that reloads
    // does not flicker on the console.
    it->second->LastSeen = Now();
    outlet_.Changed();
}

// Has to be called from time to time, since a pupil who goes quiet drops out by the mere passing
// of time and no request reports it. True means that at least one pupil's state differs from the
// last call, and the console should be told.
bool TLesson::ConnectedStatesAged() {
    bool changed = false;
    const TClock::time_point now = Now();
    for (const auto& attempt : attempts_) {
        const bool connected = attempt->Sockets > 0 || now - attempt->LastSeen < ConnectedWindow;
        if (connected != attempt->ShownConnected) {
            attempt->ShownConnected = connected;
            changed = true;
        }
    }
    return changed;
}

std::string TLesson::Snapshot() const {
    json pupils = json::array();
    // Counted by the test's own question numbers, so pupils who get the questions in different
    // orders add to the same line. The pair is answers taken and right ones: three answers to
    // question 5, two of them right, give answered 3 and right 2. A question without answers has
    // no entry.
    std::map<std::int32_t, std::pair<int, int>> questions;
    const TClock::time_point now = Now();
    for (const auto& attempt : attempts_) {
        const TJournalRecord& r = attempt->Record;
        for (const TJournalAnswer& answer : r.Answers) {
            auto& counts = questions[answer.Question];
            ++counts.first;
            counts.second += answer.Right ? 1 : 0;
        }
        json pupil{{"attempt", r.Attempt},
                   {"name", r.PupilName},
                   {"class", r.PupilClass},
                   {"connected", attempt->Sockets > 0 || now - attempt->LastSeen < ConnectedWindow},
                   {"mayRejoin", attempt->MayRejoin},
                   {"right", ""},
                   {"total", ""},
                   {"grade", ""}};
        // A finished pupil is shown as finished in any state of the lesson; the state matters only
        // for the others.
        if (attempt->Finished()) {
            pupil["state"] = "finished";
            pupil["question"] = nullptr;
            if (r.Result) {
                pupil["right"] = r.Result->Right;
                pupil["total"] = r.Result->Total;
                pupil["grade"] = r.Result->Grade;
            }
        } else if (state_ == "waiting") {
            pupil["state"] = "waiting";
            pupil["question"] = nullptr;
        } else {
            pupil["state"] = "asking";
            // The number the pupil sees on the page, which under a plan may differ from the test's
            // number used in the counts per question.
            pupil["question"] = attempt->Run->QuestionNo;
        }
        pupils.push_back(std::move(pupil));
    }
    json perQuestion = json::array();
    for (const auto& [number, counts] : questions)
        perQuestion.push_back(
            {{"number", number}, {"answered", counts.first}, {"right", counts.second}});
    return json{{"title", setup_.Title}, {"test", setup_.TestName}, {"count", shownTotal_},
                {"code", code_},         {"state", state_},         {"addresses", addresses_},
                {"pupils", pupils},      {"questions", perQuestion}}
        .dump();
}

void TLesson::HandleConsole(const THttpRequest& request, TRespond respond) {
    static constexpr std::string_view Scheme = "Bearer ";
    const std::string& authorization = request.Authorization;
    // The token is checked before the path, so without it even an unknown path gets 401.
    if (authorization.size() <= Scheme.size() ||
        authorization.compare(0, Scheme.size(), Scheme) != 0 ||
        !IsConsoleToken(std::string_view(authorization).substr(Scheme.size())))
        return respond(ErrorReply(401, "unknown-token", "Неверный ключ пульта."));
    // The text is made when this is called and not here, so after a save it shows the lesson as it
    // has become.
    const auto snapshot = [this] { return THttpReply{200, Snapshot(), "application/json", {}}; };
    if (request.Path == "/api/v1/console/lesson") {
        if (request.Method != "GET")
            return respond(BadMethod());
        return respond(snapshot());
    }
    if (request.Path == "/api/v1/console/start") {
        if (request.Method != "POST")
            return respond(BadMethod());
        return Start(std::move(respond));
    }
    if (request.Path == "/api/v1/console/end") {
        if (request.Method != "POST")
            return respond(BadMethod());
        return End(std::move(respond));
    }
    if (request.Path == "/api/v1/console/rejoin") {
        if (request.Method != "POST")
            return respond(BadMethod());
        const json body = json::parse(request.Body, nullptr, false);
        // JSON that did not parse is not an object either, so it also ends as a bad request.
        const std::string* id = body.is_object() ? StringField(body, "attempt") : nullptr;
        if (!id)
            return respond(BadRequest());
        const auto it = byId_.find(*id);
        if (it == byId_.end())
            return respond(ErrorReply(404, "unknown-attempt", "Нет такой попытки."));
        // Join takes this permission away again when it is used.
        it->second->MayRejoin = true;
        TStoreWrite write;
        write.Attempts.push_back(RowOf(*it->second));
        Commit(std::move(write), [this, snapshot, respond](bool ok) {
            if (!ok)
                return respond(ErrorReply(500, "storage", "Не удалось сохранить."));
            outlet_.Changed();
            respond(snapshot());
        });
        return;
    }
    if (request.Path == "/api/v1/console/results.csv") {
        if (request.Method != "GET")
            return respond(BadMethod());
        // The attempts go through the same signed form as the records in the store and are read
        // back from it with the same key. Unfinished attempts are included with the answers they
        // have so far.
        std::vector<TNamedRecord> records;
        for (const auto& attempt : attempts_)
            records.push_back({attempt->Id(), SerializeRecord(attempt->Record, setup_.RecordKey)});
        THttpReply reply{200,
                         ResultsCsv(JournalOfRecords(records, setup_.RecordKey)),
                         "text/csv; charset=utf-8",
                         {}};
        // With the code 004217 the file is offered as urok-004217.csv.
        reply.Headers.emplace_back("Content-Disposition",
                                   "attachment; filename=\"urok-" + code_ + ".csv\"");
        return respond(std::move(reply));
    }
    respond(NotFound());
}

void TLesson::Start(TRespond respond) {
    if (state_ != "waiting")
        return respond(ErrorReply(409, "not-waiting", "Урок уже начат."));
    // Changed before the save, so a second start that comes meanwhile is refused. A failed save
    // puts "waiting" back, and the pupils hear of the start only after a successful one.
    state_ = "running";
    TStoreWrite write;
    write.Lesson = LessonRow();
    Commit(std::move(write), [this, respond](bool ok) {
        if (!ok) {
            state_ = "waiting";
            return respond(ErrorReply(500, "storage", "Не удалось сохранить."));
        }
        outlet_.SendToAllPupils(json{{"event", "started"}}.dump());
        outlet_.Changed();
        respond(THttpReply{200, Snapshot(), "application/json", {}});
    });
}

void TLesson::End(TRespond respond) {
    // Ending twice is no error: the second request gets the lesson as it stands and writes
    // nothing.
    if (state_ == "ended")
        return respond(THttpReply{200, Snapshot(), "application/json", {}});
    // From here on Join lets nobody in, so no attempt can appear after the loop below has closed
    // the open ones.
    state_ = "ended";
    TStoreWrite write;
    write.Lesson = LessonRow();
    const TJournalTime at = JournalNow();
    for (const auto& attempt : attempts_) {
        // Whoever has finished keeps their own result and end time, and needs no new row.
        if (attempt->Finished())
            continue;
        attempt->View.Messages.clear();
        // Ends the run with the answers given so far. No answer is added, so the record is closed
        // by hand below and not through Record, which would append one.
        const TAnswerStep step = attempt->Run->EndNow();
        // Goes to the pupil with the result, as its "line" field; after an ordinary finish that
        // field is empty.
        attempt->Line = EndedLine;
        attempt->Record.State = TJournalState::Finished;
        attempt->Record.Ended = at;
        attempt->Record.Result = ResultAsShown(step.Total, step.RightCount);
        write.Attempts.push_back(RowOf(*attempt));
    }
    Commit(std::move(write), [this, respond](bool ok) {
        if (!ok)
            return respond(ErrorReply(500, "storage", "Не удалось сохранить."));
        // Sent after the save, when AttemptState already has a result for each pupil who asks.
        outlet_.SendToAllPupils(json{{"event", "ended"}}.dump());
        outlet_.Changed();
        respond(THttpReply{200, Snapshot(), "application/json", {}});
    });
}
