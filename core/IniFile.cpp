/*
 * Reads INI files into an index and answers lookups by section and key. A file is opened under a
 * shared lock, read whole and handed to TData::Load, which settles the encoding by the byte-order
 * mark; Parse then walks the lines once and fills the maps that Find searches. Values stay as raw
 * views into the text and are unquoted, converted to UTF-8 and cut to length when read. A file
 * that cannot be read behaves as an empty one, told apart by Readable. TIniFileCache keeps the
 * last parsed file and shares its data with the objects it returns.
 */
#include "IniFile.h"

#include "Encoding.h"
#include "Errors.h"
#include "PosixFile.h"
#include "StrToInt.h"

#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unordered_map>

namespace {

// 0x1A counts as a blank too, so a line holding nothing else trims to empty and is skipped by
// Parse.
bool IsBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x09 && b <= 0x0D) || b == 0x1A || b == 0x20;
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A NUL byte ends the name or value it stands in.
std::string_view CutAtNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Names match without regard to the case of the ASCII letters only.
std::string Fold(std::string_view name) {
    // Bytes of non-ASCII characters are 0x80 or more in UTF-8 and pass untouched, so "Имя" and
    // "имя" remain different names.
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

struct TEntryKey {
    std::uint32_t Section;
    std::string Key;
    friend bool operator==(const TEntryKey&, const TEntryKey&) = default;
};

struct TEntryKeyHash {
    std::size_t operator()(const TEntryKey& key) const noexcept {
        return std::hash<std::string>()(key.Key) ^ (std::size_t(key.Section) * 0x9E3779B97F4A7C15u);
    }
};

// Value points into TData::Text, so that string must not change or move once Parse has run.
// HasValue tells "key=", an empty value, from a bare "key", which lookups treat as absent.
struct TEntry {
    std::string_view Value; // trimmed, quotes still on, in the file's encoding
    bool HasValue;
};

} // namespace

// Filled once through Load or Parse and only read afterwards, which is what lets the cache and
// several TIniFile objects share one instance.
struct TIniFile::TData {
    std::string Text;  // the file's text without its byte-order mark, in Windows-1251 or UTF-8
    bool Utf8 = false; // UTF-8 (also a UTF-16LE file, converted) rather than Windows-1251
    bool Readable = false;
    std::vector<std::string> SectionNames;                       // by section index, in UTF-8
    std::unordered_map<std::string, std::uint32_t> SectionIndex; // folded UTF-8 name -> index
    std::unordered_map<TEntryKey, TEntry, TEntryKeyHash> Entries;

    // A name from the file as UTF-8, so that it compares with the names the program asks for.
    std::string NameToUtf8(std::string_view name) const {
        if (IsAscii(name))
            return std::string(name);
        return Utf8 ? SanitizeUtf8(name) : Cp1251ToUtf8(name);
    }

    void Load(std::string bytes);
    void Parse();
    const TEntry* Find(std::string_view section, std::string_view key) const;
};

void TIniFile::TData::Load(std::string bytes) {
    Readable = true;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        Utf8 = true;
        Text = bytes.substr(3);
    } else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        Utf8 = true;
        Text = Utf16LeToUtf8(std::string_view(bytes).substr(2));
    } else {
        Text = std::move(bytes);
    }
    Parse();
}

void TIniFile::TData::Parse() {
    // Lines before the first header belong to the unnamed section.
    SectionNames.emplace_back();
    SectionIndex.emplace(std::string(), 0);
    std::uint32_t current = 0;
    bool skipping = false; // inside a repeated section, which is never searched

    const std::string_view text(Text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = text.find_first_not_of("\r\n", end);
        if (pos == std::string_view::npos)
            pos = text.size();
        if (line.empty())
            continue;

        if (line.front() == '[') {
            // The last bracket closes the name: "[a]b] x" opens the section "a]b" and the rest is
            // ignored. A line with no closing bracket falls through and is taken as an entry.
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                const std::string name = NameToUtf8(Trim(CutAtNul(line.substr(1, close - 1))));
                const auto [found, added] = SectionIndex.try_emplace(
                    Fold(name), static_cast<std::uint32_t>(SectionNames.size()));
                // The first section of a name wins: lines under a repeat are dropped, not merged,
                // until a header with a new name. "[]" counts as a repeat of the unnamed section.
                skipping = !added;
                if (added) {
                    current = found->second;
                    SectionNames.push_back(name);
                }
                continue;
            }
        }
        if (skipping)
            continue;

        // The first sign splits the line, so "a=b=c" has the key "a" and the value "b=c". Comments
        // have no syntax of their own: a line starting with ";" is stored like the others.
        const std::size_t equals = line.find('=');
        const std::string_view keyPart =
            equals == std::string_view::npos ? line : line.substr(0, equals);
        TEntry entry{};
        if (equals != std::string_view::npos) {
            entry.Value = Trim(CutAtNul(line.substr(equals + 1)));
            entry.HasValue = true;
        }
        // try_emplace keeps the first entry when a key is repeated within a section.
        Entries.try_emplace(TEntryKey{current, Fold(NameToUtf8(Trim(CutAtNul(keyPart))))}, entry);
    }
}

const TEntry* TIniFile::TData::Find(std::string_view section, std::string_view key) const {
    const auto sectionFound = SectionIndex.find(Fold(Trim(section)));
    if (sectionFound == SectionIndex.end())
        return nullptr;
    const auto entryFound = Entries.find(TEntryKey{sectionFound->second, Fold(Trim(key))});
    return entryFound == Entries.end() ? nullptr : &entryFound->second;
}

namespace {

// A test file opened for reading under a shared lock, which keeps us from reading a working copy
// in the middle of its wipe (a file being wiped reads as unreadable).
struct TOpenedFile {
    TPosixFile File;
    struct stat Status {};
};

std::optional<TOpenedFile> OpenLocked(const std::string& fileName) {
    try {
        TOpenedFile opened{TPosixFile::OpenRegularForReading(fileName), {}};
        // LOCK_NB makes a file that is exclusively locked elsewhere fail at once instead of
        // waiting. The status is taken after the lock, from the same descriptor, so it describes
        // the file about to be read.
        if (::flock(opened.File.Fd(), LOCK_SH | LOCK_NB) != 0 ||
            ::fstat(opened.File.Fd(), &opened.Status) != 0)
            return std::nullopt;
        return opened;
    } catch (const EViradavaError&) {
        return std::nullopt;
    }
}

// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadAll(TOpenedFile& opened) {
    std::string bytes;
    // The size is just a hint for the reservation; the loop reads until the end of the file,
    // whatever its length turns out to be.
    if (opened.Status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(opened.Status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = opened.File.ReadSome(buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Strips one pair of enclosing quotes of the same kind.
std::string_view Unquote(std::string_view value) {
    // Trimming came before this, so blanks inside the quotes survive: "' a '" yields " a ". A lone
    // quote or an unmatched pair is left as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

// Creates data without even the unnamed section. Whoever starts from here must call Load or Parse,
// since SectionNames() steps over element 0.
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

TIniFile TIniFileCache::Open(const std::string& FileName) {
    TIniFile ini;
    auto opened = OpenLocked(FileName);
    if (!opened) {
        ini.d_->Parse();
        return ini;
    }
    const struct stat& st = opened->Status;
    // ctime also catches a rewrite of the same size whose mtime was set back. The file is opened
    // and locked even when the cache matches, so one that has become unreadable is not answered
    // from memory.
    const TIdentity identity{
        static_cast<std::uint64_t>(st.st_dev),         static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),         static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec), static_cast<std::int64_t>(st.st_ctim.tv_sec),
        static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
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
    // Reached only after a complete read; a failed one leaves the earlier cached file in place.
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

TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;
TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const {
    const TEntry* entry = d_->Find(Section, Key);
    // Default stands in for a missing key or one without "="; "key=" returns an empty string.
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
    // Rewrites the prefix for TryStrToInt: "0x1F" becomes "$1F". A bare "0x" is passed on
    // unchanged.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return TryStrToInt(text).value_or(Default);
}

bool TIniFile::SectionExists(std::string_view Section) const {
    // The empty name is found even in an unreadable file, because Parse registers the unnamed
    // section first.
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
    // A character takes at least one byte, and a bad byte becomes one U+FFFD, so a value this
    // short in bytes cannot exceed the limit in characters. The count below must follow the same
    // conversion as ReadString.
    if (raw.size() <= MaxValueLength)
        return false;
    return (d_->Utf8 ? Utf8Length(SanitizeUtf8(raw)) : raw.size()) > MaxValueLength;
}

// Names come in file order, spelled as in their first header, with repeats left out.
std::vector<std::string> TIniFile::SectionNames() const {
    // Index 0 is the unnamed section of the lines before the first header.
    return {d_->SectionNames.begin() + 1, d_->SectionNames.end()};
}

bool TIniFile::Readable() const {
    // Load sets this even for zero bytes, so an empty file is readable while one that failed to
    // open, lock or read is not.
    return d_->Readable;
}
