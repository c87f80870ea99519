// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet for pupils and the answer key printed into PDF files, read back with pdftotext.

#include "editor/Printout.h"
#include "tests/editor/EditorTestSupport.h"

#include <QAction>
#include <QPrinter>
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

// The pages of a PDF as pdftotext gives them (it ends each page with a form feed), blanks made
// single.
QStringList PdfPages(const std::string& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QString::fromStdString(path), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    EXPECT_EQ(process.exitCode(), 0);
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    for (QString& page : pages)
        page = page.simplified();
    return pages;
}

// The page (from 0) whose text holds word, -1 when none does and -2 when several do.
int PageOf(const QStringList& pages, const QString& word) {
    int found = -1;
    for (int page = 0; page < pages.size(); ++page)
        if (pages[page].contains(word))
            found = found == -1 ? page : -2;
    return found;
}

} // namespace

TEST_F(TEditorTest, SheetKeepsEachQuestionWithItsAnswersOnOnePage) {
    // Questions and answers of different lengths, so that page ends fall in every part of a
    // question. Every text begins with a word of its own that a line break cannot split.
    const std::string filler = "текст вопроса для проверки того, как лист делится на страницы ";
    std::vector<TTestQuestion> questions;
    for (int n = 1; n <= 40; ++n) {
        TTestQuestion question;
        question.Question = "Q" + std::to_string(n) + "q ";
        for (int k = 0; k < 1 + n * 7 % 5; ++k)
            question.Question += filler;
        for (int k = 0; k < 4; ++k) {
            question.Answers[static_cast<std::size_t>(k)] =
                "A" + std::to_string(n) + "x" + std::to_string(k + 1) + " ответ";
            if ((n + k) % 3 == 0)
                question.Answers[static_cast<std::size_t>(k)] += " " + filler + filler;
        }
        question.Right = 1;
        questions.push_back(question);
    }
    // A question taller than a page (its answers alone fill more than one) is still printed
    // whole, over two pages or more.
    TTestQuestion tall;
    tall.Question = "Q41q";
    for (std::size_t k = 0; k < 4; ++k) {
        tall.Answers[k] = "A41x" + std::to_string(k + 1);
        for (int line = 0; line < 30; ++line)
            tall.Answers[k] += " " + filler;
    }
    questions.push_back(tall);
    const TTestDocument document = TTestDocument::FromQuestions(questions);

    const std::string pdf = dir_ / "длинный.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(PrintTest(printer, document, QStringLiteral("Длинный"), false));
    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 5);
    for (int n = 1; n <= 40; ++n) {
        const int page = PageOf(pages, QStringLiteral("Q%1q").arg(n));
        ASSERT_GE(page, 0) << n;
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(PageOf(pages, QStringLiteral("A%1x%2").arg(n).arg(k)), page)
                << "question " << n << ", answer " << k;
    }
    const int tallPage = PageOf(pages, QStringLiteral("Q41q"));
    ASSERT_GE(tallPage, 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NE(PageOf(pages, QStringLiteral("A41x%1").arg(k)), -1) << k;
    EXPECT_GT(PageOf(pages, QStringLiteral("A41x4")), tallPage);
    // Every page still carries its number at its foot.
    for (int page = 0; page < pages.size(); ++page)
        EXPECT_TRUE(pages[page].endsWith(QString::number(page + 1))) << pages[page].toStdString();
}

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
