// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the four readers share: the source turned into UTF-8 and cut into lines, the reduction of
// HTML to the plain text a test holds, and the draft of one question, which checks everything a
// test needs (four answers, one right, texts a value can hold) before the question goes in.

#include "import/Importer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The source as UTF-8 without a byte-order mark. UTF-16 with a mark is UTF-16; otherwise the
// encoding is decided by the whole text: UTF-8 when it has a UTF-8 mark, or when more of its
// lines with letters beyond ASCII are well-formed UTF-8 than are not; Windows-1251 else. In a
// UTF-8 text each line that is not well-formed is named in Notes (Source true): a line without
// one well-formed letter beyond ASCII among its faults is read as Windows-1251 (a line pasted
// from another file), any other has U+FFFD for each fault.
struct TSourceText {
    std::string Text;
    std::vector<TImportNote> Notes;
};
TSourceText DecodeSource(std::string_view bytes);
std::string DecodeSourceText(std::string_view bytes); // DecodeSource(bytes).Text

// One line of a text, without its end; Number is 1-based. Lines end at LF, CR LF or a lone CR.
struct TSourceLine {
    std::string_view Text;
    std::int64_t Number = 1;
};
std::vector<TSourceLine> SplitLines(std::string_view text);
// The lines byte offsets of a text stand on, 1-based, counted as SplitLines counts; built once,
// asked many times.
class TLineIndex {
public:
    explicit TLineIndex(std::string_view text);
    std::int64_t LineAt(std::size_t offset) const;

private:
    std::vector<std::size_t> starts_; // the offset where each line after the first begins
};

// A share of the marks in per cent as Moodle writes it ("100", "-33.33333", "+50", " 0.0 ");
// nullopt for anything else.
std::optional<double> ShareOfMarks(std::string_view text);

// The start of a source that tells what it is (its format, the separator of a CSV): its first
// 64 KiB up to their last line end, so that a big source is not parsed whole to be told.
inline constexpr std::size_t GuessedStart = 64 * 1024;
std::string_view SourceStart(std::string_view text);

bool IsSpace(char c);
std::string_view TrimSpaces(std::string_view text);
// ASCII letters in lower case, everything else as it is.
std::string AsciiLower(std::string_view text);

// An HTML fragment as plain text: tags dropped, the breaks of paragraphs, lines and cells made
// spaces, entities decoded, runs of blanks made one space; pictures and MathML are told apart,
// since the text alone does not hold them.
struct THtmlText {
    std::string Text;
    bool Image = false;
    bool Formula = false;
};
THtmlText ReduceHtml(std::string_view html);
// The same, always through the HTML parser; ReduceHtml skips it for a text that has no tag, no
// entity and no character the parser would change.
THtmlText ReduceHtmlParsed(std::string_view html);

// One question on its way in. The reader fills it, then Finish checks it and either adds it to
// the result or adds the reason it did not fit; a reader that already knows it does not fit
// calls Reject.
struct TQuestionDraft {
    std::int64_t Line = 0;
    std::string Place;
    std::string Question;
    std::vector<std::string> Answers;
    std::vector<std::size_t> Rights; // indexes into Answers
    bool Image = false;
    bool Formula = false;

    void Finish(TImportResult& result);
    void Reject(TImportResult& result, std::string reason) const;
};
