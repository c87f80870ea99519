// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Quizzes from other programs turned into questions of a test: Aiken, GIFT, Moodle XML and CSV.
// The importer takes the source's bytes and hands back every question that fits a test (a text,
// four answers, one right) together with a list of what did not fit or had to change, each with
// its place in the source and a reason in Russian. Writing the test is left to the caller (the
// editor, t4t import).

#include "core/cipher/ZIVaziz.h"
#include "core/format/TestDocument.h"
#include "core/system/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TImportFormat { Aiken, Gift, MoodleXml, Csv };

// The names the command line and the messages use: "aiken", "gift", "moodle-xml", "csv".
std::string_view ImportFormatName(TImportFormat format);
std::optional<TImportFormat> ImportFormatByName(std::string_view name);
// For people: "Aiken", "GIFT", "Moodle XML", "CSV".
std::string_view ImportFormatTitle(TImportFormat format);

// A source no larger than a test may be: anything larger is refused unread.
inline constexpr std::uint64_t MaxImportSize = MaxTestFileSize;

// What did not fit, or what was changed to fit. Line is 1-based (0 when the whole source is
// meant); Moodle XML also names the question by its number among the questions and its name.
struct TImportNote {
    std::int64_t Line = 0;
    std::string Place;     // "вопрос 3 «Имя»" for Moodle XML; empty for the line formats
    std::string Reason;    // Russian, without a full stop
    bool Imported = false; // the question was imported all the same, changed as Reason says
    bool Source = false;   // about a line of the source's text (its encoding), not a question
    friend bool operator==(const TImportNote&, const TImportNote&) = default;
};

struct TImportResult {
    TImportFormat Format = TImportFormat::Aiken;
    std::vector<TTestQuestion> Questions;
    std::vector<std::int64_t> QuestionLines; // the line where each of Questions begins
    std::vector<TImportNote> Notes;          // in the order of the source
    // The questions' part of LeastTestSize(Questions), kept as they come in, and the largest
    // test they may make.
    std::uint64_t LeastSize = 0;
    std::uint64_t LargestTest = MaxTestFileSize;
    // Questions left out (the notes with Imported false).
    std::size_t Skipped() const;
};

// A source that cannot be read at all: not the named format, broken XML, too large, or a format
// that cannot be told from the content. The message is Russian and names the line where it can.
class EImportError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// The fewest bytes the plain test of these questions can take in any of a test's encodings, as
// TTestDocument::FromQuestions writes it: a question's texts count one byte a character, as
// Windows-1251 writes them. A test that cannot stay within MaxTestFileSize is refused before it
// is built.
std::uint64_t LeastTestSize(const std::vector<TTestQuestion>& questions);
// Its parts: the [INFO] lines of a test of count questions, and what question number `number`
// (1-based) adds.
std::uint64_t LeastInfoSize(std::uint64_t count);
std::uint64_t LeastQuestionSize(const TTestQuestion& question, std::uint64_t number);

// The format cannot be told from the content (the guess found none).
class EUnknownImportFormat : public EImportError {
public:
    using EImportError::EImportError;
};

// The format the bytes look like, told from the start of the source; nullopt when none fits
// well enough to go on.
std::optional<TImportFormat> GuessImportFormat(std::string_view bytes);

// Reads the questions of bytes in format, or in the one GuessImportFormat gives when format is
// nullopt (EUnknownImportFormat when there is none). Texts come out as UTF-8 whatever the
// source's encoding (UTF-8 with or without a byte-order mark, UTF-16 with one, otherwise
// Windows-1251, decided by the whole text; the lines of a UTF-8 source that are not UTF-8 are
// named in the notes). Raises EImportError, also as soon as the questions read would make a test
// larger than largestTest (the largest the pupil's program opens; a test of the importer may ask
// for less).
TImportResult ImportQuestions(std::string_view bytes, std::optional<TImportFormat> format,
                              std::uint64_t largestTest = MaxTestFileSize);
