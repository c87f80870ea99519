// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plain working copy of a test and its wiping. The test is decrypted into a file of fixed
// name in a private directory, read from there step by step, and destroyed by overwriting it
// three times with pseudo-random bytes before it is deleted.

#include "core/cipher/ZIVaziz.h"
#include "core/run/TestRunView.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char* WorkCopyName = "ZIDuduZare.tmp";
inline constexpr std::size_t WipeBlockSize = 4096;

// Fills the block from the program's process-wide pseudo-random generator (never seeded: the
// same bytes at every start, going on across wipes).
void FillRandomBlock(std::array<std::uint8_t, WipeBlockSize>& block);

// Overwrites the file three times and deletes it. Opens it read-write without following a
// symlink and holds an exclusive lock for the whole wipe; a file that cannot be opened (missing,
// a symlink, not a regular file, locked by another program) raises EFOpenError and is left alone.
// A file with more than one name is only unlinked: its data belongs to the other names too.
void WipeFile(const std::string& FileName);

// Finds the directory, wipes an old copy, decrypts the test into a new one and reports a failed
// decryption through the message box. WindowsDir and WorkFileName are the run's state; plain,
// when given, receives the bytes of the new copy.
void PrepareWorkingCopy(const std::string& TestPath, const TCryptKey& Key, std::string& WindowsDir,
                        std::string& WorkFileName, IMessageBox& messageBox,
                        std::string* plain = nullptr);
