// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's few cryptographic needs behind one small interface: SHA-256 (whole or in blocks),
// HMAC-SHA-256, random bytes and a comparison that takes the same time whatever differs.
// linux/Digest.cpp serves them from libcrypto on Linux, windows/Digest.cpp from Windows' CNG
// (BCrypt), since Debian has no libcrypto for MinGW.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

using TDigest = std::array<std::uint8_t, 32>;

// SHA-256 fed in pieces. Raises std::runtime_error when the system's hash cannot be had.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Update(std::string_view bytes);
    TDigest Final();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

TDigest Sha256(std::string_view bytes);
// Raises std::runtime_error when it cannot be computed.
TDigest HmacSha256(std::string_view key, std::string_view message);
// False when the system gives no random bytes.
bool RandomBytes(std::uint8_t* bytes, std::size_t count);
// Whether the two ranges of count bytes are equal, in a time that does not tell where they differ.
bool SameBytes(const void* a, const void* b, std::size_t count);
