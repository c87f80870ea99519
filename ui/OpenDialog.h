// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open dialog for tests as the pupil meets it: Qt's own dialog, the same on every desktop and
// in the program's Russian, with its columns wide enough for the Russian texts. It takes any name
// the pupil types and leaves the check of it to the start window, whose message says what is
// wrong with the name; a folder typed opens as usual.

#include <QFileDialog>

#include <optional>

class TOpenDialog : public QFileDialog {
public:
    // Caption «Открыть», the start folder, the filter of tests.
    TOpenDialog(QWidget* parent, const QString& startDir);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// A file's size as the dialog shows it: «512 байт», «2,90 КБ», «1 024,00 КБ», «3,50 МБ»...
QString RussianFileSize(qint64 bytes);

// The dialog, modal; the full name chosen or typed, nullopt when the pupil cancels it.
std::optional<QString> ExecOpenDialog(QWidget* parent, const QString& startDir);
