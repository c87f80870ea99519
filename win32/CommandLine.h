// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows program's command line, in UTF-16 as Windows hands it over: the hidden
// --dump-layout FILE with which the drive under Wine reads where the controls came to lie, taken
// out before the rest goes to the pupil's flow, which reads it as the Linux program does
// (core/run/CommandLine.h). Plain C++, so that it is tested on Linux too.

#include <optional>
#include <string>
#include <vector>

struct TWinCommandLine {
    std::optional<std::wstring> LayoutDump;
    // The arguments left for the pupil's flow.
    std::vector<std::wstring> Rest;
};

// arguments: the command line without the program's name. Before "--", "--dump-layout FILE"
// anywhere is taken; "--dump-layout" without its file stays, for the flow to refuse.
TWinCommandLine ParseWinCommandLine(const std::vector<std::wstring>& arguments);
