// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/format/IniFile.h"

#include "core/format/Encoding.h"
#include "core/format/StrToInt.h"
#include "core/system/Errors.h"
#include "core/system/File.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

using IniLine::CutAtNul;
using IniLine::IsBlank;
using IniLine::Trim;
using IniLine::Unquote;

// Names match without regard to the case of the ASCII letters only.
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

struct TEntry {
    std::string_view Key;   // trimmed, in UTF-8
    std::string_view Value; // trimmed, quotes still on, in the file's encoding
    bool HasValue;
};

// A section's keys are contiguous in Entries, in file order; the first of a name wins.
struct TSection {
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
};

} // namespace

bool IniLine::IsBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x09 && b <= 0x0D) || b == 0x1A || b == 0x20;
}

std::string_view IniLine::Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string_view IniLine::CutAtNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string_view IniLine::Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

const char* IniLine::TLineEndFinder::Find(const char* pos, char c) const {
    return static_cast<const char*>(std::memchr(pos, c, static_cast<std::size_t>(end_ - pos)));
}

bool SameIniName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

struct TIniFile::TData {
    std::string Text;  // the file's text without its byte-order mark, in Windows-1251 or UTF-8
    bool Utf8 = false; // UTF-8 (also a UTF-16LE file, converted) rather than Windows-1251
    bool Readable = false;
    std::vector<std::string> SectionNames;                       // by section index, in UTF-8
    std::unordered_map<std::string, std::uint32_t> SectionIndex; // folded UTF-8 name -> index
    std::vector<TSection> Sections;
    std::vector<TEntry> Entries;
    std::deque<std::string> ConvertedNames; // non-ASCII key names, converted to UTF-8

    // A name from the file as UTF-8, so that it compares with the names the program asks for.
    std::string NameToUtf8(std::string_view name) const {
        if (IsAscii(name))
            return std::string(name);
        return Utf8 ? SanitizeUtf8(name) : Cp1251ToUtf8(name);
    }
    std::string_view KeyToUtf8(std::string_view name) {
        if (IsAscii(name))
            return name;
        return ConvertedNames.emplace_back(NameToUtf8(name));
    }

    void Load(std::string bytes);
    void Parse();
    const TEntry* Find(std::string_view section, std::string_view key) const;
};

void TIniFile::TData::Load(std::string bytes) {
    Readable = true;
    std::size_t mark = 0;
    switch (TestTextEncoding(bytes, mark)) {
    case TTextEncoding::Utf8Bom:
        Utf8 = true;
        Text = bytes.substr(mark);
        break;
    case TTextEncoding::Utf16LeBom:
        Utf8 = true;
        Text = Utf16LeToUtf8(std::string_view(bytes).substr(mark));
        break;
    default:
        Text = std::move(bytes);
    }
    Parse();
}

void TIniFile::TData::Parse() {
    // Lines before the first header belong to the unnamed section.
    SectionNames.emplace_back();
    SectionIndex.emplace(std::string(), 0);
    Sections.emplace_back();
    bool skipping = false; // inside a repeated section, which is never searched

    const char* const begin = Text.data();
    const char* const end = begin + Text.size();
    const char* pos = begin;
    IniLine::TLineEndFinder lineEnds(begin, end);
    while (pos < end) {
        // The line ends at the first CR or LF.
        const char* lineEnd = lineEnds.Next(pos);
        const std::string_view line = Trim(std::string_view(pos, lineEnd - pos));
        pos = lineEnd;
        while (pos < end && (*pos == '\r' || *pos == '\n'))
            ++pos;
        if (line.empty())
            continue;

        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                const std::string name = NameToUtf8(CutAtNul(Trim(line.substr(1, close - 1))));
                const auto [found, added] = SectionIndex.try_emplace(
                    Fold(name), static_cast<std::uint32_t>(SectionNames.size()));
                skipping = !added;
                if (added) {
                    SectionNames.push_back(name);
                    Sections.push_back({static_cast<std::uint32_t>(Entries.size()), 0});
                }
                continue;
            }
        }
        if (skipping)
            continue;

        const std::size_t equals = line.find('=');
        const std::string_view keyPart =
            equals == std::string_view::npos ? line : line.substr(0, equals);
        TEntry entry{KeyToUtf8(CutAtNul(Trim(keyPart))), {}, false};
        if (equals != std::string_view::npos) {
            entry.Value = CutAtNul(Trim(line.substr(equals + 1)));
            entry.HasValue = true;
        }
        Entries.push_back(entry);
        ++Sections.back().Count;
    }
}

const TEntry* TIniFile::TData::Find(std::string_view section, std::string_view key) const {
    const auto found = SectionIndex.find(Fold(Trim(section)));
    if (found == SectionIndex.end())
        return nullptr;
    const TSection& keys = Sections[found->second];
    const std::string_view wanted = Trim(key);
    for (std::uint32_t i = keys.First; i < keys.First + keys.Count; ++i)
        if (SameIniName(Entries[i].Key, wanted))
            return &Entries[i];
    return nullptr;
}

namespace {

// A test file opened for reading under a shared lock, which keeps us from reading a working copy
// in the middle of its wipe (a file being wiped reads as unreadable).
struct TOpenedFile {
    TFile File;
    TFileStatus Status;
};

std::optional<TOpenedFile> OpenLocked(const std::string& fileName) {
    TOpenedFile opened{TFile::OpenRegular(fileName, O_RDONLY, 0), {}};
    if (!opened.File || !opened.File.TryLock(false) || !opened.File.Status(opened.Status))
        return std::nullopt;
    return opened;
}

// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadAll(TOpenedFile& opened) {
    std::string bytes;
    if (!opened.File.ReadAll(bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

TIniFile::TIniFile() : d_(std::make_shared<TData>()) {}

TIniFile::TIniFile(const std::string& FileName) : TIniFile() {
    std::optional<std::string> bytes;
    if (auto opened = OpenLocked(FileName))
        bytes = ReadAll(*opened);
    if (bytes)
        d_->Load(std::move(*bytes));
    else
        d_->Parse();
}

TIniFileCache::TIdentity TIniFileCache::IdentityOf(const TFileStatus& st) {
    return {st.Device, st.Inode, st.Size, st.ModifiedNs, st.ChangedNs};
}

void TIniFileCache::Prime(const std::string& FileName, std::string bytes) {
    data_.reset();
    const auto opened = OpenLocked(FileName);
    if (!opened || opened->Status.Size != bytes.size())
        return;
    auto data = std::make_shared<TIniFile::TData>();
    data->Load(std::move(bytes));
    fileName_ = FileName;
    identity_ = IdentityOf(opened->Status);
    data_ = std::move(data);
}

TIniFile TIniFileCache::Open(const std::string& FileName) {
    TIniFile ini;
    auto opened = OpenLocked(FileName);
    if (!opened) {
        ini.d_->Parse();
        return ini;
    }
    const TIdentity identity = IdentityOf(opened->Status);
    if (data_ && FileName == fileName_ && identity == identity_) {
        ini.d_ = data_;
        return ini;
    }
    auto bytes = ReadAll(*opened);
    if (!bytes) {
        ini.d_->Parse();
        return ini;
    }
    ini.d_->Load(std::move(*bytes));
    fileName_ = FileName;
    identity_ = identity;
    data_ = ini.d_;
    return ini;
}

TIniFile TIniFile::FromBytes(std::string bytes) {
    TIniFile ini;
    ini.d_->Load(std::move(bytes));
    return ini;
}

TIniFile::TIniFile(const TIniFile&) = default;
TIniFile& TIniFile::operator=(const TIniFile&) = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;
TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const {
    const TEntry* entry = d_->Find(Section, Key);
    if (entry == nullptr || !entry->HasValue)
        return Default;
    const std::string_view raw = Unquote(entry->Value);
    std::string value = d_->Utf8 ? SanitizeUtf8(raw) : Cp1251ToUtf8(raw);
    if (value.size() > MaxValueLength) // cheap test first: bytes >= characters
        value.resize(Utf8Prefix(value, MaxValueLength).size());
    return value;
}

std::int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                                   std::int32_t Default) const {
    std::string text = ReadString(Section, Key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return TryStrToInt(text).value_or(Default);
}

bool TIniFile::SectionExists(std::string_view Section) const {
    return d_->SectionIndex.count(Fold(Trim(Section))) != 0;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Key) const {
    const TEntry* entry = d_->Find(Section, Key);
    return entry != nullptr && entry->HasValue;
}

bool TIniFile::ValueWasCut(std::string_view Section, std::string_view Key) const {
    const TEntry* entry = d_->Find(Section, Key);
    if (entry == nullptr || !entry->HasValue)
        return false;
    const std::string_view raw = Unquote(entry->Value);
    if (raw.size() <= MaxValueLength)
        return false;
    return (d_->Utf8 ? Utf8Length(SanitizeUtf8(raw)) : raw.size()) > MaxValueLength;
}

std::vector<std::string> TIniFile::SectionNames() const {
    // Index 0 is the unnamed section of the lines before the first header.
    return {d_->SectionNames.begin() + 1, d_->SectionNames.end()};
}

bool TIniFile::Readable() const {
    return d_->Readable;
}

TIniSectionFinder::TIniSectionFinder(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_)
        longest_ = std::max(longest_, name.size());
}

void TIniSectionFinder::Feed(std::string_view piece) {
    decoder_.Feed(piece, [this](std::string_view text) { Scan(text); });
}

void TIniSectionFinder::Finish() {
    decoder_.Finish([this](std::string_view text) { Scan(text); });
    EndLine();
    state_ = TState::LineStart;
}

void TIniSectionFinder::Scan(std::string_view text) {
    const char* pos = text.data();
    const char* const end = pos + text.size();
    while (pos < end && !found_) {
        const char c = *pos;
        switch (state_) {
        case TState::LineStart:
            ++pos;
            if (c == '\r' || c == '\n' || IsBlank(c))
                break;
            if (c == '[') {
                state_ = TState::Header;
                name_.clear();
                nameBad_ = false;
                pendingBlanks_ = false;
                cut_ = false;
                closed_ = false;
            } else {
                state_ = TState::Other;
            }
            break;
        case TState::Other: {
            // Not a header: on to the end of the line, which memchr finds far faster.
            const auto* lf = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
            const char* lineEnd = lf != nullptr ? lf : end;
            if (const auto* cr = static_cast<const char*>(std::memchr(pos, '\r', lineEnd - pos)))
                lineEnd = cr;
            pos = lineEnd;
            if (pos < end)
                state_ = TState::LineStart;
            break;
        }
        case TState::Header:
            ++pos;
            HeaderChar(c);
            break;
        }
    }
}

// The name of a header is what stands between "[" and the last "]" of the line, trimmed, then cut
// at a NUL; every "]" may be the last, so each one takes the name so far.
void TIniSectionFinder::HeaderChar(char c) {
    if (c == '\r' || c == '\n') {
        EndLine();
        state_ = TState::LineStart;
        return;
    }
    if (c == ']') {
        closed_ = true;
        closedName_ = name_;
        closedBad_ = nameBad_;
    }
    if (cut_)
        return;
    if (c == '\0') {
        // The name was trimmed before the cut: blanks before the NUL stay in it.
        cut_ = true;
        nameBad_ = nameBad_ || pendingBlanks_;
    } else if (IsBlank(c)) {
        pendingBlanks_ = !name_.empty() || nameBad_;
    } else {
        // None of the names looked for holds a blank, and none is longer than longest_.
        if (pendingBlanks_ || name_.size() == longest_)
            nameBad_ = true;
        else
            name_ += c;
        pendingBlanks_ = false;
    }
}

void TIniSectionFinder::EndLine() {
    if (state_ != TState::Header || !closed_ || closedBad_)
        return;
    for (const std::string& name : names_)
        if (SameIniName(closedName_, name))
            found_ = true;
}
