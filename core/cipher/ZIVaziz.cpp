// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cipher/ZIVaziz.h"

#include "core/system/Errors.h"
#include "core/system/File.h"

#include <array>
#include <cerrno>
#include <cstdint>

// Encrypts and decrypts bytes with a stream cipher: the high byte of a 16-bit state masks each
// byte, and the plain byte then feeds the next state. That state outlives a call to Process, so
// data may be split into blocks anywhere, provided one TCipherStream takes them in order.
// CryptStream does so for an open file and passes each block to a sink; CryptFileUpTo supplies a
// sink that writes the destination file, and removes that file if anything fails on the way.
void TCipherStream::Process(const std::uint8_t* source, std::uint8_t* dest, std::size_t size) {
    std::uint16_t state = state_;
    for (std::size_t i = 0; i < size; ++i) {
        // Copied before dest[i] is written, so source and dest may be the same buffer, as
        // LoadTestFile and SaveTestFile have it.
        const std::uint8_t in = source[i];
        const auto out = static_cast<std::uint8_t>(in ^ (state >> 8));
        dest[i] = out;
        // Both directions must feed the plain byte, which is the input when encrypting and the
        // output when decrypting; otherwise their states would part after the first byte.
        const std::uint8_t plain = encrypt_ ? in : out;
        // An 8-bit addition: only the low byte of the state takes part and the sum wraps at 256.
        const auto mixed = static_cast<std::uint8_t>(plain + (state & 0xFF));
        // Keeps the low 16 bits. With state 0x5A3C, multiplier 52845, increment 22719 and plain
        // byte 0x41, the output is 0x41 ^ 0x5A = 0x1B, mixed is 0x41 + 0x3C = 125, and 125 * 52845
        // + 22719 = 6628344 leaves the state 9208 (0x23F8).
        state = static_cast<std::uint16_t>(mixed * multiplier_ + increment_);
    }
    state_ = state;
}

namespace {

bool CryptBlock(const std::uint8_t* source, std::uint32_t sourceSize, std::uint8_t* dest,
                std::uint32_t destSize, const TCryptKey& key, bool encrypt) {
    // The cipher keeps the length, so unequal sizes are refused before dest is touched.
    if (sourceSize != destSize)
        return false;
    TCipherStream(key, encrypt).Process(source, dest, sourceSize);
    return true;
}

constexpr std::size_t BlockSize = 64 * 1024;

EFOpenError TooLarge(const std::string& SourceName, std::uint64_t maxSize) {
    return EFOpenError("Файл «" + SourceName + "» больше " +
                       std::to_string(maxSize / (1024 * 1024)) + " МБ: это не тест.");
}

// Refuses a source larger than maxSize before the destination is created, and again should
// the file grow while it is read.
bool CryptFileUpTo(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key,
                   bool Encrypt, std::uint64_t maxSize, std::string* written) {
    TFileStatus st;
    TFile source = OpenCryptSource(SourceName, maxSize, &st);

    // Without O_TRUNC until we know the destination is not the source itself, which truncating
    // would destroy.
    TFileStatus destSt;
    TFile dest = TFile::OpenRegular(DestName, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600, &destSt);
    if (!dest)
        throw EFCreateError(FileErrorMessage("создать", DestName, errno));
    // Compared by device and inode, not by name, so a hard link to the source is caught as well.
    if (destSt.Device == st.Device && destSt.Inode == st.Inode)
        throw EFCreateError("Не удаётся создать файл «" + DestName +
                            "»: это тот же файл, что и исходный");
    // An existing file keeps its mode on open; the plain text must not stay readable to others.
    if (!dest.Truncate() || !dest.RestrictToOwner())
        throw EFCreateError(FileErrorMessage("создать", DestName, errno));

    if (written != nullptr) {
        written->clear();
        // The output is as long as the source, so one reservation normally suffices. If the loop
        // below throws, written holds just the blocks that reached the file.
        written->reserve(static_cast<std::size_t>(st.Size));
    }
    // From here on a failure must not leave a partial plain text behind.
    try {
        CryptStream(source, SourceName, Key, Encrypt, maxSize,
                    [&](std::span<const std::uint8_t>, std::span<const std::uint8_t> turned) {
                        if (!dest.WriteAll(turned.data(), turned.size()))
                            throw EFCreateError(FileErrorMessage("записать", DestName, errno));
                        if (written != nullptr)
                            written->append(reinterpret_cast<const char*>(turned.data()),
                                            turned.size());
                    });
        // A write error may show up only on closing, so this check stays inside the try and a
        // failure here removes the file too.
        if (!dest.Close())
            throw EFCreateError(FileErrorMessage("записать", DestName, errno));
    } catch (...) {
        // Closed before the removal, as Windows does not normally delete a file that is still
        // open.
        dest.Close();
        RemoveFile(DestName);
        throw;
    }
    return true;
}

} // namespace

TFile OpenCryptSource(const std::string& SourceName, std::uint64_t maxSize, TFileStatus* status) {
    TFileStatus st;
    TFile source = TFile::OpenRegularForReading(SourceName, &st);
    if (st.Size > maxSize)
        throw TooLarge(SourceName, maxSize);
    if (status != nullptr)
        *status = st;
    return source;
}

// Reads from the current position to the end. The spans given to sink point into the local buffers
// and hold only during that call; an empty source never calls it.
void CryptStream(TFile& source, const std::string& SourceName, const TCryptKey& Key, bool Encrypt,
                 std::uint64_t maxSize, const TCryptSink& sink) {
    std::array<std::uint8_t, BlockSize> in;
    std::array<std::uint8_t, BlockSize> out;
    // One cipher serves the whole file: a new one for each block would restart the state, and
    // everything after the first block would come out differently.
    TCipherStream cipher(Key, Encrypt);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = source.ReadSome(in.data(), in.size());
        if (got < 0)
            throw EFOpenError(FileErrorMessage("прочитать", SourceName, errno));
        if (got == 0)
            return;
        const auto size = static_cast<std::size_t>(got);
        total += size;
        // Tested before the block is turned, so sink never receives a byte beyond maxSize; a
        // source of exactly maxSize passes.
        if (total > maxSize)
            throw TooLarge(SourceName, maxSize);
        cipher.Process(in.data(), out.data(), size);
        sink({in.data(), size}, {out.data(), size});
    }
}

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
    // No file size exceeds UINT64_MAX, so this call sets no limit, whereas DecryptFile holds its
    // source to MaxTestFileSize.
    return CryptFileUpTo(SourceName, DestName, Key, Encrypt, UINT64_MAX, nullptr);
}

bool DecryptFile(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key,
                 std::string* plain) {
    return CryptFileUpTo(SourceName, DestName, Key, false, MaxTestFileSize, plain);
}
