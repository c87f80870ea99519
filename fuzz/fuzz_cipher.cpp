// SPDX-License-Identifier: GPL-3.0-or-later
// The cipher for every key and text: decrypting what was encrypted gives it back, both ways
// round, the output has the length of the input, and a stream fed in pieces gives the bytes of
// one whole call.

#include "core/cipher/ZIVaziz.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7)
        return 0;
    TCryptKey key;
    std::memcpy(&key, data, sizeof key);
    const TCryptKey before = key;
    const std::size_t split = data[6];
    data += 7;
    size -= 7;
    const auto n = static_cast<std::uint32_t>(size);

    std::vector<std::uint8_t> scrambled(size), plain(size), pieces(size);
    if (!EncryptBlock(data, n, scrambled.data(), n, key) ||
        !DecryptBlock(scrambled.data(), n, plain.data(), n, key))
        std::abort();
    if (size != 0 && std::memcmp(plain.data(), data, size) != 0)
        std::abort();
    if (!DecryptBlock(data, n, scrambled.data(), n, key) ||
        !EncryptBlock(scrambled.data(), n, plain.data(), n, key))
        std::abort();
    if (size != 0 && std::memcmp(plain.data(), data, size) != 0)
        std::abort();

    TCipherStream stream(key, true);
    const std::size_t first = size == 0 ? 0 : split % (size + 1);
    stream.Process(data, pieces.data(), first);
    stream.Process(data + first, pieces.data() + first, size - first);
    EncryptBlock(data, n, scrambled.data(), n, key);
    if (size != 0 && std::memcmp(pieces.data(), scrambled.data(), size) != 0)
        std::abort();

    if (n > 0 && EncryptBlock(data, n, scrambled.data(), n - 1, key))
        std::abort();
    if (!(key == before))
        std::abort();
    return 0;
}
