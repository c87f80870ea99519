// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorWindow.h"

#include <QIcon>

// Gathers the editor's icon from four sizes, so Qt can pick the nearest one.
QIcon EditorIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/icons/viradava-redaktor-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}
