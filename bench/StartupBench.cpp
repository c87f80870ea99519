// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up as its entry point runs it (application object, title, icon, the three
// windows, the start window shown), ending once the start window has been painted and the event
// loop is idle. It runs the program's own start-up, RunProgram.

#include "bench/IdleProbe.h"
#include "ui/Program.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
    RunProgram(argc, argv, [](TProgram& program) { TIdleProbe::Watch(program.Form1()); });
    return 1; // the probe leaves first
}
