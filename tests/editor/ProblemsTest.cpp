// SPDX-License-Identifier: GPL-3.0-or-later
// The problems panel says what t4t check says, line for line, in a teacher's words instead of the
// names of the file's keys and sections, follows every edit, and takes the teacher to the
// question a problem is about by a click or Enter.

#include "editor/ProblemWording.h"
#include "tests/editor/EditorTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>

namespace {

// Rows are kept in panel order, so comparing two of these lists checks the order of the problems
// as well as their words.
QStringList ProblemLines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

// What `t4t check` prints for the file, without its count line at the end.
QStringList CheckLines(const std::string& path) {
    QProcess check;
    // The path goes as an argument of its own, with no shell between, so the spaces and Cyrillic
    // letters in the test names need no quoting.
    check.start(QStringLiteral(VIRADAVA_T4T),
                {QStringLiteral("check"), QString::fromStdString(path)});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a list cannot do.
    EXPECT_TRUE(check.waitForFinished(30000));
    // Exit 0 is a clean test, whatever the line saying so.
    if (check.exitCode() == 0)
        return {};
    QStringList lines = QString::fromUtf8(check.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the last line can be the count, so a problem line is never dropped from the middle.
    if (!lines.isEmpty() && lines.back().startsWith(QStringLiteral("Найдено проблем")))
        lines.pop_back();
    return lines;
}

// The list is taken by value, so the caller keeps the tool's own words. Each line is reworded by
// itself, which keeps the number and order of lines.
QStringList InTeachersWords(QStringList lines) {
    for (QString& line : lines)
        line = TeacherProblemText(line);
    return lines;
}

// The names of the file's form, which a teacher editing in the window never meets.
void ExpectNoNamesOfTheForm(const QStringList& lines) {
    // The match is a case-sensitive substring. A test with a stray section cannot go through here,
    // since the panel quotes that section's name, as with «Question_05» below.
    for (const QString& line : lines)
        for (const char* name :
             {"Question", "Answer_", "Right", "NumberOfQuestions", "[INFO]", "раздел"})
            EXPECT_FALSE(line.contains(QString::fromUtf8(name))) << line.toStdString();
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
        // The tool reads the same file from disk that the window has just opened, with no edit in
        // between, so both judge the same bytes.
        const QStringList expected = CheckLines(path);
        EXPECT_EQ(ProblemLines(*window_->ProblemList), InTeachersWords(expected));
        ExpectNoNamesOfTheForm(ProblemLines(*window_->ProblemList));
        // Two empty lists would also compare equal, so this makes sure that the faulty tests do
        // report something and that only the clean one is silent.
        EXPECT_EQ(expected.isEmpty(), std::string(row.Name) == "Чистый.t4t");
    }
}

// Each kind of problem as t4t check says it and as the teacher reads it in the panel.
TEST_F(TEditorTest, PanelSaysProblemsInATeachersWords) {
    // The count 0x07 is read as 7, which makes 5 and 7 missing and 9, 11 and 12 too many. Question
    // 4 is sound and gives no line. Question_05 is not taken for question 5, which is still
    // reported as missing.
    const std::string path = MakeTest(
        "Проблемы.t4t",
        "[INFO]\nNumberOfQuestions=0x07\n[Question_1]\nQuestion=\nAnswer_1=a\nAnswer_3=c\n"
        "Answer_4=d\nRight=\n[Question_2]\nQuestion=Два\nAnswer_1=1\nAnswer_2=2\nAnswer_3=3\n"
        "Answer_4=4\nRight=x\n[Question_3]\nQuestion=Три\nAnswer_1=1\nAnswer_2=2\nAnswer_3=3\n"
        "Answer_4=\nRight=9\n[Question_4]\nQuestion=Четыре\nAnswer_1=1\nAnswer_2=2\nAnswer_3=3\n"
        "Answer_4=4\nRight=2\n[Question_6]\nQuestion=Шесть\nAnswer_1=1\nAnswer_2=2\n"
        "Answer_3=3\nAnswer_4=4\nRight=-1\n[Question_9]\nQuestion=Девять\n[Question_11]\n"
        "[Question_12]\n[Question_05]\nQuestion=x\n");
    ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
    // The order is part of the check: the count first, then the questions by number, then the
    // stray section. An absent answer (question 1, б) and an empty one (question 3, г) are
    // different problems, as are an empty right answer, one that is no number, and a number
    // outside 1–4. Neighbours beyond the count share one line, 11–12, while 9 stands alone.
    const QStringList teacher{
        "число вопросов «0x07» записано не так, как считается; ученик увидит «0x07», а не 7",
        "вопрос 1: пустой текст вопроса",
        "вопрос 1: нет ответа б); ученик увидит «Ошибка»",
        "вопрос 1: не выбран верный ответ; ученик увидит «Неправильно считан ответ!», и ответ не "
        "засчитается",
        "вопрос 2: верный ответ записан как «x», а это не число; ученик увидит «Неправильно "
        "считан ответ!», и ответ не засчитается",
        "вопрос 3: пустой ответ г)",
        "вопрос 3: верный ответ записан как 9, а это не номер от 1 до 4; ни один ответ не "
        "засчитается",
        "вопрос 5: его нет в файле теста; ученик увидит «Ошибка» вместо вопроса и ответов и "
        "сообщение «Неправильно считан ответ!»",
        "вопрос 6: верный ответ записан как -1, а это не номер от 1 до 4; ни один ответ не "
        "засчитается",
        "вопрос 7: его нет в файле теста; ученик увидит «Ошибка» вместо вопроса и ответов и "
        "сообщение «Неправильно считан ответ!»",
        "вопрос 9 за пределами числа вопросов (7) и никогда не будет задан",
        "вопросы 11–12 за пределами числа вопросов (7) и никогда не будут заданы",
        "в файле теста есть часть «Question_05», которую программа ученика никогда не прочтёт: "
        "это не вопрос теста",
    };
    EXPECT_EQ(ProblemLines(*window_->ProblemList), teacher);
    // t4t check keeps its own words, and says as many problems in the same order.
    const QStringList check = CheckLines(path);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(check.size(), teacher.size());
    EXPECT_EQ(check[1], QStringLiteral("вопрос 1: пустой текст вопроса (Question)"));
    // Only the first 47 characters are compared, up to the middle of a word, so the rest of the
    // line is not pinned here; left() counts a Cyrillic letter as one.
    EXPECT_EQ(check[3].left(47), QStringLiteral("вопрос 1: нет номера верного ответа (Right); уч"));
    EXPECT_EQ(InTeachersWords(check), teacher);

    // The number of questions, missing or no number.
    for (const auto& [text, said] :
         {std::pair<std::string, QString>{"", "число вопросов в тесте не записано; ученик увидит "
                                              "«Ошибка», тест кончится после вопроса 1, а отметку "
                                              "программа не выставит"},
          {"[INFO]\n", "число вопросов в тесте не записано; ученик увидит «Ошибка», тест кончится "
                       "после вопроса 1, а отметку программа не выставит"},
          {"[INFO]\nNumberOfQuestions=abc\n",
           "число вопросов «abc» не число; тест кончится после вопроса 1, а отметку программа не "
           "выставит"}}) {
        // The question itself is complete, so the line about the count must be the only one. A
        // file without [INFO] and one with an empty [INFO] get the same words.
        const std::string one = MakeTest("Один.t4t", text + "[Question_1]\nQuestion=Один\n"
                                                            "Answer_1=1\nAnswer_2=2\nAnswer_3=3\n"
                                                            "Answer_4=4\nRight=1\n");
        ASSERT_TRUE(window_->OpenFile(QString::fromStdString(one)));
        EXPECT_EQ(ProblemLines(*window_->ProblemList), QStringList{said});
    }
}

TEST_F(TEditorTest, PanelFollowsEditsAndUndo) {
    OpenThree();
    EXPECT_EQ(window_->ProblemList->count(), 0);
    window_->SelectQuestion(2);
    // Both indexes start at 0: this empties answer г) of question 3, and the panel must follow at
    // once, before any saving.
    window_->AnswerEdits[3]->clear();
    ASSERT_EQ(window_->ProblemList->count(), 1);
    EXPECT_TRUE(window_->ProblemList->item(0)->text().startsWith(QStringLiteral("вопрос 3:")));
    // Saved, the file says the same.
    window_->SaveAction->trigger();
    // CheckLines() reads the disk, so it can agree with the panel only after the save.
    EXPECT_EQ(ProblemLines(*window_->ProblemList),
              InTeachersWords(CheckLines(window_->FilePath().toStdString())));
    // Saving does not end the undo history: one step still brings the answer back, and the panel
    // empties with it.
    window_->UndoAction->trigger();
    EXPECT_EQ(window_->ProblemList->count(), 0);
}

TEST_F(TEditorTest, ChoosingAProblemSelectsItsQuestion) {
    const std::string path =
        MakeTest("Пример.t4t", ReadBytes(std::string(VIRADAVA_EXAMPLES_SOURCE) + "/oshibki.txt"));
    ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
    QListWidget* list = window_->ProblemList;
    // The test uses rows 0 and 1, and item() gives null for a row that is not there.
    ASSERT_GE(list->count(), 2);
    // For "вопрос 3: ..." the part before the colon is "вопрос 3" and its second word gives 3. A
    // line about the test as a whole gives 0, so the sample's first two problems have to be about
    // questions.
    const auto questionOf = [](const QString& line) {
        // "вопрос N: ..."
        return line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1, 1).toInt();
    };
    // A click on the second problem.
    const QRect second = list->visualItemRect(list->item(1));
    // The click goes to the viewport, since that is the widget which receives the mouse in an item
    // view and whose coordinates visualItemRect() uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    const int secondQuestion = questionOf(list->item(1)->text());
    EXPECT_EQ(window_->CurrentQuestion(), secondQuestion - 1);
    // The index alone could move while the fields stayed behind, so the text in the editor is
    // compared with the document too.
    EXPECT_EQ(window_->QuestionEdit->toPlainText().toStdString(),
              window_->Document().Question(static_cast<std::size_t>(secondQuestion - 1)).Question);
    // Enter on the first.
    list->setFocus();
    // The click left the second row current, so the first has to be made current before Enter can
    // act on it.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(window_->CurrentQuestion(), questionOf(list->item(0)->text()) - 1);
}
