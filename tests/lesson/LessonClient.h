// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small client of the lesson's protocol for the tests, on real sockets: one HTTP request on a
// connection of its own, raw bytes for what no well-behaved client sends, and a WebSocket.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct THttpResult {
    int Status = 0;
    std::string Body;
    std::map<std::string, std::string> Headers; // names in lower case
    nlohmann::json Json() const { return nlohmann::json::parse(Body, nullptr, false); }
    std::string Header(const std::string& lowerName) const {
        const auto it = Headers.find(lowerName);
        return it == Headers.end() ? std::string() : it->second;
    }
    std::string Error() const;   // the body's "error"
    std::string Message() const; // the body's "message"
};

THttpResult HttpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::string& body = {}, const std::string& token = {},
                        const std::vector<std::pair<std::string, std::string>>& headers = {});

// Sends bytes as they are and returns what comes back until the server closes or answers (up
// to timeoutMs without a byte).
std::string RawExchange(std::uint16_t port, const std::string& bytes, int timeoutMs = 2000);

class TWsClient {
public:
    TWsClient(std::uint16_t port, const std::string& target);
    ~TWsClient();
    void Send(const std::string& text);
    // The next text message; empty when the server closed (CloseCode() then says how) or none
    // came within timeoutMs.
    std::string Read(int timeoutMs = 3000);
    int CloseCode() const { return closeCode_; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    int closeCode_ = 0;
};
