// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop session manager's connection (X11 session management, through libICE), which Qt
// opens when the session names one. libICE's own handlers end the program with exit(1) when that
// connection breaks or the manager sends something it cannot take: a session manager that dies or
// restarts would end the pupil's test, with the plain copy left behind. The program's handlers
// drop the connection and go on; only the session's real end (its signal to go, the display's
// end, the manager's Die) ends the program.

// Installs the handlers; before the application object, which opens the connection.
void KeepGoingWithoutTheSessionManager();
