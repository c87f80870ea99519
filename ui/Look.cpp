// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Look.h"

#include <QFontInfo>
#include <QWidget>

QFont ArialPx(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

int PixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void SetColor(QWidget* widget, QPalette::ColorRole role, QColor color) {
    QPalette palette = widget->palette();
    palette.setColor(role, color); // all colour groups at once
    widget->setPalette(palette);
}

std::optional<QMargins> FrameOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    if (frame == client || !frame.contains(client))
        return std::nullopt;
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    // A title bar and borders are some pixels; more is no frame but a window between states.
    constexpr int Largest = 100;
    if (margins.left() > Largest || margins.top() > Largest || margins.right() > Largest ||
        margins.bottom() > Largest)
        return std::nullopt;
    return margins;
}
