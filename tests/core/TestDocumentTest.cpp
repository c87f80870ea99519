// SPDX-License-Identifier: GPL-3.0-or-later
// The editable test: what it reads is what the pupil's reader reads, an unchanged test saves to
// the same bytes, and every edit changes only its own lines and reads back as meant.

#include "core/TestDocument.h"

#include "core/IniFile.h"
#include "core/KeySetting.h"
#include "core/TestFormat.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

TTestQuestion Q(std::string text, std::array<std::string, 4> answers, std::int32_t right) {
    TTestQuestion q;
    q.Question = std::move(text);
    q.Answers = std::move(answers);
    q.Right = right;
    return q;
}

// The question as the pupil's reader gives it from the bytes, in the document's terms.
TTestQuestion ReadBack(const std::string& bytes, std::int64_t n) {
    const TIniFile ini = TIniFile::FromBytes(bytes);
    const std::string section = QuestionSection(n);
    TTestQuestion q;
    q.Question = ini.ReadString(section, QuestionKey, "");
    for (std::size_t k = 0; k < 4; ++k)
        q.Answers[k] = ini.ReadString(section, AnswerKeys[k], "");
    q.Right = ini.ReadInteger(section, RightKey, 0);
    return q;
}

std::string Total(const std::string& bytes) {
    return TIniFile::FromBytes(bytes).ReadString(InfoSection, NumberOfQuestionsKey, "<none>");
}

const std::string TwoQuestions = "[INFO]\r\n"
                                 "NumberOfQuestions=2\r\n"
                                 "\r\n"
                                 "[Question_1]\r\n"
                                 "Question=Один?\r\n"
                                 "Answer_1=а1\r\n"
                                 "Answer_2=б1\r\n"
                                 "Answer_3=в1\r\n"
                                 "Answer_4=г1\r\n"
                                 "Right=1\r\n"
                                 "\r\n"
                                 "[Question_2]\r\n"
                                 "Question=Два?\r\n"
                                 "Answer_1=а2\r\n"
                                 "Answer_2=б2\r\n"
                                 "Answer_3=в2\r\n"
                                 "Answer_4=г2\r\n"
                                 "Right=2\r\n";

std::string Cp1251(const std::string& utf8) {
    std::size_t bad = 0;
    return Utf8ToCp1251(utf8, bad).value();
}

std::string Replaced(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [from, to] : changes) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos)
            throw std::logic_error("no " + from);
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Utf8Bommed(const std::string& text) {
    return std::string(Utf8Bom) + text;
}

TEST(TestDocumentTest, ReadsQuestionsAsThePupilsReaderDoes) {
    const std::string text = "[info]\nnumberofquestions = 3\n"
                             "[ question_1 ]\nquestion=  \"  с пробелами  \"  \nANSWER_1='кав'\n"
                             "Answer_2=x\nAnswer_2=второй не читается\nAnswer_3\nAnswer_3=скрыт\n"
                             "Right=0x02\n"
                             "[Question_3]\nRight=abc\n"
                             "[Question_1]\nQuestion=копия не читается\n";
    const TTestDocument doc = TTestDocument::FromPlainText(Utf8Bommed(text));
    ASSERT_EQ(doc.QuestionCount(), 3u);
    EXPECT_EQ(doc.Question(0), Q("  с пробелами  ", {"кав", "x", "", ""}, 2));
    EXPECT_EQ(doc.Question(1), Q("", {"", "", "", ""}, 0)); // no section
    EXPECT_EQ(doc.Question(2), Q("", {"", "", "", ""}, 0)); // Right unreadable
    for (std::int64_t n = 1; n <= 3; ++n) {
        TTestQuestion expected = ReadBack(Utf8Bommed(text), n);
        EXPECT_EQ(doc.Question(static_cast<std::size_t>(n - 1)), expected) << n;
    }
    EXPECT_EQ(doc.SourceEncoding(), TTextEncoding::Utf8Bom);
}

TEST(TestDocumentTest, UnchangedTestGivesBackItsBytes) {
    const std::string texts[] = {
        TwoQuestions,
        "\xEF\xBB\xBF[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=\xD0\xB0\n",
        "; a comment\n[INFO]\r\nNumberOfQuestions=1\r\r\n\n[Future]\nX=1\n[Question_1]\nRight=1",
        "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=\x98\xC0\xFF\0tail\n"s,
        "\xFF\xFE[\0I\0N\0F\0O\0]\0\n\0"s,
    };
    for (const std::string& text : texts) {
        const TTestDocument doc = TTestDocument::FromPlainText(text);
        EXPECT_EQ(doc.ToPlainText(doc.SourceEncoding()), text);
        EXPECT_FALSE(doc.Modified());
    }
}

TEST(TestDocumentTest, SetChangesOnlyTheLinesOfWhatChanged) {
    TTestDocument doc = TTestDocument::FromPlainText(Cp1251(TwoQuestions));
    TTestQuestion q = doc.Question(1);
    q.Answers[2] = "новый";
    q.Right = 3;
    doc.SetQuestion(1, q);
    EXPECT_EQ(doc.ToPlainText(TTextEncoding::Cp1251),
              Cp1251(Replaced(TwoQuestions,
                              {{"Answer_3=в2", "Answer_3=новый"}, {"Right=2", "Right=3"}})));
    EXPECT_EQ(doc.Question(1), q);
    EXPECT_EQ(ReadBack(doc.ToPlainText(TTextEncoding::Cp1251), 2), q);
}

TEST(TestDocumentTest, InsertRemoveAndMoveRenumberAndKeepTheCount) {
    const TTestQuestion fresh = Q("Три?", {"а3", "б3", "в3", "г3"}, 4);
    TTestDocument doc = TTestDocument::FromPlainText(Cp1251(TwoQuestions));
    const TTestQuestion one = doc.Question(0);
    const TTestQuestion two = doc.Question(1);

    doc.InsertQuestion(1, fresh);
    ASSERT_EQ(doc.QuestionCount(), 3u);
    std::string bytes = doc.ToPlainText(TTextEncoding::Cp1251);
    EXPECT_EQ(Total(bytes), "3");
    EXPECT_EQ(ReadBack(bytes, 1), one);
    EXPECT_EQ(ReadBack(bytes, 2), fresh);
    EXPECT_EQ(ReadBack(bytes, 3), two);
    EXPECT_EQ(doc.Question(1), fresh);

    doc.MoveQuestion(2, 0);
    bytes = doc.ToPlainText(TTextEncoding::Cp1251);
    EXPECT_EQ(Total(bytes), "3");
    EXPECT_EQ(ReadBack(bytes, 1), two);
    EXPECT_EQ(ReadBack(bytes, 2), one);
    EXPECT_EQ(ReadBack(bytes, 3), fresh);

    doc.RemoveQuestion(1);
    bytes = doc.ToPlainText(TTextEncoding::Cp1251);
    EXPECT_EQ(Total(bytes), "2");
    EXPECT_EQ(ReadBack(bytes, 1), two);
    EXPECT_EQ(ReadBack(bytes, 2), fresh);
    EXPECT_FALSE(TIniFile::FromBytes(bytes).SectionExists("Question_3"));
}

TEST(TestDocumentTest, NewTestFromQuestionsSavesAndLoadsAsT4t) {
    const std::vector<TTestQuestion> questions{Q("Один?", {"а", "б", "в", "г"}, 1),
                                               Q(" кавычки ", {"\"x\"", "'y'", "", "z"}, 0)};
    const TTestDocument doc = TTestDocument::FromQuestions(questions);
    ASSERT_EQ(doc.QuestionCount(), 2u);
    EXPECT_EQ(doc.Question(1), questions[1]);
    TTempDir dir;
    const std::string path = dir / "новый.T4T";
    SaveTestFile(path, doc, BuiltInCryptKey, TTextEncoding::Cp1251);
    const TTestDocument loaded = LoadTestFile(path, BuiltInCryptKey);
    ASSERT_EQ(loaded.QuestionCount(), 2u);
    EXPECT_EQ(loaded.Question(0), questions[0]);
    EXPECT_EQ(loaded.Question(1), questions[1]);
    EXPECT_EQ(loaded.ToPlainText(TTextEncoding::Cp1251), doc.ToPlainText(TTextEncoding::Cp1251));
    EXPECT_THROW(LoadTestFile(path, TCryptKey{1, 2, 3}), ETestDocumentError);
}

} // namespace
