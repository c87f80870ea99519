// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/WorkingCopy.h"

#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"

#include <algorithm>
#include <cerrno>
#include <random>

namespace {

constexpr int WipePasses = 3;
// Writes of the block handed to the system in one call (IOV_MAX is 1024 on Linux).
constexpr int WipeBatch = 256;

// One generator for the whole program, never seeded, so that the bytes go on from one wipe to
// the next instead of starting over.
std::mt19937& RandomGenerator() {
    static std::mt19937 generator;
    return generator;
}

} // namespace

void FillRandomBlock(std::array<std::uint8_t, WipeBlockSize>& block) {
    std::uniform_int_distribution<int> byteValue(0, 255);
    for (auto& byte : block)
        byte = static_cast<std::uint8_t>(byteValue(RandomGenerator()));
}

void WipeFile(const std::string& FileName) {
    // O_NOFOLLOW: a symlink put where the copy should be must not lead the wipe to another file.
    // Only a regular file is wiped; a named pipe there cannot hang the program.
    TFileStatus st;
    TFile file = TFile::OpenRegular(FileName, O_RDWR | O_NOFOLLOW, 0, &st);
    if (!file)
        throw EFOpenError(FileErrorMessage("открыть", FileName, errno));
    // Held until the file is closed: nobody who asks for the lock gets the file mid-wipe.
    if (!file.TryLock(true))
        throw EFOpenError(FileErrorMessage("открыть", FileName, errno));
    // A file of more than one name holds the data of its other names too: overwriting it would
    // destroy a file elsewhere. Only this name goes.
    if (st.Links > 1) {
        file.Close();
        RemoveFile(FileName);
        return;
    }

    std::array<std::uint8_t, WipeBlockSize> block;
    for (int pass = 0; pass < WipePasses; ++pass) {
        FillRandomBlock(block);
        if (!file.Status(st))
            throw EFOpenError(FileErrorMessage("открыть", FileName, errno));
        auto left = st.Size;
        file.Rewind();
        // The same block again and again, handed to the system many writes at a time: one call
        // per 4096 bytes costs more than the writing itself.
        std::array<Platform::TWritePiece, WipeBatch> batch;
        while (left > 0) {
            int count = 0;
            while (left > 0 && count < WipeBatch) {
                const auto size =
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
                batch[count++] = {block.data(), size};
                left -= size;
            }
            // The count written is not looked at: the pass goes on over the whole length whatever
            // a single write did.
            Platform::FileHooks().Write(file.Fd(), batch.data(), count);
        }
        Platform::FileHooks().FlushFileBuffers(file.Fd());
    }
    file.Close();
    RemoveFile(FileName);
}

void PrepareWorkingCopy(const std::string& TestPath, const TCryptKey& Key, std::string& WindowsDir,
                        std::string& WorkFileName, IMessageBox& messageBox, std::string* plain) {
    // Raises when no private directory can be had; WindowsDir then keeps what it held.
    WindowsDir = Platform::GetWindowsDirectory();
    WorkFileName = WindowsDir + Platform::PathSeparator + WorkCopyName;

    // lstat: whatever stands at the name, a symlink included, goes to WipeFile, which refuses
    // anything but a regular file rather than letting the new copy be written through it.
    if (NameExists(WorkFileName))
        WipeFile(WorkFileName);

    if (!DecryptFile(TestPath, WorkFileName, Key, plain))
        messageBox.ShowMessage("Файл не расшифрован! Работа невозможна!");
}
