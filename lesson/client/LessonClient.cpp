// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#if VIRADAVA_LESSON_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#endif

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

#if VIRADAVA_LESSON_TLS
using TSecureStream = beast::ssl_stream<beast::tcp_stream>;

// The school's certificate of the lesson is the one trusted: the server's must be it (or signed
// by it), for the name or address the pupil's program connects to.
std::shared_ptr<asio::ssl::context> MakeTlsContext(const TLessonAddress& address) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
    beast::error_code error;
    context->load_verify_file(address.CertificateFile, error);
    if (error)
        throw ELessonUnreachable("Сертификат урока «" + address.CertificateFile +
                                 "» не прочитан: " + error.message());
    context->set_verify_mode(asio::ssl::verify_peer);
    return context;
}

void Handshake(asio::io_context& io, TSecureStream& stream, const TLessonAddress& address,
               std::chrono::milliseconds timeout) {
    beast::error_code error;
    // Whether the host is an address (checked among the certificate's addresses) or a name.
    asio::ip::make_address(address.Host, error);
    X509_VERIFY_PARAM* check = SSL_get0_param(stream.native_handle());
    if (error) {
        // A name: told to the server, which certificate it is asked for, and checked in it.
        SSL_set_tlsext_host_name(stream.native_handle(), address.Host.c_str());
        X509_VERIFY_PARAM_set1_host(check, address.Host.c_str(), address.Host.size());
    } else {
        X509_VERIFY_PARAM_set1_ip_asc(check, address.Host.c_str());
    }
    error = {};
    beast::get_lowest_layer(stream).expires_after(timeout);
    stream.async_handshake(asio::ssl::stream_base::client,
                           [&](const beast::error_code& e) { error = e; });
    RunAll(io);
    if (error)
        throw ELessonUnreachable("Сертификат сервера урока " + address.Text() +
                                 " не проверен сертификатом урока: " + error.message());
}
#else
[[noreturn]] void NoTls(const TLessonAddress& address) {
    throw ELessonUnreachable("Урок " + address.Text() +
                             " идёт по HTTPS, а эта сборка программы HTTPS не знает");
}
#endif

} // namespace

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
        Buffer.clear();
        try {
            if (!Address.CertificateFile.empty()) {
#if VIRADAVA_LESSON_TLS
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
            Drop();
            throw;
        }
    }

    template <class TStream>
    TReply Exchange(TStream& stream, const http::request<http::string_body>& request) {
        beast::error_code error;
        beast::get_lowest_layer(stream).expires_after(Timeout);
        http::async_write(stream, request,
                          [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(Io);
        if (error)
            Fail(error);
        http::response_parser<http::string_body> parser;
        parser.body_limit(MaxReplyBody);
        http::async_read(stream, Buffer, parser,
                         [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(Io);
        if (error)
            Fail(error);
        http::response<http::string_body> response = parser.release();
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

struct TLessonEvents::TImpl {
    TLessonAddress Address;
    std::string Token;
    std::chrono::milliseconds Timeout;
    asio::io_context Io;
    std::optional<websocket::stream<beast::tcp_stream>> Socket;
#if VIRADAVA_LESSON_TLS
    std::shared_ptr<asio::ssl::context> Tls;
    std::optional<websocket::stream<TSecureStream>> SecureSocket;
#endif
    beast::flat_buffer Buffer;
    bool Reading = false;
    bool ReadDone = false;
    beast::error_code ReadError;

    bool Open() const {
#if VIRADAVA_LESSON_TLS
        if (SecureSocket)
            return true;
#endif
        return Socket.has_value();
    }

    // Runs f on the socket there is.
    template <class TCall> decltype(auto) With(TCall call) {
#if VIRADAVA_LESSON_TLS
        if (SecureSocket)
            return call(*SecureSocket);
#endif
        return call(*Socket);
    }

    template <class TSocket> void Upgrade(TSocket& socket) {
        beast::error_code error;
        beast::tcp_stream& stream = beast::get_lowest_layer(socket);
        stream.expires_after(Timeout);
        socket.read_message_max(MaxEventFrame);
        socket.async_handshake(Address.Text(), "/api/v1/events",
                               [&](const beast::error_code& e) { error = e; });
        RunAll(Io);
        if (error)
            Unreachable(Address, error);
        socket.text(true);
        const std::string hello = EventsHello(Token);
        socket.async_write(asio::buffer(hello),
                           [&](const beast::error_code& e, std::size_t) { error = e; });
        RunAll(Io);
        if (error)
            Unreachable(Address, error);
        // From now on the stream's time limit is the WebSocket's own: pings to a server that is
        // quiet, and a connection that answers none counted lost.
        stream.expires_never();
        websocket::stream_base::timeout limits =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        limits.idle_timeout = std::chrono::seconds(10);
        limits.keep_alive_pings = true;
        socket.set_option(limits);
    }

    void Drop() noexcept {
        if (Open()) {
            beast::error_code ignored;
            With([&](auto& socket) { beast::get_lowest_layer(socket).socket().close(ignored); });
            // A read still pending ends with the close, at once; the stream's own timers are
            // left to end with it (they keep what they need alive).
            Io.restart();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (Reading && !ReadDone && std::chrono::steady_clock::now() < end)
                Io.run_one_for(std::chrono::milliseconds(50));
            Socket.reset();
#if VIRADAVA_LESSON_TLS
            SecureSocket.reset();
#endif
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
    try {
        if (!impl_->Address.CertificateFile.empty()) {
#if VIRADAVA_LESSON_TLS
            if (!impl_->Tls)
                impl_->Tls = MakeTlsContext(impl_->Address);
            auto& socket = impl_->SecureSocket.emplace(impl_->Io, *impl_->Tls);
            Connect(impl_->Io, beast::get_lowest_layer(socket), impl_->Address, impl_->Timeout);
            Handshake(impl_->Io, socket.next_layer(), impl_->Address, impl_->Timeout);
            impl_->Upgrade(socket);
#else
            NoTls(impl_->Address);
#endif
        } else {
            auto& socket = impl_->Socket.emplace(impl_->Io);
            Connect(impl_->Io, beast::get_lowest_layer(socket), impl_->Address, impl_->Timeout);
            impl_->Upgrade(socket);
        }
    } catch (...) {
        impl_->Drop();
        throw;
    }
}

std::optional<TLessonEvent> TLessonEvents::Next(std::chrono::milliseconds wait) {
    if (!impl_->Open())
        throw ELessonUnreachable("Нет связи с сервером урока " + impl_->Address.Text());
    if (!impl_->Reading) {
        impl_->Reading = true;
        impl_->ReadDone = false;
        impl_->With([this](auto& socket) {
            socket.async_read(impl_->Buffer, [this](const beast::error_code& e, std::size_t) {
                impl_->ReadError = e;
                impl_->ReadDone = true;
            });
        });
    }
    impl_->Io.restart();
    impl_->Io.run_for(wait);
    if (!impl_->ReadDone)
        return std::nullopt;
    impl_->Reading = false;
    if (impl_->ReadError) {
        const beast::error_code error = impl_->ReadError;
        const bool refused = error == websocket::error::closed && impl_->With([](auto& socket) {
            return socket.reason().code;
        }) == websocket::close_code::policy_error;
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
