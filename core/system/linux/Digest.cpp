// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

struct TSha256::TState {
    EVP_MD_CTX* Context = nullptr;
};

TSha256::TSha256() : state_(std::make_unique<TState>()) {
    state_->Context = EVP_MD_CTX_new();
    if (state_->Context == nullptr ||
        EVP_DigestInit_ex(state_->Context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 не вычисляется");
}

TSha256::~TSha256() {
    EVP_MD_CTX_free(state_->Context);
}

void TSha256::Update(std::string_view bytes) {
    EVP_DigestUpdate(state_->Context, bytes.data(), bytes.size());
}

TDigest TSha256::Final() {
    // Finishing closes the context and nothing here starts it again, so one object gives one
    // digest: no Update or Final may follow.
    TDigest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(state_->Context, digest.data(), &size) != 1 || size != digest.size())
        throw std::runtime_error("SHA-256 не вычисляется");
    return digest;
}

TDigest Sha256(std::string_view bytes) {
    TDigest digest{};
    unsigned int size = 0;
    // Start, update and finish in one call, for bytes already whole in memory; TSha256 fed the
    // same bytes in pieces gives the same digest.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("SHA-256 не вычисляется");
    return digest;
}

TDigest HmacSha256(std::string_view key, std::string_view message) {
    TDigest out{};
    unsigned int size = 0;
    // HMAC takes the key's length as an int, so a key must stay below 2 GiB; the message's length
    // is a size_t.
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
             &size) == nullptr ||
        size != out.size())
        throw std::runtime_error("HMAC-SHA-256 не вычисляется");
    return out;
}

bool RandomBytes(std::uint8_t* bytes, std::size_t count) {
    // On false the buffer holds nothing that may be used as random.
    return RAND_bytes(bytes, static_cast<int>(count)) == 1;
}

bool SameBytes(const void* a, const void* b, std::size_t count) {
    // The time taken depends on count and not on where the first difference is, so comparing a
    // secret code does not tell how many of its leading bytes were right.
    return CRYPTO_memcmp(a, b, count) == 0;
}
