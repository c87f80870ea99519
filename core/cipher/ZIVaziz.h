// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test file cipher: a byte-wise stream cipher with a 16-bit running state fed back from the
// plain text, and the routines that turn one whole file into another. The scrambled file has
// exactly the length of the plain one; nothing in it tells a wrong key from a right one.

#include "core/format/TestFormat.h"
#include "core/system/File.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct TCryptKey {
    std::uint16_t Multiplier;
    std::uint16_t Increment;
    std::uint16_t StartKey;

    friend bool operator==(const TCryptKey&, const TCryptKey&) = default;
};
static_assert(sizeof(TCryptKey) == 6, "TCryptKey is three 16-bit words with no gaps");

// Plain -> scrambled. False, with nothing written, when the sizes differ.
bool EncryptBlock(const std::uint8_t* Source, std::uint32_t SourceSize, std::uint8_t* Dest,
                  std::uint32_t DestSize, const TCryptKey& Key);
// Scrambled -> plain. False, with nothing written, when the sizes differ.
bool DecryptBlock(const std::uint8_t* Source, std::uint32_t SourceSize, std::uint8_t* Dest,
                  std::uint32_t DestSize, const TCryptKey& Key);

// Whole file -> whole file, in fixed blocks, so that a file of any size needs little memory.
// The destination is created with mode 0600 and never through a symlink. A source that cannot be
// opened raises EFOpenError and writes nothing; a failure once the destination exists removes it
// and raises EFOpenError (reading) or EFCreateError (creating, writing).
bool CryptFile(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key,
               bool Encrypt);
// CryptFile decrypting, for test files only: a source larger than MaxTestFileSize is no test
// and is refused with EFOpenError before anything is written. plain, when given, receives the
// bytes written, so that a caller who reads them next need not read the file back.
bool DecryptFile(const std::string& SourceName, const std::string& DestName, const TCryptKey& Key,
                 std::string* plain = nullptr);

// The streaming path beneath CryptFile, for callers that do more with the bytes than write them.
// OpenCryptSource opens a regular file to be read through the cipher and refuses one larger than
// maxSize with EFOpenError, before anything is written; CryptStream then reads it to its end in
// fixed blocks and hands each block to sink, as read and as turned. A read that fails, or a file
// that grows past maxSize meanwhile, raises EFOpenError; what sink raises passes through.
TFile OpenCryptSource(const std::string& SourceName, std::uint64_t maxSize,
                      TFileStatus* status = nullptr);
using TCryptSink =
    std::function<void(std::span<const std::uint8_t> read, std::span<const std::uint8_t> turned)>;
void CryptStream(TFile& source, const std::string& SourceName, const TCryptKey& Key, bool Encrypt,
                 std::uint64_t maxSize, const TCryptSink& sink);

// The running state of one direction of the cipher, for callers that feed a stream in pieces:
// processing a file block by block gives the same bytes as one call over the whole of it.
class TCipherStream {
public:
    TCipherStream(const TCryptKey& key, bool encrypt)
        : multiplier_(key.Multiplier), increment_(key.Increment), state_(key.StartKey),
          encrypt_(encrypt) {}
    void Process(const std::uint8_t* source, std::uint8_t* dest, std::size_t size);

private:
    std::uint16_t multiplier_;
    std::uint16_t increment_;
    std::uint16_t state_;
    bool encrypt_;
};
