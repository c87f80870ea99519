// SPDX-License-Identifier: GPL-3.0-or-later
// The [Journal] section of the school's setting: what it takes, how the folder's path is
// expanded, and that a broken value is an error naming the file, the key and the value.

#include "core/journal/JournalSetting.h"
#include "core/system/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class JournalSettingTest : public ::testing::Test {
protected:
    TTempDir home_;
    TTempDir config_;
    TScopedEnv homeEnv_{"HOME", home_.Path().string()};
    TScopedEnv configHomeEnv_{"XDG_CONFIG_HOME", config_.Path().string()};
    TScopedEnv configDirsEnv_{"XDG_CONFIG_DIRS", config_ / "none"};
    TScopedEnv classEnv_{"VIRADAVA_TEST_CLASS", std::string("7а")};
    TScopedEnv unsetEnv_{"VIRADAVA_TEST_UNSET", nullptr};

    std::string WriteSetting(const std::string& text) {
        fs::create_directories(config_.Path() / "viradava");
        const std::string fileName = config_ / "viradava/viradava.conf";
        WriteBytes(fileName, text);
        return fileName;
    }
};

TEST_F(JournalSettingTest, WithoutTheSectionThereIsNoJournal) {
    EXPECT_EQ(LoadJournalSetting(), std::nullopt);
    WriteSetting("[Key]\nMultiplier=1\nIncrement=2\nStartKey=3\n");
    EXPECT_EQ(LoadJournalSetting(), std::nullopt);
    WriteSetting("[Journa]\nFolder=/srv\n");
    EXPECT_EQ(LoadJournalSetting(), std::nullopt);
}

TEST_F(JournalSettingTest, GoodValues) {
    const std::string home = home_.Path().string();
    const passwd* root = ::getpwnam("root");
    const std::string rootHome = root != nullptr ? root->pw_dir : "/root";
    const struct {
        const char* Name;
        std::string Text;
        TJournalSetting Want;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSetting("[Key]\nMultiplier=1\nIncrement=2\nStartKey=3\n[Journal]\n" + c.Text + "\n");
        EXPECT_EQ(LoadJournalSetting(), c.Want);
    }
}

TEST_F(JournalSettingTest, BrokenValueRaisesNamingFileKeyAndValue) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Key;
        std::string Value; // as quoted back
        std::string Says;
    } cases[] = {
        {"no Folder", "AskName=1", "Folder", "", "не задан Folder"},
        {"Folder without =", "Folder", "Folder", "", "не задан Folder"},
        {"empty Folder", "Folder=", "Folder", "«»", "не указан"},
        {"relative Folder", "Folder=journal", "Folder", "«journal»", "нужен полный путь"},
        {"unset variable", "Folder=/srv/$VIRADAVA_TEST_UNSET", "Folder",
         "«/srv/$VIRADAVA_TEST_UNSET»", "VIRADAVA_TEST_UNSET не задана"},
        {"unset variable in braces", "Folder=${VIRADAVA_TEST_UNSET}/j", "Folder",
         "«${VIRADAVA_TEST_UNSET}/j»", "VIRADAVA_TEST_UNSET не задана"},
        {"unclosed brace", "Folder=/srv/${HOME", "Folder", "«/srv/${HOME»", "«}»"},
        {"no name in braces", "Folder=/srv/${}", "Folder", "«/srv/${}»", "не имя"},
        {"a lone $", "Folder=/srv/$", "Folder", "«/srv/$»", "«$»"},
        {"$ before a digit", "Folder=/srv/$1", "Folder", "«/srv/$1»", "«$»"},
        {"unknown user", "Folder=~nosuchuser-viradava/j", "Folder", "«~nosuchuser-viradava/j»",
         "нет пользователя «nosuchuser-viradava»"},
        {"AskName=yes", "Folder=/srv\nAskName=yes", "AskName", "«yes»", "1"},
        {"AskName empty", "Folder=/srv\nAskName=", "AskName", "«»", "1"},
        {"AskName=2", "Folder=/srv\nAskName=2", "AskName", "«2»", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = WriteSetting("[Journal]\n" + c.Text + "\n");
        try {
            const auto setting = LoadJournalSetting();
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
    fs::create_directories(config_.Path() / "viradava/viradava.conf");
    EXPECT_THROW(LoadJournalSetting(), EKeySettingError);
}

} // namespace
