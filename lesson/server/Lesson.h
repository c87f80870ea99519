// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One lesson: one test given to one class. It holds the decrypted test in memory, one test run
// of the core (TTestRun) an attempt, the rules of the join (the code, the name check, the
// guessing limits, the name taken, the rejoin), the idempotent answer, and the console's view;
// every change it acknowledges is committed by the store first. It knows nothing of sockets: the
// server hands it requests and gets back replies, and it tells the server whom to notify. All of
// it runs on the server's one thread.

#include "core/format/IniFile.h"
#include "core/journal/JournalRecord.h"
#include "lesson/server/LessonStore.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TAnswerStep;

struct TLessonSetup {
    std::optional<TIniFile> Test; // the test, decrypted (always given)
    std::string TestName;         // the name part of its path
    std::string TestSha256;       // of the file's bytes
    std::string Title;            // empty: the test's name
    std::string Computer;         // the teacher's computer's name
    std::string ProgramVersion;
    std::array<std::uint8_t, 32> RecordKey{}; // the server's own key of the records
    std::int32_t Port = 0;                    // the pupils' port, kept with a new lesson
    bool Start = false;                       // start a new lesson at once
};

struct THttpRequest {
    std::string Method; // "GET", "POST"
    std::string Path;   // without the query
    std::string Body;
    std::string Authorization; // the header's value
    std::string Peer;          // the peer's address
};

struct THttpReply {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::vector<std::pair<std::string, std::string>> Headers;
};
using TRespond = std::function<void(THttpReply)>;

// What the lesson asks of the server around it.
class ILessonOutlet {
public:
    // A WebSocket message to every socket of one attempt; close: close them after it.
    virtual void SendToAttempt(const std::string& attempt, const std::string& message,
                               bool close) = 0;
    virtual void SendToAllPupils(const std::string& message) = 0;
    // The console's snapshot changed.
    virtual void Changed() = 0;
    // Runs work on the lesson's thread (the store's completions come from its own).
    virtual void Post(std::function<void()> work) = 0;

protected:
    ~ILessonOutlet() = default;
};

// The body of an error reply.
THttpReply ErrorReply(int status, const std::string& code, const std::string& message);

class TLesson {
public:
    using TClock = std::chrono::steady_clock;

    // Carries on the lesson of the same test not ended in the store, or makes a new one (with a
    // new code). Raises ELessonStoreError.
    TLesson(TLessonSetup setup, TLessonStore& store, ILessonOutlet& outlet);
    ~TLesson();

    void HandlePupil(const THttpRequest& request, TRespond respond);
    void HandleConsole(const THttpRequest& request, TRespond respond);

    // The pupil's WebSocket: the attempt of the token (empty when unknown), and its end.
    std::string PupilSocketOpened(const std::string& token);
    void PupilSocketClosed(const std::string& attempt);
    bool IsConsoleToken(std::string_view token) const;

    std::string Snapshot() const;
    // Whether some pupil's connected state changed with time alone (10 s without a request).
    bool ConnectedStatesAged();

    const std::string& Code() const { return code_; }
    const std::string& State() const { return state_; }
    const std::string& ConsoleToken() const { return consoleToken_; }
    bool CarriedOn() const { return carriedOn_; }
    std::int32_t StoredPort() const { return storedPort_; }
    const std::string& Title() const { return setup_.Title; }
    // The pupils' port the lesson is reached on, kept for a restart.
    void KeepPort(std::int32_t port);
    void SetAddresses(std::vector<std::string> addresses) { addresses_ = std::move(addresses); }
    // Now, for the limits; tests move it.
    std::function<TClock::time_point()> Now = [] { return TClock::now(); };

    // The rules' numbers.
    static constexpr int WrongCodesPerAddress = 5;
    static constexpr int WrongCodesInAll = 60;
    static constexpr std::chrono::seconds CodeWindow{60};
    static constexpr std::chrono::seconds ConnectedWindow{10};

private:
    struct TAttempt;
    // An answer as the pupil gave it: the number of the question shown and the place chosen.
    struct TGiven {
        std::int32_t Question = 0;
        std::int32_t Chosen = 0;
        TJournalTime At;
    };
    void Join(const THttpRequest& request, TRespond respond);
    void Answer(TAttempt& attempt, const THttpRequest& request, TRespond respond);
    THttpReply AttemptState(const TAttempt& attempt) const;
    void Start(TRespond respond);
    void End(TRespond respond);
    TAttempt* ByToken(const std::string& authorization);
    std::string QuestionJson(const TAttempt& attempt) const;
    nlohmann::json QuestionValue(const TAttempt& attempt) const;
    nlohmann::json ResultValue(const TAttempt& attempt) const;
    std::string ResultJson(const TAttempt& attempt) const;
    // The run again from its first question, fed the answers given (Given), which it checks
    // again; the last step's reply is kept for a replay.
    void RebuildRun(TAttempt& attempt);
    void Record(TAttempt& attempt, const TAnswerStep& step, const TJournalTime& at);
    std::string StepReply(const TAttempt& attempt, const TAnswerStep& step) const;
    TAttemptRow RowOf(const TAttempt& attempt) const;
    TLessonRow LessonRow() const;
    void Commit(TStoreWrite write, std::function<void(bool)> done);
    bool LimitedTries(const std::string& peer, THttpReply& reply);

    TLessonSetup setup_;
    TLessonStore& store_;
    ILessonOutlet& outlet_;
    std::int64_t lessonId_ = 0;
    std::string code_;
    std::string state_ = "waiting";
    std::string shownTotal_;
    std::string consoleToken_;
    bool carriedOn_ = false;
    std::int32_t storedPort_ = 0;
    std::vector<std::string> addresses_;
    std::vector<std::unique_ptr<TAttempt>> attempts_; // in the order they joined
    std::map<std::string, TAttempt*> byToken_;        // by the token's SHA-256
    std::map<std::string, TAttempt*> byId_;
    std::map<std::string, std::deque<TClock::time_point>> wrongByPeer_;
    std::deque<TClock::time_point> wrongInAll_;
};
