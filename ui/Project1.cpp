// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry.

#include "ui/Program.h"

int main(int argc, char* argv[]) {
    return RunProgram(argc, argv);
}
