// SPDX-License-Identifier: GPL-3.0-or-later
// The test file reader, case by case against the rules of the Windows profile reader that test
// files rely on.

#include "core/format/IniFile.h"
#include "core/format/StrToInt.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::string_literals;

// The default that Read asks with. It differs from the empty string, so a key that is there with
// an empty value (Expected "") can be told from a key that is not found (Expected Default).
const std::string Default = "<default>";

// File holds raw bytes in the encoding under test, Expected is UTF-8. Both are std::string so that
// a literal with the s suffix keeps its NUL bytes; without the suffix the text would end at the
// first one.
struct TReadCase {
    const char* Name;
    std::string File;
    std::string Section;
    std::string Key;
    std::string Expected;
};

// Parses the bytes anew for every case, so no case depends on a file on disk or on the case before
// it.
std::string Read(const TReadCase& c) {
    return TIniFile::FromBytes(c.File).ReadString(c.Section, c.Key, Default);
}

TEST(IniFileTest, ReadsValuesAsTheProfileReaderDoes) {
    // Longer than the 2047 characters a value may have, so the row that uses it expects a
    // shortened value.
    const std::string longValue(3000, 'x');
    // 2100 letters of two bytes each, 4200 bytes. Cutting by characters leaves 2047 letters, or
    // 4094 bytes, while cutting by bytes would leave 2047 bytes and split a letter. The row needs
    // the UTF-8 mark, since without it each byte would be read as a Windows-1251 character.
    const std::string cyrillic2100 = [] {
        std::string s;
        for (int i = 0; i < 2100; ++i)
            s += "ж";
        return s;
    }();
    // The NUL rows expect blanks to be trimmed from the line as a whole and the text to be cut at
    // the NUL afterwards: "k=v \0x" ends in x, so the blank stays and the value is "v ". In new
    // rows mind that a hex escape takes every hex digit after it, which is why the letter A after
    // \x98 is written \x41.
    const TReadCase cases[] = {
        // Lines
        {"lf", "[s]\nk=v\n", "s", "k", "v"},
        {"cr only", "[s]\rk=v\ra=b", "s", "a", "b"},
        {"crlf", "[s]\r\nk=v\r\n", "s", "k", "v"},
        {"runs of cr and lf", "[s]\r\r\n\n\rk=v", "s", "k", "v"},
        {"last line without an end", "[s]\nk=v", "s", "k", "v"},
        {"blanks trimmed", "\t [s] \x1A\n \x0B k \t=\x0C v w \x1A\r\n", "s", "k", "v w"},
        {"no-break space is no blank", "[s]\nk=\xA0v\xA0", "s", "k", "\u00A0v\u00A0"},
        // No comments
        {"semicolon starts a key name", "[s]\n;k=1", "s", ";k", "1"},
        {"hash is ordinary", "[s]\nk=#1", "s", "k", "#1"},
        {"semicolon inside a value", "[s]\nk=value ; text", "s", "k", "value ; text"},
        // NUL bytes
        {"nul ends a value", "[s]\nk=ab\0cd"s, "s", "k", "ab"},
        {"nul ends a key", "[s]\nk\0zz=v"s, "s", "k", "v"},
        {"nul ends a section name", "[s\0t]\nk=v"s, "s", "k", "v"},
        {"blanks before a nul stay in a value", "[s]\nk=v \0x"s, "s", "k", "v "},
        {"a blank before a nul stays in a key", "[s]\nk \0=v"s, "s", "k", Default},
        {"a blank before a nul stays in a section name", "[s \0]\nk=v"s, "s", "k", Default},
        {"a bare key with a blank before a nul hides nothing", "[s]\nk \0\nk=v"s, "s", "k", "v"},
        // Sections
        {"header trimmed", "[ Question_1 ]\nk=v", "Question_1", "k", "v"},
        {"header to the last bracket", "[a]b] rest\nk=v", "a]b", "k", "v"},
        {"rest of a header ignored", "[a] k=x\nk=v", "a", "k", "v"},
        {"open bracket without close is a line", "[s]\n[abc=1\n", "s", "[abc", "1"},
        {"unnamed section", "k=v\n[s]\nk=w", "", "k", "v"},
        {"first of two sections", "[s]\nk=1\n[t]\n[s]\nk=2\nj=3", "s", "k", "1"},
        {"repeated section not merged", "[s]\nk=1\n[s]\nj=3", "s", "j", Default},
        {"case of section", "[INFO]\nk=v", "info", "k", "v"},
        // Keys and values
        {"split at the first equals", "[s]\nk = = v", "s", "k", "= v"},
        {"empty key name", "[s]\n=x", "s", "", "x"},
        {"line without equals gives default", "[s]\nk", "s", "k", Default},
        {"line without equals hides a later value", "[s]\nk\nk=v", "s", "k", Default},
        {"first key wins", "[s]\nk=1\nK=2", "s", "k", "1"},
        {"case of key", "[s]\nnumberofquestions=3", "S", "NumberOfQuestions", "3"},
        {"empty value", "[s]\nk=", "s", "k", ""},
        {"blank value", "[s]\nk=   ", "s", "k", ""},
        {"empty quotes", "[s]\nk=\"\"", "s", "k", ""},
        {"double quotes kept inside", "[s]\nk=\"  a b \"", "s", "k", "  a b "},
        {"single quotes", "[s]\nk='x'", "s", "k", "x"},
        {"one-sided quote at start", "[s]\nk=\"abc", "s", "k", "\"abc"},
        {"one-sided quote at end", "[s]\nk=abc\"", "s", "k", "abc\""},
        {"mixed quotes", "[s]\nk=\"abc'", "s", "k", "\"abc'"},
        {"lone quote", "[s]\nk=\"", "s", "k", "\""},
        {"one pair only", "[s]\nk=\"\"x\"\"", "s", "k", "\"x\""},
        {"missing section", "[s]\nk=v", "t", "k", Default},
        {"missing key", "[s]\nk=v", "s", "j", Default},
        {"names asked with blanks", "[s]\nk=v", "  s ", "\tk ", "v"},
        {"non-ascii names match exactly", "[Вопрос]\nk=v", "вопрос", "k", Default},
        {"empty file", "", "s", "k", Default},
        // The 2047-character cut
        {"long value cut", "[s]\nk=" + longValue, "s", "k", longValue.substr(0, 2047)},
        {"cut after quotes are removed", "[s]\nk=\"" + std::string(2047, 'q') + "\"", "s", "k",
         std::string(2047, 'q')},
        {"cut counts characters", "\xEF\xBB\xBF[s]\nk=" + cyrillic2100, "s", "k",
         cyrillic2100.substr(0, 2047 * 2)},
        // Encodings
        {"windows-1251", "[s]\nk=\xCF\xF0\xE8\xE2\xE5\xF2", "s", "k", "Привет"},
        {"windows-1251 unassigned byte", "[s]\nk=a\x98", "s", "k", "a\uFFFD"},
        {"utf-8 with mark", "\xEF\xBB\xBF[s]\nk=Привет", "s", "k", "Привет"},
        {"utf-8 mark is not part of the first line", "\xEF\xBB\xBF[s]\nk=1", "s", "k", "1"},
        {"ill-formed utf-8 replaced", "\xEF\xBB\xBF[s]\nk=a\xFF", "s", "k", "a\uFFFD"},
        {"a cut-off sequence is one replacement", "\xEF\xBB\xBF[s]\nk=a\xE2\x82", "s", "k",
         "a\uFFFD"},
        {"a broken four-byte start is one replacement", "\xEF\xBB\xBF[s]\nk=\xF0\x9F\x98\x41", "s",
         "k", "\uFFFDA"},
        {"a surrogate in utf-8 is three", "\xEF\xBB\xBF[s]\nk=\xED\xA0\x80", "s", "k",
         "\uFFFD\uFFFD\uFFFD"},
        {"utf-16le odd last byte", "\xFF\xFE[\0s\0]\0\n\0k\0=\0A\0B"s, "s", "k", "A\uFFFD"},
        {"utf-16le with mark", "\xFF\xFE[\0s\0]\0\n\0k\0=\0\x1F\x04\x40\x04"s, "s", "k", "Пр"},
        {"utf-8 without mark is windows-1251", "[s]\nk=\xD0\xAF", "s", "k", "\u0420\u0407"},
    };
    for (const TReadCase& c : cases) {
        // Names the row in a failure message; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Read(c), c.Expected);
    }
}

TEST(IniFileTest, ReportsWhatTheTeachersToolNeeds) {
    // Question_1 occurs twice and the last header is a single Windows-1251 byte, as the file has
    // no mark. Right has 2048 characters, one more than a value may have, the shortest length that
    // is cut.
    const TIniFile ini = TIniFile::FromBytes("[INFO]\nNumberOfQuestions=2\n[Question_1]\n"
                                             "Question=\nAnswer_1\nRight=" +
                                             std::string(2048, '1') +
                                             "\n[Question_1]\n[\xD5]\n"); // Х in Windows-1251
    EXPECT_TRUE(ini.Readable());
    EXPECT_TRUE(ini.SectionExists("info"));
    EXPECT_FALSE(ini.SectionExists("Question_2"));
    EXPECT_TRUE(ini.ValueExists("Question_1", "Question"));  // empty, but there
    EXPECT_FALSE(ini.ValueExists("Question_1", "Answer_1")); // no "="
    EXPECT_TRUE(ini.ValueWasCut("Question_1", "Right"));
    EXPECT_FALSE(ini.ValueWasCut("INFO", "NumberOfQuestions"));
    // Names come in file order and as UTF-8, and the repeated Question_1 is listed once.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"INFO", "Question_1", "Х"}));
}

// A file that cannot be read is not an error here: the constructor must not throw, and each read
// must answer with the default its caller gave.
TEST(IniFileTest, MissingOrUnreadableFilesGiveTheDefaults) {
    TTempDir dir;
#ifdef _WIN32
    // No file modes on Windows; a device stands where Linux has /dev/null.
    const bool root = true;
    const std::string names[] = {dir / "missing.ini", dir.Path().string(), "NUL"};
#else
    // The locked file does hold k=v, so an answer of "d" below shows that its contents were not
    // reached.
    WriteBytes(dir / "locked.ini", "[s]\nk=v\n");
    ::chmod((dir / "locked.ini").c_str(), 0);
    const bool root = ::geteuid() == 0; // root reads a file without permissions

    // The device opens without trouble but yields no bytes, so it behaves as an empty file.
    const std::string names[] = {dir / "missing.ini", dir.Path().string(), "/dev/null"};
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const TIniFile ini(name);
        EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
        EXPECT_EQ(ini.ReadInteger("s", "k", 7), 7);
    }
    // Skipped for root, who would get "v" in spite of the file mode.
    if (!root) {
        const TIniFile ini(dir / "locked.ini");
        EXPECT_FALSE(ini.Readable());
        EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    }
}

TEST(IniFileTest, ReadsARealFileOnceAndAnswersFromMemory) {
    TTempDir dir;
    const std::string name = dir / "test.ini";
    WriteBytes(name, "[INFO]\r\nNumberOfQuestions=0x0A\r\n");
    // Must be built between the two writes. If the reads below went back to the disk they would
    // find 3 instead of 0x0A.
    const TIniFile ini(name);
    WriteBytes(name, "[INFO]\r\nNumberOfQuestions=3\r\n");
    EXPECT_EQ(ini.ReadString("INFO", "NumberOfQuestions", ""), "0x0A");
    // The same stored text converted: 0x0A is 10. The default of 1 differs from it, so a failed
    // conversion would show.
    EXPECT_EQ(ini.ReadInteger("INFO", "NumberOfQuestions", 1), 10);
}

// An empty Expected means that the text is no integer and the caller's default must come back.
struct TIntCase {
    const char* Text;
    std::optional<std::int32_t> Expected;
};

TEST(IniFileTest, ReadIntegerFollowsTheConversionTable) {
    // Hexadecimal may fill all 32 bits, so 0xFFFFFFFF is -1, while decimal must fit the signed
    // range and 2147483648 is refused. Leading zeros do not count towards the width: 0x000000001
    // is 1, but 0x100000000 needs a 33rd bit. The lowest value is written as a subtraction because
    // 2147483648 does not fit a 32-bit int literal.
    const TIntCase cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"0x1F", 31},
        {"0X1f", 31},
        {"X10", 16},
        {"x10", 16},
        {"$10", 16},
        {"007", 7},
        {"0xFFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647},
        {"-$10", -16},
        {"-0x10", -16},
        {"0x000000001", 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"42abc", {}},
        {"1.5", {}},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"0x100000000", {}},
        {"0x", {}},
        {"$", {}},
        {"-", {}},
        {"+", {}},
        {"", {}},
        {"0xG", {}},
        {"99999999999999999999", {}},
    };
    for (const TIntCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TIniFile ini = TIniFile::FromBytes(std::string("[s]\nk=") + c.Text);
        // 88 is the result of no row, so getting it can only mean the default.
        EXPECT_EQ(ini.ReadInteger("s", "k", 88), c.Expected.value_or(88));
    }
    // Missing keys and keys without a value give the default too.
    const TIniFile ini = TIniFile::FromBytes("[s]\nk\n");
    EXPECT_EQ(ini.ReadInteger("s", "k", 88), 88);
    // Another default than above, to show that the caller's own number is returned.
    EXPECT_EQ(ini.ReadInteger("s", "j", -3), -3);
}

// Calls the converter directly, because the ini reader trims blanks around a value before
// converting it. Spaces in front are accepted; a space behind or a tab in front is not.
TEST(StrToIntTest, AcceptsLeadingSpacesOnlyAndRaisesWithTheText) {
    EXPECT_EQ(TryStrToInt("  12"), 12);
    EXPECT_EQ(TryStrToInt("12 "), std::nullopt);
    EXPECT_EQ(TryStrToInt("\t12"), std::nullopt);
    EXPECT_EQ(StrToInt("-0"), 0);
    // Caught by hand instead of with EXPECT_THROW because the message, which quotes the refused
    // text, is compared too.
    try {
        StrToInt("Ошибка");
        FAIL() << "no error raised";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "«Ошибка» не является целым числом");
    }
}

} // namespace

namespace {

// Moves the modification time back 365 days from its present value and leaves contents and size
// alone. Call it after the write, as a write sets the time anew.
void SetModifiedLongAgo(const std::string& name) {
    const auto path = Utf8Path(name);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                               std::chrono::hours(24 * 365));
}

// One cache serves all the steps, and each step relies on what the one before left in it, so their
// order matters.
TEST(IniFileCacheTest, ParsesAgainWheneverTheFileIsAnotherOrHasChanged) {
    TTempDir dir;
    const std::string name = dir / "work.ini";
    TIniFileCache cache;
    // Opens through the cache on every call, so each check makes the cache decide again whether
    // its copy still holds.
    auto read = [&] { return cache.Open(name).ReadString("s", "k", "default"); };

    WriteBytes(name, "[s]\nk=first\n");
    EXPECT_EQ(read(), "first");
    EXPECT_EQ(read(), "first");

    // The value grows from 5 characters to 14, so the size gives the change away even if both
    // writes share a time stamp.
    WriteBytes(name, "[s]\nk=second, longer\n");
    EXPECT_EQ(read(), "second, longer");

    // The same size: the change times tell. Set the modification time apart explicitly, as two
    // writes within one tick of the system clock would share it.
    WriteBytes(name, "[s]\nk=third , longer\n");
    // "third , longer" has 14 characters, just as "second, longer" has, which leaves only the time
    // to tell them apart.
    SetModifiedLongAgo(name);
    EXPECT_EQ(read(), "third , longer");

    // A file that is gone must not be answered from the cached copy, and one written again under
    // the same name must be read.
    std::filesystem::remove(name);
    EXPECT_EQ(read(), "default");
    WriteBytes(name, "[s]\nk=back\n");
    EXPECT_EQ(read(), "back");

    // A second name in the same cache must get its own contents, not those held for the first.
    const std::string other = dir / "other.ini";
    WriteBytes(other, "[s]\nk=other\n");
    EXPECT_EQ(cache.Open(other).ReadString("s", "k", ""), "other");
}

TEST(IniFileCacheTest, PrimedBytesServeOnlyTheFileAsItWasWhenPrimed) {
    TTempDir dir;
    const std::string name = dir / "work.ini";
    TIniFileCache cache;
    auto read = [&] { return cache.Open(name).ReadString("s", "k", "default"); };

    // Bytes of another content but the file's size stand for the file until it changes: the
    // file is not read back.
    WriteBytes(name, "[s]\nk=on disk\n");
    // "primed!" and "on disk" are both 7 characters, so the sizes agree. Prime comes after the
    // write, since it is the file as it stands at that moment that the bytes stand for.
    cache.Prime(name, "[s]\nk=primed!\n");
    EXPECT_EQ(read(), "primed!");

    // Only the time changes here, and that is enough to drop the primed bytes and read the disk.
    SetModifiedLongAgo(name);
    EXPECT_EQ(read(), "on disk");

    // Bytes that cannot be the file's are not taken at all, nor is a file that is gone.
    cache.Prime(name, "[s]\nk=not the file's size\n");
    EXPECT_EQ(read(), "on disk");
    // Removed before priming: these bytes have the size the file had, so only its absence can make
    // the cache refuse them.
    std::filesystem::remove(name);
    cache.Prime(name, "[s]\nk=primed!\n");
    EXPECT_EQ(read(), "default");
}

} // namespace
