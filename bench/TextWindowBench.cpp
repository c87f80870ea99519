// SPDX-License-Identifier: GPL-3.0-or-later
// A second, informative limit of the start-up: the start window's two controls, its text in
// Arial 19 and the "Открыть тест" button in Arial 16, built directly with Qt. The first text a Qt
// program shows loads the font database; this tells that cost from the program's own.

#include "bench/IdleProbe.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

QFont Arial(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(334, 113);
    window.setFont(Arial(16));
    QLabel label(QStringLiteral("Для начала тестирования откройте тестовый файл"), &window);
    label.setFont(Arial(19));
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label.setGeometry(16, 4, 305, 49);
    QPushButton button(QStringLiteral("Открыть тест"), &window);
    button.setGeometry(100, 68, 137, 33);
    TIdleProbe::Watch(&window);
    window.show();
    QApplication::exec();
    return 1; // the probe leaves first
}
