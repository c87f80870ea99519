// SPDX-License-Identifier: GPL-3.0-or-later
// The importer on any bytes, in each of the four formats and with the format guessed: no crash,
// and every question that comes out is one a test can hold (one line of well-formed UTF-8 for
// each text, none empty or too long, the right answer 1 to 4), every note placed on a line of
// the source.

#include "core/format/Encoding.h"
#include "import/Importer.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

void CheckText(const std::string& text) {
    if (text.empty() || Utf8Length(text) > 2047 ||
        FindIllFormedUtf8(text) != std::string_view::npos)
        std::abort();
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            std::abort();
}

void Check(std::string_view bytes, std::optional<TImportFormat> format) {
    TImportResult result;
    try {
        result = ImportQuestions(bytes, format);
    } catch (const EImportError&) {
        return;
    }
    for (const TTestQuestion& question : result.Questions) {
        CheckText(question.Question);
        for (const std::string& answer : question.Answers)
            CheckText(answer);
        if (question.Right < 1 || question.Right > 4)
            std::abort();
    }
    // Lines are counted in the decoded text, which has no more line ends than the bytes.
    const std::int64_t lines = 2 + static_cast<std::int64_t>(bytes.size());
    for (const TImportNote& note : result.Notes)
        if (note.Line < 1 || note.Line > lines || note.Reason.empty())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const TImportFormat format :
         {TImportFormat::Aiken, TImportFormat::Gift, TImportFormat::MoodleXml, TImportFormat::Csv})
        Check(bytes, format);
    const std::optional<TImportFormat> guessed = GuessImportFormat(bytes);
    Check(bytes, std::nullopt);
    if (guessed) {
        try {
            if (ImportQuestions(bytes, std::nullopt).Format != *guessed)
                std::abort();
        } catch (const EImportError&) {
        }
    }
    return 0;
}
