// The program's entry: the application object with its title and icon, the three windows, the
// event loop. Closing the main window ends the loop; a working copy still on disk then goes too.

#include "Dialogs.h"
#include "Program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

namespace {

// The program whose copy an exit handler must wipe: Qt ends the process with exit() when the
// display connection breaks, which skips the wipe after the event loop.
TProgram* runningProgram = nullptr;

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("viradava"));
    // The desktop shows the name of the .desktop entry, "Ученик - Viradava", in its task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("viradava"));
    QApplication::setWindowIcon(ApplicationIcon());
    // The start window is hidden during a test; the program ends when it is closed, not when
    // the last visible window goes.
    QApplication::setQuitOnLastWindowClosed(false);

    // The open dialog and the boxes' buttons speak Russian, like the rest of the program, when
    // Qt's own translations are installed (qt6-translations-l10n).
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    TQtDialogs dialogs;
    TProgram program(dialogs);
    runningProgram = &program;
    std::atexit([] {
        if (runningProgram != nullptr)
            runningProgram->WipeLeftoverCopy();
    });
    program.Start();
    QApplication::exec();
    program.WipeLeftoverCopy();
    runningProgram = nullptr;
    return 0;
}
