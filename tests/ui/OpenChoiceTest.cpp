// SPDX-License-Identifier: GPL-3.0-or-later
// What the pupil chose in the open dialog and what the program says of it: a name typed that
// does not exist reaches the start window's own message instead of Qt's box, a folder typed
// still opens in the dialog, and a name that is there but no regular file is called that.

#include "tests/ui/ModalDriver.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/OpenDialog.h"

#include <QDir>
#include <QLineEdit>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

// Types the name into the dialog's name field and presses Enter, as the pupil does.
void TypeAndEnter(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    // The field has the focus, as when the pupil types: Qt then lets go of the rows that an
    // earlier name selected.
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A socket file bound at path; the descriptor is closed, the name stays.
bool MakeSocketFile(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

TEST_F(TProgramTest, NameThatIsThereButNoRegularFileIsCalledSo) {
    ASSERT_EQ(::mkfifo((dir_ / "Канал.t4t").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSocketFile(dir_ / "s.t4t"));
    std::filesystem::create_symlink(dir_ / "Канал.t4t", dir_ / "Ссылка на канал.t4t");
    struct TCase {
        const char* Name;
        std::string Path;
    };
    const TCase cases[] = {
        {"named pipe", dir_ / "Канал.t4t"},
        {"socket", dir_ / "s.t4t"},
        {"device", "/dev/null"},
        {"symlink to a named pipe", dir_ / "Ссылка на канал.t4t"},
    };
    program_->Start();
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        dialogs_.Messages.clear();
        form1_->FileOpen1Accept(QString::fromStdString(row.Path));
        EXPECT_EQ(dialogs_.Messages, QStringList{"Файл " + QString::fromStdString(row.Path) +
                                                 " не является обычным файлом!"});
        EXPECT_TRUE(form1_->isVisible());
        EXPECT_FALSE(form2_->isVisible());
    }
    // A symlink that leads nowhere names nothing that exists.
    std::filesystem::create_symlink(dir_ / "Нигде.t4t", dir_ / "Ссылка в никуда.t4t");
    dialogs_.Messages.clear();
    const QString dangling = QString::fromStdString(dir_ / "Ссылка в никуда.t4t");
    form1_->FileOpen1Accept(dangling);
    EXPECT_EQ(dialogs_.Messages, QStringList{"Файл " + dangling + " не существует!"});
}

TEST(OpenDialog, AMissingNameTypedGetsTheProgramsOwnMessage) {
    TTempDir dir;
    const QString missing = QString::fromStdString(dir / "Нет такого.t4t");
    TQtDialogs dialogs;
    int ended = 0;
    TProgram program(
        dialogs, [] { return BuiltInCryptKey; }, [&] { ++ended; });
    program.Start();
    int shownAgain = 0;
    TModalDriver driver([&](QFileDialog& dialog, int seen) {
        if (seen == 1) {
            TypeAndEnter(dialog, missing);
        } else {
            // Still up after Enter: the dialog refused the name by itself.
            ++shownAgain;
            dialog.reject();
        }
    });
    program.Form1()->FileOpen1Execute();
    EXPECT_EQ(driver.Boxes, QStringList{"Ученик - Viradava: Файл " + missing + " не существует!"});
    EXPECT_EQ(shownAgain, 0);
    EXPECT_EQ(program.Run().TestFileName, missing.toStdString());
    EXPECT_TRUE(program.Form1()->isVisible());
    EXPECT_EQ(ended, 0);
}

TEST(OpenDialog, AFolderTypedOpensInTheDialogAndAnExistingTestIsChosen) {
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / "Папка");
    const QString folder = QString::fromStdString(dir / "Папка");
    const QString test = QString::fromStdString(MakeTestFile(dir, "Папка/t.t4t", TwoQuestions(2)));
    TOpenDialog dialog(nullptr, QString::fromStdString(dir.Path().string()));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    TypeAndEnter(dialog, folder);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.directory().absolutePath(), folder);
    // Emptied for the next name, which would otherwise be added to the folder's.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), "");

    TypeAndEnter(dialog, QStringLiteral("t.t4t"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{test});
}
