#include "core/ZIVaziz.h"

#include "core/Errors.h"
#include "core/PosixFile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns bytes with a 16-bit state: its high byte masks a byte by XOR, and its low byte plus the
// plain byte give the next state. Decryption learns the plain byte from the XOR, so both
// directions pass through the same states. With state 0x1234, plain 0x41 becomes 0x53 and the sum
// is 0x75. The state is kept for the next call, so pieces must come in order through one
// TCipherStream. CryptBlock uses a fresh stream for a buffer; CryptStream runs one over a whole
// file, and CryptFileUpTo writes its blocks out and removes the destination on failure.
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

// Starts from StartKey at each call, so two calls don't continue one stream. A text cut in pieces
// needs one TCipherStream kept between them.
bool CryptBlock(const std::uint8_t* source, std::uint32_t sourceSize, std::uint8_t* dest,
                std::uint32_t destSize, const TCryptKey& key, bool encrypt) {
    if (sourceSize != destSize)
        return false;
    TCipherStream(key, encrypt).Process(source, dest, sourceSize);
    return true;
}

constexpr std::size_t BlockSize = 64 * 1024;

// Refuses a source larger than maxSize before the destination is created, and again should
// the file grow while it is read.
bool CryptFileUpTo(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key,
                   bool Encrypt, std::uint64_t maxSize) {
    TPosixFile source = TPosixFile::OpenRegularForReading(SourceName);
    const auto tooLarge = [&] {
        return EFOpenError("Файл «" + SourceName + "» больше " +
                           std::to_string(maxSize / (1024 * 1024)) + " МБ: это не тест.");
    };
    struct stat st {};
    if (::fstat(source.Fd(), &st) != 0)
        throw EFOpenError(FileErrorMessage("открыть", SourceName, errno));
    if (static_cast<std::uint64_t>(st.st_size) > maxSize)
        throw tooLarge();

    // Without O_TRUNC until we know the destination is not the source itself, which truncating
    // would destroy; O_NONBLOCK so that a named pipe there cannot hang us.
    TPosixFile dest(
        ::open(DestName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!dest)
        throw EFCreateError(FileErrorMessage("создать", DestName, errno));
    struct stat destSt {};
    if (::fstat(dest.Fd(), &destSt) != 0)
        throw EFCreateError(FileErrorMessage("создать", DestName, errno));
    if (!S_ISREG(destSt.st_mode))
        throw EFCreateError(FileErrorMessage("создать", DestName, ENODEV));
    if (destSt.st_dev == st.st_dev && destSt.st_ino == st.st_ino)
        throw EFCreateError("Не удаётся создать файл «" + DestName +
                            "»: это тот же файл, что и исходный");
    // An existing file keeps its mode on open; the plain text must not stay readable to others.
    if (::ftruncate(dest.Fd(), 0) != 0 || ::fchmod(dest.Fd(), 0600) != 0)
        throw EFCreateError(FileErrorMessage("создать", DestName, errno));
    ::fcntl(dest.Fd(), F_SETFL, 0);

    // From here on a failure must not leave a partial plain text behind.
    auto fail = [&](auto error) {
        dest.Close();
        ::unlink(DestName.c_str());
        throw error;
    };

    std::array<std::uint8_t, BlockSize> in;
    std::array<std::uint8_t, BlockSize> out;
    TCipherStream cipher(Key, Encrypt);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = source.ReadSome(in.data(), in.size());
        if (got < 0)
            fail(EFOpenError(FileErrorMessage("прочитать", SourceName, errno)));
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (total > maxSize)
            fail(tooLarge());
        cipher.Process(in.data(), out.data(), static_cast<std::size_t>(got));
        if (!dest.WriteAll(out.data(), static_cast<std::size_t>(got)))
            fail(EFCreateError(FileErrorMessage("записать", DestName, errno)));
    }
    if (!dest.Close())
        fail(EFCreateError(FileErrorMessage("записать", DestName, errno)));
    return true;
}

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
    return CryptFileUpTo(SourceName, DestName, Key, Encrypt, UINT64_MAX);
}

bool DecryptFile(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key) {
    return CryptFileUpTo(SourceName, DestName, Key, false, MaxTestFileSize);
}
