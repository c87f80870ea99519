// SPDX-License-Identifier: GPL-3.0-or-later
// The real boxes behind IEditorDialogs, answered from a timer inside their own event loops as
// the teacher would answer them: the unsaved-changes question and the «Ключ школы» box.

#include "editor/EditorDialogs.h"
#include "editor/KeyDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// Calls answer with the modal window once one is up.
void WhenModal(std::function<void(QWidget*)> answer) {
    // The timer can only fire inside a running event loop, so WhenModal must be called before the
    // dialog call that blocks. If no modal window is up after 10 ms it arms itself again with the
    // same answer. The callback is captured by copy because the parameter is gone by the time the
    // timer fires.
    QTimer::singleShot(10, [answer] {
        if (QWidget* modal = QApplication::activeModalWidget())
            answer(modal);
        else
            WhenModal(answer);
    });
}

} // namespace

TEST(RealEditorDialogs, SaveChangesBoxOffersThreeAnswers) {
    struct TCase {
        const char* Button;
        TSaveChoice Choice;
    } cases[] = {{"Сохранить", TSaveChoice::Save},
                 {"Не сохранять", TSaveChoice::Discard},
                 {"Отмена", TSaveChoice::Cancel}};
    TQtEditorDialogs dialogs;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Button);
        QString seen;
        QString caption;
        // Armed before AskSaveChanges, which returns only after the box is closed. The lambda
        // therefore runs while row, seen and caption are still alive, and may hold them by
        // reference.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = box->text();
            caption = box->windowTitle();
            // The button is found by its visible text, so the captions in cases must match the
            // box's exactly; without a match nothing is clicked and the box stays open.
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QString::fromUtf8(row.Button))
                    button->click();
            }
        });
        EXPECT_EQ(dialogs.AskSaveChanges(nullptr, QStringLiteral("Физика.t4t")), row.Choice);
        EXPECT_EQ(seen, QStringLiteral("Сохранить изменения в Физика.t4t?"));
        EXPECT_EQ(caption, QStringLiteral("Редактор тестов - Viradava"));
    }
}

// Enter gives the first answer, Esc the second.
TEST(RealEditorDialogs, YesNoBoxTakesItsFirstAnswerOnEnter) {
    TQtEditorDialogs dialogs;
    for (const auto& [key, answer] : {std::pair{Qt::Key_Return, true}, {Qt::Key_Escape, false}}) {
        QStringList buttons;
        QString defaultButton;
        // The init-capture gives the lambda an ordinary copy of key, which is a structured binding
        // and not capturable in every language mode.
        WhenModal([&, key = key](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            // Without a default button the name stays empty, and the comparison after the call
            // fails instead of a null pointer being read.
            if (box->defaultButton() != nullptr)
                defaultButton = box->defaultButton()->text();
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(dialogs.AskYesNo(nullptr, QStringLiteral("Сохранить тест так?"),
                                   QStringLiteral("Сохранить"), QStringLiteral("Не сохранять")),
                  answer);
        // Sorting makes the check independent of the order in which the box lists its buttons.
        buttons.sort();
        EXPECT_EQ(buttons,
                  (QStringList{QStringLiteral("Не сохранять"), QStringLiteral("Сохранить")}));
        EXPECT_EQ(defaultButton, QStringLiteral("Сохранить"));
    }
}

TEST(RealEditorDialogs, KeyBoxGivesTheTypedKey) {
    TQtEditorDialogs dialogs;
    WhenModal([](QWidget* modal) {
        // Unlike qobject_cast, dynamic_cast does not need the dialog class to declare Q_OBJECT.
        auto* box = dynamic_cast<TKeyDialog*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Ключ школы"));
        box->MultiplierEdit->setText(QStringLiteral("40503"));
        // One number goes in as hexadecimal and the other two as decimal: 0x1F2E must come back as
        // 7982.
        box->IncrementEdit->setText(QStringLiteral("0x1F2E"));
        box->StartKeyEdit->setText(QStringLiteral("12345"));
        box->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.AskKey(nullptr), std::optional<TCryptKey>(TCryptKey{40503, 0x1F2E, 12345}));
    // Armed only after the first AskKey has returned, or it could reject the first box. A rejected
    // box gives no key at all, not a key of zeros.
    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(dialogs.AskKey(nullptr), std::nullopt);
}
