// SPDX-License-Identifier: GPL-3.0-or-later
// The school's policy file: each section it holds wins over the same section of every setting the
// user can write or point at, a section it lacks comes from the setting in force, and a policy
// that cannot be read is an error, never passed over. Its path is the build's, not the user's.

#include "core/cipher/KeySetting.h"
#include "core/system/Errors.h"
#include "core/system/Policy.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#ifndef _WIN32
#include "core/journal/JournalSetting.h"
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* ConfigHomeVariable = "APPDATA";
constexpr const char* ConfigDirsVariable = "ProgramData";
#else
constexpr const char* ConfigHomeVariable = "XDG_CONFIG_HOME";
constexpr const char* ConfigDirsVariable = "XDG_CONFIG_DIRS";
#endif

std::string KeyText(int m, int i, int s) {
    return "[Key]\nMultiplier=" + std::to_string(m) + "\nIncrement=" + std::to_string(i) +
           "\nStartKey=" + std::to_string(s) + "\n";
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The school's machine setting in its usual place, the pupil's own one, and the policy.
class SchoolPolicyTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::SetPolicyFileForTests(std::nullopt); }

    // viradava/viradava.conf under dir.
    static std::string WriteSetting(const TTempDir& dir, const std::string& text) {
        fs::create_directories(dir.Path() / "viradava");
        const std::string fileName = dir / "viradava/viradava.conf";
        WriteBytes(fileName, text);
        return fileName;
    }
    std::string WritePolicy(const std::string& text) {
        WriteBytes(policyFile_, text);
        return policyFile_;
    }

    TTempDir home_;
    TTempDir pupil_;
    TTempDir school_;
    TTempDir policyDir_;
    const std::string policyFile_ = policyDir_ / "policy.conf";
    TScopedEnv homeEnv_{"HOME", home_.Path().string()};
    TScopedEnv configHomeEnv_{ConfigHomeVariable, pupil_.Path().string()};
    TScopedEnv configDirsEnv_{ConfigDirsVariable, school_.Path().string()};
    // Set before any test reads a setting; a test's own path for the policy.
    const bool policySet_ = (Platform::SetPolicyFileForTests(policyFile_), true);
};

TEST_F(SchoolPolicyTest, ThePolicysKeyWinsOverThePupilsAndTheSchoolsSetting) {
    WriteSetting(school_, KeyText(1, 2, 3));
    WriteSetting(pupil_, KeyText(4, 5, 6));
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{4, 5, 6})) << "without a policy the pupil's file wins";
    WritePolicy(KeyText(7, 8, 9));
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{7, 8, 9}));
}

TEST_F(SchoolPolicyTest, ASectionThePolicyLacksComesFromTheSettingInForce) {
    WritePolicy("[Journal]\nFolder=/srv/journal\n");
    EXPECT_EQ(LoadCryptKey(), BuiltInCryptKey);
    WriteSetting(school_, KeyText(1, 2, 3));
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{1, 2, 3}));
}

TEST_F(SchoolPolicyTest, APolicysBrokenKeyIsAnErrorNamingThePolicy) {
    WriteSetting(pupil_, KeyText(4, 5, 6));
    WritePolicy("[Key]\nMultiplier=1\nIncrement=x\nStartKey=3\n");
    try {
        LoadCryptKey();
        ADD_FAILURE() << "no error raised";
    } catch (const EKeySettingError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + policyFile_ + "»")) << error.what();
    }
}

TEST_F(SchoolPolicyTest, APolicyThatCannotBeReadIsNeverPassedOver) {
    // A folder in its place: unreadable even for root.
    fs::create_directories(policyFile_);
    WriteSetting(pupil_, KeyText(4, 5, 6));
    try {
        LoadCryptKey();
        ADD_FAILURE() << "no error raised";
    } catch (const EKeySettingError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + policyFile_ + "»")) << error.what();
    }
}

#ifndef _WIN32
std::string JournalText(const std::string& folder, int askName) {
    return "[Journal]\nFolder=" + folder + "\nAskName=" + std::to_string(askName) + "\n";
}

TEST_F(SchoolPolicyTest, APolicyWithoutReadPermissionIsAnError) {
    EXPECT_TRUE(AsUnprivilegedUser([](const TTempDir& dir) {
        const std::string policy = dir / "policy.conf";
        WriteBytes(policy, KeyText(7, 8, 9));
        fs::permissions(policy, fs::perms::none);
        Platform::SetPolicyFileForTests(policy);
        try {
            LoadCryptKey();
        } catch (const EKeySettingError& error) {
            return Contains(error.what(), policy);
        }
        return false;
    }));
}

// What a pupil tried: a setting of the pupil's own holding only [Key] (which used to take the
// place of the school's whole file), or the variables pointed at folders of the pupil's.
TEST_F(SchoolPolicyTest, ThePupilCannotSwitchThePolicysJournalOff) {
    const std::string journal = home_ / "journal";
    WritePolicy(JournalText(journal, 1));
    WriteSetting(school_, KeyText(1, 2, 3));
    const struct {
        const char* Name;
        std::string PupilSetting; // in the pupil's own $XDG_CONFIG_HOME
        bool PointDirsAtPupil;    // $XDG_CONFIG_DIRS at a folder of the pupil's
    } tries[] = {
        {"a file of the pupil's with only [Key]", KeyText(1, 2, 3), false},
        {"a file of the pupil's with a journal of its own",
         KeyText(1, 2, 3) + JournalText(home_ / "own", 0), false},
        {"an empty file of the pupil's", "", false},
        {"the system's folders pointed at the pupil's", "", true},
    };
    for (const auto& attempt : tries) {
        SCOPED_TRACE(attempt.Name);
        WriteSetting(pupil_, attempt.PupilSetting);
        const std::string dirs =
            attempt.PointDirsAtPupil ? pupil_.Path().string() : school_.Path().string();
        const TScopedEnv configDirs(ConfigDirsVariable, dirs);
        EXPECT_EQ(LoadJournalSetting(), (TJournalSetting{journal, true}));
    }
}

TEST_F(SchoolPolicyTest, AJournalOutsideThePolicyStaysTheSettingsOwn) {
    WritePolicy(KeyText(7, 8, 9));
    WriteSetting(school_, JournalText("/srv/journal", 0));
    EXPECT_EQ(LoadJournalSetting(), (TJournalSetting{"/srv/journal", false}));
    EXPECT_EQ(LoadCryptKey(), (TCryptKey{7, 8, 9}));
}

TEST_F(SchoolPolicyTest, APolicysBrokenJournalIsAnErrorNamingThePolicy) {
    WriteSetting(pupil_, JournalText("/srv/journal", 1));
    WritePolicy("[Journal]\nFolder=otnositelnyj\n");
    try {
        LoadJournalSetting();
        ADD_FAILURE() << "no error raised";
    } catch (const EJournalSettingError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + policyFile_ + "»")) << error.what();
    }
}

// "~" and the variables are the pupil's own to set: in the policy they would hand the pupil the
// journal's folder back, so the policy's path is refused unless written out in full.
TEST_F(SchoolPolicyTest, APolicysJournalFolderIsTakenOnlyAsWrittenInFull) {
    const TScopedEnv journalVariable("VIRADAVA_TEST_JOURNAL", home_.Path().string());
    for (const std::string& folder :
         {std::string("~/journal"), std::string("$HOME/journal"),
          std::string("${VIRADAVA_TEST_JOURNAL}/journal"), std::string("/srv/$USER")}) {
        SCOPED_TRACE(folder);
        WritePolicy(JournalText(folder, 1));
        try {
            LoadJournalSetting();
            ADD_FAILURE() << "no error raised";
        } catch (const EJournalSettingError& error) {
            EXPECT_TRUE(Contains(error.what(), "«" + policyFile_ + "»")) << error.what();
            EXPECT_TRUE(Contains(error.what(), "путь пишется полностью")) << error.what();
        }
        // The same value in a setting file is expanded as before.
        Platform::SetPolicyFileForTests(policyDir_ / "none.conf");
        WriteSetting(school_, JournalText(folder, 1));
        const TScopedEnv user("USER", std::string("pupil"));
        EXPECT_NO_THROW(LoadJournalSetting());
        Platform::SetPolicyFileForTests(policyFile_);
    }
}

TEST(SchoolPolicyPath, IsTheBuildsAndNoVariableMovesIt) {
    Platform::SetPolicyFileForTests(std::nullopt);
    EXPECT_EQ(Platform::PolicyFile(), std::optional<std::string>(VIRADAVA_POLICY_FILE));
    const TScopedEnv configHome("XDG_CONFIG_HOME", std::string("/tmp/pupil"));
    const TScopedEnv configDirs("XDG_CONFIG_DIRS", std::string("/tmp/pupil"));
    const TScopedEnv home("HOME", std::string("/tmp/pupil"));
    EXPECT_EQ(Platform::PolicyFile(), std::optional<std::string>(VIRADAVA_POLICY_FILE));
}
#endif

} // namespace
