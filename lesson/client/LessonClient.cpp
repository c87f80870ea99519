// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonClient.h"

#include "lesson/client/LessonNet.h"

#include <boost/beast/http.hpp>

using namespace LessonNet;
namespace http = beast::http;

// Sends HTTP requests one at a time over a connection that is opened on demand and kept between
// calls. Request builds the message and hands it to Once, which opens a plain or TLS stream if
// there is none and lets Exchange write the request and read the reply; the lesson calls then
// parse status and body. Asynchronous operations are started and run to their end on the private
// io_context, so each call blocks. A failure drops the connection before it is raised, leaving the
// next call to start afresh. Io is declared before the streams so that it outlives them.
struct TLessonClient::TImpl {
    TLessonAddress Address;
    std::chrono::milliseconds Timeout;
    asio::io_context Io;
    std::optional<beast::tcp_stream> Stream;
#if VIRADAVA_LESSON_TLS
    std::shared_ptr<asio::ssl::context> Tls;
    std::optional<TSecureStream> Secure;
#endif
    beast::flat_buffer Buffer;

    bool Connected() const {
#if VIRADAVA_LESSON_TLS
        if (Secure)
            return true;
#endif
        return Stream.has_value();
    }

    void Open() {
        // Bytes left from an earlier connection would be parsed as the start of the new one's
        // first reply.
        Buffer.clear();
        try {
            if (!Address.CertificateFile.empty()) {
#if VIRADAVA_LESSON_TLS
                // The context is kept across reconnects, so the certificate file is read once per
                // client; if loading throws, Tls stays empty and the next Open tries again.
                if (!Tls)
                    Tls = MakeTlsContext(Address);
                Secure.emplace(Io, *Tls);
                Connect(Io, beast::get_lowest_layer(*Secure), Address, Timeout);
                Handshake(Io, *Secure, Address, Timeout);
#else
                NoTls(Address);
#endif
            } else {
                Stream.emplace(Io);
                Connect(Io, *Stream, Address, Timeout);
            }
        } catch (...) {
            // A stream emplaced but not connected would make Connected() true, and the next
            // request would be written to it.
            Drop();
            throw;
        }
    }

    template <class TStream>
    TReply Exchange(TStream& stream, const http::request<http::string_body>& request) {
        beast::error_code error;
        // One deadline covers both the write and the read, as it is not renewed between them.
        beast::get_lowest_layer(stream).expires_after(Timeout);
        http::async_write(stream, request,
                          [&](const beast::error_code& e, std::size_t) { error = e; });
        // The handlers refer to locals of this method, so the context must run dry before going
        // on.
        RunAll(Io);
        if (error)
            Fail(error);
        http::response_parser<http::string_body> parser;
        // A body above 16 MiB ends the read with an error, and Fail then drops the connection.
        parser.body_limit(MaxReplyBody);
        http::async_read(stream, Buffer, parser,
                         [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(Io);
        if (error)
            Fail(error);
        http::response<http::string_body> response = parser.release();
        // The reply has already been moved out of the parser, so closing here loses nothing;
        // stream must not be touched afterwards.
        if (!response.keep_alive())
            Drop();
        return TReply{static_cast<int>(response.result_int()), std::move(response.body())};
    }

    TReply Once(const http::request<http::string_body>& request) {
        if (!Connected())
            Open();
#if VIRADAVA_LESSON_TLS
        if (Secure)
            return Exchange(*Secure, request);
#endif
        return Exchange(*Stream, request);
    }

    [[noreturn]] void Fail(const beast::error_code& error) {
        Drop();
        Unreachable(Address, error);
    }

    void Drop() noexcept {
        beast::error_code ignored;
        if (Stream) {
            Stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            Stream->socket().close(ignored);
            Stream.reset();
        }
#if VIRADAVA_LESSON_TLS
        if (Secure) {
            beast::get_lowest_layer(*Secure).socket().close(ignored);
            Secure.reset();
        }
#endif
        Buffer.clear();
    }
};

TLessonClient::TLessonClient(TLessonAddress address, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<TImpl>()) {
    impl_->Address = std::move(address);
    impl_->Timeout = timeout;
}

TLessonClient::~TLessonClient() {
    impl_->Drop();
}

const TLessonAddress& TLessonClient::Address() const {
    return impl_->Address;
}

TLessonClient::TReply TLessonClient::Request(const std::string& method, const std::string& target,
                                             const std::string& body, const std::string& token) {
    // Anything but "POST" is sent as GET, and its body argument is ignored. 11 stands for
    // HTTP/1.1.
    http::request<http::string_body> request{method == "POST" ? http::verb::post : http::verb::get,
                                             target, 11};
    request.set(http::field::host, impl_->Address.Text());
    request.set(http::field::user_agent, "viradava-uchenik");
    request.keep_alive(true);
    if (!token.empty())
        request.set(http::field::authorization, "Bearer " + token);
    if (method == "POST") {
        request.set(http::field::content_type, "application/json");
        request.body() = body;
    }
    // Sets Content-Length from the body, so it has to follow the body's assignment.
    request.prepare_payload();
    // Read before Once, which may itself open a connection. On the first request it is false, so a
    // failure goes straight to the caller.
    const bool reused = impl_->Connected();
    try {
        return impl_->Once(request);
    } catch (const ELessonUnreachable&) {
        // A kept connection the server closed while idle fails at once: one more try on a new
        // one. Every request of the pupil's is safe to send twice (the answer is idempotent).
        if (!reused)
            throw;
    }
    return impl_->Once(request);
}

void TLessonClient::Disconnect() {
    impl_->Drop();
}

TLessonInfo TLessonClient::Lesson() {
    const TReply reply = Request("GET", "/api/v1/lesson", {}, {});
    return ReadLessonInfo(reply.Status, reply.Body);
}

TJoined TLessonClient::Join(const TJoinRequest& request) {
    const TReply reply = Request("POST", "/api/v1/join", JoinBody(request), {});
    return ReadJoined(reply.Status, reply.Body);
}

TRemoteStep TLessonClient::Attempt(const std::string& token) {
    const TReply reply = Request("GET", "/api/v1/attempt", {}, token);
    return ReadStep(reply.Status, reply.Body);
}

TRemoteStep TLessonClient::Answer(const std::string& token, int question, int answer) {
    const TReply reply = Request("POST", "/api/v1/answer", AnswerBody(question, answer), token);
    return ReadStep(reply.Status, reply.Body);
}
