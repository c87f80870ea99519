// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lesson's protocol as the pupil's programs speak it (docs/lesson-protocol.md), without the
// network: the address, the bodies sent, the replies read into the core's values, and the token
// file that lets a program closed or crashed join its attempt again. Every reply is the server's
// and is read as untrusted: a field missing or of the wrong kind is an ELessonReplyError.

#include "core/run/RemoteRun.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The server's address as the setting or the command line gives it: "host:port", "[v6]:port".
struct TLessonAddress {
    std::string Host;
    std::string Port;
    // HTTPS: the school's certificate of the lesson (PEM) that the server's must be or be signed
    // by; empty for plain HTTP. Not part of Text().
    std::string CertificateFile{};

    std::string Text() const;
    friend bool operator==(const TLessonAddress&, const TLessonAddress&) = default;
};

// nullopt, with problem set in Russian, for a text that is no such address.
std::optional<TLessonAddress> ParseLessonAddress(std::string_view text, std::string& problem);

// The port a lesson's server listens on unless the teacher gives another.
inline constexpr const char* DefaultLessonPort = "8740";

// A reply that does not follow the protocol.
class ELessonReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request the server refused: its status, the protocol's error code and the Russian message.
class ELessonRefused : public std::runtime_error {
public:
    ELessonRefused(int status, std::string code, const std::string& message)
        : std::runtime_error(message), Status(status), Code(std::move(code)) {}
    int Status;
    std::string Code;
};

// The server cannot be reached, or the connection broke before a whole reply came.
class ELessonUnreachable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// GET /api/v1/lesson.
struct TLessonInfo {
    int Protocol = 0;
    std::string Title;
    std::string Test;
    std::string Count;
    std::string Computer;
    std::string State;
};

struct TJoinRequest {
    std::string Code;
    std::string Name;
    std::string ClassName;
    std::string Computer; // optional, empty for none
    std::string Account;  // optional, empty for none
    std::string Resume;   // the token of the attempt to go on with, empty for a new one
};

struct TJoined {
    std::string Token;
    std::string Attempt;
    std::string State;
    bool Resumed = false; // 200: the attempt went on
};

// The pupil's events over the WebSocket.
enum class TLessonEvent { Started, Ended, Replaced, Other };

// The bodies sent.
std::string JoinBody(const TJoinRequest& request);
std::string AnswerBody(int question, int answer);
std::string EventsHello(const std::string& token);

// The replies read. status is the HTTP status; anything but 2xx raises ELessonRefused with the
// server's message (a refusal without one gets a Russian text of its own).
TLessonInfo ReadLessonInfo(int status, std::string_view body);
TJoined ReadJoined(int status, std::string_view body);
// GET /api/v1/attempt and POST /api/v1/answer.
TRemoteStep ReadStep(int status, std::string_view body);
TLessonEvent ReadEvent(std::string_view frame);
// Raises ELessonRefused for a status that is not 2xx.
void CheckStatus(int status, std::string_view body);

// "#RRGGBB" into 0xRRGGBB; raises ELessonReplyError.
TColorRgb ReadColor(std::string_view text);

// The token of the attempt this machine joined, with what a join again needs, kept in the
// private runtime folder (Platform::RuntimeDirectory(), file "lesson-token", mode 0600) from the
// join until the result window closes.
struct TLessonTicket {
    std::string Server; // TLessonAddress::Text()
    std::string Code;
    std::string Name;
    std::string ClassName;
    std::string Token;
    std::string Attempt;

    friend bool operator==(const TLessonTicket&, const TLessonTicket&) = default;
};

std::string LessonTicketPath();
// nullopt when there is none, or it cannot be read as one (then it is left for SaveLessonTicket
// to replace).
std::optional<TLessonTicket> LoadLessonTicket();
// Raises EFCreateError or EWorkDirError.
void SaveLessonTicket(const TLessonTicket& ticket);
// Quietly: a ticket that is not there is fine.
void ForgetLessonTicket() noexcept;

// The waits between tries after a lost connection: 0.25 s, doubling to 4 s.
std::chrono::milliseconds RetryDelay(int failedTries);
// After how long without the server the pupil is told, in one quiet line.
inline constexpr std::chrono::seconds QuietLineAfter{5};
// The quiet line.
inline constexpr const char* ConnectionLostLine =
    "Нет связи с учителем: программа пробует снова, ответ не потеряется.";
