// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's entry: viradava-redaktor [PATH] opens the test at PATH, if one is named.

#include "editor/EditorDialogs.h"
#include "editor/EditorWindow.h"
#include "ui/Program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("viradava-redaktor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("viradava-redaktor"));
    QApplication::setWindowIcon(EditorIcon());
    UseRussianLanguage();

    TQtEditorDialogs dialogs;
    TEditorWindow window(dialogs);
    window.show();
    // Qt has taken its own options out of the arguments by now.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() > 1) {
        const QString text =
            QStringLiteral("Редактору можно назвать один тест: viradava-redaktor [ФАЙЛ].");
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QTimer::singleShot(0, &window, [&] { dialogs.ShowMessage(&window, text); });
    } else if (arguments.size() == 1) {
        const QString path = arguments.front();
        QTimer::singleShot(0, &window, [&window, path] { window.OpenFile(path); });
    }
    return QApplication::exec();
}
