// SPDX-License-Identifier: GPL-3.0-or-later
// The limit of the start-up figures: the least a Qt Widgets program does to show a window, one
// empty QWidget, ending once it has been painted and the event loop is idle.

#include "bench/IdleProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    TIdleProbe::Watch(&window);
    window.show();
    QApplication::exec();
    return 1; // the probe leaves first
}
