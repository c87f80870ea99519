// SPDX-License-Identifier: GPL-3.0-or-later
// Edits made through the window and every one of them undone give back the test's very bytes, on
// a corpus of tests as teachers' files come: the title says nothing changed, and Ctrl+S writes
// what was opened, in its own encoding, without asking which.

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestCorpus.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <filesystem>

namespace {

// A teacher's edits of the first questions: typing in the question and in an answer, another
// right answer, a question added and one copied, one moved up and one deleted.
void EditAsATeacher(TEditorWindow& window) {
    window.SelectQuestion(0);
    TypeAtEnd(window.QuestionEdit, QStringLiteral(" ли?"));
    TypeAtEnd(window.AnswerEdits[1], QStringLiteral("ё"));
    window.AnswerEdits[3]->setFocus();
    QTest::keyClick(window.AnswerEdits[3], Qt::Key_End);
    QTest::keyClick(window.AnswerEdits[3], Qt::Key_Backspace);
    const int right = window.Document().Question(0).Right;
    window.RightButtons[right == 3 ? 1 : 2]->click();
    if (window.Document().QuestionCount() > 1) {
        window.SelectQuestion(1);
        window.RightButtons[0]->click();
        TypeAtEnd(window.QuestionEdit, QStringLiteral("!"));
    }
    window.AddAction->trigger();
    TypeAtEnd(window.QuestionEdit, QStringLiteral("Новый"));
    window.SelectQuestion(0);
    window.DuplicateAction->trigger();
    if (window.UpAction->isEnabled())
        window.UpAction->trigger();
    window.SelectQuestion(static_cast<int>(window.Document().QuestionCount()) - 1);
    window.DeleteAction->trigger();
}

} // namespace

TEST_F(TEditorTest, EditsUndoneGiveBackTheBytesOfEveryFile) {
    const std::vector<TCorpusTest> corpus = VariedTests(60, 2027);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    int edited = 0;
    for (const TCorpusTest& test : corpus) {
        SCOPED_TRACE(test.Name);
        const std::string path = dir_ / test.Name;
        if (IsEncryptedTestPath(path))
            WriteTestFile(path, test.Bytes, BuiltInCryptKey);
        else
            WriteBytes(path, test.Bytes);
        const std::string onDisk = ReadBytes(path);
        ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));

        EditAsATeacher(*window_);
        const int steps = window_->UndoStack()->count();
        ASSERT_GE(steps, 8);
        const TTextEncoding encoding = window_->Document().SourceEncoding();
        const std::string editedText = window_->Document().ToPlainText(TTextEncoding::Utf8Bom);
        while (window_->UndoStack()->canUndo())
            window_->UndoAction->trigger();
        EXPECT_FALSE(window_->isWindowModified());
        EXPECT_EQ(window_->Document().ToPlainText(encoding), test.Bytes);
        // Redone, the edits are what they were, and undone once more, gone again.
        while (window_->UndoStack()->canRedo())
            window_->RedoAction->trigger();
        EXPECT_EQ(window_->Document().ToPlainText(TTextEncoding::Utf8Bom), editedText);
        while (window_->UndoStack()->canUndo())
            window_->UndoAction->trigger();
        EXPECT_EQ(window_->Document().ToPlainText(encoding), test.Bytes);

        // Saved afresh, not left as it was.
        std::filesystem::remove(path);
        QTest::keyClick(window_->QuestionEdit, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(ReadBytes(path), onDisk);
        EXPECT_TRUE(dialogs_.YesNoQuestions.isEmpty())
            << dialogs_.YesNoQuestions.join(" | ").toStdString();
        EXPECT_TRUE(dialogs_.Errors.isEmpty()) << dialogs_.Errors.join(" | ").toStdString();
        dialogs_.YesNoQuestions.clear();
        dialogs_.Errors.clear();
        ++edited;
    }
    EXPECT_EQ(edited, 60);
}
