// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet for pupils and the answer key printed into PDF files, read back with pdftotext.

#include "editor/Printout.h"
#include "tests/editor/EditorTestSupport.h"

#include <QAction>
#include <QProcess>

namespace {

// The text of a PDF, its blanks made single, so that lines broken by the layout still match.
QString PdfText(const std::string& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

} // namespace

TEST_F(TEditorTest, SheetForPupilsHoldsEveryQuestionAndAnswer) {
    OpenThree("Физика.t4t");
    const std::string pdf = dir_ / "лист.pdf";
    dialogs_.SaveNames.push_back(QString::fromStdString(pdf));
    window_->SheetPdfAction->trigger();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Физика"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Фамилия, имя: ____")));
    const char* questions[] = {"Первый", "Второй", "Третий"};
    for (int n = 1; n <= 3; ++n) {
        const QString question = QString::fromUtf8(questions[n - 1]);
        EXPECT_TRUE(text.contains(QStringLiteral("%1. %2").arg(n).arg(question)));
        for (int k = 1; k <= 4; ++k)
            EXPECT_TRUE(
                text.contains(QStringLiteral("%1) %2 %3").arg(RightLetter(k)).arg(question).arg(k)))
                << n << " " << k;
    }
    // A sheet for pupils gives no answer away.
    EXPECT_FALSE(text.contains(QStringLiteral("Ключ ответов")));
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
}

TEST_F(TEditorTest, AnswerKeyGivesEachQuestionsLetter) {
    OpenThree("Физика.t4t");
    window_->SelectQuestion(0);
    // A question without a right answer shows a dash.
    window_->AddAction->trigger();
    const std::string pdf = dir_ / "ключ.pdf";
    ASSERT_TRUE(window_->PrintToPdf(QString::fromStdString(pdf), true));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Ключ ответов: Физика"))) << text.toStdString();
    // Question 1 б, the new question 2 none, then в and г.
    EXPECT_TRUE(text.contains(QStringLiteral("1 б 2 — 3 в 4 г"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Первый")));
}

TEST_F(TEditorTest, PdfThatCannotBeWrittenIsReported) {
    OpenThree();
    EXPECT_FALSE(window_->PrintToPdf(QString::fromStdString(dir_ / "нет/такой/папки.pdf"), false));
    EXPECT_EQ(dialogs_.Errors.size(), 1);
}
