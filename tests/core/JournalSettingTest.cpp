// SPDX-License-Identifier: GPL-3.0-or-later
// The [Journal] section of the school's setting: what it takes, how the folder's path is
// expanded (on Windows: a drive's or a share's path), and that a broken value is an error naming
// the file, the key and the value.

#include "core/journal/JournalSetting.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <pwd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// These three are what the fixture overrides, so that the search for the setting ends in temporary
// folders and not in those of the account running the tests.
constexpr const char* HomeVariable = "USERPROFILE";
constexpr const char* ConfigHomeVariable = "APPDATA";
constexpr const char* ConfigDirsVariable = "ProgramData";
#else
constexpr const char* HomeVariable = "HOME";
constexpr const char* ConfigHomeVariable = "XDG_CONFIG_HOME";
constexpr const char* ConfigDirsVariable = "XDG_CONFIG_DIRS";
#endif

// Points the loader at a private configuration folder for each test. The order of the fields
// matters: the two folders come first because the variables below take their paths, and
// destruction in reverse order lets the variables go before the folders they name.
class JournalSettingTest : public ::testing::Test {
protected:
    TTempDir home_;
    TTempDir config_;
    TScopedEnv homeEnv_{HomeVariable, home_.Path().string()};
    TScopedEnv configHomeEnv_{ConfigHomeVariable, config_.Path().string()};
    // The fixture doesn't create "none", so the shared configuration place offers no file and only
    // what WriteSetting leaves can be found.
    TScopedEnv configDirsEnv_{ConfigDirsVariable, config_ / "none"};
    // The second character is a Cyrillic letter, so the expansion cases also show that a non-ASCII
    // value reaches the path unchanged.
    TScopedEnv classEnv_{"VIRADAVA_TEST_CLASS", std::string("7а")};
    // The broken cases need this name to be reported as not set, whatever environment the tests
    // were started from.
    TScopedEnv unsetEnv_{"VIRADAVA_TEST_UNSET", nullptr};

    // Can be called repeatedly in one test: an existing folder is no error, and the loops below
    // count on each text taking the place of the last. The text goes in as raw bytes, which lets a
    // case carry another encoding. The returned name is what an error message has to quote.
    std::string WriteSetting(const std::string& text) {
        fs::create_directories(config_.Path() / "viradava");
        const std::string fileName = Utf8Name(config_.Path() / "viradava" / "viradava.conf");
        WriteBytes(fileName, text);
        return fileName;
    }
};

TEST_F(JournalSettingTest, WithoutTheSectionThereIsNoJournal) {
    // Has to come before the first WriteSetting: this is the case of no file at all.
    EXPECT_EQ(LoadJournalSetting(), std::nullopt);
    WriteSetting("[Key]\nMultiplier=1\nIncrement=2\nStartKey=3\n");
    EXPECT_EQ(LoadJournalSetting(), std::nullopt);
    // A misspelt section counts as no section, so its Folder is ignored and nothing is raised.
    WriteSetting("[Journa]\nFolder=/srv\n");
    EXPECT_EQ(LoadJournalSetting(), std::nullopt);
}

TEST_F(JournalSettingTest, GoodValues) {
    const std::string home = home_.Path().string();
    struct TCase {
        const char* Name;
        std::string Text;
        TJournalSetting Want;
    };
#ifdef _WIN32
    // A mapped drive or a share, '/' written as '\\'; "~" is the user's profile folder.
    const TCase cases[] = {
        {"a mapped drive, AskName by default", "Folder=Z:\\journal", {"Z:\\journal", true}},
        {"a drive written with '/'", "Folder=z:/journal/7a", {"z:\\journal\\7a", true}},
        {"trailing separators dropped", "Folder=Z:\\journal\\/\nAskName=0", {"Z:\\journal", false}},
        {"a drive's root keeps its separator", "Folder=Z:\\", {"Z:\\", true}},
        {"a share", "Folder=\\\\server\\share\\journal", {"\\\\server\\share\\journal", true}},
        {"a share itself, its separator dropped",
         "Folder=\\\\server\\share\\",
         {"\\\\server\\share", true}},
        {"a share written with '/'",
         "Folder=//server/share/journal",
         {"\\\\server\\share\\journal", true}},
        {"a hidden share", "Folder=\\\\server\\journal$\\7a", {"\\\\server\\journal$\\7a", true}},
        {"a hidden share at the end",
         "Folder=\\\\server\\journal$",
         {"\\\\server\\journal$", true}},
        {"~ alone", "Folder=~", {home, true}},
        {"~\\...", "Folder=~\\journal", {home + "\\journal", true}},
        {"~/...", "Folder=~/journal", {home + "\\journal", true}},
        {"$VAR", "Folder=Z:\\$VIRADAVA_TEST_CLASS\\x", {"Z:\\7а\\x", true}},
        {"${VAR} inside a word",
         "Folder=\\\\server\\share\\class-${VIRADAVA_TEST_CLASS}-b",
         {"\\\\server\\share\\class-7а-b", true}},
        {"Windows-1251 bytes", "Folder=Z:\\\xEA\xEB\xE0\xF1\xF1", {"Z:\\класс", true}},
    };
#else
    // Root's home differs between systems, so the expected path comes from the user database. It
    // is copied into a string at once because getpwnam's result may be overwritten by a later
    // lookup, and the loader may make one for "~root".
    const passwd* root = ::getpwnam("root");
    const std::string rootHome = root != nullptr ? root->pw_dir : "/root";
    // A case's text may hold several lines, as with "\nAskName=0"; where AskName is left out, true
    // is expected. A variable's name stops at the first character that can't belong to it:
    // "$HOME.d" gives the home path followed by ".d".
    const TCase cases[] = {
        {"plain path, AskName by default", "Folder=/srv/journal", {"/srv/journal", true}},
        {"trailing slashes dropped", "Folder=/srv/journal//\nAskName=0", {"/srv/journal", false}},
        {"AskName=1", "Folder=/srv\nAskName=1", {"/srv", true}},
        {"the root itself", "Folder=/", {"/", true}},
        {"~ alone", "Folder=~", {home, true}},
        {"~/...", "Folder=~/journal", {home + "/journal", true}},
        {"~user", "Folder=~root/j", {rootHome + "/j", true}},
        {"$VAR", "Folder=/srv/$VIRADAVA_TEST_CLASS/x", {"/srv/7а/x", true}},
        {"${VAR} inside a word",
         "Folder=/srv/class-${VIRADAVA_TEST_CLASS}-b",
         {"/srv/class-7а-b", true}},
        {"$VAR ends at a non-name character", "Folder=$HOME.d", {home + ".d", true}},
        {"a ~ inside is a letter", "Folder=/srv/a~b", {"/srv/a~b", true}},
        {"Windows-1251 bytes", "Folder=/srv/\xEA\xEB\xE0\xF1\xF1", {"/srv/класс", true}},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The [Key] section in front shows that the keys of another section don't disturb this
        // one.
        WriteSetting("[Key]\nMultiplier=1\nIncrement=2\nStartKey=3\n[Journal]\n" + c.Text + "\n");
        // An empty optional never equals a value, so a section that was overlooked fails here too.
        EXPECT_EQ(LoadJournalSetting(), c.Want);
    }
}

TEST_F(JournalSettingTest, BrokenValueRaisesNamingFileKeyAndValue) {
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Key;
        // Empty where there is nothing to quote: searching for an empty string succeeds at
        // position 0, so that check then passes by itself.
        std::string Value; // as quoted back
        std::string Says;
    };
#ifdef _WIN32
    // A prefix that is a full path on this platform, so that a case fails for its variable or
    // AskName and not for being relative.
    const std::string full = "Z:\\srv";
#else
    const std::string full = "/srv";
#endif
    // A vector, since each platform appends its own cases. The quoted value is the text as
    // written, before expansion: "${VIRADAVA_TEST_UNSET}/j" comes back whole. That case also fixes
    // the order of the checks, as the unset variable is reported and not the lack of a full path.
    std::vector<TCase> cases = {
        {"no Folder", "AskName=1", "Folder", "", "не задан Folder"},
        {"Folder without =", "Folder", "Folder", "", "не задан Folder"},
        {"empty Folder", "Folder=", "Folder", "«»", "не указан"},
        {"relative Folder", "Folder=journal", "Folder", "«journal»", "нужен полный путь"},
        {"unset variable", "Folder=" + full + "/$VIRADAVA_TEST_UNSET", "Folder",
         "«" + full + "/$VIRADAVA_TEST_UNSET»", "VIRADAVA_TEST_UNSET не задана"},
        {"unset variable in braces", "Folder=${VIRADAVA_TEST_UNSET}/j", "Folder",
         "«${VIRADAVA_TEST_UNSET}/j»", "VIRADAVA_TEST_UNSET не задана"},
        {"unclosed brace", "Folder=" + full + "/${HOME", "Folder", "«" + full + "/${HOME»", "«}»"},
        {"no name in braces", "Folder=" + full + "/${}", "Folder", "«" + full + "/${}»", "не имя"},
        {"$ before a digit", "Folder=" + full + "/$1", "Folder", "«" + full + "/$1»", "«$»"},
        {"$ before a dot", "Folder=" + full + "/$.d", "Folder", "«" + full + "/$.d»", "«$»"},
        {"AskName=yes", "Folder=" + full + "\nAskName=yes", "AskName", "«yes»", "1"},
        {"AskName empty", "Folder=" + full + "\nAskName=", "AskName", "«»", "1"},
        {"AskName=2", "Folder=" + full + "\nAskName=2", "AskName", "«2»", "0"},
    };
#ifdef _WIN32
    // A path that leans on the current drive or folder, or names no share, or a device.
    for (const std::string path :
         {"/srv/journal", "\\journal", "Z:journal", "\\\\server", "\\\\server\\",
          "\\\\.\\pipe\\journal", "\\\\?\\C:\\journal", "//server"})
        cases.push_back({"not full on Windows", "Folder=" + path, "Folder", "«" + path + "»",
                         "нужен полный путь, с буквы диска"});
    cases.push_back({"~user", "Folder=~teacher\\j", "Folder", "«~teacher\\j»",
                     "известна только своя домашняя папка"});
#else
    cases.push_back({"a lone $", "Folder=/srv/$", "Folder", "«/srv/$»", "«$»"});
    // The user's name ends at the slash: the message has to name "nosuchuser-viradava" without the
    // "~" or "/j".
    cases.push_back({"unknown user", "Folder=~nosuchuser-viradava/j", "Folder",
                     "«~nosuchuser-viradava/j»", "нет пользователя «nosuchuser-viradava»"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // There is no [Key] section here, so the journal's error must not depend on the key's
        // values being present.
        const std::string file = WriteSetting("[Journal]\n" + c.Text + "\n");
        try {
            const auto setting = LoadJournalSetting();
            // Not fatal, so the remaining cases still run. An exception of an unrelated type isn't
            // caught below and ends the whole test as failed.
            ADD_FAILURE() << "took " << (setting ? setting->Folder : "nothing");
        } catch (const EJournalSettingError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("«" + file + "»"), std::string::npos) << message;
            EXPECT_NE(message.find(c.Key), std::string::npos) << message;
            EXPECT_NE(message.find(c.Value), std::string::npos) << message;
            EXPECT_NE(message.find(c.Says), std::string::npos) << message;
        }
    }
}

TEST_F(JournalSettingTest, AnUnreadableSettingIsTheKeysError) {
    // Makes a directory where the file should be. Unlike a file without read permission, this
    // can't be read as a file even by root. The expected error is the key's type, not
    // EJournalSettingError.
    fs::create_directories(config_.Path() / "viradava/viradava.conf");
    EXPECT_THROW(LoadJournalSetting(), EKeySettingError);
}

} // namespace
