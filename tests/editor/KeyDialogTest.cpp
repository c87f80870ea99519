// SPDX-License-Identifier: GPL-3.0-or-later
// The «Ключ школы» box takes three numbers 0 to 65535, decimal or 0x hexadecimal, typed blind,
// and lets OK through only when all three are good.

#include "editor/KeyDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(KeyNumber, ReadsWhatTheSettingWrites) {
    // No value means that the text is refused. The limits are tried from both sides, 65535 against
    // 65536 and 0xFFFF against 0x10000. Leading zeros stay decimal ("007" is 7), blanks are
    // allowed around a number but not inside it, and signs and digits other than ASCII ones are
    // refused.
    struct TCase {
        const char* Text;
        std::optional<std::uint16_t> Value;
    } cases[] = {
        {"0", 0},
        {"65535", 65535},
        {"40503", 40503},
        {" 12345 ", 12345},
        {"0x1F2E", 0x1F2E},
        {"0XffFF", 0xFFFF},
        {"007", 7},
        {"65536", std::nullopt},
        {"0x10000", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"1e3", std::nullopt},
        {"12 34", std::nullopt},
        {"99999999999", std::nullopt},
        {"١٢", std::nullopt},
        {"0x-1", std::nullopt},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(ParseKeyNumber(QString::fromUtf8(row.Text)), row.Value);
    }
}

TEST(KeyDialog, OkOnlyWithThreeGoodNumbers) {
    TKeyDialog dialog;
    QPushButton* ok = dialog.Buttons->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(dialog.Key().has_value());
    // The fields hide what is typed, so the numbers cannot be read off the screen.
    for (QLineEdit* edit : {dialog.MultiplierEdit, dialog.IncrementEdit, dialog.StartKeyEdit})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    QTest::keyClicks(dialog.MultiplierEdit, QStringLiteral("40503"));
    QTest::keyClicks(dialog.IncrementEdit, QStringLiteral("0x1F2E"));
    EXPECT_FALSE(ok->isEnabled());
    // 70000 is above 65535. The message must name the field at fault without repeating the number,
    // which would show what the field hides.
    QTest::keyClicks(dialog.StartKeyEdit, QStringLiteral("70000"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(dialog.Problem->text().contains(QStringLiteral("Начальный ключ")));
    EXPECT_FALSE(dialog.Problem->text().contains(QStringLiteral("70000")));

    // setText replaces the bad number, where more key clicks would only add digits to it.
    dialog.StartKeyEdit->setText(QStringLiteral("12345"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(dialog.Problem->text().isEmpty());
    EXPECT_EQ(dialog.Key(), std::optional<TCryptKey>(TCryptKey{40503, 0x1F2E, 12345}));

    // Emptying one field takes back both OK and the key, although the other two numbers are still
    // good.
    dialog.IncrementEdit->clear();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(dialog.Key().has_value());
}
