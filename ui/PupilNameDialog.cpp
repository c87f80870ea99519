// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PupilNameDialog.h"

#include "core/journal/PupilName.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// Whether text holds a character that is not seen but acts (core/journal/PupilName.h, the check
// the lesson server's join makes too): through the journal a name reaches the teacher's terminal
// and spreadsheet.
bool HoldsControl(const QString& text) {
    return HoldsHiddenCharacter(text.toStdString());
}

// Refuses a typed, pasted or dropped text that holds one: the field stays as it was.
class TNoControlsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return HoldsControl(input) ? Invalid : Acceptable;
    }
};

QLineEdit* MakeField(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(PupilNameMaxLength);
    edit->setAccessibleName(accessibleName);
    edit->setValidator(new TNoControlsValidator(edit));
    // Wide enough for a long surname and first name without scrolling.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 36);
    return edit;
}

} // namespace

TPupilNameDialog::TPupilNameDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PupilNameDialog"));
    setWindowTitle(ApplicationTitle());
    setWindowModality(Qt::ApplicationModal);
    setAccessibleName(QStringLiteral("Фамилия, имя и класс"));

    NameEdit = MakeField(this, "NameEdit", QStringLiteral("Фамилия и имя"));
    ClassEdit = MakeField(this, "ClassEdit", QStringLiteral("Класс"));
    auto* nameLabel = new QLabel(QStringLiteral("&Фамилия и имя:"), this);
    nameLabel->setBuddy(NameEdit);
    auto* classLabel = new QLabel(QStringLiteral("&Класс:"), this);
    classLabel->setBuddy(ClassEdit);

    // Enter is the fields' own (see eventFilter): no button takes it as the default.
    OkButton = new QPushButton(QStringLiteral("Начать тест"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(nameLabel, NameEdit);
    form->addRow(classLabel, ClassEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(NameEdit, &QLineEdit::textChanged, this, &TPupilNameDialog::UpdateOkButton);
    connect(ClassEdit, &QLineEdit::textChanged, this, &TPupilNameDialog::UpdateOkButton);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    NameEdit->installEventFilter(this);
    ClassEdit->installEventFilter(this);
    setTabOrder(NameEdit, ClassEdit);
    setTabOrder(ClassEdit, OkButton);
    setTabOrder(OkButton, CancelButton);
    NameEdit->setFocus();
    UpdateOkButton();
    centring_.Prepare();
}

std::optional<TPupilName> TPupilNameDialog::Entered() const {
    TPupilName entered{NameEdit->text().trimmed(), ClassEdit->text().trimmed()};
    if (entered.Name.isEmpty() || entered.ClassName.isEmpty() || HoldsControl(entered.Name) ||
        HoldsControl(entered.ClassName))
        return std::nullopt;
    return entered;
}

void TPupilNameDialog::UpdateOkButton() {
    OkButton->setEnabled(Entered().has_value());
}

// Enter in the name field moves on even when that field is empty; the check waits for Enter in the
// class field. Returning true swallows the key, so QDialog's own Enter handling never runs; other
// events go to the base class.
bool TPupilNameDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == NameEdit) {
                ClassEdit->setFocus();
            } else if (Entered()) {
                accept();
            } else {
                // The field still empty is where the pupil has to type next.
                (NameEdit->text().trimmed().isEmpty() ? NameEdit : ClassEdit)->setFocus();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPupilNameDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // In the middle of the screen with its frame, as the program's message boxes are.
    centring_.Shown();
}

void TPupilNameDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    centring_.MovedOrResized();
}

void TPupilNameDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centring_.MovedOrResized();
}

bool TPupilNameDialog::event(QEvent* event) {
    centring_.Event(event);
    return QDialog::event(event);
}

std::optional<TPupilName> ExecPupilNameDialog(QWidget* parent) {
    TPupilNameDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Must be read while the dialog still lives, since it owns the fields. Both ways to accept
    // need Entered to hold a value, so an accepted box yields one.
    return dialog.Entered();
}
