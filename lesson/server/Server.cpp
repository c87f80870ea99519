// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/server/Server.h"

#include "lesson/console/ConsolePage.h"
#include "lesson/pupil/PupilPage.h"
#include "lesson/server/JoinQr.h"

// Before Asio: Boost 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#if VIRADAVA_LESSON_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#endif
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <utility>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A longer body ends the read with body_limit, which THttpSession::Took answers with 413; a head
// over MaxHead is answered with 431.
constexpr std::size_t MaxBody = 4096;
constexpr std::size_t MaxHead = 8192;
constexpr std::size_t MaxMessage = 4096;
// More open connections than a classroom needs many times over; beyond, a new one is closed.
constexpr std::size_t MaxConnections = 5000;
// Limits the TLS handshake, each HTTP read (the wait for the next request on a kept connection
// counts too) and each HTTP write. WebSocket sessions switch it off and use Beast's own timeouts.
constexpr auto ReadTimeout = std::chrono::seconds(30);
constexpr auto SnapshotGap = std::chrono::milliseconds(200); // at most 5 a second

// A WebSocket peer whatever its stream.
class IPeer {
public:
    virtual ~IPeer() = default;
    // Messages go out in the order of the calls. With closeAfter, this message is the last: it is
    // still delivered, then the socket is closed, and later calls do nothing.
    virtual void Send(std::string message, bool closeAfter) = 0;
};

} // namespace

bool LessonTlsAvailable() {
    // The macro is used as a value here, so the build must define it as a number; leaving it
    // undefined would not compile.
    return VIRADAVA_LESSON_TLS != 0;
}

// Everything the sessions and the lesson share. There are no locks: apart from Post, the members
// are meant to be touched only on the thread that runs Io, so work from other threads has to come
// in through Post.
struct TLessonServer::TImpl final : ILessonOutlet {
    // Before the io_context: the sessions its handlers hold still reach them as it goes.
    TLessonStore* Store = nullptr;
    std::unique_ptr<TLesson> Lesson;
    // Open connections, compared with MaxConnections in Accept. Accept adds one, and exactly one
    // owner takes it off again: a failed TLS handshake, the HTTP session, or the WebSocket session
    // the connection was handed to.
    std::size_t Connections = 0;
    // Set while the server goes: the sessions that go with the io_context change nothing more.
    bool Stopping = false;
    asio::io_context Io{1};
#if VIRADAVA_LESSON_TLS
    // Holds a value only when the pupils are served over HTTPS. The console's connections stay
    // plain HTTP either way.
    std::optional<asio::ssl::context> Tls;
#endif
    tcp::acceptor PupilAcceptor{Io};
    tcp::acceptor ConsoleAcceptor{Io};
    asio::steady_timer SnapshotTimer{Io};
    asio::steady_timer AgeTimer{Io};
    // One attempt may have several sockets, as with a page open in two tabs. The pointers are
    // weak, so a listed session still dies when its last pending operation lets go of it.
    std::map<std::string, std::vector<std::weak_ptr<IPeer>>> PupilPeers;
    std::vector<std::weak_ptr<IPeer>> ConsolePeers;
    bool SnapshotPending = false;
    std::chrono::steady_clock::time_point LastSnapshot{};
    // Each entry is an address and a port with no scheme; JoinReply puts the scheme in front.
    std::vector<std::string> Addresses;

    // GET /api/v1/console/join: the join link at each of the pupils' addresses, the first one's
    // QR code as an SVG document (empty where this build draws none).
    THttpReply JoinReply() const {
#if VIRADAVA_LESSON_TLS
        const std::string scheme = Tls ? "https://" : "http://";
#else
        const std::string scheme = "http://";
#endif
        nlohmann::json links = nlohmann::json::array();
        for (const std::string& address : Addresses)
            links.push_back(scheme + address + "/?code=" + Lesson->Code());
        const std::string qr =
            links.empty() ? std::string() : JoinQrSvg(links.front().get<std::string>());
        return {200, nlohmann::json{{"links", links}, {"qr", qr}}.dump(), "application/json", {}};
    }

    void SendToAttempt(const std::string& attempt, const std::string& message,
                       bool close) override {
        const auto it = PupilPeers.find(attempt);
        if (it == PupilPeers.end())
            return;
        // A copy, because with close the entry is erased before the sending and a reference into
        // it would dangle. Once erased, the closed sockets get nothing more, and a socket opened
        // later for the same attempt starts a new list.
        auto peers = it->second;
        if (close)
            PupilPeers.erase(it);
        for (const auto& weak : peers) {
            if (const auto peer = weak.lock())
                peer->Send(message, close);
        }
    }
    void SendToAllPupils(const std::string& message) override {
        for (auto& [attempt, peers] : PupilPeers) {
            for (const auto& weak : peers) {
                if (const auto peer = weak.lock())
                    peer->Send(message, false);
            }
        }
    }
    void Changed() override {
        // Changes that come while a snapshot is pending need no timer of their own: the snapshot
        // is built when the timer fires and so covers them. While stopping, the timer may already
        // be destroyed, so this return must come before any use of it.
        if (SnapshotPending || Stopping)
            return;
        SnapshotPending = true;
        // Waits only for what is left of the gap. With the last snapshot at 1000 ms, a change at
        // 1050 ms is sent at 1200 ms, while one at 1500 ms is sent at once. The first change is
        // not held back, as LastSnapshot starts at the clock's epoch.
        SnapshotTimer.expires_at(
            std::max(std::chrono::steady_clock::now(), LastSnapshot + SnapshotGap));
        SnapshotTimer.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            SnapshotPending = false;
            LastSnapshot = std::chrono::steady_clock::now();
            SendSnapshot();
        });
    }
    void SendSnapshot() {
        // Sessions that have ended are dropped here, before the check below, so no snapshot is
        // built when no console is listening.
        std::erase_if(ConsolePeers, [](const auto& weak) { return weak.expired(); });
        if (ConsolePeers.empty())
            return;
        const std::string snapshot = Lesson->Snapshot();
        for (const auto& weak : ConsolePeers) {
            if (const auto peer = weak.lock())
                peer->Send(snapshot, false);
        }
    }
    void Post(std::function<void()> work) override {
        // asio::post may be called from any thread, such as the store's committer. The work then
        // runs inside Run, one piece at a time with the sessions' handlers; after Io has stopped
        // it stays queued and is destroyed unrun.
        asio::post(Io, std::move(work));
    }

    void AgeConnections() {
        // Set again only after the previous round is done, so rounds never overlap. The consoles
        // hear of it only when some state has really changed.
        AgeTimer.expires_after(std::chrono::seconds(1));
        AgeTimer.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            if (Lesson->ConnectedStatesAged())
                Changed();
            AgeConnections();
        });
    }

    template <class Acceptor> void Accept(Acceptor& acceptor, bool console);
    template <class Stream> void StartHttp(Stream stream, bool console);
};

namespace {

// A reply as Beast sends it.
http::response<http::string_body> MakeResponse(const THttpReply& reply, unsigned version,
                                               bool keepAlive) {
    http::response<http::string_body> response{static_cast<http::status>(reply.Status), version};
    response.set(http::field::server, "viradava-urok");
    response.set(http::field::content_type, reply.ContentType);
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    // Set after the defaults above, so a reply's own header replaces the default of the same name
    // instead of being sent twice.
    for (const auto& [name, value] : reply.Headers)
        response.set(name, value);
    response.body() = reply.Body;
    response.keep_alive(keepAlive);
    // Must follow the body, since it works out Content-Length from it.
    response.prepare_payload();
    return response;
}

// A WebSocket connection after the upgrade. The peer's first message must be a JSON object with
// its token; after that the socket only carries messages out. The handlers of pending operations
// hold the session, so it ends once none is left, and its destructor then tells the lesson and
// frees the connection's place.
template <class Stream>
class TWsSession : public IPeer, public std::enable_shared_from_this<TWsSession<Stream>> {
public:
    TWsSession(Stream&& stream, TLessonServer::TImpl& server, bool console)
        : ws_(std::move(stream)), server_(server), console_(console) {}
    ~TWsSession() override {
        // The attempt is set only for a pupil whose token was accepted, so each successful
        // PupilSocketOpened is matched by one PupilSocketClosed. This also runs while Io is being
        // destroyed, which is why Lesson must outlive Io.
        if (!attempt_.empty())
            server_.Lesson->PupilSocketClosed(attempt_);
        --server_.Connections;
    }

    void Start(http::request<http::string_body> request) {
        // The deadline left from the HTTP read would otherwise cut the socket off. The WebSocket
        // stream keeps its own timeouts, set on the next line, and the two must not be active
        // together.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(MaxMessage);
        ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code ec) {
            if (!ec)
                self->Read();
        });
    }

    void Send(std::string message, bool closeAfter) override {
        if (closing_)
            return;
        queue_.push_back(std::move(message));
        closing_ = closeAfter;
        // A size of one means the queue was empty and no write is running. Otherwise the running
        // write's handler sends this message in its turn, as a WebSocket stream allows only one
        // write at a time.
        if (queue_.size() == 1)
            Write();
    }

private:
    void Read() {
        ws_.async_read(buffer_,
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                           if (ec)
                               return; // closed, or too big (Beast closes with 1009), or timed out
                           self->Took(beast::buffers_to_string(self->buffer_.data()));
                           self->buffer_.consume(self->buffer_.size());
                           // Reading goes on after the token too: it is how a close from the other
                           // side is noticed and how Beast answers pings and other control frames.
                           self->Read();
                       });
    }

    void Took(const std::string& message) {
        if (authorized_)
            return; // nothing else is asked of a peer
        // Parsing without exceptions: bad JSON gives a discarded value that is not an object, so
        // the token stays empty and goes through the same check as a wrong one.
        const auto body = nlohmann::json::parse(message, nullptr, false);
        std::string token;
        if (body.is_object() && body.contains("token") && body["token"].is_string())
            token = body["token"].get<std::string>();
        if (console_) {
            authorized_ = server_.Lesson->IsConsoleToken(token);
            if (authorized_) {
                server_.ConsolePeers.push_back(this->shared_from_this());
                // A new console gets the whole state at once instead of waiting for the next
                // change.
                Send(server_.Lesson->Snapshot(), false);
            }
        } else {
            attempt_ = server_.Lesson->PupilSocketOpened(token);
            authorized_ = !attempt_.empty();
            if (authorized_)
                server_.PupilPeers[attempt_].push_back(this->shared_from_this());
        }
        if (!authorized_)
            ws_.async_close(websocket::close_code::policy_error,
                            [self = this->shared_from_this()](beast::error_code) {});
    }

    void Write() {
        ws_.text(true);
        // The buffer only points at the front string, so that string stays in the queue until the
        // write has finished. Adding to the back of a deque does not move it.
        ws_.async_write(asio::buffer(queue_.front()), [self = this->shared_from_this()](
                                                          beast::error_code ec, std::size_t) {
            if (ec)
                return;
            self->queue_.pop_front();
            if (!self->queue_.empty())
                self->Write();
            else if (self->closing_)
                self->ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
        });
    }

    websocket::stream<Stream> ws_;
    TLessonServer::TImpl& server_;
    bool console_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool closing_ = false;
    bool authorized_ = false;
    std::string attempt_;
};

// One HTTP connection, plain or TLS. It goes round from Read to Took to Send and back to Read
// while the client keeps the connection, so one request is answered before the next is read. A
// WebSocket upgrade leaves this round and moves the stream to a TWsSession.
template <class Stream>
class THttpSession : public std::enable_shared_from_this<THttpSession<Stream>> {
public:
    THttpSession(Stream&& stream, TLessonServer::TImpl& server, bool console)
        : stream_(std::move(stream)), server_(server), console_(console) {}
    ~THttpSession() {
        // After a hand-over the WebSocket session owns the connection's place and gives it back
        // itself; doing it here too would count it twice.
        if (!handedOver_)
            --server_.Connections;
    }

    void Read() {
        // A parser serves one message only, so each request gets a new one. buffer_ is kept, as it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(MaxHead);
        parser_->body_limit(MaxBody);
        beast::get_lowest_layer(stream_).expires_after(ReadTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             self->Took(ec);
                         });
    }

    Stream& StreamOf() { return stream_; }

private:
    void Took(beast::error_code ec) {
        // No request was released here, so the version is given as 11, meaning HTTP/1.1. The
        // connection is not kept, because the unread rest of the request would be taken for the
        // next one.
        if (ec == http::error::body_limit)
            return Send(ErrorReply(413, "too-large", "Слишком большой запрос."), 11, false);
        if (ec == http::error::header_limit)
            return Send(ErrorReply(431, "too-large", "Слишком большой заголовок запроса."), 11,
                        false);
        if (ec)
            return Close();
        http::request<http::string_body> request = parser_->release();
        const std::string target(request.target());
        // Cuts off the query: "/?code=123456" gives "/". With no question mark, find returns npos
        // and substr keeps the whole target.
        const std::string path = target.substr(0, target.find('?'));
        // Stands before the upgrade and every page, so the console's WebSocket passes the same
        // check of Host.
        if (console_) {
            // Only the console's own address: no other site in the teacher's browser may reach
            // it under a name of its own (DNS rebinding).
            const std::string host(request[http::field::host]);
            const std::string port =
                std::to_string(server_.ConsoleAcceptor.local_endpoint().port());
            if (host != "127.0.0.1:" + port && host != "localhost:" + port)
                return Send(ErrorReply(403, "bad-host",
                                       "Пульт открывается только по адресу "
                                       "127.0.0.1."),
                            request.version(), false);
        }
        if (websocket::is_upgrade(request)) {
            const bool events =
                console_ ? path == "/api/v1/console/events" : path == "/api/v1/events";
            if (!events)
                return Send(ErrorReply(404, "not-found", "Нет такой страницы."), request.version(),
                            false);
            // The stream is moved away on the next line, so this session must return without
            // reading or writing again; it ends when the current handler does.
            handedOver_ = true;
            std::make_shared<TWsSession<Stream>>(std::move(stream_), server_, console_)
                ->Start(std::move(request));
            return;
        }
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        if (console_ && path == "/console") {
            if (request.method() != http::verb::get)
                return Send(ErrorReply(405, "bad-method", "Неверный метод запроса."), version,
                            keepAlive);
            THttpReply page{200, std::string(ConsolePageHtml()), "text/html; charset=utf-8", {}};
            page.Headers.emplace_back("Content-Security-Policy", std::string(ConsolePageCsp()));
            page.Headers.emplace_back("Referrer-Policy", "no-referrer");
            return Send(page, version, keepAlive);
        }
        // The pupil's page, for a pupil with only a browser (also the join link /?code=NNNNNN).
        if (!console_ && path == "/") {
            if (request.method() != http::verb::get)
                return Send(ErrorReply(405, "bad-method", "Неверный метод запроса."), version,
                            keepAlive);
            THttpReply page{200, std::string(PupilPageHtml()), "text/html; charset=utf-8", {}};
            page.Headers.emplace_back("Content-Security-Policy", std::string(PupilPageCsp()));
            page.Headers.emplace_back("Referrer-Policy", "no-referrer");
            page.Headers.emplace_back("Cache-Control", "no-store");
            return Send(page, version, keepAlive);
        }
        THttpRequest lessonRequest;
        lessonRequest.Method = std::string(request.method_string());
        lessonRequest.Path = path;
        lessonRequest.Body = std::move(request.body());
        lessonRequest.Authorization = std::string(request[http::field::authorization]);
        beast::error_code peerError;
        const auto peer = beast::get_lowest_layer(stream_).socket().remote_endpoint(peerError);
        // A client that has already gone has no remote address; the peer is then left empty and
        // the request is still handled.
        lessonRequest.Peer = peerError ? std::string() : peer.address().to_string();
        // The lesson may answer later, for instance after a commit, so no deadline runs meanwhile.
        // Send sets a new one for the reply.
        beast::get_lowest_layer(stream_).expires_never();
        // Holds the session alive until the lesson answers. It must be called on Io's thread,
        // since Send uses the stream and response_ without a lock, and once for each request.
        auto respond = [self = this->shared_from_this(), version, keepAlive](THttpReply reply) {
            self->Send(reply, version, keepAlive);
        };
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        const bool consolePath = path.rfind("/api/v1/console/", 0) == 0;
        // Answered here and not by the lesson, because the scheme and the addresses belong to the
        // server. It therefore checks the console's token itself.
        if (console_ && path == "/api/v1/console/join") {
            static constexpr std::string_view Bearer = "Bearer ";
            const std::string_view authorization = lessonRequest.Authorization;
            // A header shorter than the prefix already fails the first comparison, so the second
            // substr never starts past the end. "Bearer abc" passes "abc" on to the token check.
            if (authorization.substr(0, Bearer.size()) != Bearer ||
                !server_.Lesson->IsConsoleToken(authorization.substr(Bearer.size())))
                return Send(ErrorReply(401, "unknown-token", "Неверный ключ пульта."), version,
                            keepAlive);
            if (request.method() != http::verb::get)
                return Send(ErrorReply(405, "bad-method", "Неверный метод запроса."), version,
                            keepAlive);
            return Send(server_.JoinReply(), version, keepAlive);
        }
        if (console_) {
            if (!consolePath)
                return Send(ErrorReply(404, "not-found", "Нет такой страницы."), version,
                            keepAlive);
            server_.Lesson->HandleConsole(lessonRequest, std::move(respond));
        } else {
            server_.Lesson->HandlePupil(lessonRequest, std::move(respond));
        }
    }

    void Send(const THttpReply& reply, unsigned version, bool keepAlive) {
        // Kept in a member because async_write refers to the response until it completes; a local
        // would be gone by then.
        response_ = MakeResponse(reply, version, keepAlive);
        beast::get_lowest_layer(stream_).expires_after(ReadTimeout);
        http::async_write(
            stream_, response_,
            [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                if (ec)
                    return;
                if (keepAlive)
                    self->Read();
                else
                    self->Close();
            });
    }

    void Close() {
        beast::error_code ignored;
        // Ends only the sending side, so the reply already written still reaches the client. The
        // socket itself closes with the session.
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    Stream stream_;
    TLessonServer::TImpl& server_;
    bool console_;
    bool handedOver_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

} // namespace

template <class Stream> void TLessonServer::TImpl::StartHttp(Stream stream, bool console) {
    // The session must be owned by a shared_ptr before Read, which calls shared_from_this. From
    // then on the pending handlers own it.
    std::make_shared<THttpSession<Stream>>(std::move(stream), *this, console)->Read();
}

// Takes one connection and then calls itself for the next, so one accept is pending on each
// acceptor. A connection over the limit or an accept error does not end this chain; only
// cancelling the acceptor does.
template <class Acceptor> void TLessonServer::TImpl::Accept(Acceptor& acceptor, bool console) {
    acceptor.async_accept(Io, [this, &acceptor, console](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec) {
            if (Connections >= MaxConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                ++Connections;
                socket.set_option(tcp::no_delay(true), ec);
#if VIRADAVA_LESSON_TLS
                if (Tls && !console) {
                    using TTlsStream = beast::ssl_stream<beast::tcp_stream>;
                    // Shared because the handshake needs the stream to stay in place until its
                    // handler runs. Only after a successful handshake is it moved into a session,
                    // so no HTTP is read before that.
                    auto stream =
                        std::make_shared<TTlsStream>(beast::tcp_stream(std::move(socket)), *Tls);
                    beast::get_lowest_layer(*stream).expires_after(ReadTimeout);
                    stream->async_handshake(asio::ssl::stream_base::server,
                                            [this, stream](beast::error_code handshakeError) {
                                                if (handshakeError) {
                                                    // No session exists yet to give the place back, so
                                                    // it is done here.
                                                    --Connections;
                                                    return;
                                                }
                                                StartHttp(std::move(*stream), false);
                                            });
                } else
#endif
                {
                    StartHttp(beast::tcp_stream(std::move(socket)), console);
                }
            }
        }
        Accept(acceptor, console);
    });
}

namespace {

// Each step runs only if the ones before it succeeded, so ec keeps the first failure and the
// message tells its reason, such as a port already in use.
void Listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, const char* what) {
    beast::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw ELessonServerError(std::string("Не удалось открыть порт ") +
                                 std::to_string(endpoint.port()) + " " + what + ": " +
                                 ec.message());
}

} // namespace

TLessonServer::TLessonServer(TLessonSetup setup, TLessonStore& store, const TServerOptions& options)
    : impl_(std::make_unique<TImpl>()) {
    impl_->Store = &store;
    // The lesson gets the TImpl as its outlet and keeps calling it, so impl_ must exist first and
    // own the lesson.
    impl_->Lesson = std::make_unique<TLesson>(std::move(setup), store, *impl_);
    // Either file name alone asks for HTTPS, so a forgotten certificate or key raises an error
    // instead of quietly serving plain HTTP.
    if (!options.CertificateFile.empty() || !options.PrivateKeyFile.empty()) {
#if VIRADAVA_LESSON_TLS
        try {
            impl_->Tls.emplace(asio::ssl::context::tls_server);
            // Leaves TLS 1.2 and newer.
            impl_->Tls->set_options(asio::ssl::context::default_workarounds |
                                    asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                    asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
            impl_->Tls->use_certificate_chain_file(options.CertificateFile);
            impl_->Tls->use_private_key_file(options.PrivateKeyFile, asio::ssl::context::pem);
        } catch (const boost::system::system_error& error) {
            throw ELessonServerError("Не удалось прочитать сертификат или ключ HTTPS (" +
                                     options.CertificateFile + ", " + options.PrivateKeyFile +
                                     "): " + error.what());
        }
#else
        throw ELessonServerError("Эта сборка сервера урока не умеет HTTPS.");
#endif
    }
    beast::error_code ec;
    const auto pupilAddress = asio::ip::make_address(options.PupilAddress, ec);
    if (ec)
        throw ELessonServerError("Неверный адрес: " + options.PupilAddress);
    std::uint16_t pupilPort = DefaultPupilPort;
    // A port given in the options wins, then the one a carried-on lesson had before, then the
    // default. With 9000 stored and none given, the server listens on 9000 again, so join links
    // handed out earlier keep their port.
    if (options.PupilPort)
        pupilPort = *options.PupilPort;
    else if (impl_->Lesson->CarriedOn() && impl_->Lesson->StoredPort() > 0)
        pupilPort = static_cast<std::uint16_t>(impl_->Lesson->StoredPort());
    Listen(impl_->PupilAcceptor, {pupilAddress, pupilPort}, "для учеников");
    Listen(impl_->ConsoleAcceptor, {asio::ip::address_v4::loopback(), options.ConsolePort},
           "для пульта учителя");

    // Asked of the bound acceptor and not taken from pupilPort: for port 0 the system picks one,
    // and the links need the real number.
    const std::string port = std::to_string(PupilPort());
    const std::string host = asio::ip::host_name(ec);
    // A server listening on every interface has no single address to give out, so the computer's
    // own name is resolved to find those that pupils can reach.
    if (!pupilAddress.is_unspecified()) {
        impl_->Addresses.push_back(pupilAddress.to_string() + ":" + port);
    } else {
        tcp::resolver resolver(impl_->Io);
        std::set<std::string> seen;
        // The resolver may return an address more than once, for different socket types, so seen
        // keeps the first of each. Loopback is left out because it would lead a pupil to their own
        // computer.
        for (const auto& entry : resolver.resolve(host, "", ec)) {
            const auto address = entry.endpoint().address();
            if (address.is_v4() && !address.is_loopback() &&
                seen.insert(address.to_string()).second)
                impl_->Addresses.push_back(address.to_string() + ":" + port);
        }
        // With no usable address found, the computer's name is offered, which the pupils'
        // computers may be able to resolve.
        if (impl_->Addresses.empty() && !host.empty())
            impl_->Addresses.push_back(host + ":" + port);
    }
    impl_->Lesson->SetAddresses(impl_->Addresses);
    impl_->Lesson->KeepPort(PupilPort());
    // Only starts the operations; no connection is handled until Run. They come last because a
    // session uses the lesson, Tls and Addresses without checking that they are ready.
    impl_->Accept(impl_->PupilAcceptor, false);
    impl_->Accept(impl_->ConsoleAcceptor, true);
    impl_->AgeConnections();
}

// Run must have returned before this, since the members destroyed here are used by its handlers
// without locks.
TLessonServer::~TLessonServer() {
    // What the store still commits posts its replies here: wait for it, then let them go unsent.
    impl_->Io.stop();
    std::promise<void> drained;
    // Waiting is what keeps the captured reference valid, and it makes sure that no earlier
    // completion can still post to Io once it is destroyed.
    impl_->Store->AfterQueued([&drained](bool) { drained.set_value(); });
    drained.get_future().wait();
    // Set before the members go. Destroying Io destroys the sessions, whose destructors call the
    // lesson; if that leads to Changed, it returns before touching SnapshotTimer, which is
    // destroyed before Io.
    impl_->Stopping = true;
}

std::uint16_t TLessonServer::PupilPort() const {
    return impl_->PupilAcceptor.local_endpoint().port();
}

std::uint16_t TLessonServer::ConsolePort() const {
    return impl_->ConsoleAcceptor.local_endpoint().port();
}

bool TLessonServer::Https() const {
#if VIRADAVA_LESSON_TLS
    return impl_->Tls.has_value();
#else
    return false;
#endif
}

std::string TLessonServer::ConsoleUrl() const {
    // The token stands after the "#", a part the browser keeps to itself and does not send in the
    // request. The address is one of the two that the console's Host check accepts.
    return "http://127.0.0.1:" + std::to_string(ConsolePort()) + "/console#" +
           impl_->Lesson->ConsoleToken();
}

std::vector<std::string> TLessonServer::Addresses() const {
    return impl_->Addresses;
}

TLesson& TLessonServer::Lesson() {
    return *impl_->Lesson;
}

void TLessonServer::Run() {
    // Blocks until Stop: the pending accepts and the ageing timer always leave Io something to
    // wait for.
    impl_->Io.run();
}

void TLessonServer::Stop() {
    // May be called from another thread or from a handler. Handlers not yet run stay in Io until
    // it is destroyed.
    impl_->Io.stop();
}

void TLessonServer::StopOnSignals() {
    // The handler owns the signal set, which would otherwise be destroyed on return and cancel the
    // wait. It waits for one signal only, and the signal is acted on inside Run.
    auto signals = std::make_shared<asio::signal_set>(impl_->Io, SIGINT, SIGTERM);
    signals->async_wait([this, signals](beast::error_code ec, int) {
        if (!ec)
            Stop();
    });
}
