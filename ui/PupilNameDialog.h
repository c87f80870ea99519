// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small box that asks the pupil's name and class before a test, when the school keeps a class
// journal that wants them. Both are required and kept to 100 characters; Enter goes from the name
// to the class and from the class starts the test once both are filled; Escape goes back.

#include "ui/BoxCentring.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

struct TPupilName {
    QString Name;      // «Фамилия и имя», trimmed
    QString ClassName; // «Класс», trimmed
};

// The longest name or class the box takes.
inline constexpr int PupilNameMaxLength = 100;

class TPupilNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPupilNameDialog(QWidget* parent = nullptr);

    // What was typed, trimmed; nullopt while a field is still empty.
    std::optional<TPupilName> Entered() const;

    QLineEdit* NameEdit;
    QLineEdit* ClassEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void UpdateOkButton();

    TScreenCentring centring_{*this};
};

// Shows the box modally; nullopt when the pupil went back.
std::optional<TPupilName> ExecPupilNameDialog(QWidget* parent);
