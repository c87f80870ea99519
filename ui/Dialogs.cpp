#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

QString ApplicationTitle() {
    return QStringLiteral("Ученик - Viradava");
}

QString TestFileFilter() {
    return QStringLiteral("Файлы тестов (*.t4t)");
}

namespace {

// Without a parent Qt centres the box on the screen. It stays on top because the result window
// does, and a box hidden beneath it would block the program unseen.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void TQtDialogs::ShowMessage(const QString& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void TQtDialogs::ShowError(const QString& text) {
    ShowBox(QMessageBox::Critical, text);
}

std::optional<QString> TQtDialogs::GetOpenFileName(QWidget* parent, const QString& startDir) {
    const QString fileName =
        QFileDialog::getOpenFileName(parent, QString(), startDir, TestFileFilter());
    if (fileName.isEmpty())
        return std::nullopt;
    return fileName;
}
