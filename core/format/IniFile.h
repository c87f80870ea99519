// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader of test files: an INI text read the way the Windows profile functions read it
// (line ends, blanks, headers, first of duplicates, quotes, the 2047-character cut, the three
// encodings, NUL bytes). The file is parsed once, when the reader is made; every read is then
// answered from memory. A file that is missing or cannot be read gives the defaults.

#include "core/format/Encoding.h"
#include "core/system/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Whether two section or key names are one to the reader: equal but for the case of ASCII letters.
bool SameIniName(std::string_view a, std::string_view b);

// The reader's rules for the parts of one line, for code that must find in a text just what the
// reader finds there (the editable test keeps the lines themselves).
namespace IniLine {
// The blanks trimmed around names and values: the ASCII control blanks, Ctrl+Z and the space.
bool IsBlank(char c);
std::string_view Trim(std::string_view text);
// A NUL byte ends the name or value it stands in. The cut comes after the trimming, so blanks
// before a NUL stay.
std::string_view CutAtNul(std::string_view text);
// One pair of enclosing quotes of the same kind taken off.
std::string_view Unquote(std::string_view value);

// The line ends of a text found from the front: Next(pos) is the first CR or LF at or after pos
// (the end of the text when there is none). pos only ever grows; the next CR and the next LF are
// each found once by memchr and kept until pos passes them, so that a text whose lines all end
// with CR alone is not searched to its end for an LF at every line.
class TLineEndFinder {
public:
    TLineEndFinder(const char* begin, const char* end)
        : end_(end), cr_(Find(begin, '\r')), lf_(Find(begin, '\n')) {}
    const char* Next(const char* pos) {
        if (cr_ != nullptr && cr_ < pos)
            cr_ = Find(pos, '\r');
        if (lf_ != nullptr && lf_ < pos)
            lf_ = Find(pos, '\n');
        if (cr_ == nullptr)
            return lf_ != nullptr ? lf_ : end_;
        return lf_ != nullptr && lf_ < cr_ ? lf_ : cr_;
    }

private:
    const char* Find(const char* pos, char c) const;

    const char* end_;
    // The next CR and LF at or after the last pos asked, or nullptr when none is left.
    const char* cr_;
    const char* lf_;
};
} // namespace IniLine

class TIniFile {
public:
    // Reads and parses the file now. Never throws for a missing or unreadable file.
    explicit TIniFile(const std::string& FileName);
    // Parses bytes already in memory (a whole file's contents, byte-order mark included).
    static TIniFile FromBytes(std::string bytes);

    // A copy shares the parse, which no read changes: copies may be read from several threads.
    TIniFile(const TIniFile&);
    TIniFile& operator=(const TIniFile&);
    TIniFile(TIniFile&&) noexcept;
    TIniFile& operator=(TIniFile&&) noexcept;
    ~TIniFile();

    // The value in UTF-8, at most 2047 characters; Default as given when the section or key is
    // missing or has no "=".
    std::string ReadString(std::string_view Section, std::string_view Key,
                           const std::string& Default) const;
    // ReadString with an empty default, "0x"/"0X" turned into "$", then TryStrToInt; Default
    // when that fails.
    std::int32_t ReadInteger(std::string_view Section, std::string_view Key,
                             std::int32_t Default) const;

    // Whether the section exists, and whether the key has a value in it; "a value" includes an
    // empty one. For the teachers' tool, which reports what the pupil would meet.
    bool SectionExists(std::string_view Section) const;
    bool ValueExists(std::string_view Section, std::string_view Key) const;
    // Whether the value was longer than 2047 characters before the cut.
    bool ValueWasCut(std::string_view Section, std::string_view Key) const;
    // The names of the sections in file order, each once (first occurrences), as UTF-8.
    std::vector<std::string> SectionNames() const;
    // Whether the file could be read (a missing or unreadable file reads as empty).
    bool Readable() const;

    static constexpr std::size_t MaxValueLength = 2047;

private:
    friend class TIniFileCache;
    struct TData;
    TIniFile();
    std::shared_ptr<TData> d_;
};

// Readers of one file that change rarely, such as the working copy read at every step of a test:
// each Open opens, locks and checks the file afresh, and parses it again only when it is another
// file or has changed (its size, modification or status-change time), so that a step of a big
// test does not parse the whole of it again. A file gone or unreadable reads as missing, as with
// a reader made directly.
class TIniFileCache {
public:
    TIniFile Open(const std::string& FileName);
    // Takes bytes just written to the file as its contents, parsed now, so that the next Open
    // need not read the file back; that Open still checks that the file is the one written and
    // unchanged since. Nothing is kept when the file cannot be opened.
    void Prime(const std::string& FileName, std::string bytes);

private:
    struct TIdentity {
        std::uint64_t Device, Inode, Size;
        std::int64_t ModifiedNs, ChangedNs;
        friend bool operator==(const TIdentity&, const TIdentity&) = default;
    };
    static TIdentity IdentityOf(const TFileStatus& status);

    std::string fileName_;
    TIdentity identity_{};
    std::shared_ptr<TIniFile::TData> data_;
};

// Whether a text has a section of one of the given names, told from the text fed in pieces, the
// byte-order mark included, without keeping it: the answer SectionExists gives on a reader of the
// whole text. For files too big to hold in memory. The names are ASCII without blanks.
class TIniSectionFinder {
public:
    explicit TIniSectionFinder(std::vector<std::string> names);
    void Feed(std::string_view piece);
    // After the last piece.
    void Finish();
    bool Found() const { return found_; }

private:
    enum class TState { LineStart, Header, Other };
    void Scan(std::string_view text);
    void HeaderChar(char c);
    void EndLine();

    std::vector<std::string> names_;
    std::size_t longest_ = 0;
    bool found_ = false;
    TTestTextDecoder decoder_;

    TState state_ = TState::LineStart;
    std::string name_; // the header's name so far, blanks before it dropped
    bool nameBad_ = false;
    bool pendingBlanks_ = false;
    bool cut_ = false; // a NUL ended the name
    bool closed_ = false;
    std::string closedName_; // the name as of the last "]"
    bool closedBad_ = false;
};
