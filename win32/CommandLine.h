// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows program's command line, in UTF-16 as Windows hands it over: one test to open, as
// the Linux program takes it, and the hidden --dump-layout FILE with which the drive under Wine
// reads where the controls came to lie. Plain C++, so that it is tested beside the Qt reader.

#include <optional>
#include <string>
#include <vector>

struct TWinCommandLine {
    std::optional<std::wstring> TestPath;
    std::optional<std::wstring> LayoutDump;
    std::wstring Error; // empty: the line makes sense
};

// arguments: the command line without the program's name.
TWinCommandLine ParseWinCommandLine(const std::vector<std::wstring>& arguments);
