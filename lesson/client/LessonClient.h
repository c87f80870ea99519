// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil's side of the lesson's protocol over the network (docs/lesson-protocol.md): HTTP/1.1
// requests on one kept-alive connection, and the WebSocket of the lesson's events. Every call
// blocks, with a time limit, and is meant for a worker thread (TLessonSession). Boost.Beast is
// kept inside LessonClient.cpp (the requests) and LessonEvents.cpp (the WebSocket), the two files
// that compile it.

#include "lesson/client/LessonReplies.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class TLessonClient {
public:
    // timeout bounds each request, from the connect to the last byte of the reply.
    explicit TLessonClient(TLessonAddress address,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~TLessonClient();
    TLessonClient(const TLessonClient&) = delete;
    TLessonClient& operator=(const TLessonClient&) = delete;

    const TLessonAddress& Address() const;

    // Raise ELessonUnreachable, ELessonRefused or ELessonReplyError.
    TLessonInfo Lesson();
    TJoined Join(const TJoinRequest& request);
    TRemoteStep Attempt(const std::string& token);
    TRemoteStep Answer(const std::string& token, int question, int answer);

    struct TReply {
        int Status = 0;
        std::string Body;
    };
    // One request: method "GET" or "POST", target the path, token empty for none. Raises
    // ELessonUnreachable only.
    TReply Request(const std::string& method, const std::string& target, const std::string& body,
                   const std::string& token);
    // Closes the kept connection; the next request makes a new one.
    void Disconnect();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The WebSocket of one attempt's events.
class TLessonEvents {
public:
    TLessonEvents(TLessonAddress address, std::string token,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~TLessonEvents();
    TLessonEvents(const TLessonEvents&) = delete;
    TLessonEvents& operator=(const TLessonEvents&) = delete;

    // Connects, upgrades and sends the token. Raises ELessonUnreachable.
    void Open();
    // The next event, waiting at most wait; nullopt when none came meanwhile. Raises
    // ELessonUnreachable when the connection broke, ELessonRefused (401, "unknown-token") when the
    // server closed it for the token.
    std::optional<TLessonEvent> Next(std::chrono::milliseconds wait);
    void Close() noexcept;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
