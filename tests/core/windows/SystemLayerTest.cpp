// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows layer's own cases, run under Wine: names in UTF-16 (a test in a Cyrillic folder),
// the private directory's rights, the run lock and the working copy against a second program,
// and the wipe's writes and flushes.

#include "core/cipher/KeySetting.h"
#include "core/format/TestFormat.h"
#include "core/run/TestRun.h"
#include "core/run/WorkingCopy.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "core/system/windows/Text.h"
#include "tests/core/windows/Rights.h"
#include "tests/support/TestRunFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>
// windows.h's DecryptFile (the file system's encryption) is a macro; the cipher's is meant here.
#undef DecryptFile

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The second program: viradava_file_holder, holding a file until it is let go.
class THolder {
public:
    // Returns when the second program has said its first line or ended without one, so a caller
    // can compare Said() at once with "held" and knows that the file is taken from then on.
    THolder(const std::string& mode, const std::string& path) {
        // This makes both ends of each pipe inheritable, so the two ends kept here are taken out
        // of inheritance again below. If the child inherited the writing end of its own input,
        // closing toChild_ would not end that input, and Release() would sit out its whole wait.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        ::CreatePipe(&childIn, &toChild_, &inherit, 0);
        ::CreatePipe(&fromChild_, &childOut, &inherit, 0);
        ::SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        // CreateProcessW may write into its command line, so it gets a buffer of its own. The
        // program's path comes first as argument zero, which leaves the mode and the path as the
        // holder's two arguments; the quotes keep a path with spaces in one piece.
        std::wstring line = L"\"" + WinText::Widen(HOLDER_PATH) + L"\" " + WinText::Widen(mode) +
                            L" \"" + WinText::Widen(path) + L"\"";
        PROCESS_INFORMATION process{};
        // If the start fails, process_ stays null, the reading loop is passed over and Said()
        // stays empty, which a test sees as a text other than "held".
        if (::CreateProcessW(WinText::Widen(HOLDER_PATH).c_str(), line.data(), nullptr, nullptr,
                             TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
            process_ = process.hProcess;
            ::CloseHandle(process.hThread);
        }
        ::CloseHandle(childIn);
        ::CloseHandle(childOut);
        // Its first line: "held", or why not.
        char c = 0;
        // Read byte by byte up to the newline, which is dropped. The child's ends were closed here
        // first: with childOut still open in this process, a child that ended without a whole line
        // would leave ReadFile waiting instead of failing.
        DWORD got = 0;
        while (process_ != nullptr && ::ReadFile(fromChild_, &c, 1, &got, nullptr) && got == 1 &&
               c != '\n')
            said_ += c;
    }
    // The object owns three handles, and a copy would close them a second time.
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;
    ~THolder() { Release(); }

    const std::string& Said() const { return said_; }

    // Closes its input; it lets go of the file and ends.
    void Release() {
        // The input must be closed before the wait, because the holder reads until its end and
        // would otherwise not finish. Clearing each handle makes a second call do nothing, as when
        // the destructor follows an explicit Release().
        if (toChild_ != nullptr) {
            ::CloseHandle(toChild_);
            toChild_ = nullptr;
        }
        // Waiting for the process to end, up to 30 seconds, lets the caller open the file straight
        // afterwards: the system drops locks and open handles at the latest with the process.
        if (process_ != nullptr) {
            ::WaitForSingleObject(process_, 30000);
            ::CloseHandle(process_);
            process_ = nullptr;
        }
        if (fromChild_ != nullptr) {
            ::CloseHandle(fromChild_);
            fromChild_ = nullptr;
        }
    }

private:
    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
    HANDLE process_ = nullptr;
    std::string said_;
};

// One question's section of a test in setting-file form, with four answers of which the first is
// right. Question(1) gives [Question_1] with the text «Вопрос 1», which the tests then look for in
// the view.
std::string Question(int n) {
    const std::string q = std::to_string(n);
    return "[Question_" + q + "]\r\nQuestion=Вопрос " + q +
           "\r\nAnswer_1=а\r\nAnswer_2=б\r\nAnswer_3=в\r\nAnswer_4=г\r\nRight=1\r\n";
}

class WindowsLayerTest : public TTestRunFixture {};

TEST_F(WindowsLayerTest, ATestInACyrillicFolderOpensByItsUtf16Name) {
    const std::string folder = dir / "Тесты 7 «Б» класс";
    ASSERT_TRUE(::CreateDirectoryW(WinText::Widen(folder).c_str(), nullptr));
    WriteBytes(dir / "plain.ini", "\xEF\xBB\xBF[INFO]\r\nNumberOfQuestions=1\r\n" + Question(1));
    const std::string test = folder + "\\Физика — ёж.t4t";
    ASSERT_TRUE(CryptFile(dir / "plain.ini", test, TestKey, true));

    // The names on the disk are the UTF-16 ones, not bytes of some code page.
    std::vector<std::wstring> names;
    // The folder is listed through its wide name and the names are taken as native UTF-16, so no
    // conversion to a code page can hide a wrong name.
    for (const auto& entry : fs::directory_iterator(WinText::Widen(folder)))
        names.push_back(entry.path().filename().native());
    // The whole list is compared, so another file left beside the test by CryptFile would fail
    // this too.
    EXPECT_EQ(names, std::vector<std::wstring>{L"Физика — ёж.t4t"});
    EXPECT_TRUE(NameExists(test));

    run.TestFileName = test;
    run.StartTestRun();
    EXPECT_EQ(view.TestName, "Физика — ёж.t4t");
    EXPECT_EQ(view.Total, "1");
    EXPECT_EQ(view.Question, "Вопрос 1");
    EXPECT_EQ(ExtractTestName(test), "Физика — ёж.t4t");

    const std::string back = folder + "\\обратно.ini";
    {
        // The block ends the writer's life before the file is read back and removed by the same
        // UTF-8 name.
        TAtomicFile file(back, 0600);
        const std::string text = "\xEF\xBB\xBF[s]\nk=значение\n";
        file.Write(text.data(), text.size());
        file.Commit();
    }
    EXPECT_EQ(TIniFile(back).ReadString("s", "k", ""), "значение");
    EXPECT_TRUE(RemoveFile(back));
    EXPECT_TRUE(NameMissing(back));
    run.WipeWorkingCopy();
}

TEST_F(WindowsLayerTest, ThePrivateDirectoryIsMadeForTheUserAlone) {
    const std::string made = Platform::GetWindowsDirectory();
    EXPECT_EQ(made, runtimeDir.Path().string() + "\\Viradava");
    // An empty text means that nothing is wrong with the directory; otherwise it is the reason for
    // refusing it.
    EXPECT_EQ(Platform::PrivateDirectoryProblem(made), "");
    const std::string user = CurrentUserSid();
    ASSERT_FALSE(user.empty());
    const TRights rights = RightsOf(made);
    EXPECT_EQ(rights.Owner, user);
    // Without a granted entry the loop below would check nothing and pass.
    ASSERT_FALSE(rights.Granted.empty());
    for (const std::string& sid : rights.Granted)
        EXPECT_TRUE(sid == user || sid == "S-1-5-18") << sid;
    // Found again as it is.
    EXPECT_EQ(Platform::GetWindowsDirectory(), made);
}

// What the Linux layer writes with mode 0600 (a decrypted test, the working copy, a plain text
// from t4t) has rights for the user and the system alone, whatever the folder hands down; other
// files take the folder's rights.
TEST(WindowsRightsTest, PlainTextsAreWrittenForTheUserAlone) {
    const std::string user = CurrentUserSid();
    ASSERT_FALSE(user.empty());
    // RightsOf gives an empty list when it cannot read the rights, and that counts as false here,
    // so a missing file does not pass for a private one.
    const auto userAlone = [&](const std::string& file) {
        const TRights rights = RightsOf(file);
        bool alone = !rights.Granted.empty();
        for (const std::string& sid : rights.Granted)
            alone = alone && (sid == user || sid == "S-1-5-18");
        return alone;
    };
    TTempDir dir;
    WriteBytes(dir / "test.ini", "[INFO]\r\nNumberOfQuestions=1\r\n");
    ASSERT_TRUE(CryptFile(dir / "test.ini", dir / "test.t4t", BuiltInCryptKey, true));
    // Made by this program's writer with the folder's rights, which give others some here.
    WriteBytes(dir / "shared.txt", "x");
    // The ground for the checks below: if the folder's own rights were already for the user alone,
    // a private new.txt would show nothing about the writer.
    ASSERT_FALSE(userAlone(dir / "shared.txt")) << "the folder gives others no rights here";

    ASSERT_TRUE(DecryptFile(dir / "test.t4t", dir / "new.txt", BuiltInCryptKey));
    EXPECT_TRUE(userAlone(dir / "new.txt"));
    EXPECT_EQ(ReadBytes(dir / "new.txt"), ReadBytes(dir / "test.ini"));
    // An older file is given the same rights by SetSecurityInfo, which Wine takes without
    // changing the file: not looked at here.

    for (const int mode : {0600, 0666}) {
        SCOPED_TRACE(mode);
        const std::string name = dir / ("atomic-" + std::to_string(mode) + ".txt");
        TAtomicFile file(name, mode);
        file.Write("text", 4);
        file.Commit();
        // Checks both ways at once: 0600 must give true, and 0666 must give false, since the
        // folder's rights let others in, as shared.txt showed.
        EXPECT_EQ(userAlone(name), mode == 0600);
        EXPECT_EQ(ReadBytes(name), "text");
    }
}

TEST(WindowsPrivateDirectoryTest, AnythingButAFolderOfTheUsersAloneIsRefusedWithItsReason) {
    const std::string user = CurrentUserSid();
    ASSERT_FALSE(user.empty());
    // Make puts something at the directory's name and tells whether it could; Reason is the piece
    // of the message expected for it.
    struct TCase {
        const char* Name;
        std::function<bool(const std::string& dir)> Make;
        const char* Reason;
    };
    const TCase cases[] = {
        {"a file at the name",
         [](const std::string& dir) {
             WriteBytes(dir, "x");
             return true;
         },
         "это не каталог"},
        {"a folder everyone may read",
         [&](const std::string& dir) {
             // The user is the owner and has full rights, and P keeps the parent's entries out, so
             // the read right for everyone (WD) is the one thing left to object to.
             return MakeFolderWithRights(dir, "O:" + user + "D:P(A;OICI;FA;;;" + user +
                                                  ")(A;OICI;FR;;;WD)");
         },
         "он открыт для других пользователей"},
        {"a folder of the default rights",
         [](const std::string& dir) {
             // Without security attributes the new folder takes what its parent hands down.
             return ::CreateDirectoryW(WinText::Widen(dir).c_str(), nullptr) != 0;
         },
         "он открыт для других пользователей"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh folder for each case, declared before the variable that points to it, so the
        // environment is put back before the folder goes.
        TTempDir appData;
        const TScopedEnv env("LOCALAPPDATA", appData.Path().string());
        const std::string dir = appData / "Viradava";
        // A case that cannot be set up is reported and passed over, and the rest still run.
        if (!c.Make(dir)) {
            ADD_FAILURE() << "cannot make it: error " << ::GetLastError();
            continue;
        }
        EXPECT_TRUE(Contains(Platform::PrivateDirectoryProblem(dir), c.Reason))
            << Platform::PrivateDirectoryProblem(dir);
        try {
            // What already stands at the name must be refused with an exception, not taken over,
            // and the message must carry the same reason as PrivateDirectoryProblem gives.
            Platform::GetWindowsDirectory();
            ADD_FAILURE() << "taken";
        } catch (const EWorkDirError& error) {
            EXPECT_TRUE(Contains(error.what(), "«" + dir + "» нельзя использовать: " + c.Reason))
                << error.what();
        }
    }

    TTempDir appData;
    // Here the parent of the directory is missing as well, so making it fails, and the error must
    // name both the step and the system's reason.
    const TScopedEnv env("LOCALAPPDATA", appData / "нет такого");
    try {
        Platform::GetWindowsDirectory();
        ADD_FAILURE() << "made";
    } catch (const EWorkDirError& error) {
        EXPECT_TRUE(Contains(error.what(), "Не удаётся создать каталог для рабочей копии"))
            << error.what();
        EXPECT_TRUE(Contains(error.what(), "нет такого файла или каталога")) << error.what();
    }
}

TEST_F(WindowsLayerTest, TheRunLockHeldByASecondProgramKeepsThisOneWaiting) {
    run.TestFileName = MakeTest("\xEF\xBB\xBF[INFO]\r\nNumberOfQuestions=1\r\n" + Question(1));
    // The holder takes the same lock file that a test run uses, so to this program it looks like
    // another run in progress.
    THolder other("lock", privateDir + "\\" + TTestRun::RunLockName);
    ASSERT_EQ(other.Said(), "held");

    WriteBytes(WorkCopy(), "the other program's copy");
    // Must leave the copy alone without an error: while the lock is held, the copy belongs to a
    // run and is no leftover.
    WipeLeftoverWorkingCopy();
    EXPECT_EQ(ReadBytes(WorkCopy()), "the other program's copy");
    // The bytes are compared again after the throw, because a refused start must not have touched
    // the other run's copy either.
    EXPECT_THROW(run.StartTestRun(), ERunBusyError);
    EXPECT_EQ(ReadBytes(WorkCopy()), "the other program's copy");

    // A lock dies with its holder.
    other.Release();
    // The stale copy is still there, and the start has to succeed over it.
    run.StartTestRun();
    EXPECT_EQ(view.Question, "Вопрос 1");
    run.WipeWorkingCopy();
    EXPECT_FALSE(NameExists(WorkCopy()));
}

TEST_F(WindowsLayerTest, ACopyHeldByASecondOpenerIsNeitherReadNorWiped) {
    WriteBytes(WorkCopy(), "[INFO]\r\nNumberOfQuestions=3\r\n");
    {
        THolder other("copy", WorkCopy());
        ASSERT_EQ(other.Said(), "held");
        // A file that cannot be opened shows as Readable() being false, not as an exception,
        // unlike the wipe below.
        const TIniFile ini(WorkCopy());
        EXPECT_FALSE(ini.Readable());
        try {
            WipeFile(WorkCopy());
            ADD_FAILURE() << "wiped";
        } catch (const EFOpenError& error) {
            EXPECT_TRUE(Contains(error.what(), "файл занят другой программой")) << error.what();
        }
        // And this program's own writer shuts out the other one.
        other.Release();
    }
    {
        // The roles are turned round: this program opens the copy with the flags the holder uses,
        // and the holder must fail. It prints errno as a number, hence the comparison with
        // EWOULDBLOCK. The block closes the file again before it is read below.
        TFile held = TFile::OpenRegular(WorkCopy(), O_RDWR | O_NOFOLLOW);
        ASSERT_TRUE(held);
        THolder other("copy", WorkCopy());
        EXPECT_EQ(other.Said(), "failed " + std::to_string(EWOULDBLOCK));
    }
    // The value 3 written at the start is still there, so none of the refused attempts changed the
    // copy.
    EXPECT_EQ(TIniFile(WorkCopy()).ReadInteger("INFO", "NumberOfQuestions", 0), 3);
    WipeFile(WorkCopy());
    EXPECT_FALSE(NameExists(WorkCopy()));
}

// Puts the real write and flush back when the test ends.
class TScopedFileHooks {
public:
    TScopedFileHooks() : saved_(Platform::FileHooks()) {}
    ~TScopedFileHooks() { Platform::FileHooks() = saved_; }
    TScopedFileHooks(const TScopedFileHooks&) = delete;
    TScopedFileHooks& operator=(const TScopedFileHooks&) = delete;
    const Platform::TFileHooks& Saved() const { return saved_; }

private:
    // A copy, not a reference: the hooks a test installs call the real functions through Saved(),
    // and a reference would lead them back to themselves.
    Platform::TFileHooks saved_;
};

TEST_F(WindowsLayerTest, TheWipeWritesEachPassInBlocksAndFlushesIt) {
    const TScopedFileHooks restore;
    // The order of calls as text: W with the byte count for each piece written, F for each flush.
    std::string events;
    std::vector<std::string> passes;
    // The bytes written since the last flush; the flush hook moves them to passes, so one entry
    // there is one whole pass.
    std::string pass;
    bool othersShutOut = true;
    const std::string copy = WorkCopy();
    Platform::FileHooks().Write = [&](Platform::TNativeFile file,
                                      const Platform::TWritePiece* pieces, int count) {
        for (int i = 0; i < count; ++i) {
            events += "W" + std::to_string(pieces[i].iov_len) + " ";
            pass.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
        }
        // Meanwhile no other opener gets at the file, not even to read it.
        const HANDLE other = ::CreateFileW(WinText::Widen(copy).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        // This opener shares everything, so a refusal comes from the way the wipe holds the file.
        // One success in any write is enough to clear the flag.
        if (other != INVALID_HANDLE_VALUE) {
            othersShutOut = false;
            ::CloseHandle(other);
        }
        // The real write still runs, so the wipe goes on as usual and its result is passed back
        // unchanged.
        return restore.Saved().Write(file, pieces, count);
    };
    Platform::FileHooks().FlushFileBuffers = [&](Platform::TNativeFile file) {
        events += "F ";
        passes.push_back(pass);
        pass.clear();
        return restore.Saved().FlushFileBuffers(file);
    };

    // 8292 bytes: two full blocks of 4096 and a tail of 100, which gives W4096 W4096 W100 for a
    // pass and covers a last block that is not full.
    const std::string content(2 * 4096 + 100, 'q');
    WriteBytes(copy, content);
    WipeFile(copy);
    // The flush must follow each of the three passes. With a single one at the end, the system
    // could merge the passes in its cache and put just the last on the disk.
    EXPECT_EQ(events, "W4096 W4096 W100 F W4096 W4096 W100 F W4096 W4096 W100 F ");
    EXPECT_TRUE(othersShutOut);
    EXPECT_FALSE(NameExists(copy));
    // Stops the test here on another count, since passes[0] to passes[2] are read below.
    ASSERT_EQ(passes.size(), 3u);
    for (const std::string& written : passes) {
        EXPECT_EQ(written.size(), content.size());
        // One block, written again and again: the first 4096 bytes repeat.
        EXPECT_EQ(written.substr(4096, 4096), written.substr(0, 4096));
        // The tail starts at 2 * 4096 = 8192 and must be the beginning of the same block.
        EXPECT_EQ(written.substr(8192), written.substr(0, 100));
        EXPECT_NE(written.substr(0, 4096), std::string(4096, 'q'));
    }
    // Neighbouring passes must differ; the first and the third are not compared.
    EXPECT_NE(passes[0], passes[1]);
    EXPECT_NE(passes[1], passes[2]);

    events.clear();
    // An empty file has nothing to overwrite, so no W is expected, yet the three flushes and the
    // removal still take place.
    WriteBytes(copy, "");
    WipeFile(copy);
    EXPECT_EQ(events, "F F F ");
    EXPECT_FALSE(NameExists(copy));
}

} // namespace
