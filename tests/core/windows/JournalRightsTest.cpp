// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's Windows side, run under Wine: records kept on this computer wait in
// %LOCALAPPDATA%\Viradava\journal, for the user alone as the working copy's folder is, and such a
// folder open to others is refused; a record in the journal folder takes the folder's rights,
// which say who reads it; the folder given with '/' and a trailing separator is written with '\'.

#include "core/journal/Journal.h"
#include "core/journal/JournalSetting.h"
#include "core/system/Platform.h"
#include "tests/core/windows/Rights.h"
#include "tests/support/TestRunFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string OneQuestion() {
    return "[INFO]\r\nNumberOfQuestions=1\r\n[Question_1]\r\nQuestion=Вопрос\r\nAnswer_1=а\r\n"
           "Answer_2=б\r\nAnswer_3=в\r\nAnswer_4=г\r\nRight=1\r\n";
}

class WindowsJournalTest : public TTestRunFixture {
protected:
    TTempDir folder_;

    std::string Spool() const { return privateDir + "\\journal"; }
};

TEST_F(WindowsJournalTest, ARecordKeptHereIsTheUsersAloneBesideTheWorkingCopy) {
    run.TestFileName = MakeTest(OneQuestion());
    run.StartTestRun();
    TJournal journal(TJournalSetting{folder_ / "not there", true});
    const TJournalStatus& status = journal.Begin(run);
    ASSERT_EQ(status.Place, TJournalPlace::ThisComputer) << status.Problem;
    EXPECT_EQ(JournalSpoolDirectory(), Spool());
    EXPECT_EQ(Platform::PrivateDirectoryProblem(Spool()), "");
    const TRights rights = RightsOf(Spool());
    EXPECT_EQ(rights.Owner, CurrentUserSid());
    EXPECT_TRUE(HeldByUserAlone(Spool()));
    const std::string kept = Spool() + "\\" + journal.RecordFileName();
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_TRUE(HeldByUserAlone(kept));
}

TEST_F(WindowsJournalTest, AKeepingFolderOpenToOthersIsRefused) {
    const std::string user = CurrentUserSid();
    ASSERT_FALSE(user.empty());
    for (const std::string& rights :
         {"O:" + user + "D:P(A;OICI;FA;;;" + user + ")(A;OICI;FR;;;WD)", std::string()}) {
        SCOPED_TRACE(rights.empty() ? "the default rights" : rights);
        fs::remove_all(Spool());
        ASSERT_TRUE(rights.empty() ? ::CreateDirectoryW(WinText::Widen(Spool()).c_str(), nullptr)
                                   : MakeFolderWithRights(Spool(), rights));
        run.TestFileName = MakeTest(OneQuestion());
        run.StartTestRun();
        TJournal journal(TJournalSetting{folder_ / "not there", true});
        const TJournalStatus& status = journal.Begin(run);
        EXPECT_EQ(status.Place, TJournalPlace::Nowhere);
        EXPECT_NE(status.Problem.find("открыт для других пользователей"), std::string::npos)
            << status.Problem;
        EXPECT_TRUE(fs::is_empty(Spool()));
        run.WipeWorkingCopy();
    }
}

TEST_F(WindowsJournalTest, ARecordInTheFolderTakesTheFoldersRights) {
    // The teachers' folder as the school sets it: here it grants everyone reading, which the
    // record must keep (a record of the user's alone would be unreadable to the teacher).
    const std::string user = CurrentUserSid();
    const std::string folder = folder_ / "class";
    ASSERT_TRUE(MakeFolderWithRights(folder, "O:" + user + "D:P(A;OICI;FA;;;" + user +
                                                 ")(A;OICI;FR;;;WD)"));
    // Written as a school might: '/' between the parts and one after the last.
    std::string written = folder + "/";
    std::replace(written.begin(), written.end(), '\\', '/');
    const std::string settingDir = folder_ / "setting";
    fs::create_directories(fs::path(settingDir) / "viradava");
    WriteBytes(settingDir + "\\viradava\\viradava.conf", "[Journal]\r\nFolder=" + written + "\r\n");
    const TScopedEnv appData("APPDATA", settingDir);
    const TScopedEnv programData("ProgramData", folder_ / "none");
    const std::optional<TJournalSetting> setting = LoadJournalSetting();
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->Folder, folder);

    run.TestFileName = MakeTest(OneQuestion());
    run.StartTestRun();
    TJournal journal(setting);
    ASSERT_EQ(journal.Begin(run).Place, TJournalPlace::Folder);
    ASSERT_EQ(journal.Answered(run.ProcessAnswer(1)).Place, TJournalPlace::Folder);
    const std::string record = folder + "\\" + journal.RecordFileName();
    ASSERT_TRUE(fs::exists(record));
    const TRights rights = RightsOf(record);
    EXPECT_NE(std::find(rights.Granted.begin(), rights.Granted.end(), "S-1-1-0"),
              rights.Granted.end());
    EXPECT_FALSE(HeldByUserAlone(record));
    EXPECT_FALSE(fs::exists(Spool()) && !fs::is_empty(Spool()));
}

} // namespace
