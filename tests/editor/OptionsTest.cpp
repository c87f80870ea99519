// SPDX-License-Identifier: GPL-3.0-or-later
// «Параметры теста»: the box shows the test's options, writes them as they are set (one step to
// undo each), keeps N within the test's count as questions come and go, and the preview shows one
// attempt as a pupil gets it; a test made by the importer has none.

#include "core/format/IniFile.h"
#include "editor/PreviewWindow.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/Unit2.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QUndoStack>

#include <optional>
#include <set>
#include <string>

namespace {

// The colour group is named outright, so the result does not hang on whether the window is active;
// the previews here are never shown.
QColor BoxColor(const TStaticText* box) {
    return box->palette().color(QPalette::Active, QPalette::Window);
}

std::optional<std::string> Value(const TTestDocument& document, std::string_view key) {
    return document.InfoValue(key);
}

// The texts are copied out in panel order, so the result is a snapshot: call it again after every
// edit.
QStringList ProblemTexts(const TEditorWindow& window) {
    QStringList texts;
    for (int i = 0; i < window.ProblemList->count(); ++i)
        texts << window.ProblemList->item(i)->text();
    return texts;
}

} // namespace

TEST_F(TEditorTest, TheOptionsBoxWritesEachOptionAndUndoesIt) {
    OpenThree();
    TEditorWindow& w = *window_;
    EXPECT_EQ(w.OptionsBox->title(), QStringLiteral("Параметры теста"));
    EXPECT_FALSE(w.ShuffleQuestionsBox->isChecked());
    EXPECT_FALSE(w.DrawCount->isEnabled());
    // The upper bound is the test's own count, 3 after OpenThree(), while the bounds of the time
    // are fixed.
    EXPECT_EQ(w.DrawCount->maximum(), 3);
    EXPECT_EQ(w.TimeLimitMinutes->minimum(), 1);
    EXPECT_EQ(w.TimeLimitMinutes->maximum(), 600);
    // Taken before the first click and in the same encoding as the later comparison, so that
    // undoing can be checked byte for byte.
    const std::string before = w.Document().ToPlainText(TTextEncoding::Cp1251);

    // click() goes the way of a user's click and emits clicked() as well as toggled();
    // setChecked() would emit only the latter.
    w.ShuffleQuestionsBox->click();
    w.ShuffleAnswersBox->click();
    w.DrawBox->click();
    EXPECT_TRUE(w.DrawCount->isEnabled());
    w.DrawCount->setValue(2);
    w.TimeLimitBox->click();
    w.TimeLimitMinutes->setValue(45);
    const TTestDocument& d = w.Document();
    EXPECT_EQ(Value(d, ShuffleQuestionsKey), "1");
    EXPECT_EQ(Value(d, ShuffleAnswersKey), "1");
    EXPECT_EQ(Value(d, QuestionsPerAttemptKey), "2");
    EXPECT_EQ(Value(d, TimeLimitKey), "45");
    EXPECT_EQ(d.Options(), (TTestOptions{true, true, 2, 45}));
    EXPECT_TRUE(d.Modified());
    const std::string written = d.ToPlainText(TTextEncoding::Cp1251);
    // The keys must stand at the end of [INFO], after NumberOfQuestions and before the first
    // question, each on a CRLF line of its own.
    EXPECT_NE(
        written.find("[INFO]\r\nNumberOfQuestions=3\r\nShuffleQuestions=1\r\n"
                     "ShuffleAnswers=1\r\nQuestionsPerAttempt=2\r\nTimeLimit=45\r\n[Question_1]"),
        std::string::npos)
        << written;
    // 2 lies within 1–3 and 45 within 1–600, so neither option gives the panel anything to say.
    EXPECT_TRUE(ProblemTexts(w).isEmpty());

    // Unticked, an option's key goes; every step undoes back to the very bytes opened.
    w.DrawBox->click();
    // An option switched off leaves no key at all, not a key with the value 0.
    EXPECT_EQ(Value(w.Document(), QuestionsPerAttemptKey), std::nullopt);
    EXPECT_FALSE(w.DrawCount->isEnabled());
    // The loop asks canUndo() instead of counting, so it does not matter how many steps the clicks
    // and values made.
    while (w.UndoStack()->canUndo())
        w.UndoStack()->undo();
    EXPECT_EQ(w.Document().ToPlainText(TTextEncoding::Cp1251), before);
    EXPECT_FALSE(w.ShuffleQuestionsBox->isChecked());
    EXPECT_FALSE(w.TimeLimitBox->isChecked());
    // One redo brings back just the first step, the tick for shuffling questions.
    w.UndoStack()->redo();
    EXPECT_TRUE(w.ShuffleQuestionsBox->isChecked());
}

TEST_F(TEditorTest, TheOptionsAreCheckedLiveAgainstTheTestsCount) {
    std::string text = ThreeQuestions();
    // Inserted right before the first question's header, the two lines become the last keys of
    // [INFO].
    text.insert(text.find("[Question_1]"), "QuestionsPerAttempt=3\r\nTimeLimit=900\r\n");
    ASSERT_TRUE(window_->OpenFile(QString::fromStdString(MakeTest("t.t4t", text))));
    TEditorWindow& w = *window_;
    // A time out of range is as absent, and said; N at the count is fine.
    EXPECT_FALSE(w.TimeLimitBox->isChecked());
    EXPECT_TRUE(w.DrawBox->isChecked());
    // The bound is inclusive: 3 of 3 questions is a valid draw and raises no problem.
    EXPECT_EQ(w.DrawCount->value(), 3);
    EXPECT_EQ(ProblemTexts(w),
              QStringList{QStringLiteral(
                  "параметры теста: время на тест 900 вне 1–600 минут; время не ограничено")});
    // A question deleted: N is above the count now, said so, and the box cannot go above it.
    w.SelectQuestion(0);
    w.DeleteQuestion();
    // The deletion lowers the maximum to 2 but leaves the stored 3 alone, which is why the message
    // below can still quote it.
    EXPECT_EQ(w.DrawCount->maximum(), 2);
    EXPECT_TRUE(ProblemTexts(w).contains(QStringLiteral(
        "параметры теста: вопросов в попытке 3 вне 1–2; ученику будут заданы все вопросы")))
        << ProblemTexts(w).join(QLatin1Char('\n')).toStdString();
    // A stored value out of range counts as no option, so 3 against 1–2 unticks the box just as
    // 900 minutes did for the time.
    EXPECT_FALSE(w.DrawBox->isChecked());
    // Set again within the bound, the problem goes.
    w.DrawBox->click();
    w.DrawCount->setValue(2);
    // If ticking had already put 2 in the spin box, setValue(2) would emit nothing, and the key
    // would have to come from the click itself.
    EXPECT_EQ(Value(w.Document(), QuestionsPerAttemptKey), "2");
    // The one problem left is the time of 900 minutes, which nothing here has touched.
    EXPECT_EQ(ProblemTexts(w).size(), 1);
}

TEST_F(TEditorTest, ThePreviewShowsOneAttemptAsThePupilGetsIt) {
    OpenThree();
    TEditorWindow& w = *window_;
    w.ShuffleAnswersBox->click();
    w.ShuffleQuestionsBox->click();
    w.DrawBox->click();
    w.DrawCount->setValue(2);
    w.TimeLimitBox->click();
    w.TimeLimitMinutes->setValue(20);
    const char* names[] = {"Первый", "Второй", "Третий"};
    std::set<QString> firsts;
    // One attempt proves nothing about shuffling, so the first questions of twelve are gathered.
    // If each of the three is equally likely to come first, all twelve agree by chance once in
    // 3^11 = 177147 runs.
    for (int attempt = 0; attempt < 12; ++attempt) {
        TPreviewWindow preview(w.Document(), w.DocumentName(), w.FilePath(), 0);
        TForm2* form = preview.Form2;
        // The preview counts the questions drawn, 2, and not the 3 in the document.
        ASSERT_EQ(preview.Count(), 2);
        EXPECT_EQ(form->Label9->text(), QStringLiteral("2"));
        ASSERT_NE(form->TimeLeft, nullptr);
        EXPECT_EQ(form->TimeLeft->text(), QStringLiteral("Осталось 20:00"));
        std::set<QString> asked;
        for (int p = 0; p < 2; ++p) {
            // Positions are those within the attempt and start at 0, while the label the pupil
            // sees starts at 1.
            preview.ShowQuestion(p);
            EXPECT_EQ(form->Label7->text(), QString::number(p + 1));
            const QString question = form->Memo1->Text();
            asked.insert(question);
            if (p == 0)
                firsts.insert(question);
            int n = 0;
            // The place in the attempt no longer tells which question this is, so its number in
            // the file is found by its text; 0 means that no name matched.
            for (int i = 0; i < 3; ++i) {
                if (question == QString::fromUtf8(names[i]))
                    n = i + 1;
            }
            ASSERT_NE(n, 0) << question.toStdString();
            // The right answer (n + 1) is marked wherever it stands.
            for (int k = 1; k <= 4; ++k) {
                // Answers are told by their text because their places are shuffled: for «Второй» n
                // is 2, so the box beside «Второй 3» must be lime and the other three sky blue.
                const bool right = form->AnswerMemos[k - 1]->Text() ==
                                   QStringLiteral("%1 %2").arg(question).arg(n + 1);
                EXPECT_EQ(BoxColor(form->AnswerBoxes[k - 1]),
                          QColor::fromRgba(right ? Colors::Lime : Colors::SkyBlue));
            }
        }
        // A set drops repeats, so size 2 shows that no question was asked twice in one attempt.
        EXPECT_EQ(asked.size(), 2u);
    }
    // Drawn anew for each preview.
    EXPECT_GT(firsts.size(), 1u);
}

TEST(TestDocumentOptionsTest, ATestMadeOfQuestionsHasNoneAndAKeySetAndRemovedLeavesTheBytes) {
    const TTestDocument made = TTestDocument::FromQuestions({TTestQuestion{}, TTestQuestion{}});
    for (const std::string_view key : OptionKeys)
        EXPECT_EQ(made.InfoValue(key), std::nullopt);
    EXPECT_FALSE(made.Options().Any());

    struct TCase {
        const char* Name;
        std::string Text;
    };
    // The endings differ on purpose: with no line end after the last key, the new key still has to
    // land on a line of its own, and removing it must not leave a line end behind.
    const TCase cases[] = {
        {"ends with a line end", "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=a\n"},
        {"no line end at the end", "[INFO]\r\nNumberOfQuestions=1"},
        {"no [INFO]", "[Question_1]\r\nQuestion=a\r\nRight=1\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDocument d = TTestDocument::FromPlainText(c.Text);
        d.SetInfoValue(TimeLimitKey, "15");
        EXPECT_EQ(d.InfoValue(TimeLimitKey), "15");
        EXPECT_EQ(d.Options().TimeLimitMinutes, 15);
        // The written bytes are parsed afresh, so the check covers what a reader of the file gets
        // and not just what the document holds in memory.
        const TIniFile ini = TIniFile::FromBytes(d.ToPlainText(TTextEncoding::Cp1251));
        EXPECT_EQ(ini.ReadInteger(InfoSection, TimeLimitKey, 0), 15);
        EXPECT_EQ(ReadTestOptions(ini), d.Options());
        d.SetInfoValue(TimeLimitKey, std::nullopt);
        EXPECT_EQ(d.InfoValue(TimeLimitKey), std::nullopt);
        // Without [INFO] the bytes after removal are not compared, only that the key is gone. The
        // name is made a std::string because comparing two char pointers would compare addresses.
        if (std::string(c.Name) != "no [INFO]") {
            EXPECT_EQ(d.ToPlainText(TTextEncoding::Cp1251), c.Text);
        }
    }
}
