// SPDX-License-Identifier: GPL-3.0-or-later
// The limit of the start-up on the X server: the least a Qt Widgets program does to show a window
// with a text, one QLabel with the start window's sentence in its font, shown as a window of its
// own. It runs until it is ended; bench_screen watches the X server for the window being mapped.

#include <QApplication>
#include <QFont>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(19);
    QLabel label(QStringLiteral("Для начала тестирования откройте тестовый файл"));
    label.setFont(font);
    label.setWindowTitle(QStringLiteral("bench_label_window"));
    label.show();
    return QApplication::exec();
}
