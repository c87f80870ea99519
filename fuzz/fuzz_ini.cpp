// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader on any bytes: no crash, no read past the input, and every answer equal to that
// of a slow reader that scans the lines anew for each question asked. The section finder, fed
// the same bytes in pieces, must tell the same as the reader.

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/StrToInt.h"
#include "core/format/TestFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// NUL is not in the set, so Trim leaves it for CutNul, and the order matters: "a \0b" trimmed and
// then cut gives "a " with its blank, where cutting first would give "a".
bool IsBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x09 && b <= 0x0D) || b == 0x1A || b == 0x20;
}

std::string Trim(std::string s) {
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string CutNul(std::string s) {
    return s.substr(0, s.find('\0'));
}

// Only ASCII letters are folded; the UTF-8 bytes of Cyrillic letters pass as they are, so names
// that differ in Cyrillic case stay apart.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// The whole text decoded to UTF-8 first, then split into lines one CR or LF at a time.
std::vector<std::string> Lines(const std::string& bytes) {
    std::string text;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        text = SanitizeUtf8(std::string_view(bytes).substr(3));
    else if (bytes.rfind("\xFF\xFE", 0) == 0)
        text = Utf16LeToUtf8(std::string_view(bytes).substr(2));
    else
        text = Cp1251ToUtf8(bytes);
    // One empty line to start with gives back() something to add to before any line end is met. A
    // CR LF pair makes an extra empty line, which SlowRead skips.
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\r' || c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

bool IsHeader(const std::string& line) {
    return !line.empty() && line[0] == '[' && line.find(']') != std::string::npos;
}

// Expects a line that IsHeader accepts. The name runs to the last bracket: in "[a]b]" that is at
// 4, so 3 characters are taken, "a]b".
std::string HeaderName(const std::string& line) {
    return CutNul(Trim(line.substr(1, line.rfind(']') - 1)));
}

std::string SlowRead(const std::vector<std::string>& lines, const std::string& section,
                     const std::string& key, const std::string& fallback) {
    const std::string wantedSection = Lower(Trim(section));
    const std::string wantedKey = Lower(Trim(key));
    // Lines before the first header belong to the section with the empty name. It counts as seen
    // from the start, so a later "[]" is a repeat and is not read.
    std::vector<std::string> seen{""};
    bool active = wantedSection.empty();
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        if (IsHeader(line)) {
            const std::string name = Lower(HeaderName(line));
            bool repeated = false;
            for (const std::string& s : seen)
                repeated = repeated || s == name;
            // A second section of the same name is passed over whole, not joined to the first.
            if (repeated) {
                active = false;
            } else {
                seen.push_back(name);
                active = name == wantedSection;
            }
            continue;
        }
        if (!active)
            continue;
        const std::size_t eq = line.find('=');
        const std::string name = Lower(CutNul(Trim(line.substr(0, eq))));
        if (name != wantedKey)
            continue;
        // The first line with the key settles the answer, even without an equals sign; later lines
        // with that key are not looked at.
        if (eq == std::string::npos)
            return fallback;
        std::string value = CutNul(Trim(line.substr(eq + 1)));
        // One pair of like quotes comes off after the trimming, so blanks inside it stay; a lone
        // quote is too short to be a pair and is kept.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        std::size_t chars = 0;
        std::size_t pos = 0;
        // Continuation bytes are not counted, so the loop stops on the first byte of the 2048th
        // character and 2047 whole ones are left.
        for (; pos < value.size(); ++pos)
            if ((static_cast<unsigned char>(value[pos]) & 0xC0) != 0x80 && chars++ == 2047)
                break;
        return value.substr(0, pos);
    }
    return fallback;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TIniFile ini = TIniFile::FromBytes(bytes);
    const std::vector<std::string> lines = Lines(bytes);

    // Ask for the names the text itself holds, and a few the program uses.
    std::vector<std::string> sections{"", std::string(InfoSection), QuestionSection(1)};
    std::vector<std::string> keys{"", std::string(NumberOfQuestionsKey), std::string(RightKey)};
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (IsHeader(line)) {
            // The caps hold the work to 12 by 12 pairs, since each pair can take SlowRead through
            // all the lines.
            if (sections.size() < 12)
                sections.push_back(HeaderName(line));
        } else if (!line.empty() && keys.size() < 12) {
            keys.push_back(CutNul(line.substr(0, line.find('='))));
        }
    }
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            // The default tells a missing key from an empty value. Its literal is in two parts
            // because "def" right after \x01 would be read as more hex digits.
            const std::string fast = ini.ReadString(section, key,
                                                    "\x01"
                                                    "default");
            const std::string slow = SlowRead(lines, section, key,
                                              "\x01"
                                              "default");
            if (fast != slow)
                std::abort();
            std::string number = ini.ReadString(section, key, "");
            // "0x1F" becomes "$1F" before it is converted; a bare "0x" is too short and stays as
            // it is.
            if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
                number.replace(0, 2, "$");
            if (ini.ReadInteger(section, key, 88) != TryStrToInt(number).value_or(88))
                std::abort();
        }
    }

    // The finder in pieces of a size taken from the input itself.
    const std::vector<std::string> marks = TestMarkSections();
    TIniSectionFinder finder(marks);
    // Pieces are 1 to 7 bytes long, never 0, or the loop would not move on: a first byte of 9
    // gives 1 + 2 = 3.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece)
        finder.Feed(std::string_view(bytes).substr(pos, piece));
    finder.Finish();
    if (finder.Found() != (ini.SectionExists(marks[0]) || ini.SectionExists(marks[1])))
        std::abort();
    return 0;
}
