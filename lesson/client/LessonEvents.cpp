// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonClient.h"

#include "lesson/client/LessonNet.h"

#include <boost/beast/websocket.hpp>
#if VIRADAVA_LESSON_TLS
#include <boost/beast/websocket/ssl.hpp>
#endif

using namespace LessonNet;
namespace websocket = beast::websocket;

// Keeps one WebSocket, plain or TLS, and hands out its frames one by one. Open connects, performs
// the TLS handshake if a certificate is set, upgrades and sends the token; Next then starts a read
// or continues the one pending, and parses the finished frame. Reading and ReadDone carry that
// read from one Next call to another. The private io_context runs only inside these calls, so
// neither data nor ping timers are handled between them. Drop must let a pending read finish
// before the socket is destroyed, because its handler writes into this object.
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
        // At most one of the two sockets is set, as Open chooses by CertificateFile. Without
        // either, the dereference below is undefined, so callers check Open() first.
        if (SecureSocket)
            return call(*SecureSocket);
#endif
        return call(*Socket);
    }

    template <class TSocket> void Upgrade(TSocket& socket) {
        beast::error_code error;
        beast::tcp_stream& stream = beast::get_lowest_layer(socket);
        stream.expires_after(Timeout);
        // A message above 4096 bytes fails the read instead of growing Buffer.
        socket.read_message_max(MaxEventFrame);
        socket.async_handshake(Address.Text(), "/api/v1/events",
                               [&](const beast::error_code& e) { error = e; });
        RunAll(Io);
        if (error)
            Unreachable(Address, error);
        socket.text(true);
        // Named rather than passed as a temporary, since the write only refers to its bytes until
        // RunAll returns.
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
            // Closing the socket only cancels the read; its handler still has to be run by the
            // context. The wait is capped at about a second so that closing cannot hang.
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
    // The read's handler captures this object, so it has to be finished while the object still
    // exists.
    Close();
}

void TLessonEvents::Open() {
    // Makes a repeated call a reconnect: the old socket and any half-read frame go first.
    impl_->Drop();
    try {
        if (!impl_->Address.CertificateFile.empty()) {
#if VIRADAVA_LESSON_TLS
            if (!impl_->Tls)
                impl_->Tls = MakeTlsContext(impl_->Address);
            auto& socket = impl_->SecureSocket.emplace(impl_->Io, *impl_->Tls);
            Connect(impl_->Io, beast::get_lowest_layer(socket), impl_->Address, impl_->Timeout);
            // The layers come up from the inside out: TCP on the lowest layer, TLS on the next,
            // then the WebSocket upgrade over both.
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
    // True before the first Open and after a Close or a lost connection; the caller has to call
    // Open again.
    if (!impl_->Open())
        throw ELessonUnreachable("Нет связи с сервером урока " + impl_->Address.Text());
    // A WebSocket allows one read at a time. If wait is 200 ms and a frame comes after 300 ms, the
    // first call returns nullopt with its read still pending, and the second skips this block and
    // picks up that same read.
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
        // The close reason belongs to the socket, so it is fetched before Drop destroys it, and
        // only when the error is a proper close; a policy_error code means the token was turned
        // down.
        const bool refused = error == websocket::error::closed && impl_->With([](auto& socket) {
            return socket.reason().code;
        }) == websocket::close_code::policy_error;
        impl_->Drop();
        if (refused)
            throw ELessonRefused(401, "unknown-token", "Сервер урока не знает этой попытки");
        Unreachable(impl_->Address, error);
    }
    const std::string frame = beast::buffers_to_string(impl_->Buffer.data());
    // async_read appends to the buffer, so without this the next frame would be glued to this one.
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
