// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonSession.h"

#include <cstdio>
#include <utility>

namespace {

// Bits of lostChannels_, so each channel must have a bit of its own. Requests are made on the
// worker thread, events are read on the other, and the pupil is told of one connection made from
// both.
constexpr int RequestsChannel = 1;
constexpr int EventsChannel = 2;

const char* const ReplacedText = "Эту попытку продолжили на другом компьютере.";

} // namespace

// client_ is built from address_, not from the parameter, which has been moved from by then; this
// relies on address_ being declared first.
TLessonSession::TLessonSession(TLessonAddress address, TPost post, THandlers handlers)
    : address_(std::move(address)), post_(std::move(post)), handlers_(std::move(handlers)),
      client_(address_) {
    // Started in the body, when the lock, the queue and the other members that Work uses exist.
    worker_ = std::thread([this] { Work(); });
}

// The worker is joined first because it is the thread that assigns events_; only after that can
// events_ be looked at without a race. A blocking call under way is not cut short, so the
// destructor waits for it to return.
TLessonSession::~TLessonSession() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    if (events_.joinable())
        events_.join();
}

// notify_all, not notify_one: the events thread may be waiting on the same condition in Pause, and
// a single wake-up could go to it and leave the worker asleep with a task queued.
void TLessonSession::Queue(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void TLessonSession::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
            // Looked at before the queue, so tasks still waiting at a stop are dropped.
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The task runs with the lock released, so that it can queue others, and other threads can
        // too, while it blocks on the network.
        try {
            task();
        } catch (const TStopped&) {
            return;
        } catch (const std::exception& error) {
            // The text is copied because the exception is gone by the time a posted function runs.
            // The worker then goes on with the next task.
            post_([this, text = std::string(error.what())] { handlers_.Refused(text); });
        }
    }
}

void TLessonSession::Pause(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate looks at stopping_ alone, so a task queued meanwhile wakes the wait without
    // shortening it. The result is true for a stop and false when the time has run out.
    if (wake_.wait_for(guard, delay, [this] { return stopping_; }))
        throw TStopped{};
}

void TLessonSession::ChannelLost(int channel, bool lost) {
    bool changed = false;
    bool nowLost = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const int before = lostChannels_;
        lostChannels_ = lost ? lostChannels_ | channel : lostChannels_ & ~channel;
        // Only a change between no channel lost and some channel lost is told. If both are lost
        // the value is 3; when requests recover it becomes 2 and nothing is said; when events
        // recover it becomes 0 and Connection(false) is posted.
        changed = (before == 0) != (lostChannels_ == 0);
        nowLost = lostChannels_ != 0;
    }
    // Posted after the lock is released, so that a handler reached from here can call Queue
    // without a deadlock.
    if (changed)
        post_([this, nowLost] { handlers_.Connection(nowLost); });
}

// Only ELessonUnreachable is tried again; a refusal or a broken reply goes to the caller at once,
// and a stop leaves as TStopped. The call may run many times, so it must be fit for repeating.
// Tasks queued behind it wait until it is done.
template <class TCall> auto TLessonSession::Persist(TCall call) {
    for (int failed = 0;; ++failed) {
        try {
            auto result = call();
            ChannelLost(RequestsChannel, false);
            return result;
        } catch (const ELessonUnreachable&) {
            ChannelLost(RequestsChannel, true);
        }
        Pause(RetryDelay(failed + 1));
    }
}

// A single try, without Persist: an unreachable server is reported through problem at once, and
// trying again is up to the caller.
void TLessonSession::FetchLesson(TLessonDone done) {
    Queue([this, done = std::move(done)] {
        std::optional<TLessonInfo> info;
        std::string problem;
        try {
            info = client_.Lesson();
        } catch (const std::exception& error) {
            problem = error.what();
        }
        post_([done, info, problem] { done(info, problem); });
    });
}

// One try, like FetchLesson. A failed join still calls done, but starts no events and reports no
// state.
void TLessonSession::Join(TJoinRequest request, TJoinDone done) {
    Queue([this, request = std::move(request), done = std::move(done)] {
        std::optional<TJoined> joined;
        std::string problem;
        std::string refused;
        try {
            joined = client_.Join(request);
            token_ = joined->Token;
            // Kept before the pupil sees a question: a program closed from now on joins again.
            try {
                SaveLessonTicket(TLessonTicket{address_.Text(), request.Code, request.Name,
                                               request.ClassName, joined->Token, joined->Attempt});
            } catch (const std::exception& error) {
                // The lesson goes on; only a join again after a crash would need a new attempt.
                std::fprintf(stderr, "viradava-uchenik: урок: %s\n", error.what());
            }
        } catch (const ELessonRefused& error) {
            problem = error.what();
            refused = error.Code;
        } catch (const std::exception& error) {
            problem = error.what();
        }
        // Posted before the attempt is asked for, so the front end is given the outcome of the
        // join ahead of the first Step.
        post_([done, joined, problem, refused] { done(joined, problem, refused); });
        if (!joined)
            return;
        // The thread is started once and gets its own copy of the token, since token_ is touched
        // only on the worker without a lock.
        if (!events_.joinable())
            events_ = std::thread([this, token = joined->Token] { ReadEvents(token); });
        ReportAttempt();
    });
}

// Runs only inside the worker's tasks, because it reads token_; the events thread goes through
// Queue. A reply that breaks the protocol is not caught here and reaches Refused through Work.
void TLessonSession::ReportAttempt() {
    try {
        const TRemoteStep step = Persist([this] { return client_.Attempt(token_); });
        post_([this, step] { handlers_.Step(step); });
    } catch (const ELessonRefused& error) {
        post_([this, text = std::string(error.what())] { handlers_.Refused(text); });
    }
}

void TLessonSession::SendAnswer(int question, int answer) {
    Queue([this, question, answer] {
        try {
            // The same request until one reaches the server: it takes the answer once, and
            // gives a resent one the same reply.
            const TRemoteStep step =
                Persist([&] { return client_.Answer(token_, question, answer); });
            post_([this, step] { handlers_.Step(step); });
        } catch (const ELessonRefused& error) {
            // With the token unknown, asking for the attempt would be refused as well, so this is
            // the end of it.
            if (error.Code == "unknown-token") {
                post_([this, text = std::string(error.what())] { handlers_.Refused(text); });
                return;
            }
            // The lesson moved on without this answer (ended by the teacher, or answered from
            // before): where the attempt stands now.
            ReportAttempt();
        }
    });
}

// Only signals the threads and returns; they are joined in the destructor. Answers not yet sent
// are dropped, and tasks queued later do not run.
void TLessonSession::Finished() {
    ForgetLessonTicket();
    const std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    wake_.notify_all();
}

void TLessonSession::ReadEvents(std::string token) {
    TLessonEvents events(address_, token);
    for (int failed = 0;;) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (stopping_)
                return;
        }
        try {
            events.Open();
            ChannelLost(EventsChannel, false);
            // What came before the socket was open (the start, between the join and now) or while
            // the connection was lost: the attempt as it stands now.
            Queue([this] { ReportAttempt(); });
            // A connection that opened starts the waits over, so the next loss is tried again
            // after 250 ms.
            failed = 0;
            for (;;) {
                {
                    const std::lock_guard<std::mutex> guard(lock_);
                    if (stopping_)
                        return;
                }
                // The short wait bounds how long a stop goes unnoticed on a quiet connection:
                // stopping_ is looked at again about four times a second.
                const std::optional<TLessonEvent> event =
                    events.Next(std::chrono::milliseconds(250));
                if (!event)
                    continue;
                // The event says only that something changed; the question or the result comes
                // from the attempt, fetched on the worker.
                if (*event == TLessonEvent::Started || *event == TLessonEvent::Ended) {
                    Queue([this] { ReportAttempt(); });
                } else if (*event == TLessonEvent::Replaced) {
                    // The attempt now belongs to the other computer, so the ticket goes, lest the
                    // next start here try to resume it.
                    ForgetLessonTicket();
                    post_([this] { handlers_.Refused(ReplacedText); });
                    return;
                }
            }
        } catch (const ELessonRefused& error) {
            post_([this, text = std::string(error.what())] { handlers_.Refused(text); });
            return;
        } catch (const std::exception&) {
            ChannelLost(EventsChannel, true);
        }
        try {
            Pause(RetryDelay(++failed));
        } catch (const TStopped&) {
            return;
        }
    }
}
