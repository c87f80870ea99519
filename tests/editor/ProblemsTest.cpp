// SPDX-License-Identifier: GPL-3.0-or-later
// The problems panel says what t4t check says, line for line, follows every edit, and takes the
// teacher to the question a problem is about by a click or Enter.

#include "tests/editor/EditorTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>

namespace {

QStringList ProblemLines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

// What `t4t check` prints for the file, without its count line at the end.
QStringList CheckLines(const std::string& path) {
    QProcess check;
    check.start(QStringLiteral(VIRADAVA_T4T),
                {QStringLiteral("check"), QString::fromStdString(path)});
    EXPECT_TRUE(check.waitForFinished(30000));
    // Exit 0 is a clean test, whatever the line saying so.
    if (check.exitCode() == 0)
        return {};
    QStringList lines = QString::fromUtf8(check.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.back().startsWith(QStringLiteral("Найдено проблем")))
        lines.pop_back();
    return lines;
}

} // namespace

TEST_F(TEditorTest, PanelListsWhatT4tCheckReports) {
    struct TCase {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"Пример с ошибками.t4t",
         ReadBytes(std::string(VIRADAVA_EXAMPLES_SOURCE) + "/oshibki.txt")},
        {"Без ответов.t4t",
         "[INFO]\nNumberOfQuestions=3\n[Question_1]\nQuestion=Один\nAnswer_1=а\nRight=1\n"
         "[Question_2]\nQuestion=Два\nAnswer_1=1\nAnswer_2=2\nAnswer_3=3\nAnswer_4=4\nRight="
         "0x09\n"},
        {"Чистый.t4t", ThreeQuestions()},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::string path = MakeTest(row.Name, row.Text);
        ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
        const QStringList expected = CheckLines(path);
        EXPECT_EQ(ProblemLines(*window_->ProblemList), expected);
        EXPECT_EQ(expected.isEmpty(), std::string(row.Name) == "Чистый.t4t");
    }
}

TEST_F(TEditorTest, PanelFollowsEditsAndUndo) {
    OpenThree();
    EXPECT_EQ(window_->ProblemList->count(), 0);
    window_->SelectQuestion(2);
    window_->AnswerEdits[3]->clear();
    ASSERT_EQ(window_->ProblemList->count(), 1);
    EXPECT_TRUE(window_->ProblemList->item(0)->text().startsWith(QStringLiteral("вопрос 3:")));
    // Saved, the file says the same.
    window_->SaveAction->trigger();
    EXPECT_EQ(ProblemLines(*window_->ProblemList), CheckLines(window_->FilePath().toStdString()));
    window_->UndoAction->trigger();
    EXPECT_EQ(window_->ProblemList->count(), 0);
}

TEST_F(TEditorTest, ChoosingAProblemSelectsItsQuestion) {
    const std::string path =
        MakeTest("Пример.t4t", ReadBytes(std::string(VIRADAVA_EXAMPLES_SOURCE) + "/oshibki.txt"));
    ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
    QListWidget* list = window_->ProblemList;
    ASSERT_GE(list->count(), 2);
    const auto questionOf = [](const QString& line) {
        // "вопрос N: ..."
        return line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1, 1).toInt();
    };
    // A click on the second problem.
    const QRect second = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    const int secondQuestion = questionOf(list->item(1)->text());
    EXPECT_EQ(window_->CurrentQuestion(), secondQuestion - 1);
    EXPECT_EQ(window_->QuestionEdit->toPlainText().toStdString(),
              window_->Document().Question(static_cast<std::size_t>(secondQuestion - 1)).Question);
    // Enter on the first.
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(window_->CurrentQuestion(), questionOf(list->item(0)->text()) - 1);
}
