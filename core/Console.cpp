// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Console.h"

#ifdef _WIN32
#include "core/Encoding.h"
#include "core/WinText.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#endif

namespace Console {

#ifdef _WIN32

namespace {

// How many bytes at the end of text begin a UTF-8 sequence that is not complete yet.
std::size_t UnfinishedTail(std::string_view text) {
    // Looks back at most three bytes, since a UTF-8 lead byte with three bytes after it is already
    // complete. The first byte that is no continuation byte settles the answer: a tail of E2 82
    // stops at E2 with back 2 and length 3, so 2 bytes are held; D0 B0 needs 2 and has 2, so none
    // are.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
    }
    return 0;
}

} // namespace

void Prepare() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

// GetConsoleMode succeeds for console handles only, so its failure marks a file or pipe, which
// gets the bytes through the C stream unchanged.
void Write(std::FILE* stream, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // Each stream has its own held bytes, so a character cut on stdout is never completed with
    // bytes meant for stderr.
    static std::string heldOut;
    static std::string heldErr;
    std::string& held = stream == stderr ? heldErr : heldOut;
    std::string whole = held + std::string(text);
    const std::size_t tail = UnfinishedTail(whole);
    held = whole.substr(whole.size() - tail);
    whole.resize(whole.size() - tail);
    // WriteConsoleW and WriteFile bypass the C stream's buffer; text still waiting there must go
    // out first to keep its place.
    std::fflush(stream);
    if (FindIllFormedUtf8(whole) != std::string::npos) {
        DWORD put = 0;
        ::WriteFile(handle, whole.data(), static_cast<DWORD>(whole.size()), &put, nullptr);
        return;
    }
    const std::wstring wide = WinText::Widen(whole);
    std::size_t done = 0;
    while (done < wide.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        DWORD put = 0;
        if (!::WriteConsoleW(handle, wide.data() + done, chunk, &put, nullptr) || put == 0)
            return;
        // Advances by what the console took, which may be less than the chunk; a write of nothing
        // ends the loop instead of repeating forever.
        done += put;
    }
}

// Ignores argc and argv, which Windows gives in the code page, and splits the process's UTF-16
// command line again. If that fails, the list is empty.
std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(WinText::Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

#else

void Prepare() {}

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

#endif

} // namespace Console
