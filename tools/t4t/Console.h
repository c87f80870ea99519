// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text the tools print and the arguments they are given, the same on every system: UTF-8
// inside. On Windows a console is written in UTF-16 (WriteConsoleW), so that Russian shows
// whatever the console's code page; a file or pipe gets the UTF-8 bytes unchanged, with lines
// ending in LF, as on Linux. The arguments are read as UTF-16 and handed on in UTF-8.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Console {

// Puts the standard streams in the state Write expects (on Windows: binary, no CR added).
void Prepare();

// Writes text to stream (stdout or stderr). A console is given whole characters only: a UTF-8
// sequence cut between two writes is held back until its end arrives; bytes that are not UTF-8
// go to the console as they are.
void Write(std::FILE* stream, std::string_view text);

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

} // namespace Console
