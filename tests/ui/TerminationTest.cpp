// SPDX-License-Identifier: GPL-3.0-or-later
// A program told to go in the middle of a test wipes its working copy as a close does.

#include "tests/ui/UiTestSupport.h"

#include <csignal>

namespace {

TEST_F(TProgramTest, ASignalToGoInTheMiddleOfATestWipesTheCopyAndEnds) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        MakeProgram();
        ended_ = 0;
        ASSERT_TRUE(Open(MakeTestFile(dir_, "signal.t4t", TwoQuestions(2))));
        ASSERT_TRUE(WorkingCopyExists());
        std::raise(signalNumber);
        EXPECT_TRUE(QTest::qWaitFor([this] { return ended_ == 1; }));
        EXPECT_FALSE(WorkingCopyExists());
    }
}

TEST_F(TProgramTest, ASignalBeforeAnyTestJustEnds) {
    program_->Start();
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([this] { return ended_ == 1; }));
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

} // namespace
