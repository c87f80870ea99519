// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The «Ключ школы» box: the three numbers of a school's key, the multiplier, the increment and
// the start key, each 0 to 65535 in decimal or 0x hexadecimal, as the school's setting writes
// them. The numbers are typed blind; OK waits until all three are good.

#include "core/cipher/ZIVaziz.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// One number of a key: trimmed, decimal or 0x/0X hexadecimal, 0 to 65535.
std::optional<std::uint16_t> ParseKeyNumber(const QString& text);

class TKeyDialog : public QDialog {
public:
    explicit TKeyDialog(QWidget* parent = nullptr);

    // The key typed; nullopt while a number is missing or bad.
    std::optional<TCryptKey> Key() const;

    QLineEdit* MultiplierEdit;
    QLineEdit* IncrementEdit;
    QLineEdit* StartKeyEdit;
    QLabel* Problem;
    QDialogButtonBox* Buttons;

private:
    void Check();
    std::array<QLineEdit*, 3> Edits() const {
        return {MultiplierEdit, IncrementEdit, StartKeyEdit};
    }
};
