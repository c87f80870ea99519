// SPDX-License-Identifier: GPL-3.0-or-later
// The test file cipher: the exact state update, the two directions undoing each other, the
// block-wise file routine agreeing with the one-call block routines, and how CryptFile fails.

#include "core/cipher/ZIVaziz.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using TBytes = std::vector<std::uint8_t>;

// Checks the cipher in layers, each resting on the one before. Vectors worked by hand pin down
// EncryptBlock and DecryptBlock, reached mostly through the small helpers here; the block routines
// then serve as the reference for TCipherStream and for the files CryptFile writes. Random data
// comes from generators with fixed seeds, so a run can be repeated with the same library. The file
// tests share a fixture of paths in a temporary folder and look at what is left on disk as well as
// at the result or exception.
TBytes Encrypt(const TBytes& plain, const TCryptKey& key) {
    TBytes out(plain.size());
    EXPECT_TRUE(EncryptBlock(plain.data(), static_cast<std::uint32_t>(plain.size()), out.data(),
                             static_cast<std::uint32_t>(out.size()), key));
    return out;
}

// The output gets the size of the input, as differing sizes are refused. EXPECT is used because
// the ASSERT macros return without a value and so fit only void functions.
TBytes Decrypt(const TBytes& scrambled, const TCryptKey& key) {
    TBytes out(scrambled.size());
    EXPECT_TRUE(DecryptBlock(scrambled.data(), static_cast<std::uint32_t>(scrambled.size()),
                             out.data(), static_cast<std::uint32_t>(out.size()), key));
    return out;
}

// The generator comes by reference, so successive calls continue one sequence instead of repeating
// it. The distribution draws int because the standard does not allow it a one-byte type.
TBytes RandomBytes(std::mt19937& random, std::size_t size) {
    std::uniform_int_distribution<int> byte(0, 255);
    TBytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(random));
    return bytes;
}

// Covers the full range of the 16-bit fields. The braces fix the order of the three draws, left to
// right, which the arguments of an ordinary function call would not.
TCryptKey RandomKey(std::mt19937& random) {
    std::uniform_int_distribution<int> word(0, 65535);
    return TCryptKey{static_cast<std::uint16_t>(word(random)),
                     static_cast<std::uint16_t>(word(random)),
                     static_cast<std::uint16_t>(word(random))};
}

// Built from a range, so zero bytes inside the data are kept and do not end the string.
std::string AsString(const TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
TBytes AsBytes(const std::string& text) {
    return TBytes(text.begin(), text.end());
}

// Multiplier 0xCE6D, Increment 0x58BF, StartKey 0xA1F5, plain bytes 41 9C FF. Worked by hand:
//   S=A1F5: 41^A1=E0; P=41, 41+F5=136 -> 36; 36*CE6D=2B8AFE; +58BF=2BE3BD -> S=E3BD
//   S=E3BD: 9C^E3=7F; P=9C, 9C+BD=159 -> 59; 59*CE6D=47C3E5; +58BF=481CA4 -> S=1CA4
//   S=1CA4: FF^1C=E3
// Decrypting the same three bytes feeds back the bytes it produces instead:
//   S=A1F5: 41^A1=E0; P=E0, E0+F5=1D5 -> D5; D5*CE6D=ABC0B1; +58BF=AC1970 -> S=1970
//   S=1970: 9C^19=85; P=85, 85+70=F5;        F5*CE6D=C58E51; +58BF=C5E710 -> S=E710
//   S=E710: FF^E7=18
// A 16-bit addition, a sum not wrapped at 256 or a state not cut to 16 bits all change bytes 2
// and 3.
constexpr TCryptKey HandKey{0xCE6D, 0x58BF, 0xA1F5};
const TBytes HandPlain{0x41, 0x9C, 0xFF};

// Decrypting retraces the same states because both directions feed the plain byte into the update:
// E0^A1=41 gives the state E3BD again, and then 7F^E3=9C.
TEST(CipherTest, EncryptMatchesVectorWorkedByHand) {
    EXPECT_EQ(Encrypt(HandPlain, HandKey), (TBytes{0xE0, 0x7F, 0xE3}));
    EXPECT_EQ(Decrypt(TBytes{0xE0, 0x7F, 0xE3}, HandKey), HandPlain);
}

// Shows that the two also undo each other when decryption comes first: E0^A1=41, then the state
// 1970 gives 85^19=9C. A decryption that fed back its input instead of its output would yield E0
// 7F E3 here, the same as encryption.
TEST(CipherTest, DecryptFeedsBackItsOwnOutput) {
    EXPECT_EQ(Decrypt(HandPlain, HandKey), (TBytes{0xE0, 0x85, 0x18}));
    EXPECT_EQ(Encrypt(TBytes{0xE0, 0x85, 0x18}, HandKey), HandPlain);
}

// The first byte is made before any state update, so the multiplier, the increment and the
// direction have no part in it. With StartKey A1F5 and the byte 41 it is 41^A1=E0.
TEST(CipherTest, FirstByteIsXoredWithHighByteOfStartKeyInBothDirections) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        const TCryptKey key = RandomKey(random);
        const TBytes data = RandomBytes(random, 5);
        const auto expected = static_cast<std::uint8_t>(data[0] ^ (key.StartKey >> 8));
        EXPECT_EQ(Encrypt(data, key)[0], expected);
        EXPECT_EQ(Decrypt(data, key)[0], expected);
    }
}

TEST(CipherTest, StartKeyWithAnotherHighByteGivesAnotherFirstByte) {
    const TBytes plain = AsBytes("[Test]\r\nCount=3\r\n");
    const TCryptKey key{52845, 22719, 0x5A3C};
    const TBytes scrambled = Encrypt(plain, key);
    const TCryptKey otherHigh{key.Multiplier, key.Increment, 0x5B3C};
    // '[' is 5B, so it is scrambled to 5B^5A=01, and the other key turns that into 01^5B=5A, the
    // letter 'Z'.
    EXPECT_NE(Decrypt(scrambled, otherHigh)[0], plain[0]);
    EXPECT_EQ(Decrypt(scrambled, key), plain);
}

// The running state has to live in a copy: if it were written back into the key, the next call
// would start from the wrong state.
TEST(CipherTest, KeyRecordIsLeftAsItWas) {
    const TCryptKey original{1234, 5678, 0x9ABC};
    TCryptKey key = original;
    const TBytes plain = AsBytes("some plain text");
    const TBytes first = Encrypt(plain, key);
    EXPECT_EQ(key, original);
    // One key serves any number of calls: the second gives the same bytes as the first.
    EXPECT_EQ(Encrypt(plain, key), first);
    Decrypt(first, key);
    EXPECT_EQ(key, original);
}

// With size 0 the null source must not be read. The destination is a real byte, so a stray write
// would show as a change from AA.
TEST(CipherTest, EmptyBlockIsTrueAndWritesNothing) {
    std::uint8_t dest = 0xAA;
    EXPECT_TRUE(EncryptBlock(nullptr, 0, &dest, 0, HandKey));
    EXPECT_TRUE(DecryptBlock(nullptr, 0, &dest, 0, HandKey));
    EXPECT_EQ(dest, 0xAA);
}

TEST(CipherTest, DifferentSizesGiveFalseAndLeaveDestUntouched) {
    const TBytes source{1, 2, 3, 4};
    // Nothing, one byte too few and one too many against a source of 4: a larger destination is
    // refused just like a smaller one.
    for (const std::uint32_t destSize : {0u, 3u, 5u}) {
        SCOPED_TRACE(destSize);
        // Longer than the largest size passed, so a wrong write of up to 8 bytes stays inside the
        // buffer and is seen by the comparison.
        TBytes dest(8, 0xAA);
        EXPECT_FALSE(EncryptBlock(source.data(), 4, dest.data(), destSize, HandKey));
        EXPECT_FALSE(DecryptBlock(source.data(), 4, dest.data(), destSize, HandKey));
        EXPECT_EQ(dest, TBytes(8, 0xAA));
    }
}

TEST(CipherTest, StreamInPiecesGivesTheSameBytesAsOneCall) {
    std::mt19937 random(11);
    const TCryptKey key = RandomKey(random);
    const TBytes plain = RandomBytes(random, 10000);
    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt);
        TBytes whole(plain.size());
        TCipherStream(key, encrypt).Process(plain.data(), whole.data(), plain.size());
        TBytes pieces(plain.size());
        TCipherStream stream(key, encrypt);
        std::size_t at = 0;
        // Zero is included on purpose: an empty piece must leave the running state as it was. The
        // last piece is cut to what remains.
        std::uniform_int_distribution<std::size_t> pieceSize(0, 700);
        while (at < plain.size()) {
            const std::size_t size = std::min(pieceSize(random), plain.size() - at);
            stream.Process(plain.data() + at, pieces.data() + at, size);
            at += size;
        }
        EXPECT_EQ(pieces, whole);
        // Comparing pieces with whole alone would miss a mistake common to both, so whole is also
        // held against the block routine.
        EXPECT_EQ(whole, encrypt ? Encrypt(plain, key) : Decrypt(plain, key));
    }
}

class CipherFileTest : public ::testing::Test {
protected:
    // Has to be declared before the paths, since members are initialized in order of declaration
    // and the paths are built from it.
    TTempDir dir_;
    std::string plain_ = dir_ / "plain.txt";
    std::string scrambled_ = dir_ / "test.t4t";
    std::string back_ = dir_ / "back.txt";
};

// An empty destination must really be created: the second step opens it as its source, and a
// missing source raises EFOpenError.
TEST_F(CipherFileTest, EmptySourceGivesEmptyDestAndTrue) {
    WriteBytes(plain_, "");
    EXPECT_TRUE(CryptFile(plain_, scrambled_, HandKey, true));
    EXPECT_EQ(ReadBytes(scrambled_), "");
    EXPECT_TRUE(DecryptFile(scrambled_, back_, HandKey));
    EXPECT_EQ(ReadBytes(back_), "");
}

// Sizes on both sides of the 64 KiB block the file routine works in, so that the running state
// must be carried from one block into the next. Comparing with the one-call block routine catches
// a state restarted per block, which a round trip alone would not.
TEST_F(CipherFileTest, RoundTripOfAnySizeAndAgreementWithBlockRoutine) {
    std::mt19937 random(2024);
    // 65537 leaves a single byte for the second block, and the last size makes three full blocks
    // and one of 17 bytes.
    for (const std::size_t size : {1u, 4095u, 65535u, 65536u, 65537u, 3u * 65536u + 17u}) {
        SCOPED_TRACE(size);
        const TCryptKey key = RandomKey(random);
        const TBytes plain = RandomBytes(random, size);
        WriteBytes(plain_, AsString(plain));

        EXPECT_TRUE(CryptFile(plain_, scrambled_, key, true));
        const std::string scrambled = ReadBytes(scrambled_);
        EXPECT_EQ(scrambled, AsString(Encrypt(plain, key)));

        EXPECT_TRUE(DecryptFile(scrambled_, back_, key));
        EXPECT_EQ(ReadBytes(back_), AsString(plain));
        // CryptFile with false as its last argument must give the same result as DecryptFile.
        EXPECT_TRUE(CryptFile(scrambled_, back_, key, false));
        EXPECT_EQ(ReadBytes(back_), AsString(plain));
    }
}

// Only 5 bytes are written over 100000, so a destination that was not cut would keep 99995 old
// ones at its end.
TEST_F(CipherFileTest, ReplacesLongerExistingDestWhole) {
    WriteBytes(plain_, "short");
    WriteBytes(scrambled_, std::string(100000, 'x'));
    EXPECT_TRUE(CryptFile(plain_, scrambled_, HandKey, true));
    EXPECT_EQ(ReadBytes(scrambled_), AsString(Encrypt(AsBytes("short"), HandKey)));
}

TEST_F(CipherFileTest, DestIsCreatedWithMode0600) {
#ifdef _WIN32
    GTEST_SKIP() << "file modes are POSIX: on Windows a file takes the rights of its folder";
#else
    // With no bits masked, the mode found below is the one the routine asked for and not the work
    // of the process's umask.
    const TScopedUmask noMask(0);
    WriteBytes(plain_, "plain text of a test");
    EXPECT_TRUE(CryptFile(plain_, scrambled_, HandKey, true));
    struct stat st {};
    ASSERT_EQ(::stat(scrambled_.c_str(), &st), 0);
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so these
    // must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
}

TEST_F(CipherFileTest, SourceThatCannotBeOpenedRaisesAndWritesNoDest) {
    const std::string folder = dir_ / "folder";
    std::filesystem::create_directory(folder);
    const std::string existingDest = dir_ / "existing";
    struct TCase {
        const char* name;
        std::string source;
        std::string dest;
    };
    // A folder is a case of its own because POSIX lets a directory be opened for reading, so a
    // successful open does not yet prove a usable source. Each source is tried with a new and an
    // existing destination, as creating one and emptying one are different harm.
    const TCase cases[] = {
        {"missing source, new dest", dir_ / "missing.t4t", back_},
        {"folder as source, new dest", folder, back_},
        {"missing source, existing dest", dir_ / "missing.t4t", existingDest},
        {"folder as source, existing dest", folder, existingDest},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so one that damaged the file cannot affect the next.
        WriteBytes(existingDest, "keep me");
        try {
            DecryptFile(c.source, c.dest, HandKey);
            ADD_FAILURE() << "no error raised";
        } catch (const EFOpenError& error) {
            // The message must name the source in guillemets. An exception of another type is not
            // caught here and fails the test by itself.
            EXPECT_NE(std::string(error.what()).find("«" + c.source + "»"), std::string::npos)
                << error.what();
        }
        if (c.dest == back_) {
            EXPECT_FALSE(std::filesystem::exists(back_));
        } else {
            EXPECT_EQ(ReadBytes(existingDest), "keep me");
        }
    }
}

TEST_F(CipherFileTest, UnreadableSourceRaisesAndWritesNoDest) {
#ifdef _WIN32
    GTEST_SKIP() << "a file is made unreadable by POSIX modes here";
#else
    // Root may read a file whatever its mode, so the check has to run as an ordinary user. The
    // lambda reports by its result: true needs both the exception and no destination, and a call
    // that raises nothing falls through to false.
    EXPECT_TRUE(AsUnprivilegedUser([](const TTempDir& dir) {
        WriteBytes(dir / "plain.txt", "secret");
        std::filesystem::permissions(dir / "plain.txt", std::filesystem::perms::none);
        try {
            CryptFile(dir / "plain.txt", dir / "back.txt", HandKey, true);
        } catch (const EFOpenError&) {
            return !std::filesystem::exists(dir / "back.txt");
        }
        return false;
    }));
#endif
}

TEST_F(CipherFileTest, AFileIsNeverTurnedIntoItself) {
    WriteBytes(plain_, "the only copy of a test");
    // A hard link is the same file under another path, so comparing the two names would not reveal
    // it.
    std::filesystem::create_hard_link(plain_, dir_ / "link.txt");
    for (const std::string& dest : {plain_, dir_ / "link.txt"}) {
        SCOPED_TRACE(dest);
        // Emptying the destination before the source is read would destroy the only copy, hence
        // the look at the content afterwards.
        EXPECT_THROW(CryptFile(plain_, dest, HandKey, true), EFCreateError);
        EXPECT_EQ(ReadBytes(plain_), "the only copy of a test");
    }
}

TEST_F(CipherFileTest, ExistingDestBecomesPrivateAndANamedPipeIsRefused) {
#ifdef _WIN32
    // No modes to look at; a device stands for the named pipe.
    WriteBytes(plain_, "plain text of a test");
    WriteBytes(back_, "old");
    EXPECT_TRUE(CryptFile(plain_, back_, HandKey, false));
    EXPECT_EQ(ReadBytes(back_).size(), ReadBytes(plain_).size());
    // NUL can be opened for writing on Windows, so the refusal has to come from a check of what
    // kind of file it is.
    EXPECT_THROW(CryptFile(plain_, "NUL", HandKey, false), EFCreateError);
#else
    WriteBytes(plain_, "plain text of a test");
    WriteBytes(back_, "old");
    ::chmod(back_.c_str(), 0644);
    EXPECT_TRUE(CryptFile(plain_, back_, HandKey, false));
    struct stat st {};
    ASSERT_EQ(::stat(back_.c_str(), &st), 0);
    // A mode given when a file is created does not apply to one that already exists, so the 0644
    // set above would survive a plain open and rewrite.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing normally waits until someone opens it for reading, and nobody
    // does here.
    EXPECT_THROW(CryptFile(plain_, pipe, HandKey, false), EFCreateError); // and does not hang
#endif
}

TEST_F(CipherFileTest, DestThatIsSymlinkRaisesAndWritesNothingThroughIt) {
#ifdef _WIN32
    // The skip returns from the test at run time; the rest is still compiled on Windows, unlike
    // the tests that have an #else branch.
    GTEST_SKIP() << "std::filesystem makes no symlinks with MinGW, and Wine's links are not "
                    "the reparse points of Windows";
#endif
    WriteBytes(plain_, "plain text");
    const std::string target = dir_ / "target";
    WriteBytes(target, "target content");
    const std::string dangling = dir_ / "nowhere";
    // The second link leads to nothing: an ordinary open that creates files would follow it and
    // make the target, which the last check rules out.
    const std::string links[][2] = {{dir_ / "link", target}, {dir_ / "dangling", dangling}};
    for (const auto& [link, pointsTo] : links) {
        SCOPED_TRACE(link);
        std::filesystem::create_symlink(pointsTo, link);
        try {
            CryptFile(plain_, link, HandKey, true);
            ADD_FAILURE() << "no error raised";
        } catch (const EFCreateError& error) {
            EXPECT_NE(std::string(error.what()).find("«" + link + "»"), std::string::npos)
                << error.what();
        }
        // The link itself must stay as well; replacing it with a regular file would also leave the
        // target unharmed, but is not what is expected.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    EXPECT_EQ(ReadBytes(target), "target content");
    EXPECT_FALSE(std::filesystem::exists(dangling));
}

// The source is readable here, so the failure belongs to the destination: the type must be
// EFCreateError, and the message must name the whole destination path.
TEST_F(CipherFileTest, DestInMissingFolderRaisesCreateError) {
    WriteBytes(plain_, "plain text");
    const std::string dest = dir_ / "no-such-folder/out.t4t";
    try {
        CryptFile(plain_, dest, HandKey, true);
        ADD_FAILURE() << "no error raised";
    } catch (const EFCreateError& error) {
        EXPECT_NE(std::string(error.what()).find("«" + dest + "»"), std::string::npos)
            << error.what();
    }
}

} // namespace
