// SPDX-License-Identifier: GPL-3.0-or-later
// A session manager that dies in the middle of a test does not end it: the program drops the
// connection and goes on, where libICE's own handler would end it with exit(1). The manager here
// is a small ICE listener of the test's own that accepts the program's connection and then goes.

#include "tests/ui/UiTestSupport.h"

#include <X11/ICE/ICElib.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

extern "C" Bool AnyHost(char*) {
    return True;
}

// Exit codes of the connecting child beyond libICE's 1.
constexpr int Survived = 0;
constexpr int NoConnection = 3;
constexpr int NoError = 4;
constexpr int StillReadable = 5;

// A manager in a child of its own: it listens, writes its network id into idPipe, accepts one
// connection and ends when anything comes on goPipe.
pid_t StartManager(int idPipe, int goPipe) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int count = 0;
    IceListenObj* listeners = nullptr;
    char error[256] = {};
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count < 1)
        ::_exit(2);
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char* ids = IceComposeNetworkIdList(count, listeners);
    const std::string id = std::string(ids) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(idPipe, id.data(), id.size());
    std::vector<pollfd> waits;
    for (int i = 0; i < count; ++i)
        waits.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    if (::poll(waits.data(), waits.size(), 20000) <= 0)
        ::_exit(2);
    for (int i = 0; i < count; ++i) {
        if ((waits[static_cast<std::size_t>(i)].revents & POLLIN) == 0)
            continue;
        IceAcceptStatus status;
        IceConn connection = IceAcceptConnection(listeners[i], &status);
        if (connection == nullptr)
            ::_exit(2);
        // The connection's setup, until it is accepted.
        while (IceConnectionStatus(connection) == IceConnectPending) {
            pollfd wait{IceConnectionNumber(connection), POLLIN, 0};
            if (::poll(&wait, 1, 20000) <= 0 ||
                IceProcessMessages(connection, nullptr, nullptr) != IceProcessMessagesSuccess)
                ::_exit(2);
        }
        break;
    }
    char go = 0;
    [[maybe_unused]] const ssize_t got = ::read(goPipe, &go, 1);
    // Gone without a word, as a manager that crashes or is killed.
    ::_exit(0);
}

class SessionManagerTest : public TProgramTest {};

} // namespace

TEST_F(SessionManagerTest, ItsDeathInTheMiddleOfATestLeavesTheTestGoing) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "session.t4t", TwoQuestions(2))));
    TScopedEnv authority("ICEAUTHORITY", dir_ / "ICEauthority");

    int idPipe[2];
    int goPipe[2];
    ASSERT_EQ(::pipe(idPipe), 0);
    ASSERT_EQ(::pipe(goPipe), 0);
    const pid_t manager = StartManager(idPipe[1], goPipe[0]);
    ASSERT_GT(manager, 0);
    std::string id;
    char c = 0;
    while (::read(idPipe[0], &c, 1) == 1 && c != '\n')
        id += c;
    ASSERT_FALSE(id.empty());
    // The first of the manager's addresses, as SESSION_MANAGER names them.
    id = id.substr(0, id.find(','));

    // The program's end of the connection, in a child of the program: libICE's handler would end
    // the whole process, which here is only the child.
    const pid_t program = ::fork();
    if (program == 0) {
        char error[256] = {};
        IceConn connection = IceOpenConnection(id.data(), nullptr, False, 0, sizeof error, error);
        if (connection == nullptr)
            ::_exit(NoConnection);
        [[maybe_unused]] const ssize_t written = ::write(goPipe[1], "x", 1);
        pollfd wait{IceConnectionNumber(connection), POLLIN, 0};
        ::poll(&wait, 1, 20000);
        // What Qt does each time the connection's descriptor is readable.
        if (IceProcessMessages(connection, nullptr, nullptr) != IceProcessMessagesIOError)
            ::_exit(NoError);
        // Dropped: the descriptor never wakes the event loop again.
        wait.revents = 0;
        if (::poll(&wait, 1, 200) != 0)
            ::_exit(StillReadable);
        ::_exit(Survived);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ::close(goPipe[1]);
    ::waitpid(manager, nullptr, 0);
    for (const int fd : {idPipe[0], idPipe[1], goPipe[0]})
        ::close(fd);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), Survived)
        << (WEXITSTATUS(status) == 1 ? "ended by libICE's exit(1)" : "");

    // And in the program itself the test goes on.
    Answer(1);
    EXPECT_EQ(form2_->Memo1->Text(), "Второй");
    EXPECT_EQ(ended_, 0);
}
