#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

QString ApplicationTitle() {
    return QStringLiteral("Ученик - Viradava");
}

QString OutOfMemoryText() {
    // A literal: showing it needs no memory of its own.
    return QStringLiteral("Не хватает памяти.");
}

QString TestFileFilter() {
    return QStringLiteral("Файлы тестов (*.t4t)");
}

void ShowHandlerError(IDialogs& dialogs, const QString& text) noexcept {
    try {
        dialogs.ShowError(text);
    } catch (const std::bad_alloc&) {
        try {
            dialogs.ShowError(OutOfMemoryText());
        } catch (...) {
            // Not even the short box could be shown; the handler ends all the same.
        }
    } catch (...) {
        // The box itself failed: there is nowhere left to report it.
    }
}

void ShowHandlerError(IDialogs& dialogs, const char* utf8Text) noexcept {
    try {
        ShowHandlerError(dialogs, QString::fromUtf8(utf8Text));
    } catch (...) {
        // Only the text's own copy can fail here, for want of memory.
        ShowHandlerError(dialogs, OutOfMemoryText());
    }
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
