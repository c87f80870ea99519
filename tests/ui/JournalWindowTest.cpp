// SPDX-License-Identifier: GPL-3.0-or-later
// The class journal through the windows: the name box before the test, a record for every way a
// test ends (finished, the testing window closed, the program told to go), the quiet line of a
// folder that cannot be written, and nothing at all without a [Journal] section.

#include "tests/ui/UiTestSupport.h"

#include "core/journal/JournalFolder.h"
#include "core/system/File.h"

#include <QLabel>
#include <QLineEdit>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>

#include <csignal>
#include <optional>

namespace {

namespace fs = std::filesystem;

class TJournalWindowTest : public TProgramTest {
protected:
    // The school's setting in a configuration folder of this test's own.
    void WriteSetting(const std::string& journalSection) {
        fs::create_directories(configHome_.Path() / "viradava");
        WriteBytes(configHome_ / "viradava/viradava.conf", journalSection);
    }
    void TurnJournalOn(const std::string& folder) {
        WriteSetting("[Journal]\nFolder=" + folder + "\nAskName=1\n");
    }

    std::vector<TJournalEntry> Records() const {
        return ReadJournalFolder(folder_.Path().string(), BuiltInCryptKey).Entries;
    }

    // The spool of records kept on this computer (XDG_STATE_HOME is the test run's own).
    static fs::path Spool() {
        const char* state = std::getenv("XDG_STATE_HOME");
        return fs::path(state != nullptr ? state : "") / "viradava" / "journal";
    }

    std::string TwoQuestionTest() { return MakeTestFile(dir_, "Журнал.t4t", TwoQuestions(2)); }

    TTempDir configHome_;
    TScopedEnv configEnv_{"XDG_CONFIG_HOME", configHome_.Path().string()};
    // Records kept on this computer stay with the test that kept them.
    TTempDir stateHome_;
    TScopedEnv stateEnv_{"XDG_STATE_HOME", stateHome_.Path().string()};
    TTempDir folder_;
};

// How a test is left, and what its record says then.
struct TEndCase {
    const char* Name;
    int Answers; // answered before the end
    TJournalState State;
};

TEST_F(TJournalWindowTest, EveryWayOfEndingLeavesItsRecord) {
    const TEndCase cases[] = {
        {"Finished", 2, TJournalState::Finished},
        {"TestingWindowClosed", 1, TJournalState::Abandoned},
        {"Sigterm", 1, TJournalState::Abandoned},
    };
    for (const TEndCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TTempDir folder;
        TurnJournalOn(folder.Path().string());
        MakeProgram();
        ended_ = 0;
        dialogs_.PupilNameAsks = 0;
        dialogs_.NextPupilNames = {{QStringLiteral("Иванова Мария"), QStringLiteral("7 «А»")}};
        ASSERT_TRUE(Open(TwoQuestionTest()));
        EXPECT_EQ(dialogs_.PupilNameAsks, 1);
        for (int k = 1; k <= row.Answers; ++k)
            Answer(1);
        if (row.State == TJournalState::Finished) {
            ASSERT_TRUE(WaitForResult());
            // Delivered into the folder: nothing to say, and the window is as without a journal.
            EXPECT_EQ(form31_->JournalLine, nullptr);
            EXPECT_EQ(form31_->height(), 577);
        } else if (std::string(row.Name) == "Sigterm") {
            std::raise(SIGTERM);
            EXPECT_TRUE(QTest::qWaitFor([this] { return ended_ == 1; }));
        } else {
            form2_->close();
            EXPECT_EQ(ended_, 1);
        }
        const std::vector<TJournalEntry> records =
            ReadJournalFolder(folder.Path().string(), BuiltInCryptKey).Entries;
        ASSERT_EQ(records.size(), 1u);
        const TJournalRecord& record = records[0].Record;
        EXPECT_FALSE(records[0].Edited);
        EXPECT_EQ(record.PupilName, "Иванова Мария");
        EXPECT_EQ(record.PupilClass, "7 «А»");
        EXPECT_EQ(record.TestFile, "Журнал.t4t");
        EXPECT_EQ(record.State, row.State);
        EXPECT_EQ(record.Answers.size(), static_cast<std::size_t>(row.Answers));
        if (row.State == TJournalState::Finished) {
            ASSERT_TRUE(record.Result.has_value());
            EXPECT_EQ(record.Result->Total, "2");
            EXPECT_EQ(record.Result->Right, "1");
            EXPECT_EQ(record.Result->Grade, "2");
        } else {
            EXPECT_FALSE(record.Result.has_value());
        }
        EXPECT_TRUE(dialogs_.Errors.isEmpty());
    }
}

// Left in the middle, the test's plain copy is wiped before the record says so: that write may
// wait 3 s for a share that stopped answering, and the copy must not wait with it.
TEST_F(TJournalWindowTest, TheCopyIsWipedBeforeTheRecordOfALeftTestIsWritten) {
    for (const std::string way : {"TestingWindowClosed", "Sigterm"}) {
        SCOPED_TRACE(way);
        MakeProgram();
        ended_ = 0;
        program_->Start();
        std::string copy;
        int leftWrites = 0;
        bool copyThere = false;
        TJournalOptions options;
        options.FolderWrite = [&](const std::string& fileName, const std::string& bytes) {
            if (bytes.find("\"abandoned\"") != std::string::npos) {
                ++leftWrites;
                copyThere = fs::exists(copy);
            }
            TAtomicFile file(fileName, 0640);
            file.Write(bytes.data(), bytes.size());
            file.Commit();
        };
        program_->Journal() = TJournal(TJournalSetting{folder_.Path().string(), false}, options);
        form1_->FileOpen1Accept(QString::fromStdString(TwoQuestionTest()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return program_->Run().QuestionNo >= 1; }));
        copy = program_->Run().WorkFileName;
        ASSERT_TRUE(fs::exists(copy));
        Answer(1);
        if (way == "Sigterm") {
            std::raise(SIGTERM);
            EXPECT_TRUE(QTest::qWaitFor([this] { return ended_ == 1; }));
        } else {
            form2_->close();
        }
        EXPECT_EQ(leftWrites, 1);
        EXPECT_FALSE(copyThere);
        EXPECT_FALSE(fs::exists(copy));
    }
}

TEST_F(TJournalWindowTest, AFolderThatCannotBeWrittenGivesTheQuietLineAndTheTestGoesOn) {
    // A file where the folder should be: no account, root's included, can write into it.
    const std::string blocker = dir_ / "не папка";
    WriteBytes(blocker, "");
    TurnJournalOn(blocker + "/journal");
    dialogs_.NextPupilNames = {{QStringLiteral("Петров Пётр"), QStringLiteral("9б")}};
    ASSERT_TRUE(Open(TwoQuestionTest()));
    Answer(1);
    Answer(2);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(form31_->Label9->text(), "5");
    ASSERT_NE(form31_->JournalLine, nullptr);
    EXPECT_FALSE(form31_->JournalLine->text().isEmpty());
    EXPECT_TRUE(form31_->JournalLine->isVisible());
    // Below every control of the layout, inside the window.
    for (const QWidget* control :
         form31_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control != form31_->JournalLine && control->isVisible()) {
            EXPECT_GT(form31_->JournalLine->y(), control->geometry().bottom())
                << control->objectName().toStdString();
        }
    }
    EXPECT_LE(form31_->JournalLine->geometry().bottom(), form31_->height());
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
}

TEST_F(TJournalWindowTest, WithoutTheSettingNoBoxAndNothingWritten) {
    ASSERT_TRUE(Open(TwoQuestionTest()));
    Answer(1);
    Answer(2);
    ASSERT_TRUE(WaitForResult());
    EXPECT_EQ(dialogs_.PupilNameAsks, 0);
    EXPECT_EQ(form31_->JournalLine, nullptr);
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
    EXPECT_FALSE(fs::exists(Spool()));
}

TEST_F(TJournalWindowTest, GoingBackFromTheNameBoxLeavesTheStartWindowAsItWas) {
    TurnJournalOn(folder_.Path().string());
    program_->Start();
    form1_->FileOpen1Accept(QString::fromStdString(TwoQuestionTest()));
    EXPECT_EQ(dialogs_.PupilNameAsks, 1);
    EXPECT_TRUE(form1_->isVisible());
    EXPECT_FALSE(form2_->isVisible());
    EXPECT_EQ(program_->Run().QuestionNo, 0);
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
}

TEST_F(TJournalWindowTest, ABrokenSectionIsShownAndTheTestGoesOnWithoutAJournal) {
    WriteSetting("[Journal]\nFolder=relative/folder\n");
    ASSERT_TRUE(Open(TwoQuestionTest()));
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains(QStringLiteral("relative/folder")));
    EXPECT_EQ(dialogs_.PupilNameAsks, 0);
    EXPECT_FALSE(program_->Journal().Enabled());
}

// A setting the program cannot read leaves the school's journal unknown: the pupil hears of it
// when the program starts, before any test is chosen, and again when one is opened.
TEST_F(TJournalWindowTest, ASettingThatCannotBeReadIsShownAtTheStart) {
    // A folder in the file's place: unreadable even for root.
    const std::string setting = configHome_ / "viradava/viradava.conf";
    fs::create_directories(setting);
    program_->Start();
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_TRUE(dialogs_.Errors[0].contains(QString::fromStdString(setting)))
        << dialogs_.Errors[0].toStdString();
    EXPECT_TRUE(form1_->isVisible());
    EXPECT_FALSE(program_->Journal().Enabled());
}

// The school's policy, whose [Journal] a setting of the pupil's own cannot switch off.
TEST_F(TJournalWindowTest, ThePolicysJournalAsksTheNameWhateverThePupilsSetting) {
    TTempDir policyDir;
    WriteBytes(policyDir / "policy.conf",
               "[Journal]\nFolder=" + folder_.Path().string() + "\nAskName=1\n");
    Platform::SetPolicyFileForTests(policyDir / "policy.conf");
    WriteSetting("[Key]\nMultiplier=52845\nIncrement=22719\nStartKey=0x5A3C\n");
    dialogs_.NextPupilNames = {{QStringLiteral("Петров Пётр"), QStringLiteral("7Б")}};
    const bool opened = Open(TwoQuestionTest());
    Platform::SetPolicyFileForTests(NoPolicyFile());
    ASSERT_TRUE(opened);
    EXPECT_EQ(dialogs_.PupilNameAsks, 1);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].Record.PupilName, "Петров Пётр");
}

TEST_F(TJournalWindowTest, WithoutAskNameNoBoxButARecord) {
    WriteSetting("[Journal]\nFolder=" + folder_.Path().string() + "\nAskName=0\n");
    ASSERT_TRUE(Open(TwoQuestionTest()));
    EXPECT_EQ(dialogs_.PupilNameAsks, 0);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].Record.State, TJournalState::InProgress);
}

// Types text into the widget key by key; Qt Test's own keyClicks knows ASCII only.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The real box, driven from the keyboard as the pupil would.
TEST(PupilNameDialog, TheKeyboardAloneFillsItAndEscapeGoesBack) {
    struct TCase {
        const char* Name;
        QString NameTyped;
        QString ClassTyped;
        Qt::Key LastKey; // after the class
        bool StaysOpen;  // after that key: the pupil goes back with Escape then
        std::optional<TPupilName> Result;
    };
    const QString longName(150, QChar(u'я'));
    const TCase cases[] = {
        {"Trimmed", QStringLiteral("  Сидоров Илья "), QStringLiteral(" 5в  "), Qt::Key_Return,
         false, TPupilName{QStringLiteral("Сидоров Илья"), QStringLiteral("5в")}},
        {"AtMostAHundredCharacters", longName, QStringLiteral("11"), Qt::Key_Enter, false,
         TPupilName{QString(100, QChar(u'я')), QStringLiteral("11")}},
        {"EscapeGoesBack", QStringLiteral("Сидоров Илья"), QStringLiteral("5в"), Qt::Key_Escape,
         false, std::nullopt},
        {"NameOfSpacesIsEmpty", QStringLiteral("   "), QStringLiteral("5в"), Qt::Key_Return, true,
         std::nullopt},
        {"EmptyClass", QStringLiteral("Сидоров Илья"), QString(), Qt::Key_Return, true,
         std::nullopt},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        bool enterMovedOn = false;
        bool stillOpen = false;
        bool okEnabled = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TPupilNameDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), ApplicationTitle());
            EXPECT_EQ(dialog->NameEdit->accessibleName(), "Фамилия и имя");
            EXPECT_EQ(dialog->ClassEdit->accessibleName(), "Класс");
            // The name field has the keyboard first.
            ASSERT_EQ(dialog->focusWidget(), dialog->NameEdit);
            TypeText(dialog->focusWidget(), row.NameTyped);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            enterMovedOn = dialog->focusWidget() == dialog->ClassEdit;
            TypeText(dialog->focusWidget(), row.ClassTyped);
            okEnabled = dialog->OkButton->isEnabled();
            QTest::keyClick(dialog->focusWidget(), row.LastKey);
            stillOpen = dialog->isVisible();
            if (stillOpen)
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        });
        const std::optional<TPupilName> result = ExecPupilNameDialog(nullptr);
        EXPECT_TRUE(enterMovedOn);
        EXPECT_EQ(stillOpen, row.StaysOpen);
        // The button starts the test only when both fields hold more than spaces.
        EXPECT_EQ(okEnabled, !row.StaysOpen);
        ASSERT_EQ(result.has_value(), row.Result.has_value());
        if (result) {
            EXPECT_EQ(result->Name, row.Result->Name);
            EXPECT_EQ(result->ClassName, row.Result->ClassName);
        }
    }
}

// A name with ESC, BEL or a turn of direction in it, pasted, dropped or committed by an input
// method, would reach the teacher's terminal through the journal: the box refuses it.
TEST(PupilNameDialog, ControlCharactersAreRefused) {
    const QString controlled[] = {
        QStringLiteral("Сидоров\x1b[2J Илья"),  QStringLiteral("Сидоров Илья\a"),
        QString::fromUtf8("Сидоров \u202eялИ"), QString::fromUtf8("Сидоров\u2066 Илья"),
        QStringLiteral("Сидоров\nИлья"),        QString::fromUtf8("Сидоров\xC2\x85Илья"),
    };
    for (const QString& text : controlled) {
        SCOPED_TRACE(text.toStdString());
        TPupilNameDialog dialog;
        dialog.ClassEdit->insert(QStringLiteral("5в"));
        dialog.NameEdit->insert(QStringLiteral("Сидоров"));
        dialog.NameEdit->selectAll();
        dialog.NameEdit->insert(text);
        EXPECT_EQ(dialog.NameEdit->text(), QStringLiteral("Сидоров"));
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(dialog.ClassEdit, &commit);
        EXPECT_EQ(dialog.ClassEdit->text(), QStringLiteral("5в"));
        // Even set from outside the keyboard's way, such a name starts no test.
        dialog.NameEdit->setText(text);
        EXPECT_FALSE(dialog.Entered().has_value());
        EXPECT_FALSE(dialog.OkButton->isEnabled());
    }
    TPupilNameDialog dialog;
    dialog.NameEdit->insert(QStringLiteral("Д'Артаньян-Ёлкин (мл.)"));
    dialog.ClassEdit->insert(QStringLiteral("7«А»"));
    EXPECT_TRUE(dialog.Entered().has_value());
}

} // namespace
