#include "ui/OpenDialog.h"

#include "ui/Dialogs.h"

#include <QFileInfo>
#include <QLineEdit>

TOpenDialog::TOpenDialog(QWidget* parent, const QString& startDir)
    : QFileDialog(parent, QString(), startDir, TestFileFilter()) {
    // Qt's own dialog rather than the desktop's, which would refuse a missing name by itself.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Any name, not only one that exists: Qt would answer a missing name with a box of its own
    // and keep the dialog open, and the pupil would never read the program's message.
    setFileMode(QFileDialog::AnyFile);
}

void TOpenDialog::accept() {
    const QStringList chosen = selectedFiles();
    QFileDialog::accept();
    // Taking any name, Qt opens a folder typed into the name field but leaves its name there,
    // where the next name typed would be added to it; the field is emptied, as Qt does when it
    // takes existing files only.
    if (isVisible() && chosen.size() == 1 && QFileInfo(chosen.constFirst()).isDir()) {
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
    }
}

std::optional<QString> ExecOpenDialog(QWidget* parent, const QString& startDir) {
    TOpenDialog dialog(parent, startDir);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString fileName = dialog.selectedFiles().value(0);
    if (fileName.isEmpty())
        return std::nullopt;
    return fileName;
}
