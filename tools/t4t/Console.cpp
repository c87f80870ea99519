// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/t4t/Console.h"

#include "core/format/Encoding.h"
#include "core/system/Platform.h"

namespace Console {

namespace {

// How many bytes at the end of text begin a UTF-8 sequence that is not complete yet.
std::size_t UnfinishedTail(std::string_view text) {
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
    Platform::PrepareStandardStreams();
}

void Write(std::FILE* stream, std::string_view text) {
    if (!Platform::IsCharacterConsole(stream)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    static std::string heldOut;
    static std::string heldErr;
    std::string& held = stream == stderr ? heldErr : heldOut;
    std::string whole = held + std::string(text);
    const std::size_t tail = UnfinishedTail(whole);
    held = whole.substr(whole.size() - tail);
    whole.resize(whole.size() - tail);
    std::fflush(stream);
    // Bytes that are not UTF-8 have no characters to show: they go as they are.
    if (FindIllFormedUtf8(whole) != std::string::npos) {
        std::fwrite(whole.data(), 1, whole.size(), stream);
        std::fflush(stream);
        return;
    }
    Platform::WriteToConsole(stream, whole);
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return Platform::CommandLineArguments(argc, argv);
}

} // namespace Console
