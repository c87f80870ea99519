// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of edit is one step that undo takes back and redo makes again, through the window's
// own controls, actions and the list's drop; typing in one field is one step, as in a text editor.

#include "editor/EditorWidgets.h"
#include "tests/editor/EditorTestSupport.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <functional>

namespace {

using TQuestions = std::vector<TTestQuestion>;

// "text?" with the answers "text 1" to "text 4".
TTestQuestion Made(const std::string& text, int right) {
    // Builds the questions expected after an import. The right answer counts from 1: Made("Новый",
    // 3) is "Новый?" with "Новый 1" to "Новый 4" and Right 3, which matches "ANSWER: C".
    TTestQuestion question;
    question.Question = text + "?";
    for (int k = 0; k < 4; ++k)
        question.Answers[k] = text + " " + std::to_string(k + 1);
    question.Right = right;
    return question;
}

// Row and parent follow Qt's drop convention. A row of 0 or more without a parent is the gap
// before that line, row -1 with a parent is a drop onto that line, and row -1 without a parent is
// the empty space past the last line. An ontoLine of -1 stands for no parent.
void Drop(TEditorWindow& window, int from, int row, int ontoLine) {
    QAbstractItemModel* model = window.QuestionList->model();
    // The caller owns what mimeData returns, and dropMimeData does not take it over, so the
    // pointer frees it here.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
    const QModelIndex parent = ontoLine >= 0 ? model->index(ontoLine, 0) : QModelIndex();
    model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent);
}

// One edit told twice: Edit performs it through the window, and Expected makes the same change on
// a plain vector. The expected list thus owes nothing to the editor's own code. Select is the
// index, from 0, of the question chosen before the edit.
struct TEditCase {
    const char* Name;
    int Select;
    std::function<void(TEditorWindow&)> Edit;
    std::function<TQuestions(TQuestions)> Expected;
};

// GoogleTest finds this overload by the argument's type when it names a parameter; without it, the
// raw bytes of the struct would be printed.
void PrintTo(const TEditCase& row, std::ostream* out) {
    *out << row.Name;
}

} // namespace

class TUndoTest : public TEditorTest, public ::testing::WithParamInterface<TEditCase> {};

TEST_P(TUndoTest, EditIsOneStepBackAndForth) {
    // The same round is run for each kind of edit: do it, undo it, redo it, and compare the whole
    // list of questions each time. An edit that damages a neighbouring question fails as well.
    const TEditCase& row = GetParam();
    OpenThree();
    const TQuestions before = Questions();
    const TQuestions after = row.Expected(before);
    // Selecting a question must not be a step itself, or the count of 1 below would not hold.
    window_->SelectQuestion(row.Select);
    row.Edit(*window_);

    EXPECT_EQ(Questions(), after);
    // A count of 1 also covers edits made of several events: two typed characters, two Backspaces,
    // or an import that adds two questions.
    EXPECT_EQ(window_->UndoStack()->count(), 1);
    EXPECT_TRUE(window_->isWindowModified());
    // The list says what the test holds.
    ASSERT_EQ(window_->QuestionList->model()->rowCount(), static_cast<int>(after.size()));
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(window_->QuestionList->model()->index(static_cast<int>(i), 0).data().toString(),
                  QuestionListLine(window_->Document(), i));

    // One undo must return the window to its unmodified state as well as restore the questions,
    // because the test as opened is where the undo stack is clean.
    window_->UndoAction->trigger();
    EXPECT_EQ(Questions(), before);
    EXPECT_FALSE(window_->isWindowModified());
    // The fields show the question undone, not the one it was before.
    const int shown = window_->CurrentQuestion();
    // The shown index is used to look into before, so -1, no current question, has to stop the
    // test here.
    ASSERT_GE(shown, 0);
    EXPECT_EQ(window_->QuestionEdit->toPlainText().toStdString(), before[shown].Question);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(window_->AnswerEdits[k]->text().toStdString(), before[shown].Answers[k]);
        // Buttons and answers are indexed from 0 while Right counts from 1, hence k + 1.
        EXPECT_EQ(window_->RightButtons[k]->isChecked(), before[shown].Right == k + 1);
    }

    window_->RedoAction->trigger();
    EXPECT_EQ(Questions(), after);
    EXPECT_TRUE(window_->isWindowModified());
}

// The last argument takes the test's name from Name, so each Name has to be unique and made of
// letters and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Edits, TUndoTest,
    ::testing::Values(
        TEditCase{"TypingInTheQuestion", 1,
                  [](TEditorWindow& w) { TypeAtEnd(w.QuestionEdit, QStringLiteral(" ли?")); },
                  [](TQuestions q) {
                      q[1].Question += " ли?";
                      return q;
                  }},
        TEditCase{"TypingInAnAnswer", 0,
                  [](TEditorWindow& w) { TypeAtEnd(w.AnswerEdits[2], QStringLiteral("!!")); },
                  [](TQuestions q) {
                      q[0].Answers[2] += "!!";
                      return q;
                  }},
        TEditCase{"ErasingAnAnswer", 2,
                  [](TEditorWindow& w) {
                      // End puts the caret after the last character, so the two Backspaces take
                      // the end of the answer off and leave "Третий". Both key strokes have to
                      // merge into one step.
                      w.AnswerEdits[1]->setFocus();
                      QTest::keyClick(w.AnswerEdits[1], Qt::Key_End);
                      for (int i = 0; i < 2; ++i)
                          QTest::keyClick(w.AnswerEdits[1], Qt::Key_Backspace);
                  },
                  [](TQuestions q) {
                      q[2].Answers[1] = "Третий";
                      return q;
                  }},
        TEditCase{"RightAnswer", 2, [](TEditorWindow& w) { w.RightButtons[0]->click(); },
                  [](TQuestions q) {
                      // Button 0 belongs to the first answer, which is Right 1 in the question.
                      q[2].Right = 1;
                      return q;
                  }},
        TEditCase{"Add", 0, [](TEditorWindow& w) { w.AddAction->trigger(); },
                  [](TQuestions q) {
                      // The empty question goes in after the selected one: with question 0
                      // selected it gets index 1.
                      q.insert(q.begin() + 1, TTestQuestion{});
                      return q;
                  }},
        TEditCase{"AddByButton", 2, [](TEditorWindow& w) { w.AddButton->click(); },
                  [](TQuestions q) {
                      // With the last question selected, "after the selected one" is the end of
                      // the list. The button must do what the action does.
                      q.push_back(TTestQuestion{});
                      return q;
                  }},
        TEditCase{"Delete", 1, [](TEditorWindow& w) { w.DeleteAction->trigger(); },
                  [](TQuestions q) {
                      q.erase(q.begin() + 1);
                      return q;
                  }},
        TEditCase{"Duplicate", 2, [](TEditorWindow& w) { w.DuplicateAction->trigger(); },
                  [](TQuestions q) {
                      // The copy goes right after its original, which is the last question here.
                      q.push_back(q[2]);
                      return q;
                  }},
        TEditCase{"MoveUp", 2, [](TEditorWindow& w) { w.UpAction->trigger(); },
                  [](TQuestions q) {
                      return TQuestions{q[0], q[2], q[1]};
                  }},
        TEditCase{"MoveDown", 0, [](TEditorWindow& w) { w.DownButton->click(); },
                  [](TQuestions q) {
                      return TQuestions{q[1], q[0], q[2]};
                  }},
        TEditCase{"DragPastTheEnd", 0, [](TEditorWindow& w) { Drop(w, 0, -1, -1); },
                  [](TQuestions q) {
                      // Row -1 with no parent is the space past the last line, so question 0
                      // becomes the last one.
                      return TQuestions{q[1], q[2], q[0]};
                  }},
        TEditCase{"DragBetweenLines", 2, [](TEditorWindow& w) { Drop(w, 2, 1, -1); },
                  [](TQuestions q) {
                      return TQuestions{q[0], q[2], q[1]};
                  }},
        TEditCase{"DragOntoALine", 0, [](TEditorWindow& w) { Drop(w, 0, -1, 1); },
                  [](TQuestions q) {
                      return TQuestions{q[1], q[0], q[2]};
                  }},
        TEditCase{"Import", 1,
                  [](TEditorWindow& w) {
                      TTempDir dir;
                      const std::string quiz = dir / "quiz.txt";
                      WriteBytes(quiz, "Новый?\nA) Новый 1\nB) Новый 2\nC) Новый 3\n"
                                       "D) Новый 4\nANSWER: C\n\nЕщё?\nA) Ещё 1\n"
                                       "B) Ещё 2\nC) Ещё 3\nD) Ещё 4\nANSWER: D\n");
                      // The imported questions are expected at the end of the list although
                      // question 1 is selected, and both must arrive in one undo step.
                      w.ImportFile(QString::fromStdString(quiz), false);
                  },
                  [](TQuestions q) {
                      q.push_back(Made("Новый", 3));
                      q.push_back(Made("Ещё", 4));
                      return q;
                  }}),
    [](const ::testing::TestParamInfo<TEditCase>& info) { return info.param.Name; });

TEST_F(TEditorTest, DropOnItselfChangesNothing) {
    OpenThree();
    Drop(*window_, 1, 1, -1);
    Drop(*window_, 1, 2, -1);
    Drop(*window_, 1, -1, 1);
    EXPECT_EQ(window_->UndoStack()->count(), 0);
}

TEST_F(TEditorTest, TypingIsOneStepPerField) {
    OpenThree();
    // Two separate runs of typing in the same field, with nothing between them, still merge into
    // one step.
    TypeAtEnd(window_->QuestionEdit, QStringLiteral("абв"));
    TypeAtEnd(window_->QuestionEdit, QStringLiteral("где"));
    EXPECT_EQ(window_->UndoStack()->count(), 1);
    TypeAtEnd(window_->AnswerEdits[0], QStringLiteral("x"));
    EXPECT_EQ(window_->UndoStack()->count(), 2);
    // Back in the question, typing is a step of its own.
    TypeAtEnd(window_->QuestionEdit, QStringLiteral("ё"));
    EXPECT_EQ(window_->UndoStack()->count(), 3);
    // The same field of another question is another step.
    window_->SelectQuestion(1);
    TypeAtEnd(window_->QuestionEdit, QStringLiteral("ж"));
    EXPECT_EQ(window_->UndoStack()->count(), 4);
    // These two undos take back "ж" in the second question and then "ё" in the first, which leaves
    // both early runs of typing, "абвгде", in place.
    window_->UndoAction->trigger();
    window_->UndoAction->trigger();
    EXPECT_EQ(window_->Document().Question(0).Question, "Первыйабвгде");
    // The next two take back "x" in the answer and then "абвгде" at once, since it was a single
    // step.
    window_->UndoAction->trigger();
    window_->UndoAction->trigger();
    EXPECT_EQ(window_->Document().Question(0).Question, "Первый");
}

TEST_F(TEditorTest, LineBreaksPastedIntoTheQuestionBecomeBlanks) {
    OpenThree();
    window_->QuestionEdit->setFocus();
    // Ctrl+End goes to the end of the whole text; End alone would stop at the end of the line
    // shown.
    QTest::keyClick(window_->QuestionEdit, Qt::Key_End, Qt::ControlModifier);
    window_->QuestionEdit->insertPlainText(QStringLiteral("x"));
    auto* mime = new QMimeData;
    // The pair \r\n is one line break and must become one blank, not two: the three words come out
    // as "один два три".
    mime->setText(QStringLiteral("один\r\nдва\nтри"));
    window_->QuestionEdit->insertFromMimeData(mime);
    // The field reads the data without taking ownership, so it is freed here.
    delete mime;
    EXPECT_EQ(window_->Document().Question(0).Question, "Первыйxодин два три");
}

TEST_F(TEditorTest, ShortcutsReachTheWindowFromTheTextFields) {
    OpenThree();
    window_->activateWindow();
    // Qt delivers shortcuts to the active window, so the keys below would do nothing if sent
    // before the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QWidget* field = window_->AnswerEdits[1];
    // "12" goes after "Первый 2", giving "Первый 212". It is one step, so a single Ctrl+Z takes
    // both characters back.
    TypeAtEnd(field, QStringLiteral("12"));
    ASSERT_EQ(window_->Document().Question(0).Answers[1], "Первый 212");
    // Ctrl+Z in the field is the window's undo, not the field's own.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window_->Document().Question(0).Answers[1], "Первый 2");
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(window_->Document().Question(0).Answers[1], "Первый 212");
    // Ctrl+D duplicates question 0: the count goes from 3 to 4 and the copy, at index 1, becomes
    // the current question. The keys that follow rely on that position, Alt+Up going to 0 and
    // Ctrl+PageDown back to 1.
    QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(window_->Document().QuestionCount(), 4u);
    EXPECT_EQ(window_->CurrentQuestion(), 1);
    QTest::keyClick(window_->QuestionEdit, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(window_->CurrentQuestion(), 0);
    QTest::keyClick(window_->QuestionEdit, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(window_->CurrentQuestion(), 1);
    // Delete in the list takes the question out.
    window_->QuestionList->setFocus();
    // The list has to hold the focus first: in a text field, Delete erases a character instead.
    QTest::keyClick(window_->QuestionList, Qt::Key_Delete);
    EXPECT_EQ(window_->Document().QuestionCount(), 3u);
}
