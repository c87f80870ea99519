// SPDX-License-Identifier: GPL-3.0-or-later
// A question's edits undone by its lines put back give the very bytes the test was read from, on
// a corpus of tests as teachers' files come; writing the old question again would not.

#include "core/format/TestDocument.h"
#include "tests/support/TestCorpus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TTestDocument Read(const TCorpusTest& test) {
    return test.Name.ends_with(".txt") ? TTestDocument::FromSourceText(test.Bytes)
                                       : TTestDocument::FromPlainText(test.Bytes);
}

// A question as the teacher might change it: a text typed on, an answer erased, another right.
TTestQuestion Edited(TTestQuestion q, std::size_t step) {
    switch (step % 4) {
    case 0:
        q.Question += " ли";
        break;
    case 1:
        q.Answers[step % 3 + 1] = q.Answers[step % 3 + 1].substr(0, 2);
        break;
    case 2:
        q.Right = q.Right == 2 ? 3 : 2;
        break;
    default:
        q.Answers[0] = " с пробелами ";
        q.Question = "\"" + q.Question + "\"";
        break;
    }
    return q;
}

struct TStep {
    std::size_t Index;
    TTestDocument::TQuestionLines Before;
};

} // namespace

TEST(TestDocumentUndoTest, LinesPutBackGiveTheBytesReadOnEveryFile) {
    const std::vector<TCorpusTest> corpus = VariedTests(300, 19);
    std::size_t edited = 0;
    std::size_t rewriteDiffers = 0;
    for (const TCorpusTest& test : corpus) {
        SCOPED_TRACE(test.Name);
        TTestDocument doc = Read(test);
        const TTextEncoding encoding = doc.SourceEncoding();
        std::vector<TTestQuestion> read;
        for (std::size_t i = 0; i < doc.QuestionCount(); ++i)
            read.push_back(doc.Question(i));

        // Every question with a section, each edited twice, one after another.
        std::vector<TStep> steps;
        for (std::size_t i = 0; i < doc.QuestionCount(); ++i) {
            for (std::size_t k = 0; k < 2; ++k) {
                std::optional<TTestDocument::TQuestionLines> before = doc.SaveQuestionLines(i);
                if (!before)
                    break;
                doc.SetQuestion(i, Edited(doc.Question(i), i + k));
                steps.push_back({i, std::move(*before)});
            }
        }
        if (steps.empty())
            continue;
        ++edited;
        EXPECT_TRUE(doc.Modified());

        // What writing the question read would give, as the editor's undo did.
        TTestDocument rewritten = doc;
        for (std::size_t i = 0; i < read.size(); ++i)
            if (rewritten.SaveQuestionLines(i))
                rewritten.SetQuestion(i, read[i]);
        bool differs = false;
        try {
            differs = rewritten.ToPlainText(encoding) != test.Bytes;
        } catch (const ETestDocumentError&) {
            differs = true;
        }
        rewriteDiffers += differs;

        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            doc.RestoreQuestionLines(step->Before);
        EXPECT_FALSE(doc.Modified());
        EXPECT_EQ(doc.ToPlainText(encoding), test.Bytes);
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(doc.Question(i), read[i]) << i;
        // The document goes on as one read afresh: the same edit gives the same bytes.
        TTestDocument fresh = Read(test);
        const std::size_t index = steps.front().Index;
        doc.SetQuestion(index, Edited(doc.Question(index), 0));
        fresh.SetQuestion(index, Edited(fresh.Question(index), 0));
        EXPECT_EQ(doc.ToPlainText(TTextEncoding::Utf8Bom),
                  fresh.ToPlainText(TTextEncoding::Utf8Bom));
    }
    // The corpus holds what the old undo could not give back, in most of its files.
    EXPECT_GT(edited, 250u);
    EXPECT_GT(rewriteDiffers, edited / 2);
}

// Only a question with a section keeps lines to put back; one without gets a section among the
// others' when it is set.
TEST(TestDocumentUndoTest, AQuestionWithoutASectionHasNoLines) {
    TTestDocument doc = TTestDocument::FromPlainText(
        "[INFO]\r\nNumberOfQuestions=2\r\n[Question_2]\r\nQuestion=Dva\r\nRight=0x02\r\n");
    EXPECT_FALSE(doc.SaveQuestionLines(0).has_value());
    const std::optional<TTestDocument::TQuestionLines> second = doc.SaveQuestionLines(1);
    ASSERT_TRUE(second.has_value());
    TTestQuestion q = doc.Question(1);
    q.Answers[3] = "г";
    doc.SetQuestion(1, q);
    EXPECT_NE(doc.ToPlainText(TTextEncoding::Cp1251), "");
    doc.RestoreQuestionLines(*second);
    EXPECT_EQ(doc.ToPlainText(TTextEncoding::Cp1251),
              "[INFO]\r\nNumberOfQuestions=2\r\n[Question_2]\r\nQuestion=Dva\r\nRight=0x02\r\n");
    EXPECT_THROW(doc.SaveQuestionLines(2), std::out_of_range);
}
