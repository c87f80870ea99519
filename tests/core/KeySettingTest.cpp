// SPDX-License-Identifier: GPL-3.0-or-later
// The school's key setting: where the file is looked up, which values it takes, and that a
// broken or unreadable setting is an error rather than a quiet return to the built-in key.

#include "core/cipher/KeySetting.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The user's setting folder and the machine's: one folder each on Windows.
constexpr const char* ConfigHomeVariable = "APPDATA";
// Both Windows variables name a single folder, so this one is no list to be split. The Windows
// part of the lookup test sets it to one path at a time.
constexpr const char* ConfigDirsVariable = "ProgramData";
#else
constexpr const char* ConfigHomeVariable = "XDG_CONFIG_HOME";
// Unlike the home variable above, this one holds a list of folders parted by colons, searched from
// left to right. The POSIX lookup test builds its values as a + ":" + b.
constexpr const char* ConfigDirsVariable = "XDG_CONFIG_DIRS";
#endif

// A plain search by bytes, which suits the UTF-8 messages. An empty part is found in any text, so
// a value that may be empty has to be wrapped in its quotes first: the bad value "" is looked for
// as «».
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The folders are declared ahead of the environment guards because members are built from top to
// bottom: the guards take their values from Path() of the folders. On the way out the guards go
// first, while the folders are still there.
class KeySettingTest : public ::testing::Test {
protected:
    TTempDir home_;
    TTempDir configHome_;
    TTempDir systemA_;
    TTempDir systemB_;
    TScopedEnv homeEnv_{"HOME", home_.Path().string()};
    // Unset at first, so configHome_ is not searched until a test puts a guard of its own over
    // this one. On POSIX the lookup then goes to .config under HOME, which the guard above points
    // at an empty folder.
    TScopedEnv configHomeEnv_{ConfigHomeVariable, nullptr};
    // Never the real /etc/xdg unless a test asks for the default.
    TScopedEnv configDirsEnv_{ConfigDirsVariable, systemA_.Path().string()};

    // Writes viradava/viradava.conf under dir and gives its path.
    static std::string WriteSetting(const fs::path& dir, const std::string& text) {
        // Makes the missing parents too and is content with a folder that already exists, so a
        // loop can write its next case to the same place.
        fs::create_directories(dir / "viradava");
        const std::string fileName = (dir / "viradava" / "viradava.conf").string();
        WriteBytes(fileName, text);
        return fileName;
    }
    // Takes strings, not numbers, so that a test can put in text that is no number at all.
    // KeyText("1", "2", "x") gives a [Key] section that is broken in StartKey alone.
    static std::string KeyText(const std::string& m, const std::string& i, const std::string& s) {
        return "[Key]\nMultiplier=" + m + "\nIncrement=" + i + "\nStartKey=" + s + "\n";
    }
};

TEST_F(KeySettingTest, NoFileGivesTheBuiltInKey) {
    EXPECT_EQ(FindKeySettingFile(), std::nullopt);
    EXPECT_EQ(LoadCryptKey(), BuiltInCryptKey);
}

// No [Key] section means that no key was set, and the words of other sections do not count. A
// [Key] section with nothing in it is another matter: MissingWordRaisesNamingFileAndKey expects an
// error for it.
TEST_F(KeySettingTest, FileWithoutKeySectionGivesTheBuiltInKey) {
    const std::string file = WriteSetting(systemA_.Path(), "[Other]\nMultiplier=1\n");
    EXPECT_EQ(ReadKeySetting(file), std::nullopt);
    EXPECT_EQ(LoadCryptKey(), BuiltInCryptKey);
}

// The words stand in the reverse of the struct's order and each has a value of its own. A reader
// that went by position would give {3, 2, 1} here.
TEST_F(KeySettingTest, EachWordIsReadIntoItsOwnField) {
    WriteSetting(systemA_.Path(), "; the school's key\n[Key]\nStartKey = 3\nIncrement=0x2\n"
                                  "Multiplier=1\n");
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{1, 2, 3}));
}

// The range is that of 16 bits, with both ends taken. It binds the value and not the number of
// digits: 0x0000ff has six digits and is still 255.
TEST_F(KeySettingTest, GoodValues) {
    const struct {
        const char* name;
        const char* text;
        std::uint16_t value;
    } cases[] = {
        {"zero", "0", 0},
        {"decimal", "52845", 52845},
        {"largest", "65535", 65535},
        {"leading zeros", "007", 7},
        {"hex lower", "0x5a3c", 0x5A3C},
        {"hex upper prefix", "0XFFFF", 0xFFFF},
        {"hex with leading zeros", "0x0000ff", 0xFF},
        {"quoted by the reader's rule", "\"12\"", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only Multiplier changes from case to case. The [Key2] section at the end has a name that
        // merely begins like [Key], and it must leave the three words as they were read.
        const std::string file =
            WriteSetting(systemA_.Path(), KeyText(c.text, "1", "2") + "[Key2]\n");
        EXPECT_EQ(ReadKeySetting(file), (TCryptKey{c.value, 1, 2}));
    }
}

TEST_F(KeySettingTest, BadValueRaisesNamingFileKeyAndValue) {
    // 65536 and 0x10000 are one past the largest value and would turn into 0 if cut to 16 bits.
    // The last number does not fit even in 64 bits, so an overflow while reading must count as a
    // bad value too.
    const char* cases[] = {"65536",
                           "-1",
                           "",
                           "12a",
                           "+5",
                           "0x",
                           "0x10000",
                           "1 2",
                           "$10",
                           "x10",
                           "1.0",
                           "0x1g",
                           "99999999999999999999"};
    for (const char* value : cases) {
        // Each bad value takes a turn in each word while the other two stay at 1, so the key named
        // in the error can only be the one at fault.
        for (const char* key : {"Multiplier", "Increment", "StartKey"}) {
            SCOPED_TRACE(std::string(key) + "=" + value);
            // Both sides would be plain pointers without the std::string, and the comparison would
            // be of addresses instead of text.
            const std::string m = key == std::string("Multiplier") ? value : "1";
            const std::string i = key == std::string("Increment") ? value : "1";
            const std::string s = key == std::string("StartKey") ? value : "1";
            const std::string file = WriteSetting(configHome_.Path(), KeyText(m, i, s));
            // The guard lives for one round. The bad file is in the first place searched, and the
            // call goes through LoadCryptKey, so the whole way from lookup to error is tried.
            const TScopedEnv env(ConfigHomeVariable, configHome_.Path().string());
            try {
                const TCryptKey got = LoadCryptKey();
                // Records the failure and goes on, so the remaining values are still tried. The
                // numbers show what the bad text was taken for.
                ADD_FAILURE() << "took " << got.Multiplier << "," << got.Increment << ","
                              << got.StartKey;
            } catch (const EKeySettingError& error) {
                EXPECT_TRUE(Contains(error.what(), "«" + file + "»")) << error.what();
                EXPECT_TRUE(Contains(error.what(), key)) << error.what();
                EXPECT_TRUE(Contains(error.what(), std::string("«") + value + "»")) << error.what();
            }
        }
    }
}

TEST_F(KeySettingTest, MissingWordRaisesNamingFileAndKey) {
    const struct {
        const char* name;
        const char* text;
        // The key that the error must name. With several words missing it is the first in the
        // order Multiplier, Increment, StartKey, as the empty section shows.
        const char* key;
    } cases[] = {
        {"no Multiplier", "[Key]\nIncrement=1\nStartKey=2\n", "Multiplier"},
        {"no Increment", "[Key]\nMultiplier=1\nStartKey=2\n", "Increment"},
        {"no StartKey", "[Key]\nMultiplier=1\nIncrement=2\n", "StartKey"},
        {"StartKey without =", "[Key]\nMultiplier=1\nIncrement=2\nStartKey\n", "StartKey"},
        {"empty section", "[Key]\n", "Multiplier"},
        {"value in another section", "[Key]\nMultiplier=1\nIncrement=2\n[Other]\nStartKey=3\n",
         "StartKey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WriteSetting(systemA_.Path(), c.text);
        try {
            // Called with the file's name, so the lookup plays no part here; the result does not
            // matter, since every case has to throw.
            ReadKeySetting(file);
            ADD_FAILURE() << "no error raised";
        } catch (const EKeySettingError& error) {
            EXPECT_TRUE(Contains(error.what(), "«" + file + "»")) << error.what();
            EXPECT_TRUE(Contains(error.what(), c.key)) << error.what();
        }
    }
}

TEST_F(KeySettingTest, SettingThatCannotBeReadIsAnError) {
    // A folder in place of the file: unreadable even for root.
    const std::string folder = (configHome_.Path() / "viradava" / "viradava.conf").string();
    // Makes viradava.conf itself a folder, not just its parent.
    fs::create_directories(folder);
    // A good setting in a later place. If the unreadable one were passed over, the load would
    // quietly give {1, 2, 3}.
    WriteSetting(systemA_.Path(), KeyText("1", "2", "3"));
    const TScopedEnv env(ConfigHomeVariable, configHome_.Path().string());
    // The lookup still names the folder: the error must come from reading it, not from failing to
    // find it.
    EXPECT_EQ(FindKeySettingFile(), folder);
    try {
        LoadCryptKey();
        ADD_FAILURE() << "no error raised";
    } catch (const EKeySettingError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + folder + "»")) << error.what();
    }
}

TEST_F(KeySettingTest, SettingWithoutReadPermissionIsAnError) {
#ifdef _WIN32
    GTEST_SKIP() << "a file is made unreadable by POSIX modes here";
#else
    // Root reads a file whatever its mode, so the check runs as an ordinary user. The answer is
    // true only if the error came and named the file.
    EXPECT_TRUE(AsUnprivilegedUser([](const TTempDir& dir) {
        const std::string file = WriteSetting(dir.Path(), KeyText("1", "2", "3"));
        // Takes the right to read from the owner as well, who is the very user that loads the
        // setting.
        fs::permissions(file, fs::perms::none);
        const TScopedEnv env(ConfigHomeVariable, dir.Path().string());
        try {
            LoadCryptKey();
        } catch (const EKeySettingError& error) {
            return std::string(error.what()).find(file) != std::string::npos;
        }
        // Reached when the load gave a key instead of an error.
        return false;
    }));
#endif
}

// The size is 4294967296 + 4096 bytes. Cut to 32 bits it would read as 4096, well under the 64 KB
// limit, and the file would be let through.
TEST_F(KeySettingTest, HugeSettingIsRefusedAtOnceNamingTheFile) {
    const std::string file = WriteSetting(systemA_.Path(), "[Key]\n");
    // Sparse: nothing is really written. Past 4 GiB, so that a size cut to 32 bits reads small;
    // no bigger, as Wine refuses a file larger than the disk's free space.
    fs::resize_file(file, (4ull << 30) + 4096);
    try {
        LoadCryptKey();
        ADD_FAILURE() << "no error raised";
    } catch (const EKeySettingError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + file + "» больше 64 КБ")) << error.what();
    }
}

TEST_F(KeySettingTest, ValuesAreQuotedBackAsWrittenInEitherEncoding) {
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"UTF-8", "сорок"},
        {"UTF-8 with a mark", "сорок"},
        {"Windows-1251", "\xF1\xEE\xF0\xEE\xEA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases share one value and differ only in this mark. The Windows-1251 bytes
        // are no valid UTF-8, as F1 cannot be followed by EE there.
        const std::string mark = c.name == std::string("UTF-8 with a mark") ? "\xEF\xBB\xBF" : "";
        WriteSetting(systemA_.Path(), mark + KeyText(c.value, "1", "2"));
        try {
            LoadCryptKey();
            ADD_FAILURE() << "no error raised";
        } catch (const EKeySettingError& error) {
            // One expected text serves all the cases: whatever the file's encoding, the message
            // quotes the word in UTF-8.
            EXPECT_TRUE(Contains(error.what(), "Multiplier=«сорок»")) << error.what();
        }
    }
}

TEST_F(KeySettingTest, BrokenSettingIsNotPassedOverForALaterOne) {
    const std::string broken = WriteSetting(configHome_.Path(), KeyText("1", "2", "x"));
    WriteSetting(systemA_.Path(), KeyText("4", "5", "6"));
    const TScopedEnv env(ConfigHomeVariable, configHome_.Path().string());
    EXPECT_THROW(LoadCryptKey(), EKeySettingError);
}

#ifdef _WIN32
TEST_F(KeySettingTest, LookupOrder) {
    const std::string inAppData = WriteSetting(configHome_.Path(), KeyText("1", "1", "1"));
    const std::string inProgramData = WriteSetting(systemA_.Path(), KeyText("3", "3", "3"));
    const std::string emptyDir = (home_.Path() / "empty").string();
    fs::create_directory(emptyDir);
    const std::string appData = configHome_.Path().string();
    const std::string programData = systemA_.Path().string();

    const struct {
        const char* name;
        const char* appData; // nullptr: unset
        std::string programData;
        std::optional<std::string> expected;
    } cases[] = {
        {"%APPDATA% wins over %ProgramData%", "set", programData, inAppData},
        {"without %APPDATA%, %ProgramData%", nullptr, programData, inProgramData},
        {"%APPDATA% without the file is passed over", "empty", programData, inProgramData},
        {"a relative %APPDATA% is ignored", "viradava-relative", programData, inProgramData},
        {"a relative %ProgramData% is ignored", "empty", "viradava-relative", std::nullopt},
        {"neither has the file", "empty", emptyDir, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The words "set" and "empty" are replaced by real folders, known only at run time; any
        // other text goes into the variable as it is.
        std::string value = c.appData ? c.appData : "";
        if (value == "set")
            value = appData;
        else if (value == "empty")
            value = emptyDir;
        const TScopedEnv appDataEnv(ConfigHomeVariable, c.appData ? &value : nullptr);
        const TScopedEnv programDataEnv(ConfigDirsVariable, c.programData);
        EXPECT_EQ(FindKeySettingFile(), c.expected);
    }

    const TScopedEnv appDataEnv(ConfigHomeVariable, emptyDir);
    const TScopedEnv programDataEnv(ConfigDirsVariable, programData);
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{3, 3, 3}));
}
#else
// Relative entries are invalid by the XDG rules; files under the current directory make it show
// when one is taken anyway.
class TScopedCurrentDir {
public:
    // The old folder is saved in the initialiser list, before the body moves the process
    // elsewhere.
    explicit TScopedCurrentDir(const fs::path& dir) : old_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~TScopedCurrentDir() {
        // The overload with an error code does not throw, as a destructor must not.
        std::error_code ignored;
        fs::current_path(old_, ignored);
    }

private:
    fs::path old_;
};

TEST_F(KeySettingTest, LookupOrder) {
    // Has to come before the two relative writes, which then land inside home_. Being a local, it
    // also moves the process back out before the fixture removes that folder.
    const TScopedCurrentDir cwd(home_.Path());
    WriteSetting("relative", KeyText("9", "9", "9"));
    WriteSetting("relative/config", KeyText("9", "9", "9"));
    const std::string inConfigHome = WriteSetting(configHome_.Path(), KeyText("1", "1", "1"));
    const std::string inHome = WriteSetting(home_.Path() / ".config", KeyText("2", "2", "2"));
    const std::string inA = WriteSetting(systemA_.Path(), KeyText("3", "3", "3"));
    const std::string inB = WriteSetting(systemB_.Path(), KeyText("4", "4", "4"));
    const std::string a = systemA_.Path().string();
    const std::string b = systemB_.Path().string();
    const std::string emptyDir = (home_.Path() / "empty").string();
    fs::create_directory(emptyDir);

    const struct {
        const char* name;
        const char* configHome; // nullptr: unset
        std::string configDirs;
        std::string expected;
    } cases[] = {
        {"XDG_CONFIG_HOME wins over the dirs", "set", a + ":" + b, inConfigHome},
        {"unset XDG_CONFIG_HOME means ~/.config", nullptr, a + ":" + b, inHome},
        {"empty XDG_CONFIG_HOME means ~/.config", "", a, inHome},
        {"relative XDG_CONFIG_HOME is ignored", "relative/config", a, inHome},
        {"first of the dirs wins", "empty", a + ":" + b, inA},
        {"order of the dirs counts", "empty", b + ":" + a, inB},
        {"empty and relative entries are skipped", "empty", "::relative:" + emptyDir + ":" + b,
         inB},
        {"a dir without the file is passed over", "empty", emptyDir + ":" + a, inA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here "empty" means a folder without a setting, while "" leaves the variable set to an
        // empty text. The two lead to different places: the first to the dirs, the second to
        // ~/.config.
        std::string configHome = c.configHome ? c.configHome : "";
        if (configHome == "set")
            configHome = configHome_.Path().string();
        else if (configHome == "empty")
            configHome = emptyDir;
        const TScopedEnv homeEnv("XDG_CONFIG_HOME", c.configHome ? &configHome : nullptr);
        const TScopedEnv dirsEnv("XDG_CONFIG_DIRS", c.configDirs);
        // An optional without a value equals no string, so finding nothing fails the case as well.
        EXPECT_EQ(FindKeySettingFile(), c.expected);
    }

    const TScopedEnv homeEnv("XDG_CONFIG_HOME", emptyDir);
    const TScopedEnv dirsEnv("XDG_CONFIG_DIRS", a);
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{3, 3, 3}));
}

TEST_F(KeySettingTest, UnsetConfigDirsMeansEtcXdg) {
    const std::string emptyDir = (home_.Path() / "empty").string();
    fs::create_directory(emptyDir);
    const TScopedEnv homeEnv("XDG_CONFIG_HOME", emptyDir);
    const std::string system = "/etc/xdg/viradava/viradava.conf";
    // What the machine has in /etc/xdg is not the test's to decide, so the expected answer follows
    // from whether the file is there.
    const auto expected = fs::exists(system) ? std::optional<std::string>(system) : std::nullopt;
    const std::string empty;
    // The cast gives both elements of the list the same pointer type; a bare nullptr would leave
    // the loop's list without one.
    for (const std::string* value : {static_cast<const std::string*>(nullptr), &empty}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        const TScopedEnv dirsEnv("XDG_CONFIG_DIRS", value);
        EXPECT_EQ(FindKeySettingFile(), expected);
    }
}

#endif

TEST(KeySettingTripleTest, GoodTriples) {
    EXPECT_EQ(ParseKeyTriple("52845,22719,23100"), (TCryptKey{52845, 22719, 23100}));
    EXPECT_EQ(ParseKeyTriple("0x10,0XFF,65535"), (TCryptKey{16, 255, 65535}));
    EXPECT_EQ(ParseKeyTriple("0,0,0"), (TCryptKey{0, 0, 0}));
}

TEST(KeySettingTripleTest, BadTriplesRaiseNamingTheText) {
    // Exactly three numbers parted by bare commas are taken: a space, a missing part or a comma at
    // the end spoils the triple. The error quotes the whole text, not the one bad part.
    for (const char* text : {"", "1,2", "1,2,3,4", "1,,3", ",1,2", "1,2,3,", "1, 2,3", "1,2,65536",
                             "-1,2,3", "a,b,c", "1;2;3", "0x,1,2"}) {
        SCOPED_TRACE(text);
        try {
            const TCryptKey got = ParseKeyTriple(text);
            ADD_FAILURE() << "took " << got.Multiplier << "," << got.Increment << ","
                          << got.StartKey;
        } catch (const EKeySettingError& error) {
            EXPECT_TRUE(Contains(error.what(), std::string("«") + text + "»")) << error.what();
        }
    }
}

} // namespace
