// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and saving through the window's own actions: the examples come back byte for byte,
// the title names the file, foreign files and other keys open nothing, and a letter beyond
// Windows-1251 is asked about before the test is saved in UTF-8.

#include "core/cipher/TestFile.h"
#include "tests/editor/EditorTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Examples() {
    std::vector<fs::path> paths;
    for (const char* dir : {VIRADAVA_EXAMPLES_SOURCE, VIRADAVA_EXAMPLES_BUILT}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            // The build script shares the .txt ending with the sources; without the exclusion by
            // name it would be counted as an example and opened as a test.
            if (ext == ".t4t" || (ext == ".txt" && entry.path().filename() != "CMakeLists.txt"))
                paths.push_back(entry.path());
        }
    }
    return paths;
}

} // namespace

TEST_F(TEditorTest, OpensAndSavesEveryExampleUnchanged) {
    const std::vector<fs::path> examples = Examples();
    // Three sources and the three tests made of them.
    ASSERT_EQ(examples.size(), 6u);
    // One window serves all the rounds, so each example is opened over the one before it, and the
    // recorder gathers whatever was said in any of them.
    for (const fs::path& example : examples) {
        SCOPED_TRACE(example.string());
        const std::string copy = dir_ / example.filename().string();
        // Saving happens on a copy, so the examples stay as they are. Overwriting is allowed
        // because two folders feed one temporary folder, and a repeated file name would otherwise
        // make the copy throw.
        fs::copy_file(example, copy, fs::copy_options::overwrite_existing);
        const std::string before = ReadBytes(copy);
        // The open action gets its path from the recorder's queue, so the name has to be pushed
        // before the trigger; with an empty queue the recorder answers as a cancelled dialog does.
        dialogs_.OpenNames.push_back(QString::fromStdString(copy));
        window_->OpenAction->trigger();
        // Stops the test here if the open failed, since the save below would then go to the file
        // left from the previous round and the comparison would say nothing about this one.
        ASSERT_EQ(window_->FilePath(), QString::fromStdString(copy));
        EXPECT_GT(window_->Document().QuestionCount(), 1u);
        window_->SaveAction->trigger();
        EXPECT_EQ(ReadBytes(copy), before);
        EXPECT_FALSE(window_->isWindowModified());
    }
    // Checked once after the loop because the recorder's lists are not cleared between rounds: one
    // error, question or save dialog in any of the six shows up here.
    EXPECT_TRUE(dialogs_.Errors.isEmpty()) << dialogs_.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs_.YesNoQuestions.isEmpty());
    EXPECT_EQ(dialogs_.SaveDialogs, 0);
}

TEST_F(TEditorTest, TitleCarriesTheFileNameAndTheUnsavedMark) {
    // The [*] is Qt's placeholder for the unsaved mark. windowTitle() returns it literally whether
    // or not the test is changed, so the mark itself is checked through isWindowModified().
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Новый тест[*] - Редактор тестов - Viradava"));
    EXPECT_FALSE(window_->isWindowModified());
    OpenThree("Физика.t4t");
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Физика.t4t[*] - Редактор тестов - Viradava"));
    EXPECT_FALSE(window_->isWindowModified());
    window_->AnswerEdits[0]->setText(QStringLiteral("другой"));
    EXPECT_TRUE(window_->isWindowModified());
    window_->UndoAction->trigger();
    // Undo brings the test back to the state it was opened in, so the mark goes; redo leaves that
    // state and the mark returns. The save below then makes the redone state the unmodified one.
    EXPECT_FALSE(window_->isWindowModified());
    window_->RedoAction->trigger();
    EXPECT_TRUE(window_->isWindowModified());
    window_->SaveAction->trigger();
    EXPECT_FALSE(window_->isWindowModified());
    // Undone past the save, the test differs from the file again.
    window_->UndoAction->trigger();
    EXPECT_TRUE(window_->isWindowModified());
}

TEST_F(TEditorTest, TestOfAnotherKeyOpensNothingUntilItsKeyIsGiven) {
    const std::string first = OpenThree("Первый.t4t");
    // The middle number is 7982 in decimal, the form in which the status line is searched for it
    // below; 40503 and 12345 are searched for as written.
    const TCryptKey schoolKey{40503, 0x1F2E, 12345};
    const std::string other = MakeTest("Другой.t4t", ThreeQuestions(), schoolKey);

    EXPECT_FALSE(window_->OpenFile(QString::fromStdString(other)));
    ASSERT_EQ(dialogs_.Errors.size(), 1);
    EXPECT_EQ(dialogs_.Errors[0],
              QStringLiteral("Файл «%1» не открыт: это не тест, или он зашифрован ключом другой "
                             "школы. Если тест сделан с ключом другой школы, задайте этот ключ в "
                             "меню «Файл → Ключ школы…».")
                  .arg(QString::fromStdString(other)));
    // A refused open must leave the window on the earlier test, with both its path and its title,
    // so that a later save cannot land in the refused file.
    EXPECT_EQ(window_->FilePath(), QString::fromStdString(first));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Первый.t4t[*] - Редактор тестов - Viradava"));

    // The key dialog is answered from this queue, and an empty queue would count as a cancelled
    // dialog, leaving the session without a key.
    dialogs_.Keys.push_back(schoolKey);
    window_->KeyAction->trigger();
    ASSERT_EQ(window_->SessionKey(), std::optional<TCryptKey>(schoolKey));
    // The status line says that a typed key is in force, never the key itself.
    for (const char* number : {"40503", "12345", "7982"})
        EXPECT_FALSE(window_->KeyStatus->text().contains(QLatin1String(number)));
    EXPECT_TRUE(window_->OpenFile(QString::fromStdString(other)));
    EXPECT_EQ(window_->Document().Question(1).Question, "Второй");
    // Saved with the same key it was opened with.
    window_->AnswerEdits[0]->setText(QStringLiteral("Второй, иначе"));
    window_->SaveAction->trigger();
    // Decrypting with the school key shows which key the save used. The text is looked for as
    // Windows-1251 bytes because every letter of it fits that encoding.
    EXPECT_NE(DecryptBytes(ReadBytes(other), schoolKey).find(Cp1251("Второй, иначе")),
              std::string::npos);
}

TEST_F(TEditorTest, FileThatIsNoTestOpensNothing) {
    const std::string first = OpenThree();
    struct TCase {
        const char* Name;
        // A std::string and not a pointer, so that a row may hold raw bytes with an explicit
        // length: the noise row takes 14, its thirteen written bytes and the literal's closing
        // null.
        std::string Bytes;
    } cases[] = {
        {"Шум.t4t", std::string("\x13\x99\xFE\x01 noise \x7F\x80", 14)},
        {"Письмо.txt", "Здравствуйте!\nЭто не тест.\n"},
        {"Пусто.t4t", ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::string path = dir_ / row.Name;
        WriteBytes(path, row.Bytes);
        // Cleared in each round so that the count of one below belongs to this row alone.
        dialogs_.Errors.clear();
        EXPECT_FALSE(window_->OpenFile(QString::fromStdString(path)));
        ASSERT_EQ(dialogs_.Errors.size(), 1);
        // Said without the sections of the file's form.
        EXPECT_FALSE(dialogs_.Errors[0].contains(QStringLiteral("[INFO]")));
        EXPECT_FALSE(dialogs_.Errors[0].contains(QStringLiteral("[Question_1]")));
        EXPECT_TRUE(dialogs_.Errors[0].contains(QStringLiteral("это не тест")));
        EXPECT_EQ(window_->FilePath(), QString::fromStdString(first));
        EXPECT_EQ(window_->Document().QuestionCount(), 3u);
    }
}

// The question names the letter in a teacher's words, without the names of encodings; saving is
// its default, and declining it says that nothing was saved.
TEST_F(TEditorTest, LetterBeyondWindows1251IsAskedAboutThenSavedInUtf8) {
    const std::string path = OpenThree("Татарский.t4t");
    const std::string before = ReadBytes(path);
    // Questions and answer fields are counted from 0 here, while the teacher's message and the
    // file count from 1: index 1 is «вопрос 2», and field 2 is saved as Answer_3.
    window_->SelectQuestion(1);
    window_->AnswerEdits[2]->setText(QStringLiteral("әни"));

    // The refusal has to be queued, because the recorder answers yes when its queue is empty.
    dialogs_.YesNoAnswers.push_back(false);
    window_->SaveAction->trigger();
    ASSERT_EQ(dialogs_.YesNoQuestions.size(), 1);
    EXPECT_EQ(dialogs_.YesNoQuestions[0],
              QStringLiteral("В вопросе 2 есть буква «ә», которой нет в прежней записи тестов. "
                             "Чтобы она сохранилась, тест будет записан по-новому: программа "
                             "ученика этой версии прочтёт его, а старые версии покажут вместо букв "
                             "непонятные знаки. Сохранить тест так?"));
    // The Russian entries are word stems, so they match with any ending, as «кодировк» does in
    // both «кодировка» and «кодировке».
    for (const char* jargon : {"UTF", "Windows", "1251", "кодировк", "метк", "BOM"})
        EXPECT_FALSE(dialogs_.YesNoQuestions[0].contains(QString::fromUtf8(jargon))) << jargon;
    EXPECT_EQ(dialogs_.YesNoButtons, QStringList{QStringLiteral("Сохранить | Не сохранять")});
    // Declining leaves the file byte for byte as it was and the edit still unsaved in the window,
    // so the same save can be tried again.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(window_->isWindowModified());
    EXPECT_EQ(dialogs_.Messages,
              QStringList{QStringLiteral("Тест не сохранён. Чтобы сохранить его в прежней записи, "
                                         "замените букву «ә».")});

    dialogs_.YesNoAnswers.push_back(true);
    window_->SaveAction->trigger();
    const std::string plain = DecryptBytes(ReadBytes(path), BuiltInCryptKey);
    // The mark is part of the encrypted content, so it is visible only after decryption: the first
    // three bytes of the plain text.
    EXPECT_EQ(plain.substr(0, 3), std::string(Utf8Bom));
    EXPECT_NE(plain.find("Answer_3=әни"), std::string::npos);
    EXPECT_FALSE(window_->isWindowModified());
}

TEST_F(TEditorTest, NewTestIsSavedUnderTheChosenNameWithTheT4tEnding) {
    window_->QuestionEdit->setPlainText(QStringLiteral("Сколько будет 2+2?"));
    // The answers become 3, 4, 5 and 6, so the button at index 1 marks «4». The file counts right
    // answers from 1, hence Right is 2 while the same answer is Answers[1].
    for (int k = 0; k < 4; ++k)
        window_->AnswerEdits[k]->setText(QString::number(k + 3));
    window_->RightButtons[1]->click();
    // The name is given without an ending, and the file is then expected at the same path with
    // .t4t added.
    dialogs_.SaveNames.push_back(QString::fromStdString(dir_ / "Счёт"));
    window_->SaveAction->trigger();
    const std::string path = dir_ / "Счёт.t4t";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Счёт.t4t[*] - Редактор тестов - Viradava"));
    const TTestDocument saved = LoadTestFile(path, BuiltInCryptKey);
    ASSERT_EQ(saved.QuestionCount(), 1u);
    EXPECT_EQ(saved.Question(0).Question, "Сколько будет 2+2?");
    EXPECT_EQ(saved.Question(0).Answers[1], "4");
    EXPECT_EQ(saved.Question(0).Right, 2);
}

TEST_F(TEditorTest, CommandLineOpensOneTest) {
    const std::string path = MakeTest("Физика.t4t", ThreeQuestions());
    const QString name = QString::fromStdString(path);
    window_->OpenFromCommandLine({});
    EXPECT_TRUE(window_->FilePath().isEmpty());
    // Two names open nothing, even when both are the same file; one message is shown instead. The
    // count of one below covers both calls, so the empty list before it stayed silent.
    window_->OpenFromCommandLine({name, name});
    EXPECT_TRUE(window_->FilePath().isEmpty());
    ASSERT_EQ(dialogs_.Messages.size(), 1);
    EXPECT_TRUE(dialogs_.Messages[0].contains(QStringLiteral("только один тест")));
    window_->OpenFromCommandLine({name});
    EXPECT_EQ(window_->FilePath(), name);
    EXPECT_EQ(window_->Document().QuestionCount(), 3u);
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

// Which encoding a save takes: the file's own while nothing changed, Windows-1251 when every
// letter fits, UTF-8 with a mark when one does not (after asking), and a UTF-8 source stays so.
TEST_F(TEditorTest, SaveKeepsOrChoosesTheEncoding) {
    const std::string utf8 = ThreeQuestions();
    const std::string bom = std::string(Utf8Bom) + utf8;
    struct TCase {
        const char* Name;
        std::string Bytes;    // the file as it was
        bool Encrypted;       // a .t4t
        const char* NewText;  // typed into question 1's answer а), or nullptr for no edit
        // Compared as a prefix only. The ten bytes of the first row are the three of the mark, the
        // six of "[INFO]" and a carriage return. "[INFO]" is the same in both encodings, so at the
        // start of a file it shows that no mark was written.
        std::string Expected; // the first bytes of the saved plain text
        bool Asked;
    } cases[] = {
        {"UnchangedBomTest", bom, true, nullptr, bom.substr(0, 10), false},
        {"EditedBomTestThatFits", bom, true, "Да", Cp1251("[INFO]"), false},
        {"EditedTestThatDoesNotFit", Cp1251(utf8), true, "Иә", std::string(Utf8Bom), true},
        {"EditedUtf8SourceStaysUtf8", utf8, false, "Ещё", "[INFO]\r\nNumberOfQuestions=3\r\n[Q",
         false},
        {"EditedUtf8SourceWithALetterOutside", utf8, false, "ә", "[INFO]", false},
        {"EditedCp1251SourceThatFits", Cp1251(utf8), false, "Да", Cp1251("[INFO]"), false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::string path = dir_ / (std::string(row.Name) + (row.Encrypted ? ".t4t" : ".txt"));
        if (row.Encrypted)
            WriteTestFile(path, row.Bytes, BuiltInCryptKey);
        else
            WriteBytes(path, row.Bytes);
        dialogs_.YesNoQuestions.clear();
        // Queued for every row, though only one row is expected to ask. The unused answers are
        // dropped after the save, so that none is left over for the next row.
        dialogs_.YesNoAnswers.push_back(true);
        ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
        if (row.NewText != nullptr)
            window_->AnswerEdits[0]->setText(QString::fromUtf8(row.NewText));
        else
            window_->AnswerEdits[0]->setText(window_->AnswerEdits[0]->text()); // no change
        window_->SaveAction->trigger();
        dialogs_.YesNoAnswers.clear();
        EXPECT_EQ(dialogs_.YesNoQuestions.size(), row.Asked ? 1 : 0);
        std::string saved = ReadBytes(path);
        if (row.Encrypted)
            saved = DecryptBytes(saved, BuiltInCryptKey);
        EXPECT_EQ(saved.substr(0, row.Expected.size()), row.Expected);
        // Without an edit the whole file must come back, mark included. With one, the answer is
        // read back through the loader, which gives UTF-8 whatever the file's encoding, so it can
        // be compared with the typed text directly.
        if (row.NewText == nullptr)
            EXPECT_EQ(saved, row.Bytes);
        else
            EXPECT_EQ(LoadTestFile(path, BuiltInCryptKey).Question(0).Answers[0], row.NewText);
        EXPECT_FALSE(window_->isWindowModified());
    }
}

// The save and PDF dialogs open beside the test; for a new test, in the folder of the last file
// opened, else the documents folder: never wherever the program was started.
TEST_F(TEditorTest, SaveAndPdfDialogsOpenBesideTheTest) {
    const auto folderOf = [](const QString& path) { return QFileInfo(path).absolutePath(); };
    // Nothing opened yet: the documents folder or the home folder, named in full.
    window_->SaveAsAction->trigger();
    // No save names are queued, so each dialog counts as cancelled: nothing is written, and only
    // the suggested paths are recorded, in the order of the triggers.
    window_->SheetPdfAction->trigger();
    ASSERT_EQ(dialogs_.SaveSuggestions.size(), 2);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString& suggested : dialogs_.SaveSuggestions) {
        EXPECT_TRUE(QFileInfo(suggested).isAbsolute()) << suggested.toStdString();
        // Either folder is accepted, as the documents location depends on the machine the test
        // runs on.
        EXPECT_TRUE(folderOf(suggested) == QFileInfo(documents).absoluteFilePath() ||
                    folderOf(suggested) == QDir::homePath())
            << suggested.toStdString();
    }
    EXPECT_EQ(QFileInfo(dialogs_.SaveSuggestions[0]).fileName(), QStringLiteral("Новый тест.t4t"));

    const QString dir = QString::fromStdString(dir_.Path().string());
    OpenThree("Физика.t4t");
    dialogs_.SaveSuggestions.clear();
    window_->SaveAsAction->trigger();
    window_->SheetPdfAction->trigger();
    window_->KeyPdfAction->trigger();
    // The suggestions follow the open file's name without its ending: the sheet takes .pdf and the
    // key sheet adds « - ключ» before it, so the two do not overwrite each other.
    EXPECT_EQ(dialogs_.SaveSuggestions,
              (QStringList{dir + QStringLiteral("/Физика.t4t"), dir + QStringLiteral("/Физика.pdf"),
                           dir + QStringLiteral("/Физика - ключ.pdf")}));

    // A new test after it: the same folder.
    window_->NewAction->trigger();
    dialogs_.SaveSuggestions.clear();
    window_->SaveAsAction->trigger();
    window_->SheetPdfAction->trigger();
    // The new test has no path of its own, so the folder comes from the test opened before it and
    // the name from the default title.
    EXPECT_EQ(dialogs_.SaveSuggestions, (QStringList{dir + QStringLiteral("/Новый тест.t4t"),
                                                     dir + QStringLiteral("/Новый тест.pdf")}));
}
