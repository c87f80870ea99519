// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs of the same user at once: the second must not touch the first's test.

#include "tests/ui/UiTestSupport.h"

namespace {

TEST_F(TProgramTest, ASecondProgramIsToldATestIsInProgressAndLeavesItAlone) {
    const std::string path = MakeTestFile(dir_, "first.t4t", TwoQuestions(2));
    ASSERT_TRUE(Open(path));
    const std::string firstCopy = ReadBytes(program_->Run().WorkFileName);

    TRecordingDialogs secondDialogs;
    int secondEnded = 0;
    TProgram second(
        secondDialogs, [] { return BuiltInCryptKey; }, [&] { ++secondEnded; });
    second.Start();
    second.Form1()->FileOpen1Accept(QString::fromStdString(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !secondDialogs.Errors.isEmpty(); }));
    EXPECT_EQ(secondDialogs.Errors, QStringList{"Тестирование уже идёт в другом окне программы."});

    second.Form2()->close();
    EXPECT_EQ(secondEnded, 1);
    EXPECT_EQ(secondDialogs.Errors.size(), 1); // no wipe was tried, so no error about it
    EXPECT_EQ(ReadBytes(program_->Run().WorkFileName), firstCopy);

    // The first pupil goes on with the first test.
    Answer(1);
    EXPECT_EQ(form2_->Memo1->toPlainText(), "Второй");
}

} // namespace
