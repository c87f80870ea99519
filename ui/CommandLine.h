// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program makes of its command line once Qt has taken its own options: at most one test
// to open as if the pupil had chosen it in the start window. The program itself knows no option;
// anything else is an error in Russian for the pupil's box and standard error.

#include <QString>
#include <QStringList>

#include <optional>

struct TCommandLine {
    std::optional<QString> TestPath;
    // Empty when the command line is fine.
    QString Error;
};

// arguments as QCoreApplication::arguments() gives them after QApplication took its own, without
// the program's name. "--" ends the options: after it every argument is a path.
TCommandLine ParseCommandLine(const QStringList& arguments);
