// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One pupil's lesson, for a front end's windows' thread: the client's blocking calls run on a
// worker thread, one at a time, and their results come back through post (which runs a function
// on the windows' thread); the lesson's events are read on a thread of their own. A lost
// connection is tried again quietly (0.25 s, doubling to 4 s) and said through Connection; an
// answer waiting is sent again, the same, until the server takes it (the server counts it once).
// The ticket (the token) is kept in the private runtime folder from the join until Finished.

#include "lesson/client/LessonClient.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TLessonSession : public IRemoteTest {
public:
    using TPost = std::function<void(std::function<void()>)>;
    struct THandlers {
        // Where the attempt stands: after the join, when the lesson starts or ends, after each
        // answer. The same question may come more than once.
        std::function<void(const TRemoteStep&)> Step;
        // true: the server has stopped answering (the front end says so after QuietLineAfter);
        // false: it answers again.
        std::function<void(bool lost)> Connection;
        // The attempt cannot go on here (taken over on another machine, unknown to the server, a
        // reply that breaks the protocol): the Russian text to show.
        std::function<void(const std::string&)> Refused;
    };

    TLessonSession(TLessonAddress address, TPost post, THandlers handlers);
    // Stops both threads; what was not sent is dropped (a ticket kept lets the program join again).
    ~TLessonSession();
    TLessonSession(const TLessonSession&) = delete;
    TLessonSession& operator=(const TLessonSession&) = delete;

    const TLessonAddress& Address() const { return address_; }

    // The lesson's title and the rest; problem is the Russian text when it could not be had.
    using TLessonDone = std::function<void(std::optional<TLessonInfo>, const std::string& problem)>;
    void FetchLesson(TLessonDone done);
    // Joins (request.Resume set: goes on with that attempt), keeps the ticket, starts the events
    // and then reports the attempt's state through Step. problem as above; refused is the
    // server's refusal, when it was one (for a ticket that no longer holds).
    using TJoinDone = std::function<void(std::optional<TJoined>, const std::string& problem,
                                         const std::string& refusedCode)>;
    void Join(TJoinRequest request, TJoinDone done);

    // IRemoteTest
    void SendAnswer(int question, int answer) override;
    void Finished() override;

private:
    struct TStopped {};
    void Queue(std::function<void()> task);
    void Work();
    void ReadEvents(std::string token);
    // Runs call until it reaches the server, trying again after a lost connection.
    template <class TCall> auto Persist(TCall call);
    void ReportAttempt();
    void ChannelLost(int channel, bool lost);
    // Sleeps, waking early when the session stops; raises TStopped then.
    void Pause(std::chrono::milliseconds delay);

    TLessonAddress address_;
    TPost post_;
    THandlers handlers_;
    TLessonClient client_;
    std::string token_; // the worker's

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    int lostChannels_ = 0;
    std::thread worker_;
    std::thread events_;
};
