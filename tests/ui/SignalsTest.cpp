// SPDX-License-Identifier: GPL-3.0-or-later
// Every signal that would end the program wipes the working copy first; those the program
// ignores leave the test going; a save request of the session manager is no end at all.

#include "tests/ui/UiTestSupport.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// Signals that do not end the process by default, cannot be caught, or mean the process is
// broken (left to their default: the next program to start wipes the copy).
const std::set<int> NotEnding = {SIGCHLD, SIGCONT, SIGURG,  SIGWINCH, SIGTSTP, SIGTTIN,
                                 SIGTTOU, SIGKILL, SIGSTOP, SIGSEGV,  SIGBUS,  SIGFPE,
                                 SIGILL,  SIGABRT, SIGSYS,  SIGTRAP};
// Signals that would end the program but are ignored, so that what set them off fails where it
// happens: a write to a closed pipe, a write past a file-size limit.
const std::set<int> Ignored = {SIGPIPE, SIGXFSZ};

// Every other signal of the system: the standard ones and all real-time ones the C library
// leaves to programs.
std::vector<int> EndingSignals() {
    std::vector<int> ending;
    for (int signalNumber = 1; signalNumber < SIGRTMIN; ++signalNumber) {
        // The numbers between the last standard signal and SIGRTMIN are the C library's own.
        if (sigabbrev_np(signalNumber) != nullptr && !NotEnding.contains(signalNumber) &&
            !Ignored.contains(signalNumber))
            ending.push_back(signalNumber);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        ending.push_back(signalNumber);
    return ending;
}

std::string SignalName(int signalNumber) {
    if (signalNumber >= SIGRTMIN)
        return "SIGRTMIN_" + std::to_string(signalNumber - SIGRTMIN);
    return std::string("SIG") + sigabbrev_np(signalNumber);
}

std::string NameOfParam(const testing::TestParamInfo<int>& info) {
    return SignalName(info.param);
}

class EndingSignalTest : public TProgramTest, public testing::WithParamInterface<int> {};
class IgnoredSignalTest : public TProgramTest, public testing::WithParamInterface<int> {};

} // namespace

TEST_P(EndingSignalTest, WipesTheCopyAndEndsTheProgram) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "signal.t4t", TwoQuestions(2))));
    ASSERT_TRUE(WorkingCopyExists());
    std::raise(GetParam());
    EXPECT_TRUE(QTest::qWaitFor([this] { return ended_ == 1; }));
    EXPECT_FALSE(WorkingCopyExists());
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, testing::ValuesIn(EndingSignals()),
                         NameOfParam);

TEST_P(IgnoredSignalTest, LeavesTheTestGoing) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "signal.t4t", TwoQuestions(2))));
    std::raise(GetParam());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(WorkingCopyExists());
    Answer(1);
    EXPECT_EQ(form2_->Memo1->Text(), "Второй");
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalTest, testing::ValuesIn(Ignored), NameOfParam);

TEST_F(TProgramTest, EverySignalIsHandledAsBeforeOnceTheProgramHasGone) {
    program_.reset();
    const int watched[] = {SIGTERM, SIGUSR1, SIGRTMAX, SIGPIPE, SIGXFSZ};
    std::map<int, sighandler_t> before;
    for (const int signalNumber : watched) {
        struct sigaction action {};
        ::sigaction(signalNumber, nullptr, &action);
        before[signalNumber] = action.sa_handler;
    }
    MakeProgram();
    program_.reset();
    for (const int signalNumber : watched) {
        SCOPED_TRACE(SignalName(signalNumber));
        struct sigaction action {};
        ::sigaction(signalNumber, nullptr, &action);
        EXPECT_EQ(action.sa_handler, before[signalNumber]);
    }
}

// The session manager asks every program to save its data for each checkpoint of the session and
// before a logout that another program may still cancel: the test must go on through all that.
// Qt offers no way to make such a request here, so the test checks that nothing listens to it.
TEST_F(TProgramTest, ASaveRequestOfTheSessionLeavesTheTestGoing) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "session.t4t", TwoQuestions(2))));
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    EXPECT_FALSE(
        QObject::disconnect(application, &QGuiApplication::commitDataRequest, nullptr, nullptr));
    EXPECT_FALSE(
        QObject::disconnect(application, &QGuiApplication::saveStateRequest, nullptr, nullptr));
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(WorkingCopyExists());
}
