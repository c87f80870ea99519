// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/KeyDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Turns the text of three password fields into a TCryptKey, or into nullopt until each of them
// parses. The constructor builds the fields and ties their textChanged to Check, which runs at
// each edit, words the first bad field in Problem and switches OK. Key and Check both judge by
// ParseKeyNumber, so OK is enabled just when Key has a value to give. Key reads the fields afresh
// and nothing else stores the numbers, so it must be called while the dialog object still exists.
std::optional<std::uint16_t> ParseKeyNumber(const QString& text) {
    QString digits = text.trimmed();
    int base = 10;
    // The prefix picks the base: "0x1F" leaves "1F" in base 16, which is 31, while "1F" alone
    // stays decimal and is refused. A bare "0x" leaves no digits and is refused too.
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
        base = 16;
    }
    // toUInt would take a sign or blanks inside; a key number has digits only.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    for (QChar c : digits) {
        const bool digit = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                                      : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    // Eight digits at most, even FFFFFFFF, fit the 32 bits of uint, so the range test sees the
    // true value: 65535 passes, 65536 does not.
    const uint value = digits.toUInt(&ok, base);
    if (!ok || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

TKeyDialog::TKeyDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ключ школы"));
    auto* layout = new QFormLayout(this);
    auto* intro = new QLabel(QStringLiteral("Три числа ключа школы, от 0 до 65535 (или 0x0 до "
                                            "0xFFFF), как в настройке viradava.conf. Ключ "
                                            "действует до закрытия редактора."),
                             this);
    intro->setWordWrap(true);
    layout->addRow(intro);
    const std::array<QString, 3> names{QStringLiteral("&Множитель:"),
                                       QStringLiteral("&Приращение:"),
                                       QStringLiteral("&Начальный ключ:")};
    const std::array<const char*, 3> objectNames{"Multiplier", "Increment", "StartKey"};
    std::array<QLineEdit*, 3> edits{};
    for (std::size_t i = 0; i < 3; ++i) {
        edits[i] = new QLineEdit(this);
        edits[i]->setObjectName(QString::fromLatin1(objectNames[i]));
        // Typed blind: a key is the school's secret and pupils may be in the room.
        edits[i]->setEchoMode(QLineEdit::Password);
        // "&Множитель:" becomes "Множитель": the mnemonic mark and the colon serve the visible
        // label, and Check puts this name into its message.
        QString accessible = names[i];
        accessible.remove(QLatin1Char('&')).chop(1);
        edits[i]->setAccessibleName(accessible);
        layout->addRow(names[i], edits[i]);
        connect(edits[i], &QLineEdit::textChanged, this, &TKeyDialog::Check);
    }
    MultiplierEdit = edits[0];
    IncrementEdit = edits[1];
    StartKeyEdit = edits[2];
    Problem = new QLabel(this);
    Problem->setObjectName(QStringLiteral("Problem"));
    Problem->setAccessibleName(QStringLiteral("Что не так с ключом"));
    layout->addRow(Problem);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(Buttons);
    // Comes last because it uses the three edits, Problem and Buttons; the fields are still empty,
    // so OK starts disabled.
    Check();
}

std::optional<TCryptKey> TKeyDialog::Key() const {
    const auto m = ParseKeyNumber(MultiplierEdit->text());
    const auto i = ParseKeyNumber(IncrementEdit->text());
    const auto s = ParseKeyNumber(StartKeyEdit->text());
    if (!m || !i || !s)
        return std::nullopt;
    return TCryptKey{*m, *i, *s};
}

void TKeyDialog::Check() {
    QString problem;
    for (QLineEdit* edit : Edits()) {
        // Asked before parsing, since a blank field fails ParseKeyNumber as well and would get the
        // range message.
        if (edit->text().trimmed().isEmpty()) {
            problem = QStringLiteral("Введите все три числа.");
            break;
        }
        if (!ParseKeyNumber(edit->text())) {
            problem = QStringLiteral("%1: нужно число от 0 до 65535.").arg(edit->accessibleName());
            break;
        }
    }
    Problem->setText(problem);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
