#pragma once
// Whole files in memory for the teachers' tool: a test or its source is read at once (they are
// small), and a result is written atomically, so that a failed run never leaves a half-written
// or emptied destination behind.

#include <cstddef>
#include <string>

// The whole of a regular file. Raises EFOpenError (missing, unreadable, a folder, a device, or
// larger than MaxWholeFileSize).
std::string ReadWholeFile(const std::string& fileName);

// Writes bytes to a temporary file beside fileName and renames it over fileName; the file gets
// the mode 0666 less the umask. Raises EFCreateError and leaves an existing fileName as it was.
void WriteWholeFileAtomically(const std::string& fileName, const std::string& bytes);

// Far above any test a school writes; a bigger file is surely not a test.
inline constexpr std::size_t MaxWholeFileSize = 64u * 1024 * 1024;
