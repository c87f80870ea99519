#include "ZIVaziz.h"

#include "Errors.h"
#include "PosixFile.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void TCipherStream::Process(const std::uint8_t* source, std::uint8_t* dest, std::size_t size) {
    std::uint16_t state = state_;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t in = source[i];
        const auto out = static_cast<std::uint8_t>(in ^ (state >> 8));
        dest[i] = out;
        const std::uint8_t plain = encrypt_ ? in : out;
        // An 8-bit addition: only the low byte of the state takes part and the sum wraps at 256.
        const auto mixed = static_cast<std::uint8_t>(plain + (state & 0xFF));
        state = static_cast<std::uint16_t>(mixed * multiplier_ + increment_);
    }
    state_ = state;
}

namespace {

bool CryptBlock(const std::uint8_t* source, std::uint32_t sourceSize, std::uint8_t* dest,
                std::uint32_t destSize, const TCryptKey& key, bool encrypt) {
    if (sourceSize != destSize)
        return false;
    TCipherStream(key, encrypt).Process(source, dest, sourceSize);
    return true;
}

constexpr std::size_t BlockSize = 64 * 1024;

} // namespace

bool EncryptBlock(const std::uint8_t* Source, std::uint32_t SourceSize, std::uint8_t* Dest,
                  std::uint32_t DestSize, const TCryptKey& Key) {
    return CryptBlock(Source, SourceSize, Dest, DestSize, Key, true);
}

bool DecryptBlock(const std::uint8_t* Source, std::uint32_t SourceSize, std::uint8_t* Dest,
                  std::uint32_t DestSize, const TCryptKey& Key) {
    return CryptBlock(Source, SourceSize, Dest, DestSize, Key, false);
}

bool CryptFile(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key,
               bool Encrypt) {
    TPosixFile source = TPosixFile::OpenRegularForReading(SourceName);

    TPosixFile dest(::open(DestName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                           0600));
    if (!dest)
        throw EFCreateError(FileErrorMessage("создать", DestName, errno));

    // From here on a failure must not leave a partial plain text behind.
    auto fail = [&](auto error) {
        dest.Close();
        ::unlink(DestName.c_str());
        throw error;
    };

    std::array<std::uint8_t, BlockSize> in;
    std::array<std::uint8_t, BlockSize> out;
    TCipherStream cipher(Key, Encrypt);
    for (;;) {
        const ssize_t got = source.ReadSome(in.data(), in.size());
        if (got < 0)
            fail(EFOpenError(FileErrorMessage("прочитать", SourceName, errno)));
        if (got == 0)
            break;
        cipher.Process(in.data(), out.data(), static_cast<std::size_t>(got));
        if (!dest.WriteAll(out.data(), static_cast<std::size_t>(got)))
            fail(EFCreateError(FileErrorMessage("записать", DestName, errno)));
    }
    if (!dest.Close())
        fail(EFCreateError(FileErrorMessage("записать", DestName, errno)));
    return true;
}

bool DecryptFile(const std::string& SourceName, const std::string& DestName,
                 const TCryptKey& Key) {
    return CryptFile(SourceName, DestName, Key, false);
}
