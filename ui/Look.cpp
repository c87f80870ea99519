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
