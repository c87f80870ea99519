// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/lesson/LessonClient.h"

// Before Asio: Boost 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string THttpResult::Error() const {
    const auto body = Json();
    return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
}

std::string THttpResult::Message() const {
    const auto body = Json();
    return body.is_object() && body.contains("message") ? body["message"].get<std::string>() : "";
}

THttpResult HttpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body, const std::string& token,
                        const std::vector<std::pair<std::string, std::string>>& headers) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    if (!token.empty())
        request.set(http::field::authorization, "Bearer " + token);
    // set replaces a field of the same name, so a caller's header wins over the Host and
    // Authorization set above, while the Content-Type set below wins over the caller's.
    for (const auto& [name, value] : headers)
        request.set(name, value);
    // A POST without a body still goes through here, so that prepare_payload gives it a
    // Content-Length of 0. That call has to follow the assignment of the body, whose size it
    // measures.
    if (!body.empty() || method == "POST") {
        request.set(http::field::content_type, "application/json");
        request.body() = body;
        request.prepare_payload();
    }
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16 * 1024 * 1024);
    http::read(stream, buffer, parser);
    const auto& response = parser.get();
    THttpResult result;
    result.Status = static_cast<int>(response.result_int());
    result.Body = response.body();
    // Names are stored in lower case, so callers look up «content-type». When a field is repeated,
    // the last value stays.
    for (const auto& field : response) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        result.Headers[name] = std::string(field.value());
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return result;
}

std::string RawExchange(std::uint16_t port, const std::string& bytes, int timeoutMs) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    asio::write(socket, asio::buffer(bytes));
    std::string out;
    char block[4096];
    // Each read starts only after the block of the previous one has been appended, so one block
    // serves them all. An answer of 10000 bytes takes at least three rounds. When the time runs
    // out with a read pending, its handler never runs, since io is not run again, and what has
    // arrived so far is returned.
    std::function<void()> readMore = [&] {
        socket.async_read_some(asio::buffer(block), [&](beast::error_code ec, std::size_t n) {
            if (ec)
                return; // closed: no more work, run_for returns
            out.append(block, n);
            readMore();
        });
    };
    readMore();
    io.run_for(std::chrono::milliseconds(timeoutMs));
    return out;
}

// Io has to be declared before Ws, which is built on it and must be destroyed first.
struct TWsClient::TImpl {
    asio::io_context Io;
    websocket::stream<beast::tcp_stream> Ws{Io};
    beast::flat_buffer Buffer;
};

TWsClient::TWsClient(std::uint16_t port, const std::string& target)
    : impl_(std::make_unique<TImpl>()) {
    beast::get_lowest_layer(impl_->Ws).connect(
        tcp::endpoint(asio::ip::address_v4::loopback(), port));
    impl_->Ws.handshake("127.0.0.1:" + std::to_string(port), target);
    impl_->Ws.read_message_max(1 << 20);
}

// Closes the TCP socket without sending a WebSocket close frame, so the server sees the connection
// drop.
TWsClient::~TWsClient() {
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->Ws).socket().close(ignored);
}

void TWsClient::Send(const std::string& text) {
    impl_->Ws.text(true);
    impl_->Ws.write(asio::buffer(text));
}

std::string TWsClient::Read(int timeoutMs) {
    beast::get_lowest_layer(impl_->Ws).expires_after(std::chrono::milliseconds(timeoutMs));
    beast::error_code ec;
    // read appends to the buffer, so the previous message is dropped first; otherwise a second
    // call would return both joined together.
    impl_->Buffer.consume(impl_->Buffer.size());
    impl_->Ws.read(impl_->Buffer, ec);
    // A failure gives an empty string, the same as an empty message. Only a close by the WebSocket
    // protocol sets closeCode_; other errors leave it as it was.
    if (ec) {
        if (ec == websocket::error::closed)
            closeCode_ = impl_->Ws.reason().code;
        return {};
    }
    return beast::buffers_to_string(impl_->Buffer.data());
}
