// SPDX-License-Identifier: GPL-3.0-or-later
// The preview shows the test in the pupil's own testing window: the texts in its controls, the
// right answer marked, stepping with Вперёд and Назад, and answering that does nothing.

#include "editor/PreviewWindow.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/Look.h"
#include "ui/Unit2.h"

#include <QPushButton>

namespace {

QColor BoxColor(const TStaticText* box) {
    return box->palette().color(QPalette::Active, QPalette::Window);
}

} // namespace

TEST_F(TEditorTest, PreviewShowsTheQuestionsInTheTestingWindow) {
    const std::string path = OpenThree("Физика.t4t");
    TPreviewWindow preview(window_->Document(), window_->DocumentName(), window_->FilePath(), 1);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    TForm2* form = preview.Form2;
    EXPECT_EQ(form->Label11->text(), QStringLiteral("Физика.t4t"));
    EXPECT_EQ(form->Label11->toolTip(), QString::fromStdString(path));
    EXPECT_EQ(form->Label9->text(), QStringLiteral("3"));

    const char* questions[] = {"Первый", "Второй", "Третий"};
    const auto expectShown = [&](int n) {
        SCOPED_TRACE(n);
        const QString question = QString::fromUtf8(questions[n - 1]);
        EXPECT_EQ(form->Label7->text(), QString::number(n));
        EXPECT_EQ(form->Memo1->Text(), question);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(form->AnswerMemos[k - 1]->Text(),
                      QStringLiteral("%1 %2").arg(question).arg(k));
            // The right answer of question n is n + 1, marked as the pupil's pick is.
            EXPECT_EQ(BoxColor(form->AnswerBoxes[k - 1]),
                      QColor::fromRgba(k == n + 1 ? Colors::Lime : Colors::SkyBlue));
        }
    };
    expectShown(2);
    QTest::mouseClick(preview.ForwardButton, Qt::LeftButton);
    expectShown(3);
    EXPECT_FALSE(preview.ForwardButton->isEnabled());
    QTest::keyClick(&preview, Qt::Key_PageUp);
    QTest::keyClick(&preview, Qt::Key_Left);
    expectShown(1);
    EXPECT_FALSE(preview.BackButton->isEnabled());
    QTest::keyClick(&preview, Qt::Key_Right);
    expectShown(2);

    // Answering in the preview does nothing: the mark stays, no box comes up.
    QTest::mouseClick(form->StaticText1, Qt::LeftButton);
    form->Button1->click();
    expectShown(2);
    EXPECT_TRUE(preview.isVisible());
}

TEST_F(TEditorTest, PreviewShowsWhatThePupilSeesForMissingValues) {
    // No answer в) and no right answer: the pupil's window says «Ошибка» and marks nothing.
    const std::string path =
        MakeTest("Неполный.txt", "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=Вопрос\n"
                                 "Answer_1=один\nAnswer_2=два\nAnswer_4=четыре\n");
    ASSERT_TRUE(window_->OpenFile(QString::fromStdString(path)));
    TPreviewWindow preview(window_->Document(), window_->DocumentName(), window_->FilePath(), 0);
    EXPECT_EQ(preview.Form2->Memo4->Text(), QStringLiteral("Ошибка"));
    EXPECT_EQ(preview.Form2->Memo5->Text(), QStringLiteral("четыре"));
    for (const TStaticText* box : preview.Form2->AnswerBoxes)
        EXPECT_EQ(BoxColor(box), QColor::fromRgba(Colors::SkyBlue));
    EXPECT_EQ(preview.Note->text(), QStringLiteral("У этого вопроса нет правильного ответа."));
}
