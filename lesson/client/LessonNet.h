// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the two files of the client's network share (LessonClient.cpp, the requests;
// LessonEvents.cpp, the WebSocket of the events), kept apart so that each compiles Beast's
// templates for its own half only: the connect within a time limit, TLS with the lesson's
// certificate, and the error a lost connection raises. Not for other files.

#include "lesson/client/LessonReplies.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#if VIRADAVA_LESSON_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace LessonNet {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// A reply larger than this is no lesson's: a result holds a test's log, which a test of 1,000
// questions keeps well under it.
inline constexpr std::uint64_t MaxReplyBody = 16 * 1024 * 1024;
inline constexpr std::size_t MaxEventFrame = 4096;

// Runs the io_context until the operations started on it are done. The stream's own time limit
// ends an operation that waits too long, with beast::error::timeout.
inline void RunAll(asio::io_context& io) {
    io.restart();
    io.run();
}

[[noreturn]] inline void Unreachable(const TLessonAddress& address,
                                     const beast::error_code& error) {
    throw ELessonUnreachable("Нет связи с сервером урока " + address.Text() + ": " +
                             error.message());
}

// Resolves and connects stream within its time limit.
inline void Connect(asio::io_context& io, beast::tcp_stream& stream, const TLessonAddress& address,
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
inline std::shared_ptr<asio::ssl::context> MakeTlsContext(const TLessonAddress& address) {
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

inline void Handshake(asio::io_context& io, TSecureStream& stream, const TLessonAddress& address,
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
[[noreturn]] inline void NoTls(const TLessonAddress& address) {
    throw ELessonUnreachable("Урок " + address.Text() +
                             " идёт по HTTPS, а эта сборка программы HTTPS не знает");
}
#endif

} // namespace LessonNet
