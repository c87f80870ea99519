// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A reply larger than this is no lesson's: a result holds a test's log, which a test of 1,000
// questions keeps well under it.
constexpr std::uint64_t MaxReplyBody = 16 * 1024 * 1024;
constexpr std::size_t MaxEventFrame = 4096;

// Runs the io_context until the operations started on it are done. The stream's own time limit
// ends an operation that waits too long, with beast::error::timeout.
void RunAll(asio::io_context& io) {
    io.restart();
    io.run();
}

[[noreturn]] void Unreachable(const TLessonAddress& address, const beast::error_code& error) {
    throw ELessonUnreachable("Нет связи с сервером урока " + address.Text() + ": " +
                             error.message());
}

// Resolves and connects stream within its time limit.
void Connect(asio::io_context& io, beast::tcp_stream& stream, const TLessonAddress& address,
             std::chrono::milliseconds timeout) {
    tcp::resolver resolver(io);
    beast::error_code error;
    tcp::resolver::results_type endpoints;
    resolver.async_resolve(address.Host, address.Port,
                           [&](const beast::error_code& e, tcp::resolver::results_type results) {
                               error = e;
                               endpoints = std::move(results);
                           });
    RunAll(io);
    if (error)
        Unreachable(address, error);
    stream.expires_after(timeout);
    stream.async_connect(endpoints,
                         [&](const beast::error_code& e, const tcp::endpoint&) { error = e; });
    RunAll(io);
    if (error)
        Unreachable(address, error);
    stream.socket().set_option(tcp::no_delay(true));
}

} // namespace

struct TLessonClient::TImpl {
    TLessonAddress Address;
    std::chrono::milliseconds Timeout;
    asio::io_context Io;
    std::optional<beast::tcp_stream> Stream;
    beast::flat_buffer Buffer;

    TReply Once(const http::request<http::string_body>& request) {
        if (!Stream) {
            Stream.emplace(Io);
            Buffer.clear();
            try {
                Connect(Io, *Stream, Address, Timeout);
            } catch (...) {
                Stream.reset();
                throw;
            }
        }
        beast::error_code error;
        Stream->expires_after(Timeout);
        http::async_write(*Stream, request,
                          [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(Io);
        if (error)
            Fail(error);
        http::response_parser<http::string_body> parser;
        parser.body_limit(MaxReplyBody);
        http::async_read(*Stream, Buffer, parser,
                         [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(Io);
        if (error)
            Fail(error);
        http::response<http::string_body> response = parser.release();
        if (!response.keep_alive())
            Drop();
        return TReply{static_cast<int>(response.result_int()), std::move(response.body())};
    }

    [[noreturn]] void Fail(const beast::error_code& error) {
        Drop();
        Unreachable(Address, error);
    }

    void Drop() noexcept {
        if (Stream) {
            beast::error_code ignored;
            Stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            Stream->socket().close(ignored);
            Stream.reset();
        }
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
    request.prepare_payload();
    const bool reused = impl_->Stream.has_value();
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

struct TLessonEvents::TImpl {
    TLessonAddress Address;
    std::string Token;
    std::chrono::milliseconds Timeout;
    asio::io_context Io;
    std::optional<websocket::stream<beast::tcp_stream>> Socket;
    beast::flat_buffer Buffer;
    bool Reading = false;
    bool ReadDone = false;
    beast::error_code ReadError;

    void Drop() noexcept {
        if (Socket) {
            beast::error_code ignored;
            beast::get_lowest_layer(*Socket).socket().close(ignored);
            // A read still pending ends with the close, at once; the stream's own timers are
            // left to end with it (they keep what they need alive).
            Io.restart();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (Reading && !ReadDone && std::chrono::steady_clock::now() < end)
                Io.run_one_for(std::chrono::milliseconds(50));
            Socket.reset();
        }
        Buffer.clear();
        Reading = false;
        ReadDone = false;
    }
};

TLessonEvents::TLessonEvents(TLessonAddress address, std::string token,
                             std::chrono::milliseconds timeout)
    : impl_(std::make_unique<TImpl>()) {
    impl_->Address = std::move(address);
    impl_->Token = std::move(token);
    impl_->Timeout = timeout;
}

TLessonEvents::~TLessonEvents() {
    Close();
}

void TLessonEvents::Open() {
    impl_->Drop();
    impl_->Socket.emplace(impl_->Io);
    auto& socket = *impl_->Socket;
    beast::tcp_stream& stream = beast::get_lowest_layer(socket);
    try {
        Connect(impl_->Io, stream, impl_->Address, impl_->Timeout);
        beast::error_code error;
        stream.expires_after(impl_->Timeout);
        socket.read_message_max(MaxEventFrame);
        socket.async_handshake(impl_->Address.Text(), "/api/v1/events",
                               [&](const beast::error_code& e) { error = e; });
        RunAll(impl_->Io);
        if (error)
            Unreachable(impl_->Address, error);
        socket.text(true);
        const std::string hello = EventsHello(impl_->Token);
        socket.async_write(asio::buffer(hello),
                           [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(impl_->Io);
        if (error)
            Unreachable(impl_->Address, error);
        // From now on the stream's time limit is the WebSocket's own: pings to a server that is
        // quiet, and a connection that answers none counted lost.
        stream.expires_never();
        websocket::stream_base::timeout limits =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        limits.idle_timeout = std::chrono::seconds(10);
        limits.keep_alive_pings = true;
        socket.set_option(limits);
    } catch (...) {
        impl_->Drop();
        throw;
    }
}

std::optional<TLessonEvent> TLessonEvents::Next(std::chrono::milliseconds wait) {
    if (!impl_->Socket)
        throw ELessonUnreachable("Нет связи с сервером урока " + impl_->Address.Text());
    if (!impl_->Reading) {
        impl_->Reading = true;
        impl_->ReadDone = false;
        impl_->Socket->async_read(impl_->Buffer, [this](const beast::error_code& e, std::size_t) {
            impl_->ReadError = e;
            impl_->ReadDone = true;
        });
    }
    impl_->Io.restart();
    impl_->Io.run_for(wait);
    if (!impl_->ReadDone)
        return std::nullopt;
    impl_->Reading = false;
    if (impl_->ReadError) {
        const beast::error_code error = impl_->ReadError;
        const bool refused = error == websocket::error::closed &&
                             impl_->Socket->reason().code == websocket::close_code::policy_error;
        impl_->Drop();
        if (refused)
            throw ELessonRefused(401, "unknown-token", "Сервер урока не знает этой попытки");
        Unreachable(impl_->Address, error);
    }
    const std::string frame = beast::buffers_to_string(impl_->Buffer.data());
    impl_->Buffer.consume(impl_->Buffer.size());
    return ReadEvent(frame);
}

void TLessonEvents::Close() noexcept {
    try {
        impl_->Drop();
    } catch (...) {
        // A socket that cannot even close is gone anyway.
    }
}
