// SPDX-License-Identifier: GPL-3.0-or-later
// Importing quizzes through the window: every sample of examples/import goes in as the importer
// reads it, in one step that undo takes back, with the list of what did not fit shown.

#include "import/Importer.h"
#include "tests/editor/EditorTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

TEST_F(TEditorTest, EverySampleQuizGoesIntoANewTestInOneStep) {
    const fs::path samples = fs::path(VIRADAVA_EXAMPLES_SOURCE) / "import";
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        const TImportResult expected = ImportQuestions(ReadBytes(entry.path()), std::nullopt);
        dialogs_.Lists.clear();
        dialogs_.Messages.clear();
        dialogs_.OpenNames.push_back(QString::fromStdString(entry.path().string()));
        window_->ImportNewAction->trigger();
        EXPECT_EQ(Questions(), expected.Questions);
        EXPECT_TRUE(window_->FilePath().isEmpty());
        EXPECT_EQ(window_->UndoStack()->count(), 1);
        // What did not fit is listed, one line per note, with its line in the source.
        if (expected.Notes.empty()) {
            EXPECT_TRUE(dialogs_.Lists.isEmpty());
            ASSERT_EQ(dialogs_.Messages.size(), 1);
            EXPECT_TRUE(dialogs_.Messages[0].contains(
                QStringLiteral("импортировано вопросов: %1").arg(expected.Questions.size())));
        } else {
            ASSERT_EQ(dialogs_.Lists.size(), 1);
            EXPECT_EQ(dialogs_.Lists[0].count(QStringLiteral(" | ")),
                      static_cast<qsizetype>(expected.Notes.size()) - 1);
            EXPECT_TRUE(dialogs_.Lists[0].contains(
                QStringLiteral("строка %1").arg(expected.Notes.front().Line)));
        }
        // Undone, the new test is its one empty question again; nothing to save.
        window_->UndoAction->trigger();
        EXPECT_EQ(Questions(), std::vector<TTestQuestion>{TTestQuestion{}});
        EXPECT_FALSE(window_->isWindowModified());
    }
    EXPECT_EQ(files, 8);
    EXPECT_TRUE(dialogs_.SaveQuestions.isEmpty());
    EXPECT_TRUE(dialogs_.Errors.isEmpty()) << dialogs_.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TEditorTest, ImportGoesAfterTheOpenTestsQuestions) {
    OpenThree();
    const auto before = Questions();
    const std::string quiz =
        (fs::path(VIRADAVA_EXAMPLES_SOURCE) / "import/istoriya-aiken.txt").string();
    const TImportResult expected = ImportQuestions(ReadBytes(quiz), std::nullopt);
    dialogs_.OpenNames.push_back(QString::fromStdString(quiz));
    window_->ImportAction->trigger();
    auto after = before;
    after.insert(after.end(), expected.Questions.begin(), expected.Questions.end());
    EXPECT_EQ(Questions(), after);
    // The first imported question is shown.
    EXPECT_EQ(window_->CurrentQuestion(), 3);
    EXPECT_EQ(window_->Document().ToPlainText(TTextEncoding::Utf8Bom).find("NumberOfQuestions=3"),
              std::string::npos);
    window_->UndoAction->trigger();
    EXPECT_EQ(Questions(), before);
}

TEST_F(TEditorTest, QuizWithNothingToImportChangesNothing) {
    OpenThree();
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Error; // refused as a whole, or read with every question left out
    } cases[] = {
        {"Мусор.xml", "<quiz><question type=", true},
        {"Пусто.csv", "", true},
        {"Верно-неверно.gift", "::В1:: Земля круглая? {TRUE}\n\n::В2:: Небо синее? {T}\n", false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const std::string path = dir_ / row.Name;
        WriteBytes(path, row.Bytes);
        dialogs_.Errors.clear();
        dialogs_.Lists.clear();
        EXPECT_FALSE(window_->ImportFile(QString::fromStdString(path), false));
        EXPECT_EQ(dialogs_.Errors.size(), row.Error ? 1 : 0);
        EXPECT_EQ(dialogs_.Lists.size(), row.Error ? 0 : 1);
        EXPECT_EQ(window_->Document().QuestionCount(), 3u);
        EXPECT_EQ(window_->UndoStack()->count(), 0);
    }
}
