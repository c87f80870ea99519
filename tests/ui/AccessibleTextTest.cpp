// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears of the testing window's labels: the name that says what a label is
// together with the text it shows («Номер вопроса: 2»), and the text also as the value. (The
// events that tell of a new text need a platform with accessibility, not offscreen.)

#include "tests/ui/UiTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>

#include <vector>

namespace {

struct THeard {
    QString Name;
    QString Value;
    QString Description;
    QAccessible::Role Role = QAccessible::NoRole;
};

THeard Hear(QLabel* label) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    EXPECT_NE(accessible, nullptr);
    if (accessible == nullptr)
        return {};
    return {accessible->text(QAccessible::Name), accessible->text(QAccessible::Value),
            accessible->text(QAccessible::Description), accessible->role()};
}

} // namespace

TEST_F(TProgramTest, AScreenReaderHearsTheNameAndTheTextOfEachLabel) {
    struct TLabelRow {
        const char* Name;
        QLabel* Label;
        QString BeforeTheRun; // the name alone while the label shows nothing
        QString Heard;
        QString Value;
    };
    const auto rows = [this](const QString& number) {
        return std::vector<TLabelRow>{
            {"question number", form2_->Label7, "Номер вопроса", "Номер вопроса: " + number,
             number},
            {"total", form2_->Label9, "Всего вопросов", "Всего вопросов: 2", "2"},
            {"test name", form2_->Label11, "Тест", "Тест: Два.t4t", "Два.t4t"},
        };
    };
    for (const TLabelRow& row : rows("1")) {
        SCOPED_TRACE(row.Name);
        const THeard heard = Hear(row.Label);
        EXPECT_EQ(heard.Name, row.BeforeTheRun);
        EXPECT_EQ(heard.Value, "");
        EXPECT_EQ(heard.Role, QAccessible::StaticText);
    }

    ASSERT_TRUE(Open(MakeTestFile(dir_, "Два.t4t", TwoQuestions(1))));
    for (const TLabelRow& row : rows("1")) {
        SCOPED_TRACE(row.Name);
        const THeard heard = Hear(row.Label);
        EXPECT_EQ(heard.Name, row.Heard);
        EXPECT_EQ(heard.Value, row.Value);
        // The name the table gave stays the widget's own.
        EXPECT_EQ(row.Label->accessibleName(), row.BeforeTheRun);
    }
    EXPECT_EQ(Hear(form2_->Label7).Description, "Номер текущего вопроса");

    // The next question's number as it comes.
    Answer(1);
    for (const TLabelRow& row : rows("2")) {
        SCOPED_TRACE(row.Name);
        const THeard heard = Hear(row.Label);
        EXPECT_EQ(heard.Name, row.Heard);
        EXPECT_EQ(heard.Value, row.Value);
    }
}
