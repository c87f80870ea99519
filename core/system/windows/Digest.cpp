// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Digest.h"

#include <stdexcept>
#include <windows.h>
// After windows.h, which it builds on.
#include <bcrypt.h>

namespace {

// The algorithm's provider, opened once for the program: SHA-256, or SHA-256 for HMAC.
BCRYPT_ALG_HANDLE Provider(bool hmac) {
    static BCRYPT_ALG_HANDLE plain = nullptr;
    static BCRYPT_ALG_HANDLE keyed = nullptr;
    // The initialiser runs once, even with several threads calling. A failure is remembered too:
    // later calls throw without trying again.
    static const bool opened = [] {
        const bool a =
            BCryptOpenAlgorithmProvider(&plain, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0;
        // The HMAC flag belongs to the provider, not to a single hash, which is why two handles
        // are kept.
        const bool b = BCryptOpenAlgorithmProvider(&keyed, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                   BCRYPT_ALG_HANDLE_HMAC_FLAG) == 0;
        return a && b;
    }();
    if (!opened)
        throw std::runtime_error(hmac ? "HMAC-SHA-256 не вычисляется" : "SHA-256 не вычисляется");
    return hmac ? keyed : plain;
}

BCRYPT_HASH_HANDLE NewHash(std::string_view key) {
    // The pointer, not the length, chooses the kind: a default string_view has a null pointer and
    // gives plain SHA-256.
    const bool hmac = key.data() != nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    auto* secret = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    // With no buffer given for the hash object, the library allocates it, and BCryptDestroyHash
    // must release it.
    if (BCryptCreateHash(Provider(hmac), &hash, nullptr, 0, hmac ? secret : nullptr,
                         static_cast<ULONG>(key.size()), 0) != 0)
        throw std::runtime_error(hmac ? "HMAC-SHA-256 не вычисляется" : "SHA-256 не вычисляется");
    return hash;
}

void Feed(BCRYPT_HASH_HANDLE hash, std::string_view bytes) {
    // BCryptHashData takes at most 4 GiB at once.
    while (!bytes.empty()) {
        // Pieces are at most 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5.
        const std::size_t piece = bytes.size() < (1u << 30) ? bytes.size() : (1u << 30);
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                       static_cast<ULONG>(piece), 0);
        bytes.remove_prefix(piece);
    }
}

TDigest Finish(BCRYPT_HASH_HANDLE hash) {
    TDigest digest{};
    // The result is kept until the hash is destroyed, so the handle is released on failure as
    // well. Finish owns the handle it is given.
    const bool done = BCryptFinishHash(hash, digest.data(), digest.size(), 0) == 0;
    BCryptDestroyHash(hash);
    if (!done)
        throw std::runtime_error("SHA-256 не вычисляется");
    return digest;
}

} // namespace

struct TSha256::TState {
    BCRYPT_HASH_HANDLE Hash = nullptr;
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
    state_->Hash = NewHash({});
}

TSha256::~TSha256() {
    // Only a hash that never reached Final is still held here.
    if (state_->Hash != nullptr)
        BCryptDestroyHash(state_->Hash);
}

void TSha256::Update(std::string_view bytes) {
    Feed(state_->Hash, bytes);
}

TDigest TSha256::Final() {
    const BCRYPT_HASH_HANDLE hash = state_->Hash;
    // Given up before Finish, which destroys the handle even when it throws; otherwise the
    // destructor would destroy it a second time. Final therefore ends the object's use, and Update
    // must not follow it.
    state_->Hash = nullptr;
    return Finish(hash);
}

TDigest Sha256(std::string_view bytes) {
    const BCRYPT_HASH_HANDLE hash = NewHash({});
    Feed(hash, bytes);
    return Finish(hash);
}

TDigest HmacSha256(std::string_view key, std::string_view message) {
    // An empty key still makes a keyed hash: hand over a pointer that is not null.
    static const char none = 0;
    const BCRYPT_HASH_HANDLE hash = NewHash(key.empty() ? std::string_view(&none, 0) : key);
    Feed(hash, message);
    return Finish(hash);
}

bool RandomBytes(std::uint8_t* bytes, std::size_t count) {
    // The null provider is allowed only together with the system-preferred flag.
    return BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// Goes through all count bytes without stopping at the first difference, so the time taken does
// not tell where the two differ; volatile keeps the compiler from dropping reads. A differing bit
// stays set: 0x41 against 0x43 leaves 0x02. A count of zero gives true.
bool SameBytes(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const volatile std::uint8_t*>(a);
    const auto* y = static_cast<const volatile std::uint8_t*>(b);
    std::uint8_t differ = 0;
    for (std::size_t i = 0; i < count; ++i)
        differ |= static_cast<std::uint8_t>(x[i] ^ y[i]);
    return differ == 0;
}
