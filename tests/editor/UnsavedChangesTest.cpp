// SPDX-License-Identifier: GPL-3.0-or-later
// The question about unsaved changes on close, open and new, answered through the editor's
// dialogs: Save writes the test and goes on, Discard goes on without writing, Cancel stays.

#include "core/cipher/TestFile.h"
#include "tests/editor/EditorTestSupport.h"

#include <QAction>
#include <QLineEdit>

struct TUnsavedCase {
    const char* Name;
    const char* Step; // "close", "open", "new"
    TSaveChoice Choice;
    bool Saved;  // the edit reached the file
    bool WentOn; // the window closed, the other test opened, the new test began
};

void PrintTo(const TUnsavedCase& row, std::ostream* out) {
    *out << row.Name;
}

class TUnsavedChangesTest : public TEditorTest,
                            public ::testing::WithParamInterface<TUnsavedCase> {};

TEST_P(TUnsavedChangesTest, AnswerDecides) {
    const TUnsavedCase& row = GetParam();
    const std::string path = OpenThree("Физика.t4t");
    const std::string next = MakeTest("Химия.t4t", ThreeQuestions());
    window_->AnswerEdits[3]->setText(QStringLiteral("изменённый ответ"));
    dialogs_.SaveChoices.push_back(row.Choice);

    const std::string step = row.Step;
    bool wentOn = false;
    if (step == "close") {
        wentOn = window_->close();
    } else if (step == "open") {
        dialogs_.OpenNames.push_back(QString::fromStdString(next));
        window_->OpenAction->trigger();
        wentOn = window_->FilePath() == QString::fromStdString(next);
    } else {
        window_->NewAction->trigger();
        wentOn = window_->FilePath().isEmpty();
    }

    EXPECT_EQ(dialogs_.SaveQuestions,
              QStringList{QStringLiteral("Сохранить изменения в Физика.t4t?")});
    EXPECT_EQ(wentOn, row.WentOn);
    const TTestDocument onDisk = LoadTestFile(path, BuiltInCryptKey);
    EXPECT_EQ(onDisk.Question(0).Answers[3] == "изменённый ответ", row.Saved);
    if (!row.WentOn) {
        // Cancel: the edit is still there, unsaved, and can still be undone.
        EXPECT_EQ(window_->Document().Question(0).Answers[3], "изменённый ответ");
        EXPECT_TRUE(window_->isWindowModified());
        EXPECT_TRUE(window_->UndoStack()->canUndo());
    } else if (step != "close") {
        EXPECT_FALSE(window_->isWindowModified());
        EXPECT_FALSE(window_->UndoStack()->canUndo());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TUnsavedChangesTest,
    ::testing::Values(TUnsavedCase{"CloseSave", "close", TSaveChoice::Save, true, true},
                      TUnsavedCase{"CloseDiscard", "close", TSaveChoice::Discard, false, true},
                      TUnsavedCase{"CloseCancel", "close", TSaveChoice::Cancel, false, false},
                      TUnsavedCase{"OpenSave", "open", TSaveChoice::Save, true, true},
                      TUnsavedCase{"OpenDiscard", "open", TSaveChoice::Discard, false, true},
                      TUnsavedCase{"OpenCancel", "open", TSaveChoice::Cancel, false, false},
                      TUnsavedCase{"NewSave", "new", TSaveChoice::Save, true, true},
                      TUnsavedCase{"NewDiscard", "new", TSaveChoice::Discard, false, true},
                      TUnsavedCase{"NewCancel", "new", TSaveChoice::Cancel, false, false}),
    [](const ::testing::TestParamInfo<TUnsavedCase>& info) { return info.param.Name; });

TEST_F(TEditorTest, NothingIsAskedWithoutChanges) {
    OpenThree();
    // An edit undone is no change.
    window_->AnswerEdits[0]->setText(QStringLiteral("x"));
    window_->UndoAction->trigger();
    EXPECT_TRUE(window_->close());
    EXPECT_TRUE(dialogs_.SaveQuestions.isEmpty());
}

TEST_F(TEditorTest, SaveThatFailsKeepsTheWindowOpen) {
    // A new test whose save dialog is cancelled: nothing saved, so nothing closes.
    window_->AnswerEdits[0]->setText(QStringLiteral("ответ"));
    dialogs_.SaveChoices.push_back(TSaveChoice::Save);
    EXPECT_FALSE(window_->close());
    EXPECT_EQ(dialogs_.SaveDialogs, 1);
    EXPECT_TRUE(window_->isWindowModified());
}
