// SPDX-License-Identifier: GPL-3.0-or-later
// The start window: the open dialog from the button and from Ctrl+O, the refusal of a name
// that is not an existing file, and the end of the program when it is closed.

#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QDir>
#include <QPushButton>

TEST_F(TProgramTest, NameThatIsNoFileIsRefusedWithItsMessage) {
    // The name ends like a test's, so a check for mere existence would let this folder through.
    QDir(QString::fromStdString(dir_.Path().string())).mkdir("Папка.t4t");
    struct TCase {
        const char* Name;
        std::string Path;
    };
    const TCase cases[] = {
        {"missing file", dir_ / "Нет такого.t4t"},
        {"folder", dir_ / "Папка.t4t"},
        {"empty name", ""},
    };
    program_->Start();
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // The recorder only appends; without this the second row would be compared with two
        // messages.
        dialogs_.Messages.clear();
        form1_->FileOpen1Accept(QString::fromStdString(row.Path));
        // The path is put in as given: the empty name leaves two spaces in a row, "Файл  не
        // существует!".
        EXPECT_EQ(dialogs_.Messages,
                  QStringList{"Файл " + QString::fromStdString(row.Path) + " не существует!"});
        // A refused name still stays in the run, the empty one included.
        EXPECT_EQ(program_->Run().TestFileName, row.Path);
        EXPECT_TRUE(form1_->isVisible());
        EXPECT_FALSE(form2_->isVisible());
    }
}

TEST_F(TProgramTest, ButtonAndCtrlOOpenTheSameDialogInTheCurrentFolder) {
    program_->Start();
    // Qt gives a window's shortcut only to the active window, so Ctrl+O sent sooner could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1_));
    Click(form1_->Button1);
    QTest::keyClick(form1_, Qt::Key_O, Qt::ControlModifier);
    // One entry for each way in; with NextFileNames empty, the recorder answers both as cancelled.
    EXPECT_EQ(dialogs_.OpenDialogStarts, QStringList({QDir::currentPath(), QDir::currentPath()}));
    EXPECT_EQ(form1_->FileOpen1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Cancelled dialogs change nothing.
    EXPECT_TRUE(form1_->isVisible());
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
}

TEST_F(TProgramTest, ChosenTestIsOpenedFromTheDialog) {
    const std::string path = MakeTestFile(dir_, "t.t4t", QuestionSection(1, "Один", 1));
    // Queued before the click, since the recorder answers at once and takes an empty queue for a
    // cancel.
    dialogs_.NextFileNames.push_back(QString::fromStdString(path));
    program_->Start();
    Click(form1_->Button1);
    // The testing window starts the run from the event loop, not within the click, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return program_->Run().QuestionNo == 1; }));
    EXPECT_EQ(program_->Run().TestFileName, path);
    EXPECT_FALSE(form1_->isVisible());
    EXPECT_EQ(form2_->Memo1->Text(), "Один");
}

TEST_F(TProgramTest, ClosingTheStartWindowEndsTheProgramAndLeavesNoFile) {
    program_->Start();
    form1_->close();
    // Read without a wait: the callback given in MakeProgram must have run, once, before close()
    // returns.
    EXPECT_EQ(ended_, 1);
    EXPECT_TRUE(program_->Run().WorkFileName.empty());
    // No test was opened, so a wipe that finds no copy must not report an error.
    program_->WipeLeftoverCopy();
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

TEST(ApplicationIcon, HoldsTheFourSizes) {
    const QList<QSize> sizes = ApplicationIcon().availableSizes();
    // Lists compare by length and order too, so an extra size fails as surely as a missing one.
    EXPECT_EQ(sizes, QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {128, 128}}));
}
