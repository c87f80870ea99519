// SPDX-License-Identifier: GPL-3.0-or-later
// A test run that fails to start (another program's test in progress, a test that cannot be
// decrypted, a copy that cannot be written, no private directory, a broken key setting) shows
// its one error and nothing more: the testing window takes no answer and gives no result, and
// closing it ends the program without an error about a copy that was never made.

#include "core/run/WorkingCopy.h"
#include "core/system/Platform.h"
#include "tests/ui/UiTestSupport.h"

#include <sys/resource.h>

#include <functional>

namespace {

class FailedStartTest;

struct TFailure {
    const char* Name;
    // Makes the start of the test at path fail.
    std::function<void(FailedStartTest&, const std::string& path)> Arrange;
    // A piece of the error the pupil reads.
    const char* Error;
};

class FailedStartTest : public TProgramTest, public testing::WithParamInterface<TFailure> {
protected:
    void TearDown() override {
        if (limited_)
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        // The programs go in the reverse order of their start, each giving back the signal
        // handling it found.
        other_.reset();
        TProgramTest::TearDown();
        environment_.clear();
    }

public:
    using TProgramTest::MakeProgram;

    // The first program, in the middle of a test of its own.
    void StartAnotherProgram(const std::string& path) {
        other_ = std::make_unique<TProgram>(
            otherDialogs_, [] { return BuiltInCryptKey; }, [] {});
        other_->Start();
        other_->Form1()->FileOpen1Accept(QString::fromStdString(path));
        ASSERT_TRUE(QTest::qWaitFor([this] { return other_->Run().QuestionNo == 1; }));
        othersCopy_ = ReadBytes(other_->Run().WorkFileName);
    }

    // Files may grow to this size only; the limit goes again when the test ends.
    void LimitFileSize(rlim_t size) {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        rlimit limit = oldLimit_;
        limit.rlim_cur = size;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        limited_ = true;
    }

    // $XDG_RUNTIME_DIR open to others and, in its stead, a symlink where the fallback directory
    // would be: nowhere is private.
    void TakeThePrivateDirectories() {
        ::chmod(openDir_.Path().c_str(), 0777);
        environment_.push_back(
            std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", openDir_.Path().string()));
        environment_.push_back(std::make_unique<TScopedEnv>("TMPDIR", tempDir_.Path().string()));
        std::filesystem::create_directory_symlink(
            openDir_.Path(),
            tempDir_.Path() / ("viradava-" + std::to_string(static_cast<unsigned>(::geteuid()))));
    }

    std::unique_ptr<TProgram> other_;
    TRecordingDialogs otherDialogs_;
    std::string othersCopy_;
    TTempDir openDir_;
    TTempDir tempDir_;
    std::vector<std::unique_ptr<TScopedEnv>> environment_;
    rlimit oldLimit_{};
    bool limited_ = false;
};

const TFailure Failures[] = {
    {"AnotherProgramIsInTheMiddleOfATest",
     [](FailedStartTest& test, const std::string& path) { test.StartAnotherProgram(path); },
     "Тестирование уже идёт в другом окне программы."},
    {"TheTestIsTooLargeToBeOne",
     [](FailedStartTest&, const std::string& path) {
         std::filesystem::resize_file(path, MaxTestFileSize + 1);
     },
     "это не тест"},
    {"TheCopyGoesPastAFileSizeLimit",
     [](FailedStartTest& test, const std::string&) { test.LimitFileSize(64 * 1024); },
     "файл слишком велик"},
    {"NoDirectoryIsPrivate",
     [](FailedStartTest& test, const std::string&) { test.TakeThePrivateDirectories(); },
     "нельзя использовать"},
    {"TheKeySettingIsBroken",
     [](FailedStartTest& test, const std::string&) {
         test.MakeProgram(
             []() -> TCryptKey { throw EKeySettingError("Настройка ключа испорчена."); });
     },
     "Настройка ключа испорчена."},
};

// A test larger than the file-size limit above.
std::string LongTest() {
    std::string test = "[INFO]\nNumberOfQuestions=2\n";
    test += QuestionSection(1, "Первый " + std::string(100 * 1024, 'x'), 1);
    return test + QuestionSection(2, "Второй", 2);
}

std::string NameOfFailure(const testing::TestParamInfo<TFailure>& info) {
    return info.param.Name;
}

void PrintTo(const TFailure& failure, std::ostream* out) {
    *out << failure.Name;
}

} // namespace

TEST_P(FailedStartTest, LeavesNothingToAnswerAndEndsQuietly) {
    const std::string path = MakeTestFile(dir_, "t.t4t", LongTest());
    GetParam().Arrange(*this, path);
    program_->Start();
    form1_->FileOpen1Accept(QString::fromStdString(path));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs_.Errors.isEmpty(); }));
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains(QString::fromUtf8(GetParam().Error)))
        << dialogs_.Errors[0].toStdString();
    EXPECT_TRUE(form2_->isVisible());
    EXPECT_FALSE(form2_->Button1->isEnabled());

    // Whatever the pupil picks and confirms, with the mouse or the keys, nothing comes of it.
    for (int k = 1; k <= 4; ++k) {
        Click(form2_->AnswerBoxes[k - 1]);
        Click(form2_->Button1);
        QTest::keyClick(form2_, static_cast<Qt::Key>(Qt::Key_0 + k));
        QTest::keyClick(form2_, Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(program_->Run().SelectedAnswer, 0);
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
    EXPECT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_FALSE(form31_->isVisible());
    EXPECT_TRUE(form31_->Label7->text().isEmpty());
    EXPECT_TRUE(form2_->isVisible());

    form2_->close();
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
    if (other_) {
        EXPECT_EQ(ReadBytes(other_->Run().WorkFileName), othersCopy_);
    } else if (environment_.empty()) {
        EXPECT_FALSE(std::filesystem::exists(Platform::GetWindowsDirectory() + "/" + WorkCopyName));
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedStartTest, testing::ValuesIn(Failures), NameOfFailure);
