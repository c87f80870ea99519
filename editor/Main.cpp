// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's entry: viradava-redaktor [PATH] opens the test at PATH, if one is named.

#include "editor/EditorDialogs.h"
#include "editor/EditorWindow.h"
#include "ui/Program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("viradava-redaktor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("viradava-redaktor"));
    QApplication::setWindowIcon(EditorIcon());
    UseRussianLanguage();

    TQtEditorDialogs dialogs;
    TEditorWindow window(dialogs);
    window.show();
    // Qt has taken its own options out of the arguments by now; the window is up first, so that
    // a message about the command line has a window to stand over.
    QTimer::singleShot(0, &window,
                       [&window] { window.OpenFromCommandLine(QApplication::arguments().mid(1)); });
    return QApplication::exec();
}
