// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SessionConnection.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The read end of a pipe whose write end stays open and unwritten: a descriptor that never
// becomes readable.
int QuietDescriptor() {
    static int quiet = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        return ends[0];
    }();
    return quiet;
}

// Qt watches the connection's descriptor and hands every byte to libICE; a broken connection
// stays readable (its end of file) for ever, and the program would spin on it. The descriptor is
// made a quiet one in its place, which also closes the broken socket: Qt's watch never fires
// again, and what libICE or Qt later does with the connection (closing it at the end) fails
// quietly rather than ending the program.
void Drop(IceConn connection) {
    const int descriptor = IceConnectionNumber(connection);
    const int quiet = QuietDescriptor();
    if (descriptor >= 0 && quiet >= 0 && descriptor != quiet)
        ::dup3(quiet, descriptor, O_CLOEXEC);
}

extern "C" void OnIceIoError(IceConn connection) {
    // The manager has gone (or its socket broke): libICE's own handler would exit(1) here.
    Drop(connection);
}

extern "C" void OnIceError(IceConn connection, Bool, int, unsigned long, int, int severity,
                           IcePointer) {
    // A message of the manager's that libICE cannot take; the default ends the program for every
    // one that is not merely a warning.
    if (severity != IceCanContinue)
        Drop(connection);
}

extern "C" void OnSmcError(SmcConn connection, Bool, int, unsigned long, int, int severity,
                           SmPointer) {
    // The same for the session protocol above it.
    if (severity != IceCanContinue)
        Drop(SmcGetIceConnection(connection));
}

} // namespace

void KeepGoingWithoutTheSessionManager() {
    IceSetIOErrorHandler(OnIceIoError);
    IceSetErrorHandler(OnIceError);
    SmcSetErrorHandler(OnSmcError);
}
