// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test as the teachers' editor and the importers change it: the questions read the way the
// pupil's program reads them (through the same rules as TIniFile), over the very lines of the
// file, so that what is saved is what the pupil's program reads and nothing else moves.
//
// The document keeps every line of the text it was read from, with its line end. Opening and
// saving an unchanged test gives back the same bytes. An edit touches only the lines of the
// questions it changes: sections, keys, comments, blank lines and line ends it does not know stay
// as they were, keys of a question section that the editor does not know go with their question
// when it moves, and [INFO] NumberOfQuestions is set to the number of questions after every edit
// that changes it (and is left alone otherwise).
//
// Questions are numbered by their sections: question index i (0-based) is [Question_{i+1}], and
// there are as many questions as the highest such section in the file says. A question whose
// section is missing reads as empty texts and Right 0 until it is set. Lines the document adds end
// as the file's first line does (CR LF in a new test).
//
// Values written are those the reader gives back exactly: a text with blanks at either end, or
// one that starts and ends with the same quote, is written inside a pair of double quotes, which
// the reader takes off. What the reader cannot give back is made plain first (NormalizeQuestion):
// each line break (CR LF, CR or LF) becomes one space, NUL bytes are dropped, ill-formed UTF-8
// becomes U+FFFD, and a text longer than 2047 characters keeps its first 2047 (2046 when it needs
// its quotes, as the Windows profile reader loses one more of a quoted value of exactly 2047).
// Right is written in decimal; Right 0 (none chosen) is written as an empty value.

#include "core/format/Encoding.h"
#include "core/format/TestFormat.h"
#include "core/system/Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One question as the teacher edits it; texts in UTF-8.
struct TTestQuestion {
    std::string Question;
    std::array<std::string, 4> Answers;
    // 1..4; 0 when none is chosen or the file's value is unreadable. Otherwise what ReadInteger
    // gives (a file may say 7 or 88: the problems name it).
    std::int32_t Right = 0;
    friend bool operator==(const TTestQuestion&, const TTestQuestion&) = default;
};

// The question as it will read back once written: line breaks to spaces, NULs dropped,
// ill-formed UTF-8 to U+FFFD, each text cut to 2047 characters. Every setter applies it, so
// Question(i) after SetQuestion(i, q) is NormalizeQuestion(q).
TTestQuestion NormalizeQuestion(TTestQuestion q);

// TTestProblem (a problem the pupil would meet, with the questions it is about) is declared in
// core/TestFormat.h next to CheckTest, which both t4t check and the editor use.

// A test the editor cannot open or save, with a Russian message for the teacher.
// Why a text that is no test is refused.
inline constexpr const char* NotATestReason =
    "это не тест: в нём нет ни раздела [INFO], ни раздела [Question_1]";

class ETestDocumentError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// The first letter of a document that Windows-1251 has no byte for, for the message that says
// why a test must be saved in UTF-8.
struct TUnfitLetter {
    std::string Letter;              // the letter itself, in UTF-8
    char32_t CodePoint = 0;          // its code point
    std::size_t Line = 0;            // 1-based line of the plain text
    std::int64_t QuestionNumber = 0; // 1-based question whose texts hold it; 0 for other lines
};

class TTestDocument {
public:
    TTestDocument(); // an empty test: no questions, no lines; Cp1251
    // A decrypted test, read by the pupil's rules: a byte-order mark says UTF-8 or UTF-16LE,
    // anything else is Windows-1251. Raises ETestDocumentError for a text that is no test
    // (LooksLikeTest false), one larger than MaxTestFileSize, or one whose question sections
    // lack more than 10000 numbers below the highest (an empty question each, in memory).
    static TTestDocument FromPlainText(std::string bytes);
    // A teacher's source, as t4t encrypt reads it: as FromPlainText, except that a text without
    // a byte-order mark that is well-formed UTF-8 is UTF-8 (SourceEncoding Utf8).
    static TTestDocument FromSourceText(std::string bytes);
    // A new test of these questions, with CR LF line ends:
    //   [INFO] NumberOfQuestions=n, then [Question_1]..[Question_n] with the six keys each.
    static TTestDocument FromQuestions(const std::vector<TTestQuestion>& questions);

    std::size_t QuestionCount() const;
    const TTestQuestion& Question(std::size_t index) const; // 0-based; std::out_of_range past end
    void SetQuestion(std::size_t index, const TTestQuestion& q);
    // index may be QuestionCount() (append). The new question gets a section of its own, placed
    // after the section of the question before it.
    void InsertQuestion(std::size_t index, const TTestQuestion& q);
    void RemoveQuestion(std::size_t index);
    // The question at from ends at index to; those between shift by one. After a move, insert
    // or remove, the sections of the renumbered questions stand in the order of their numbers
    // in the places question sections had (a sorted file stays sorted).
    void MoveQuestion(std::size_t from, std::size_t to);

    // A value of [INFO] as the reader gives it (the test options), nullopt when its key has none.
    std::optional<std::string> InfoValue(std::string_view key) const;
    // Writes it in place of the first line of its key (or after [INFO]'s last line; an [INFO]
    // with the count is made when the test has none); nullopt removes that line.
    void SetInfoValue(std::string_view key, const std::optional<std::string>& value);
    // The test options as they take effect.
    TTestOptions Options() const;

    // Whether anything has been changed since it was read; a test made by FromQuestions has.
    bool Modified() const;

    // The lines of question index's section as they stand, and whether the document has been
    // changed: RestoreQuestionLines puts them back, so that SetQuestion on that question is
    // undone to the byte (quotes, a hexadecimal Right, ill-formed bytes, keys it added), and a
    // document back as it was read saves as the bytes it was read from. Only while nothing but
    // that question has been set since. nullopt for a question without a section, which
    // SetQuestion writes among the other questions' sections (undo that with a copy of the
    // whole document).
    class TQuestionLines;
    std::optional<TQuestionLines> SaveQuestionLines(std::size_t index) const;
    void RestoreQuestionLines(const TQuestionLines& saved);

    bool FitsCp1251() const;                              // every letter has a Windows-1251 byte
    std::optional<TUnfitLetter> FirstUnfitLetter() const; // nullopt when FitsCp1251()

    // The plain test. encoding: Cp1251, Utf8Bom, Utf16LeBom, or Utf8 (no mark: for a teacher's
    // source only, as the pupil's program would read it as Windows-1251). The same bytes as were
    // read when nothing changed and the encoding is SourceEncoding(). Raises ETestDocumentError
    // naming the first letter for Cp1251 when !FitsCp1251().
    std::string ToPlainText(TTextEncoding encoding) const;
    TTextEncoding SourceEncoding() const; // what it was read in (Cp1251 for a new test)
    // The problems t4t check reports for this test, in its order and words. Each question's are
    // found when it is read or set, so that after an edit only the whole test's are found again.
    std::vector<TTestProblem> Problems() const;

private:
    static constexpr std::uint32_t NoSource = UINT32_MAX;
    struct TLine {
        std::string Content; // UTF-8 (for a UTF-8 source possibly ill-formed, as read)
        std::string End;     // the run of CR and LF after it, as read; empty for a last line
        // A line of a Windows-1251 test, unchanged since it was read: where its bytes are in
        // original_, which a save in Windows-1251 copies instead of converting the line again.
        // NoSource for any other line; every change of Content sets it so.
        std::uint32_t Source = NoSource;
        std::uint32_t SourceSize = 0;
    };
    struct TSectionInfo {
        std::size_t Header = 0;    // line of the header
        std::size_t End = 0;       // one past its last line
        std::int64_t Question = 0; // n of a [Question_n] section, else 0
        bool First = true;         // the first of its name, the one the reader searches
    };
    static TTestDocument Parse(std::string bytes, bool sourceRules);
    void Reindex();
    void MarkChanged();
    std::optional<std::size_t> FindEntry(std::size_t section, std::string_view key) const;
    void WriteValue(std::size_t section, std::string_view key, const std::string& value);
    void SetCountValue();
    std::vector<TLine> SectionLines(const TTestQuestion& q, std::int64_t n) const;
    void Renumber(const std::vector<std::optional<std::size_t>>& order,
                  const std::optional<TTestQuestion>& fresh);
    class TRenumbering; // Renumber's steps
    // The question of a section, its problems into `problems`.
    TTestQuestion ReadQuestion(std::size_t section, std::int64_t number,
                               std::vector<TTestProblem>& problems) const;
    TValueFacts ReadFacts(std::string_view value) const;

    std::vector<TLine> lines_;
    std::string original_; // the bytes read, for an unchanged save
    TTextEncoding encoding_ = TTextEncoding::Cp1251;
    bool modified_ = false;
    bool wellFormed_ = true; // the text holds no ill-formed UTF-8
    std::string eol_ = "\r\n";
    // Derived by Reindex from lines_.
    std::vector<TSectionInfo> sections_;
    std::vector<std::optional<std::size_t>> questionSection_; // by question index
    std::vector<TTestQuestion> questions_;
    std::vector<std::vector<TTestProblem>> questionProblems_; // by question index
    std::optional<std::size_t> infoSection_;
};

class TTestDocument::TQuestionLines {
    friend class TTestDocument;
    std::size_t index_ = 0;
    std::vector<TLine> lines_; // from the section's header up to the next section's
    bool modified_ = false;
};
