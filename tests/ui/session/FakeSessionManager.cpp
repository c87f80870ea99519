// SPDX-License-Identifier: GPL-3.0-or-later
// A session manager of the tests' own (XSMP over ICE, with libSM): it listens on local sockets,
// writes its network ids as SESSION_MANAGER takes them on the first line of its standard output,
// registers every client that comes and writes "registered" for each, and otherwise does nothing
// until it is killed, which drops every connection as a manager that crashes does.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<IceConn> connections;

extern "C" Bool AnyHost(char*) {
    return True;
}

// A client that goes is no reason for the manager to go, as libICE's own handler would.
extern "C" void IgnoreIoError(IceConn) {}

extern "C" Status RegisterClient(SmsConn connection, SmPointer, char* previousId) {
    char* id = SmsGenerateClientID(connection);
    const Status status = SmsRegisterClientReply(connection, id);
    std::free(id);
    std::free(previousId);
    std::printf("registered\n");
    std::fflush(stdout);
    return status;
}

extern "C" void InteractRequest(SmsConn, SmPointer, int) {}
extern "C" void InteractDone(SmsConn, SmPointer, Bool) {}
extern "C" void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
extern "C" void SaveYourselfPhase2Request(SmsConn, SmPointer) {}
extern "C" void SaveYourselfDone(SmsConn, SmPointer, Bool) {}
extern "C" void CloseConnection(SmsConn, SmPointer, int, char**) {}
extern "C" void SetProperties(SmsConn, SmPointer, int, SmProp** properties) {
    std::free(properties);
}
extern "C" void DeleteProperties(SmsConn, SmPointer, int, char**) {}
extern "C" void GetProperties(SmsConn connection, SmPointer) {
    SmsReturnProperties(connection, 0, nullptr);
}

extern "C" Status NewClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                            char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    return 1;
}

} // namespace

int main() {
    IceSetIOErrorHandler(IgnoreIoError);
    char error[256] = {};
    if (!SmsInitialize("viradava-tests", "1", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count < 1) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char* ids = IceComposeNetworkIdList(count, listeners);
    std::printf("%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    for (;;) {
        std::vector<pollfd> waits;
        for (int i = 0; i < count; ++i)
            waits.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn connection : connections)
            waits.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(waits.data(), waits.size(), -1) < 0)
            continue;
        // The connections polled; one accepted below waits for the next round.
        const std::size_t watched = connections.size();
        for (int i = 0; i < count; ++i) {
            if ((waits[static_cast<std::size_t>(i)].revents & POLLIN) == 0)
                continue;
            IceAcceptStatus status;
            if (IceConn connection = IceAcceptConnection(listeners[i], &status))
                connections.push_back(connection);
        }
        for (std::size_t k = 0; k < watched; ++k) {
            if ((waits[static_cast<std::size_t>(count) + k].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            if (IceProcessMessages(connections[k], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceCloseConnection(connections[k]);
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
    }
}
