// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lesson server's network side: the pupils' listener (HTTP/1.1 and WebSocket, plain or TLS)
// and the teacher's console's on the loopback address, over Boost.Beast, one thread for all the
// connections. The lesson (lesson/server/Lesson.h) decides; this only carries its requests and
// replies, with the sizes capped before a body is read, and the WebSocket's messages. Beast stays
// in Server.cpp alone.

#include "lesson/server/Lesson.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

inline constexpr std::uint16_t DefaultPupilPort = 8740;

struct TServerOptions {
    std::string PupilAddress = "0.0.0.0"; // every interface
    // 0: the system picks one; none: the carried-on lesson's, else DefaultPupilPort.
    std::optional<std::uint16_t> PupilPort;
    std::uint16_t ConsolePort = 0;
    // PEM files of the school's certificate and its private key: HTTPS on the pupils' listener.
    std::string CertificateFile;
    std::string PrivateKeyFile;
};

// Whether this build can serve HTTPS.
bool LessonTlsAvailable();

class ELessonServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLessonServer {
public:
    // Makes the lesson and binds both listeners; raises ELessonServerError (a port taken, a
    // certificate that cannot be read) or ELessonStoreError.
    TLessonServer(TLessonSetup setup, TLessonStore& store, const TServerOptions& options);
    ~TLessonServer();

    std::uint16_t PupilPort() const;
    std::uint16_t ConsolePort() const;
    bool Https() const;
    // The console's address with its token, for the teacher's browser.
    std::string ConsoleUrl() const;
    // The pupils' addresses ("192.168.1.10:8740").
    std::vector<std::string> Addresses() const;
    TLesson& Lesson();

    // Serves on the calling thread until Stop (from any thread, or a signal handler's thread).
    void Run();
    void Stop();
    // Stops on SIGINT and SIGTERM (Ctrl+C).
    void StopOnSignals();

    // The network side's own state (Server.cpp).
    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};
