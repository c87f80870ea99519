// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pupil's program makes of its command line, in both programs (the toolkit's own options
// already taken out): at most one test to open as if the pupil had chosen it in the start window.
// The one option is the lesson's server, "--urok host:port" or "--urok=host:port", which takes the
// place of a test; anything else is an error in Russian for the pupil's box and standard error.

#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    std::optional<std::string> TestPath;
    // The lesson's server, host:port, as given.
    std::optional<std::string> LessonServer;
    // Empty when the command line is fine.
    std::string Error;
};

// arguments in UTF-8, without the program's name. "--" ends the options: after it every argument
// is a path.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);
