// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's problems panel and t4t check are one list: for each test of a table of faulty
// ones, opened, edited and saved as a .t4t, the document's problems are the lines t4t check prints
// for the file it saved, in the same order and words.

#include "core/cipher/KeySetting.h"
#include "core/cipher/TestFile.h"
#include "core/format/TestDocument.h"
#include "tests/t4t/T4tFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace t4ttest;

// Builds plain test texts, turns each into a document, applies the case's edit and saves the
// result to disk. The same document then gives the expected output, which is compared in full with
// what the check command prints for the saved file. Order matters: the edit comes before the save,
// so the file and the document describe the same state. A new case needs only a table row.
std::string Section(int n, const std::string& right = "1") {
    const std::string k = std::to_string(n);
    return "[Question_" + k + "]\nQuestion=Вопрос " + k + "?\nAnswer_1=а\nAnswer_2=б\n" +
           "Answer_3=в\nAnswer_4=г\nRight=" + right + "\n";
}

class DocumentCheckTest : public TT4tFixture {};

TEST_F(DocumentCheckTest, ProblemsAreWhatT4tCheckPrints) {
    const std::string longText(2100, 'x');
    // Name is more than a label for failures: the row called "clean" is the one expected to have
    // no problems, so renaming it breaks the test.
    struct TCase {
        const char* Name;
        std::string Source;
        std::function<void(TTestDocument&)> Edit;
    };
    const auto none = [](TTestDocument&) {};
    // Question indexes count from 0, so inserting at QuestionCount() puts an empty question after
    // the last one.
    const auto append = [](TTestDocument& d) { d.InsertQuestion(d.QuestionCount(), {}); };
    const auto moveLastFirst = [](TTestDocument& d) { d.MoveQuestion(d.QuestionCount() - 1, 0); };
    // Some rows become faulty only through their edit: with QuestionsPerAttempt=2 and two
    // questions, RemoveQuestion(1) drops the second and leaves one, fewer than an attempt asks
    // for.
    const TCase cases[] = {
        {"clean", "[INFO]\nNumberOfQuestions=2\n" + Section(1) + Section(2), none},
        {"no [INFO]", Section(1) + Section(2), none},
        {"count not a number", "[INFO]\nNumberOfQuestions=десять\n" + Section(1), none},
        {"count shown otherwise", "[INFO]\nNumberOfQuestions=0x02\n" + Section(1) + Section(2),
         none},
        {"a gap and sections past the count",
         "[INFO]\nNumberOfQuestions=3\n" + Section(1) + Section(3) + Section(4) + Section(7), none},
        {"the gap moved", "[INFO]\nNumberOfQuestions=3\n" + Section(1) + Section(3), moveLastFirst},
        {"texts empty, cut and missing, Right unreadable",
         "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=\nAnswer_1=" + longText +
             "\nAnswer_2\nAnswer_3=\"\"\nAnswer_4=г\nRight=abc\n",
         none},
        {"Right out of range, then an empty question appended",
         "[INFO]\nNumberOfQuestions=3\n" + Section(1, "88") + Section(2, "0") + Section(3, "7"),
         append},
        {"a section never read", "[INFO]\nNumberOfQuestions=1\n" + Section(1) + "[Question_01]\n",
         none},
        {"a huge count", "[INFO]\nNumberOfQuestions=2147483647\n" + Section(1), none},
        {"options out of range, the count moved by an edit",
         "[INFO]\nNumberOfQuestions=2\nShuffleQuestions=2\nShuffleAnswers=нет\n"
         "QuestionsPerAttempt=3\nTimeLimit=900\n" +
             Section(1) + Section(2),
         append},
        {"options fine until the count falls",
         "[INFO]\nNumberOfQuestions=2\nQuestionsPerAttempt=2\nTimeLimit=5\n" + Section(1) +
             Section(2),
         [](TTestDocument& d) { d.RemoveQuestion(1); }},
        {"letters Windows-1251 lacks",
         "[INFO]\nNumberOfQuestions=1\n" + Section(1, "") + "[Question_2]\nQuestion=Қазақ\n", none},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestDocument doc = TTestDocument::FromSourceText(c.Source);
        c.Edit(doc);
        const std::string test = dir_ / "t.t4t";
        // Text such as "Қазақ" has letters Windows-1251 cannot hold, so that document is saved as
        // UTF-8 with a mark; otherwise the file could not carry the same text as the document.
        SaveTestFile(test, doc, BuiltInCryptKey,
                     doc.FitsCp1251() ? TTextEncoding::Cp1251 : TTextEncoding::Utf8Bom);
        // Keeps a faulty row from passing because both sides found nothing. The name becomes a
        // std::string so that characters are compared, not pointers.
        EXPECT_EQ(doc.Problems().empty(), std::string(c.Name) == "clean");
        const TRunResult r = Run({"check", test});
        ASSERT_EQ(r.Err, "");
        std::string expected;
        for (const TTestProblem& problem : doc.Problems())
            expected += problem.Text + "\n";
        // Exit status 0 goes with the question count, 1 with the problem lines followed by their
        // total.
        if (doc.Problems().empty()) {
            EXPECT_EQ(r.Status, 0);
            EXPECT_EQ(r.Out, "Проблем не найдено, вопросов: " +
                                 std::to_string(doc.QuestionCount()) + "\n");
        } else {
            EXPECT_EQ(r.Status, 1);
            EXPECT_EQ(r.Out, expected + "Найдено проблем: " +
                                 std::to_string(doc.Problems().size()) + "\n");
        }
    }
}

} // namespace
