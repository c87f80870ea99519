// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorDialogs.h"

#include "editor/KeyDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

// Puts up the editor's modal boxes and turns what Qt answers into the program's own terms: an
// enum, a bool, or an optional that is empty when the teacher cancels. Each method returns only
// once its box is closed, and nothing is kept from one call to the next. The free functions supply
// the title, the question about saving and the file filters, so these texts can be had without
// opening a box.
QString EditorTitle() {
    return QStringLiteral("Редактор тестов - Viradava");
}

QString SaveChangesText(const QString& documentName) {
    return QStringLiteral("Сохранить изменения в %1?").arg(documentName);
}

// Qt splits the text at ";;" and starts with the first filter, so the order matters: a test dialog
// opens on *.t4t, an import on the four quiz suffixes at once.
QString FileFilter(TFileKind kind) {
    switch (kind) {
    case TFileKind::Test:
        return QStringLiteral("Тесты (*.t4t);;Текст теста (*.txt *.ini);;Все файлы (*)");
    case TFileKind::Pdf:
        return QStringLiteral("PDF (*.pdf)");
    case TFileKind::Import:
        return QStringLiteral(
            "Вопросы (*.txt *.gift *.xml *.csv);;Aiken (*.txt);;GIFT (*.gift *.txt);;"
            "Moodle XML (*.xml);;CSV (*.csv);;Все файлы (*)");
    }
    return {};
}

TSaveChoice TQtEditorDialogs::AskSaveChanges(QWidget* parent, const QString& documentName) {
    QMessageBox box(QMessageBox::Question, EditorTitle(), SaveChangesText(documentName),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // The buttons keep their standard roles and get only new labels, so exec() below still returns
    // Save, Discard or Cancel.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Сохранить"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Не сохранять"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return TSaveChoice::Save;
    case QMessageBox::Discard:
        return TSaveChoice::Discard;
    // Whatever is not a clear Save or Discard, Esc and the closed window included, counts as
    // Cancel, so unsaved work is not given up by accident.
    default:
        return TSaveChoice::Cancel;
    }
}

bool TQtEditorDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& yes,
                                const QString& no) {
    QMessageBox box(QMessageBox::Question, EditorTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(yes);
    box.button(QMessageBox::No)->setText(no);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box counts as this button too, so the result is false unless yes was pressed.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TQtEditorDialogs::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, EditorTitle(), text);
}

void TQtEditorDialogs::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, EditorTitle(), text);
}

std::optional<QString> TQtEditorDialogs::GetOpenFileName(QWidget* parent, TFileKind kind,
                                                         const QString& startDir) {
    const QString caption = kind == TFileKind::Import ? QStringLiteral("Импорт вопросов")
                                                      : QStringLiteral("Открыть тест");
    const QString name = QFileDialog::getOpenFileName(parent, caption, startDir, FileFilter(kind));
    // Qt returns an empty string for a cancelled dialog; it becomes nullopt, so a caller does not
    // get an empty path.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> TQtEditorDialogs::GetSaveFileName(QWidget* parent, TFileKind kind,
                                                         const QString& suggested) {
    const QString caption =
        kind == TFileKind::Pdf ? QStringLiteral("Сохранить PDF") : QStringLiteral("Сохранить тест");
    const QString name = QFileDialog::getSaveFileName(parent, caption, suggested, FileFilter(kind));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<TCryptKey> TQtEditorDialogs::AskKey(QWidget* parent) {
    TKeyDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Key();
}

bool TQtEditorDialogs::SetUpPrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TQtEditorDialogs::ShowList(QWidget* parent, const QString& heading, const QStringList& lines) {
    // The dialog lives on the stack and owns the label, the text and the button box as its
    // children, so they go with it when the method returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(EditorTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(heading, &dialog);
    label->setWordWrap(true);
    auto* text = new QPlainTextEdit(lines.join(QLatin1Char('\n')), &dialog);
    text->setReadOnly(true);
    text->setAccessibleName(heading);
    label->setBuddy(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // A button box closes nothing by itself; without this connection OK would leave the dialog
    // open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(640, 360);
    dialog.exec();
}
