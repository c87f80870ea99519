// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// t4t's command line: the help text, the commands with their files and options, and the usage
// error that names what is wrong. main.cpp carries the commands out.

#include "core/system/Errors.h"

#include <optional>
#include <string>
#include <vector>

// What t4t --help prints.
extern const char* const HelpText;

// A command line that t4t cannot carry out; the message says what is wrong and where the help is.
class EUsageError : public EViradavaError {
public:
    explicit EUsageError(const std::string& message);
};

struct TCommandLine {
    std::string Command;
    std::vector<std::string> Files;
    bool Utf8 = false;
    bool Json = false;
    bool Help = false;
    std::optional<std::string> Key;
    // Of results only.
    std::optional<std::string> Test, Class, Since, Csv, TestsDir, Database;
    // Of import only.
    std::optional<std::string> Format;
};

// The arguments without the program's name; raises EUsageError when they make no command.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
