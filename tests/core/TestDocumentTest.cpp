// SPDX-License-Identifier: GPL-3.0-or-later
// The editable test: what it reads is what the pupil's reader reads, an unchanged test saves to
// the same bytes, and every edit changes only its own lines and reads back as meant.

#include "core/format/TestDocument.h"
#include "core/cipher/TestFile.h"

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Puts a question together in one expression so that the tables below can hold whole questions.
// The arguments come by value and are moved in. right is the number as it stands in the file: 1 to
// 4 names an answer and 0 means none. Nothing is checked here, so a test may pass values that a
// real test should not have.
TTestQuestion Q(std::string text, std::array<std::string, 4> answers, std::int32_t right) {
    TTestQuestion q;
    q.Question = std::move(text);
    q.Answers = std::move(answers);
    q.Right = right;
    return q;
}

// The question as the pupil's reader gives it from the bytes, in the document's terms.
TTestQuestion ReadBack(const std::string& bytes, std::int64_t n) {
    // The bytes are parsed afresh with TIniFile and nothing is taken from TTestDocument. A
    // comparison with doc.Question() therefore catches an edit that changed the document's memory
    // but not the text it writes.
    const TIniFile ini = TIniFile::FromBytes(bytes);
    // n counts from 1, as the section names do, while TTestDocument counts from 0. Question n here
    // pairs with doc.Question(n - 1).
    const std::string section = QuestionSection(n);
    TTestQuestion q;
    q.Question = ini.ReadString(section, QuestionKey, "");
    for (std::size_t k = 0; k < 4; ++k)
        q.Answers[k] = ini.ReadString(section, AnswerKeys[k], "");
    // A missing or unreadable Right gives the default 0, the same number the document uses for no
    // right answer. "Right=abc" in the first test below comes out as 0 this way.
    q.Right = ini.ReadInteger(section, RightKey, 0);
    return q;
}

std::string Total(const std::string& bytes) {
    return TIniFile::FromBytes(bytes).ReadString(InfoSection, NumberOfQuestionsKey, "<none>");
}

// The literal is UTF-8 with CR LF line ends. Most uses pass it through Cp1251() first, because a
// text without a byte-order mark is read as Windows-1251. Right equals the question's number and
// the answers carry it too (а1, а2), so lines that end up under the wrong question show in a
// comparison.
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

// For test texts known to fit Windows-1251. The call needs bad, but nobody looks at it here:
// value() is what ends the test when a letter had no place in the code page.
std::string Cp1251(const std::string& utf8) {
    std::size_t bad = 0;
    return Utf8ToCp1251(utf8, bad).value();
}

// Makes an expected text from a known one by naming only the lines that should differ. What is not
// named must come out of the document byte for byte.
std::string Replaced(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [from, to] : changes) {
        // Each search starts at the beginning of the text as already changed, and only the first
        // match is replaced, so the order of the changes counts. After an insertion before
        // question 1 there are two "[Question_2]" headers, the new one first. That is why later
        // changes search for "[Question_2]\nQuestion=Два?" and not for the header alone.
        const std::size_t at = text.find(from);
        // A pattern that is not found is a mistake in the test itself. Without the throw the
        // expected text would silently stay as it was, and a document that ignored the edit could
        // pass.
        if (at == std::string::npos)
            throw std::logic_error("no " + from);
        text.replace(at, from.size(), to);
    }
    return text;
}

// The mark is what makes FromPlainText take the text as UTF-8. Without it the Cyrillic letters in
// these literals would be read as Windows-1251, two wrong letters for each right one.
std::string Utf8Bommed(const std::string& text) {
    return std::string(Utf8Bom) + text;
}

TEST(TestDocumentTest, ReadsQuestionsAsThePupilsReaderDoes) {
    // Each line tries one habit of the reader. Case and blanks around names do not matter, one
    // pair of quotes is taken off and keeps the blanks inside, and 0x02 is read as 2. The first of
    // two equal keys or sections wins, even when the first is a bare "Answer_3" with no value, so
    // "скрыт" must not appear. Question 2 has no section at all.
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
        // The values above were written by hand. This loop compares the document with the reader
        // itself, so the two cannot drift apart while the handwritten values still match one of
        // them.
        TTestQuestion expected = ReadBack(Utf8Bommed(text), n);
        EXPECT_EQ(doc.Question(static_cast<std::size_t>(n - 1)), expected) << n;
    }
    EXPECT_EQ(doc.SourceEncoding(), TTextEncoding::Utf8Bom);
}

TEST(TestDocumentTest, UnchangedTestGivesBackItsBytes) {
    // These are texts that a parser which rebuilds its lines would spoil: a doubled CR, mixed line
    // ends, an unknown section, a last line without an end, the byte 0x98 and an embedded NUL. The
    // s suffix is needed where there is a NUL, since a plain literal would stop at it.
    // TwoQuestions goes in as raw UTF-8 without a mark, so its bytes are taken as Windows-1251
    // letters and must still come out as they were.
    const std::string texts[] = {
        TwoQuestions,
        "\xEF\xBB\xBF[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=\xD0\xB0\n",
        "; a comment\n[INFO]\r\nNumberOfQuestions=1\r\r\n\n[Future]\nX=1\n[Question_1]\nRight=1",
        "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=\x98\xC0\xFF\0tail\n"s,
        "\xFF\xFE[\0I\0N\0F\0O\0]\0\n\0"s,
    };
    for (const std::string& text : texts) {
        const TTestDocument doc = TTestDocument::FromPlainText(text);
        // The same bytes are promised only for the encoding the text came in. Any other choice
        // converts the letters.
        EXPECT_EQ(doc.ToPlainText(doc.SourceEncoding()), text);
        // Asked after ToPlainText, so this also shows that writing the text out does not count as
        // an edit.
        EXPECT_FALSE(doc.Modified());
    }
}

TEST(TestDocumentTest, SetChangesOnlyTheLinesOfWhatChanged) {
    TTestDocument doc = TTestDocument::FromPlainText(Cp1251(TwoQuestions));
    // Question() gives values to work on, and the document changes only when they are handed back
    // through SetQuestion. The other fields stay as read, and that is how SetQuestion can tell
    // which lines to leave alone.
    TTestQuestion q = doc.Question(1);
    q.Answers[2] = "новый";
    q.Right = 3;
    doc.SetQuestion(1, q);
    EXPECT_EQ(doc.ToPlainText(TTextEncoding::Cp1251),
              Cp1251(Replaced(TwoQuestions,
                              {{"Answer_3=в2", "Answer_3=новый"}, {"Right=2", "Right=3"}})));
    EXPECT_EQ(doc.Question(1), q);
    // Index 1 in the document is [Question_2] in the file, hence the 2.
    EXPECT_EQ(ReadBack(doc.ToPlainText(TTextEncoding::Cp1251), 2), q);
}

TEST(TestDocumentTest, InsertRemoveAndMoveRenumberAndKeepTheCount) {
    const TTestQuestion fresh = Q("Три?", {"а3", "б3", "в3", "г3"}, 4);
    TTestDocument doc = TTestDocument::FromPlainText(Cp1251(TwoQuestions));
    const TTestQuestion one = doc.Question(0);
    const TTestQuestion two = doc.Question(1);

    // The order through this test, with the questions named one, two and fresh: [one, two] becomes
    // [one, fresh, two] here, [two, one, fresh] after MoveQuestion(2, 0), and [two, fresh] after
    // RemoveQuestion(1). The text is read back after each step, so a numbering fault shows at the
    // edit that caused it.
    doc.InsertQuestion(1, fresh);
    ASSERT_EQ(doc.QuestionCount(), 3u);
    std::string bytes = doc.ToPlainText(TTextEncoding::Cp1251);
    EXPECT_EQ(Total(bytes), "3");
    EXPECT_EQ(ReadBack(bytes, 1), one);
    EXPECT_EQ(ReadBack(bytes, 2), fresh);
    EXPECT_EQ(ReadBack(bytes, 3), two);
    EXPECT_EQ(doc.Question(1), fresh);

    // The second index is the place the question has after the move. Those between the two places
    // shift by one: one goes from 1 to 2 and fresh from 2 to 3.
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
    // The count alone would not show a leftover section. Two questions remain, so the header
    // numbered 3 must be gone and not merely be left out of NumberOfQuestions.
    EXPECT_FALSE(TIniFile::FromBytes(bytes).SectionExists("Question_3"));
}

TEST(TestDocumentTest, NewTestFromQuestionsSavesAndLoadsAsT4t) {
    // The second question holds values that are lost if written bare: blanks at both ends, and
    // text already enclosed in double or single quotes, of which the reader takes off one pair. It
    // also has an empty answer and no right answer.
    const std::vector<TTestQuestion> questions{Q("Один?", {"а", "б", "в", "г"}, 1),
                                               Q(" кавычки ", {"\"x\"", "'y'", "", "z"}, 0)};
    const TTestDocument doc = TTestDocument::FromQuestions(questions);
    ASSERT_EQ(doc.QuestionCount(), 2u);
    EXPECT_EQ(doc.Question(1), questions[1]);
    TTempDir dir;
    // The capital letters are meant: the ending decides whether a file is encrypted, and it must
    // do so in any case. The Cyrillic name tries a path outside ASCII.
    const std::string path = dir / "новый.T4T";
    SaveTestFile(path, doc, BuiltInCryptKey, TTextEncoding::Cp1251);
    const TTestDocument loaded = LoadTestFile(path, BuiltInCryptKey);
    ASSERT_EQ(loaded.QuestionCount(), 2u);
    EXPECT_EQ(loaded.Question(0), questions[0]);
    EXPECT_EQ(loaded.Question(1), questions[1]);
    EXPECT_EQ(loaded.ToPlainText(TTextEncoding::Cp1251), doc.ToPlainText(TTextEncoding::Cp1251));
    // Decrypting with another key gives bytes that are no test, and this must end in
    // ETestDocumentError, not in an empty or garbled document.
    EXPECT_THROW(LoadTestFile(path, TCryptKey{1, 2, 3}), ETestDocumentError);
}

// A test in UTF-8 with a byte-order mark, one line per item, LF line ends.
std::string Bom(std::initializer_list<const char*> lines) {
    std::string text(Utf8Bom);
    // The lines are C strings, so a NUL inside one would cut it short. Tests that need a NUL add
    // it as a std::string with its own length.
    for (const char* line : lines)
        text += std::string(line) + "\n";
    return text;
}

// Three questions, with what the editor does not know: a comment before the first section, a
// section of a newer program, a key of a newer program in question 2 and blank lines.
const std::string Three = Bom({"; made by hand",
                               "[INFO]",
                               "NumberOfQuestions=3",
                               "",
                               "[Question_1]",
                               "Question=Один?",
                               "Answer_1=а1",
                               "Answer_2=б1",
                               "Answer_3=в1",
                               "Answer_4=г1",
                               "Right=1",
                               "",
                               "[Future]",
                               "Colour=red",
                               "",
                               "[Question_2]",
                               "Question=Два?",
                               "Picture=2.png",
                               "Answer_1=а2",
                               "Answer_2=б2",
                               "Answer_3=в2",
                               "Answer_4=г2",
                               "Right=2",
                               "",
                               "[Question_3]",
                               "Question=Три?",
                               "Answer_1=а3",
                               "Answer_2=б3",
                               "Answer_3=в3",
                               "Answer_4=г3",
                               "Right=3"});

// The lines of question 1 without their header, because the header's number changes when the
// question moves and these lines do not. The expected texts of the moves below place them under
// whichever header they should land.
const char* const Q1Lines[] = {"Question=Один?", "Answer_1=а1", "Answer_2=б1",
                               "Answer_3=в1",    "Answer_4=г1", "Right=1"};

// One edit on a fresh copy of Three and the whole text it should give. Comparing the whole text,
// not just the questions, shows changes to lines the edit had no business with.
struct TEditCase {
    const char* Name;
    std::function<void(TTestDocument&)> Edit;
    std::string Expected;
};

TEST(TestDocumentTest, EachEditGivesTheExpectedText) {
    const TTestQuestion fresh = Q("Новый?", {"а", "б", "в", "г"}, 4);
    // The expected texts share a few rules. A question's lines travel together, Picture=2.png
    // included, while the headers, the blank lines between sections and [Future] keep their
    // places. So when question 2 moves up, question 1 lands after [Future]. An inserted question
    // goes right after the section of the one before it, and thus ahead of [Future]. It is set off
    // by a blank line only where its neighbour was: the last question has none after it, so an
    // appended one gets none.
    const TEditCase cases[] = {
        {"set one answer and Right",
         [](TTestDocument& d) {
             TTestQuestion q = d.Question(1);
             // Blanks at the ends are lost when a bare value is read, so this answer has to be
             // written in double quotes. The other answers of the question keep their lines
             // unquoted.
             q.Answers[3] = "  четыре  ";
             q.Right = 4;
             d.SetQuestion(1, q);
         },
         Replaced(Three, {{"Answer_4=г2", "Answer_4=\"  четыре  \""}, {"Right=2", "Right=4"}})},
        {"set back as it is changes nothing",
         [](TTestDocument& d) { d.SetQuestion(2, d.Question(2)); }, Three},
        {"insert first", [&](TTestDocument& d) { d.InsertQuestion(0, fresh); },
         Replaced(Three, {{"NumberOfQuestions=3", "NumberOfQuestions=4"},
                          {"[Question_1]", "[Question_1]\nQuestion=Новый?\nAnswer_1=а\n"
                                           "Answer_2=б\nAnswer_3=в\nAnswer_4=г\nRight=4\n\n"
                                           "[Question_2]"},
                          {"[Question_2]\nQuestion=Два?", "[Question_3]\nQuestion=Два?"},
                          {"[Question_3]\nQuestion=Три?", "[Question_4]\nQuestion=Три?"}})},
        {"insert in the middle, after the section of the question before",
         [&](TTestDocument& d) { d.InsertQuestion(1, fresh); },
         Replaced(Three, {{"NumberOfQuestions=3", "NumberOfQuestions=4"},
                          {"Right=1\n\n", "Right=1\n\n[Question_2]\nQuestion=Новый?\nAnswer_1=а\n"
                                          "Answer_2=б\nAnswer_3=в\nAnswer_4=г\nRight=4\n\n"},
                          {"[Question_2]\nQuestion=Два?", "[Question_3]\nQuestion=Два?"},
                          {"[Question_3]\nQuestion=Три?", "[Question_4]\nQuestion=Три?"}})},
        {"append", [&](TTestDocument& d) { d.InsertQuestion(3, fresh); },
         Replaced(Three, {{"NumberOfQuestions=3", "NumberOfQuestions=4"},
                          {"Right=3\n", "Right=3\n[Question_4]\nQuestion=Новый?\nAnswer_1=а\n"
                                        "Answer_2=б\nAnswer_3=в\nAnswer_4=г\nRight=4\n"}})},
        {"duplicate through insert", [](TTestDocument& d) { d.InsertQuestion(3, d.Question(2)); },
         Replaced(Three, {{"NumberOfQuestions=3", "NumberOfQuestions=4"},
                          {"Right=3\n", "Right=3\n[Question_4]\nQuestion=Три?\nAnswer_1=а3\n"
                                        "Answer_2=б3\nAnswer_3=в3\nAnswer_4=г3\nRight=3\n"}})},
        {"remove the middle one, its own key with it",
         [](TTestDocument& d) { d.RemoveQuestion(1); },
         Replaced(Three, {{"NumberOfQuestions=3", "NumberOfQuestions=2"},
                          {"[Question_2]\nQuestion=Два?\nPicture=2.png\nAnswer_1=а2\n"
                           "Answer_2=б2\nAnswer_3=в2\nAnswer_4=г2\nRight=2\n\n",
                           ""},
                          {"[Question_3]", "[Question_2]"}})},
        {"move down by one: the newer key goes with its question",
         [](TTestDocument& d) { d.MoveQuestion(1, 2); },
         Bom({"; made by hand",
              "[INFO]",
              "NumberOfQuestions=3",
              "",
              "[Question_1]",
              Q1Lines[0],
              Q1Lines[1],
              Q1Lines[2],
              Q1Lines[3],
              Q1Lines[4],
              Q1Lines[5],
              "",
              "[Future]",
              "Colour=red",
              "",
              "[Question_2]",
              "Question=Три?",
              "Answer_1=а3",
              "Answer_2=б3",
              "Answer_3=в3",
              "Answer_4=г3",
              "Right=3",
              "",
              "[Question_3]",
              "Question=Два?",
              "Picture=2.png",
              "Answer_1=а2",
              "Answer_2=б2",
              "Answer_3=в2",
              "Answer_4=г2",
              "Right=2"})},
        {"move up by one", [](TTestDocument& d) { d.MoveQuestion(1, 0); },
         Bom({"; made by hand",
              "[INFO]",
              "NumberOfQuestions=3",
              "",
              "[Question_1]",
              "Question=Два?",
              "Picture=2.png",
              "Answer_1=а2",
              "Answer_2=б2",
              "Answer_3=в2",
              "Answer_4=г2",
              "Right=2",
              "",
              "[Future]",
              "Colour=red",
              "",
              "[Question_2]",
              Q1Lines[0],
              Q1Lines[1],
              Q1Lines[2],
              Q1Lines[3],
              Q1Lines[4],
              Q1Lines[5],
              "",
              "[Question_3]",
              "Question=Три?",
              "Answer_1=а3",
              "Answer_2=б3",
              "Answer_3=в3",
              "Answer_4=г3",
              "Right=3"})},
        {"move far: the last one first", [](TTestDocument& d) { d.MoveQuestion(2, 0); },
         Bom({"; made by hand",
              "[INFO]",
              "NumberOfQuestions=3",
              "",
              "[Question_1]",
              "Question=Три?",
              "Answer_1=а3",
              "Answer_2=б3",
              "Answer_3=в3",
              "Answer_4=г3",
              "Right=3",
              "",
              "[Future]",
              "Colour=red",
              "",
              "[Question_2]",
              Q1Lines[0],
              Q1Lines[1],
              Q1Lines[2],
              Q1Lines[3],
              Q1Lines[4],
              Q1Lines[5],
              "",
              "[Question_3]",
              "Question=Два?",
              "Picture=2.png",
              "Answer_1=а2",
              "Answer_2=б2",
              "Answer_3=в2",
              "Answer_4=г2",
              "Right=2"})},
    };
    for (const TEditCase& c : cases) {
        // Each case starts again from Three, so no case depends on an earlier one and their order
        // is free.
        TTestDocument doc = TTestDocument::FromPlainText(Three);
        c.Edit(doc);
        const std::string bytes = doc.ToPlainText(TTextEncoding::Utf8Bom);
        EXPECT_EQ(bytes, c.Expected) << c.Name;
        // The number in the file must follow the number of questions in the document. This is an
        // ASSERT because the loop below reads back as many questions as the document claims.
        ASSERT_EQ(TIniFile::FromBytes(bytes).ReadInteger(InfoSection, NumberOfQuestionsKey, 0),
                  static_cast<std::int32_t>(doc.QuestionCount()))
            << c.Name;
        for (std::size_t i = 0; i < doc.QuestionCount(); ++i)
            EXPECT_EQ(ReadBack(bytes, static_cast<std::int64_t>(i) + 1), doc.Question(i))
                << c.Name << ", question " << i + 1;
    }
}

TEST(TestDocumentTest, MoveThereAndBackGivesTheSameBytes) {
    TTestDocument doc = TTestDocument::FromPlainText(Three);
    // The order goes from [1, 2, 3] to [2, 3, 1] and back to [1, 2, 3]. The second call starts
    // from index 2 because that is where the question now stands.
    doc.MoveQuestion(0, 2);
    doc.MoveQuestion(2, 0);
    EXPECT_EQ(doc.ToPlainText(TTextEncoding::Utf8Bom), Three);
    // Modified() tells that edits were made, not that the bytes differ. Putting the text back does
    // not clear it.
    EXPECT_TRUE(doc.Modified());
}

TEST(TestDocumentTest, WritesValuesIntoTheLinesAsTheyStand) {
    struct TCase {
        const char* Name;
        std::string Section; // the lines of [Question_1] after its header
        std::string Expected;
    };
    // Only the value inside the line is replaced: the key's spelling, the blanks around "=" and
    // the value, and later duplicates stay. The duplicates may stay because the reader takes the
    // first key, so the first is also the one that must be written. A new line goes before the
    // section's trailing blank lines, which keeps the gap to the next section.
    const TCase cases[] = {
        {"blanks around the value stay", "Question =  старый  \n", "Question =  новый  \n"},
        {"a key without = gets one", "Question\n", "Question=новый\n"},
        {"the first of two keys is the one read", "Question=старый\nQuestion=второй\n",
         "Question=новый\nQuestion=второй\n"},
        {"a key in another case keeps its spelling", "QUESTION=старый\n", "QUESTION=новый\n"},
        {"what follows a NUL is dropped with the old value", "Question=старый\0хвост\n"s,
         "Question=новый\n"},
        {"a missing key goes after the last line that is not blank", "Answer_1=а\n\n\n",
         "Answer_1=а\nQuestion=новый\n\n\n"},
    };
    for (const TCase& c : cases) {
        const std::string head = Bom({"[INFO]", "NumberOfQuestions=1", "[Question_1]"});
        // A section follows the question so that a line added to the question has a wrong place to
        // go: after the blank lines, or into [Other].
        const std::string tail = "[Other]\nk=v\n";
        TTestDocument doc = TTestDocument::FromPlainText(head + c.Section + tail);
        TTestQuestion q = doc.Question(0);
        // Only the text changes. Answers and Right are missing in most of these sections and read
        // as empty; since they are handed back unchanged, no lines may appear for them.
        q.Question = "новый";
        doc.SetQuestion(0, q);
        EXPECT_EQ(doc.ToPlainText(TTextEncoding::Utf8Bom), head + c.Expected + tail) << c.Name;
        EXPECT_EQ(ReadBack(doc.ToPlainText(TTextEncoding::Utf8Bom), 1).Question, "новый") << c.Name;
    }
}

TEST(TestDocumentTest, NumberOfQuestionsFollowsTheCountAndIsLeftAloneOtherwise) {
    struct TCase {
        const char* Name;
        std::string Info; // the lines before [Question_1]
        std::string AfterInsert;
    };
    // What the count line looks like once there are two questions. A changed number is written in
    // decimal, 0x01 becoming 2, but within the line as it was spelled. A missing key or section is
    // created, the section ahead of [Question_1]. In the last case 9 becomes 2, not 10: the new
    // number comes from the questions there are, not from the old number.
    const TCase cases[] = {
        {"another spelling and hexadecimal", "[info]\nnumberofquestions = 0x01\n",
         "[info]\nnumberofquestions = 2\n"},
        {"no key", "[INFO]\nAuthor=Петрова\n", "[INFO]\nAuthor=Петрова\nNumberOfQuestions=2\n"},
        {"no [INFO]", "; only a comment\n", "; only a comment\n[INFO]\nNumberOfQuestions=2\n"},
        {"a wrong count", "[INFO]\nNumberOfQuestions=9\n", "[INFO]\nNumberOfQuestions=2\n"},
    };
    for (const TCase& c : cases) {
        const std::string question = "[Question_1]\nQuestion=Один?\nRight=1\n";
        const std::string text = std::string(Utf8Bom) + c.Info + question;
        TTestDocument doc = TTestDocument::FromPlainText(text);
        // Edits that keep the count keep the line as it was.
        TTestQuestion q = doc.Question(0);
        // Question 1 has no Answer_1 line yet, so this adds one at the end of its section, after
        // Right. The expected text below is therefore the old text plus that single line, even
        // where the count says 9.
        q.Answers[0] = "ответ";
        doc.SetQuestion(0, q);
        // A move onto the same place is allowed and must leave the text alone.
        doc.MoveQuestion(0, 0);
        EXPECT_EQ(doc.ToPlainText(TTextEncoding::Utf8Bom),
                  std::string(Utf8Bom) + c.Info + question + "Answer_1=ответ\n")
            << c.Name;
        // Index 1 equals the number of questions, so this appends. It is the first edit here that
        // changes the count.
        doc.InsertQuestion(1, q);
        const std::string bytes = doc.ToPlainText(TTextEncoding::Utf8Bom);
        // Only the beginning is compared, up to where the first question starts. The 3 is the
        // length of the UTF-8 mark in bytes.
        EXPECT_EQ(bytes.substr(0, 3 + c.AfterInsert.size()), std::string(Utf8Bom) + c.AfterInsert)
            << c.Name;
        EXPECT_EQ(TIniFile::FromBytes(bytes).ReadInteger(InfoSection, NumberOfQuestionsKey, 0), 2)
            << c.Name;
    }
}

TEST(TestDocumentTest, HardValuesReadBackAsMeantOrPlainAsDocumented) {
    // The letter ж takes two bytes in UTF-8, so 2100 letters are 4200 bytes. A limit that counted
    // bytes instead of characters would cut far too early and be caught.
    const std::string long2100 = [] {
        std::string s;
        for (int i = 0; i < 2100; ++i)
            s += "ж";
        return s;
    }();
    // The first 2047 letters, 4094 bytes. The last case takes less: a leading blank and 2045
    // letters (2045 * 2 bytes) make 2046 characters, one fewer than without quotes.
    const std::string firstOf = [&](std::size_t n) {
        return std::string(Utf8Prefix(long2100, n));
    }(2047);
    struct TCase {
        const char* Name;
        std::string Text;
        std::string Reads; // what the pupil's reader gives back
        std::string Line;  // the line written, when it is told here
    };
    // Quotes are added only where the reader would otherwise change the value: blanks or tabs at
    // an end, or one matching pair of quotes around it. So "ц" in quotes gets a second pair, while
    // a lone quote or an unmatched pair is written bare. In "a\n\rb\n" the LF and the CR are no CR
    // LF pair and become two spaces. The last LF becomes a space at the end, and that makes the
    // value need quotes.
    const TCase cases[] = {
        {"plain", "текст", "текст", "Question=текст"},
        {"empty", "", "", "Question="},
        {"leading blank", " a", " a", "Question=\" a\""},
        {"trailing tab", "a\t", "a\t", "Question=\"a\t\""},
        {"only blanks", "   ", "   ", "Question=\"   \""},
        {"enclosed in double quotes", "\"ц\"", "\"ц\"", "Question=\"\"ц\"\""},
        {"enclosed in single quotes", "'ц'", "'ц'", "Question=\"'ц'\""},
        {"mixed quotes stay as they are", "\"ц'", "\"ц'", "Question=\"ц'"},
        {"a lone quote", "\"", "\"", "Question=\""},
        {"a semicolon first", ";ц", ";ц", "Question=;ц"},
        {"an equals sign and brackets", "[a]=b", "[a]=b", "Question=[a]=b"},
        {"CR LF becomes one space", "a\r\nb", "a b", "Question=a b"},
        {"each lone CR or LF becomes a space", "a\n\rb\n", "a  b ", "Question=\"a  b \""},
        {"a NUL is dropped", "a\0b"s, "ab", "Question=ab"},
        {"ill-formed UTF-8 becomes U+FFFD", "a\xE2\x82z", "a\uFFFDz", ""},
        {"over 2047 characters keeps 2047", long2100, firstOf, ""},
        {"2047 with quotes needed keeps 2046", " " + long2100, " " + firstOf.substr(0, 2045 * 2),
         ""},
    };
    for (const TCase& c : cases) {
        // Both ways of writing a value are tried: false changes the lines of a section that is
        // there, true writes a new section. In both the question under test ends up first, so the
        // checks below need not tell them apart.
        for (const bool fresh : {false, true}) {
            // The same text goes into the question and the second answer, so that both kinds of
            // key are seen to follow the same rules.
            TTestQuestion q = Q(c.Text, {"a", c.Text, "c", "d"}, 1);
            TTestDocument doc = TTestDocument::FromQuestions({Q("x", {"a", "b", "c", "d"}, 2)});
            if (fresh)
                doc.InsertQuestion(0, q);
            else
                doc.SetQuestion(0, q);
            const std::string bytes = doc.ToPlainText(TTextEncoding::Utf8Bom);
            const TTestQuestion read = ReadBack(bytes, 1);
            EXPECT_EQ(read.Question, c.Reads) << c.Name;
            EXPECT_EQ(read.Answers[1], c.Reads) << c.Name;
            // Compared with what was read, not with q: after an edit the document must show the
            // value as the pupil will get it, with line ends turned into spaces and long texts
            // already cut.
            EXPECT_EQ(doc.Question(0), read) << c.Name;
            // NormalizeQuestion must foretell the same result without a document, so the two ways
            // may not differ for any of these values.
            EXPECT_EQ(NormalizeQuestion(q), read) << c.Name;
            if (!c.Line.empty()) {
                // The line ends on both sides make this match a whole line and not the start of a
                // longer one. A document made from questions has CR LF line ends, hence the \r.
                EXPECT_NE(bytes.find("\n" + c.Line + "\r\n"), std::string::npos) << c.Name << "\n"
                                                                                 << bytes;
            }
            // Cp1251 where every letter fits gives the same reading.
            if (FindIllFormedUtf8(c.Text) == std::string::npos) {
                EXPECT_EQ(ReadBack(doc.ToPlainText(TTextEncoding::Cp1251), 1), read) << c.Name;
            }
        }
    }
}

TEST(TestDocumentTest, RightIsWrittenInDecimalAndNoneAsEmpty) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {1, "Right=1"}, {4, "Right=4"}, {0, "Right="}, {7, "Right=7"}, {-3, "Right=-3"}};
    for (const auto& [right, line] : cases) {
        // The question starts with Right=2, a value that is not among the cases, so each case
        // really rewrites the line.
        TTestDocument doc = TTestDocument::FromQuestions({Q("x", {"a", "b", "c", "d"}, 2)});
        TTestQuestion q = doc.Question(0);
        q.Right = right;
        doc.SetQuestion(0, q);
        const std::string bytes = doc.ToPlainText(TTextEncoding::Cp1251);
        // With the line ends included, "Right=" for 0 cannot be satisfied by "Right=2" left
        // standing.
        EXPECT_NE(bytes.find(std::string("\n") + line + "\r\n"), std::string::npos) << right;
        // Numbers outside 0 to 4 are kept as given, so 7 and -3 come back unchanged. The empty
        // value for 0 is read as the default, which is 0 again.
        EXPECT_EQ(ReadBack(bytes, 1).Right, right);
        EXPECT_EQ(doc.Question(0).Right, right);
    }
}

TEST(TestDocumentTest, SectionsOfAQuestionNeverReadStayNeverRead) {
    // The second [Question_1] is never read: it must not become the one read when its question
    // moves, nor when the question is removed.
    const std::string text =
        Bom({"[INFO]", "NumberOfQuestions=2", "[Question_1]", "Question=Первый", "Right=1",
             "[Question_2]", "Question=Второй", "Right=2", "[question_1]", "Question=Копия"});
    TTestDocument moved = TTestDocument::FromPlainText(text);
    // [Question_1] and [Question_2] trade places while the stray copy stands after both. If the
    // copy kept a name that became free, or were renumbered along with its question, the reader
    // could show "Копия" under one of the two numbers.
    moved.MoveQuestion(0, 1);
    std::string bytes = moved.ToPlainText(TTextEncoding::Utf8Bom);
    EXPECT_EQ(ReadBack(bytes, 1).Question, "Второй");
    EXPECT_EQ(ReadBack(bytes, 2).Question, "Первый");
    EXPECT_NE(bytes.find("Копия"), std::string::npos) << "kept";

    TTestDocument removed = TTestDocument::FromPlainText(text);
    removed.RemoveQuestion(0);
    bytes = removed.ToPlainText(TTextEncoding::Utf8Bom);
    EXPECT_EQ(ReadBack(bytes, 1).Question, "Второй");
    // One question is left. The stray copy must not have been counted as another.
    ASSERT_EQ(removed.QuestionCount(), 1u);
}

TEST(TestDocumentTest, QuestionsWithoutASection) {
    const std::string text =
        Bom({"[INFO]", "NumberOfQuestions=3", "[Question_1]", "Question=Первый", "Right=1",
             "[Question_3]", "Question=Третий", "Right=3"});
    {
        TTestDocument doc = TTestDocument::FromPlainText(text);
        ASSERT_EQ(doc.QuestionCount(), 3u);
        EXPECT_EQ(doc.Question(1), TTestQuestion{});
        // The section has to be made first. It goes between its neighbours by number, ahead of
        // [Question_3], and as this text has no blank lines between sections, none is added.
        doc.SetQuestion(1, Q("Второй", {"а", "б", "в", "г"}, 2));
        EXPECT_EQ(doc.ToPlainText(TTextEncoding::Utf8Bom),
                  Replaced(text, {{"[Question_3]", "[Question_2]\nQuestion=Второй\nAnswer_1="
                                                   "а\nAnswer_2=б\nAnswer_3=в\nAnswer_4=г\n"
                                                   "Right=2\n[Question_3]"}}));
    }
    {
        // Removing the last leaves question 2 without a section at the end: a bare header keeps
        // it, as the pupil sees a missing section.
        TTestDocument doc = TTestDocument::FromPlainText(text);
        doc.RemoveQuestion(2);
        ASSERT_EQ(doc.QuestionCount(), 2u);
        EXPECT_EQ(
            doc.ToPlainText(TTextEncoding::Utf8Bom),
            Bom({"[INFO]", "NumberOfQuestions=2", "[Question_1]", "Question=Первый", "Right=1"}) +
                "[Question_2]\n");
    }
}

TEST(TestDocumentTest, WindowsCyrillicOrUtf8WithAMark) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool Fits;
        std::string Letter;
    };
    const TCase cases[] = {
        {"Russian", "Ёлка — «ель» №1", true, ""},
        {"Kazakh", "Қазақстан", false, "Қ"},
        {"Tatar after Russian", "Татарча: әни", false, "ә"},
        {"an emoji", "мяч ⚽", false, "⚽"},
        {"U+FFFD is the unassigned byte 0x98", "a\uFFFDb", true, ""},
    };
    for (const TCase& c : cases) {
        // The first question fits Windows-1251, so the letter looked for can only be in the
        // second. A search that stopped after the first question would find nothing.
        TTestDocument doc = TTestDocument::FromQuestions({Q("a", {"б", "в", "г", "д"}, 1)});
        doc.InsertQuestion(1, Q("b", {"б", c.Text, "г", "д"}, 1));
        EXPECT_EQ(doc.FitsCp1251(), c.Fits) << c.Name;
        const std::optional<TUnfitLetter> letter = doc.FirstUnfitLetter();
        // An ASSERT, because the checks below go through letter-> and must not run on an empty
        // optional.
        ASSERT_EQ(letter.has_value(), !c.Fits) << c.Name;
        const std::string utf8 = doc.ToPlainText(TTextEncoding::Utf8Bom);
        EXPECT_EQ(ReadBack(utf8, 2).Answers[1], c.Text) << c.Name;
        if (c.Fits) {
            EXPECT_EQ(ReadBack(doc.ToPlainText(TTextEncoding::Cp1251), 2).Answers[1], c.Text);
            continue;
        }
        EXPECT_EQ(letter->Letter, c.Letter) << c.Name;
        EXPECT_EQ(letter->QuestionNumber, 2) << c.Name;
        // Lines count from 1, and a document made from questions has no blank lines: [INFO] and
        // the count are 1 and 2, question 1 takes 3 to 9, the header of question 2 is 10, its text
        // 11, Answer_1 12 and Answer_2 13.
        EXPECT_EQ(letter->Line, 13u) << c.Name; // [INFO], the count, question 1, a header, Answer_2
        try {
            (void)doc.ToPlainText(TTextEncoding::Cp1251);
            // Reached only when no exception came. Writing a replacement letter in silence would
            // lose the pupil's text, so refusing and naming the letter is the behaviour wanted.
            ADD_FAILURE() << c.Name << ": written in Windows-1251";
        } catch (const ETestDocumentError& error) {
            EXPECT_NE(std::string(error.what()).find("«" + c.Letter + "»"), std::string::npos)
                << error.what();
        }
    }
}

TEST(TestDocumentTest, EncodingsConvertLosslessly) {
    // Every byte of Windows-1251 but the line ends in a line the editor does not know survives
    // an edit elsewhere, saved in Windows-1251 again.
    std::string all;
    // b is an int because an eight-bit counter could never reach 256 and the loop would not end.
    // NUL is left out here and appended to the line on its own.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all += static_cast<char>(b);
    const std::string text = "[INFO]\r\nNumberOfQuestions=1\r\nAll=" + all + "\0"s +
                             "\r\n[Question_1]\r\nQuestion=x\r\n";
    TTestDocument doc = TTestDocument::FromPlainText(text);
    EXPECT_EQ(doc.SourceEncoding(), TTextEncoding::Cp1251);
    TTestQuestion q = doc.Question(0);
    q.Question = "y";
    doc.SetQuestion(0, q);
    // The unknown line passes through the document's own form of the text and back while another
    // line is edited, so any byte without a way back would show here, 0x98 included.
    EXPECT_EQ(doc.ToPlainText(TTextEncoding::Cp1251),
              Replaced(text, {{"Question=x", "Question=y"}}));

    // UTF-16LE in, UTF-16LE out; and a source in UTF-8 without a mark stays so.
    TTestDocument fromUtf16 = TTestDocument::FromPlainText(
        "\xFF\xFE[\0I\0N\0F\0O\0]\0\n\0[\0Q\0u\0e\0s\0t\0i\0o\0n\0_\0001\0]\0"s);
    ASSERT_EQ(fromUtf16.SourceEncoding(), TTextEncoding::Utf16LeBom);
    // The emoji lies outside the first 65536 code points and takes two units in UTF-16. Code that
    // treated each unit as a letter would break it.
    fromUtf16.SetQuestion(0, Q("Ж😀", {"", "", "", ""}, 1));
    const std::string utf16 = fromUtf16.ToPlainText(TTextEncoding::Utf16LeBom);
    EXPECT_EQ(ReadBack(utf16, 1).Question, "Ж😀");
    // The reader and the document each decode the saved UTF-16, so both must agree on the
    // question.
    EXPECT_EQ(TTestDocument::FromPlainText(utf16).Question(0), fromUtf16.Question(0));

    const std::string source = "[INFO]\nNumberOfQuestions=1\n[Question_1]\nQuestion=Ёж\n";
    // FromSourceText takes a text without a mark as UTF-8, where FromPlainText takes the same
    // bytes as Windows-1251. The last check of this test shows that difference on this very text.
    TTestDocument fromSource = TTestDocument::FromSourceText(source);
    EXPECT_EQ(fromSource.SourceEncoding(), TTextEncoding::Utf8);
    EXPECT_EQ(fromSource.Question(0).Question, "Ёж");
    EXPECT_EQ(fromSource.ToPlainText(TTextEncoding::Utf8), source);
    EXPECT_EQ(fromSource.ToPlainText(TTextEncoding::Cp1251), Cp1251(source));
    // The pupil's reader takes a text without a mark as Windows-1251.
    EXPECT_EQ(TTestDocument::FromPlainText(source).SourceEncoding(), TTextEncoding::Cp1251);
}

TEST(TestDocumentTest, IndicesPastTheEndAreRefused) {
    TTestDocument doc = TTestDocument::FromPlainText(Three);
    EXPECT_THROW((void)doc.Question(3), std::out_of_range);
    EXPECT_THROW(doc.SetQuestion(3, TTestQuestion{}), std::out_of_range);
    // The other calls refuse 3, the first index past the three questions. An insertion at 3 is an
    // append and is allowed, so its first refused index is 4.
    EXPECT_THROW(doc.InsertQuestion(4, TTestQuestion{}), std::out_of_range);
    EXPECT_THROW(doc.RemoveQuestion(3), std::out_of_range);
    EXPECT_THROW(doc.MoveQuestion(0, 3), std::out_of_range);
    // None of the refused calls may have changed anything before it threw.
    EXPECT_EQ(doc.ToPlainText(TTextEncoding::Utf8Bom), Three);
}

TEST(TestDocumentTest, ProblemsNameTheirQuestions) {
    // Question 1 has an empty text and a Right outside the answers. Questions 2, 3 and 5 have no
    // section, [Question_7] lies past the count of 5, and [Question_x] has no number.
    const std::string text = Bom(
        {"[INFO]", "NumberOfQuestions=5", "[Question_1]", "Question=", "Answer_1=a", "Answer_2=b",
         "Answer_3=c", "Answer_4=d", "Right=7", "[Question_4]", "Question=q", "Answer_1=a",
         "Answer_2=b", "Answer_3=c", "Answer_4=d", "Right=1", "[Question_7]", "[Question_x]"});
    const TTestDocument doc = TTestDocument::FromPlainText(text);
    const std::vector<TTestProblem> problems = doc.Problems();
    std::vector<std::pair<std::int64_t, std::int64_t>> about;
    for (const TTestProblem& p : problems)
        about.emplace_back(p.FirstQuestion, p.LastQuestion);
    // The order is checked as well. Question 1 appears twice, once for each of its faults.
    // Neighbours with the same fault are joined, so 2 and 3 make one entry, while 5 stands alone
    // because 4 is present. The pair 0, 0 marks a problem that belongs to no numbered question.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{1, 1}, {1, 1}, {2, 3},
                                                                      {5, 5}, {7, 7}, {0, 0}};
    EXPECT_EQ(about, expected);
    EXPECT_EQ(problems.size(), CheckTest(TIniFile::FromBytes(text)).size());
    // The EXPECT checks above do not stop the test, so the loop is bounded by both sizes in case
    // the lists came out with different lengths.
    for (std::size_t i = 0; i < problems.size() && i < expected.size(); ++i)
        EXPECT_EQ(problems[i].Text, CheckTest(TIniFile::FromBytes(text))[i]);
}

// The example tests: each plain source, and each .t4t the build made of it with the built-in key,
// opens and saves to the same bytes; an edit taken back gives them back too.
TEST(TestDocumentTest, ExamplesGiveBackTheirBytes) {
    TTempDir dir;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(EXAMPLES_SOURCE_DIR)) {
        // CMakeLists.txt has the same ending as the example sources and would otherwise be opened
        // as a test.
        if (entry.path().extension() != ".txt" || entry.path().filename() == "CMakeLists.txt")
            continue;
        ++seen;
        const std::string name = entry.path().stem().string();
        const std::string source = ReadBytes(entry.path().string());
        const TTestDocument plain = LoadTestFile(entry.path().string(), BuiltInCryptKey);
        EXPECT_EQ(plain.SourceEncoding(), TTextEncoding::Utf8) << name;
        EXPECT_EQ(plain.ToPlainText(TTextEncoding::Utf8), source) << name;
        SaveTestFile(dir / (name + ".txt"), plain, BuiltInCryptKey, TTextEncoding::Utf8);
        EXPECT_EQ(ReadBytes(dir / (name + ".txt")), source) << name;

        // The built file is looked up by the name of its source, so a source without a built .t4t
        // fails in LoadTestFile instead of being passed over.
        const std::string built = std::string(EXAMPLES_BUILD_DIR) + "/" + name + ".t4t";
        TTestDocument test = LoadTestFile(built, BuiltInCryptKey);
        EXPECT_EQ(test.SourceEncoding(), TTextEncoding::Cp1251) << name;
        // The rest of the loop needs a first question: Question(0) throws when there is none.
        ASSERT_GT(test.QuestionCount(), 0u) << name;
        SaveTestFile(dir / (name + ".t4t"), test, BuiltInCryptKey, test.SourceEncoding());
        EXPECT_EQ(ReadBytes(dir / (name + ".t4t")), ReadBytes(built)) << name;

        const TTestQuestion first = test.Question(0);
        TTestQuestion changed = first;
        changed.Question += " (изменён)";
        // Picks a number that surely differs from the present one: 1 becomes 2, anything else
        // becomes 1. The Right line is therefore really rewritten, and restoring it is a real
        // test.
        changed.Right = first.Right == 1 ? 2 : 1;
        test.SetQuestion(0, changed);
        // The changed question goes to the end and comes back to index 0 before its old values are
        // restored. The steps have to be undone in this order, as SetQuestion(0, first) would
        // otherwise overwrite a different question.
        test.MoveQuestion(0, test.QuestionCount() - 1);
        test.MoveQuestion(test.QuestionCount() - 1, 0);
        test.SetQuestion(0, first);
        SaveTestFile(dir / (name + ".t4t"), test, BuiltInCryptKey, TTextEncoding::Cp1251);
        EXPECT_EQ(ReadBytes(dir / (name + ".t4t")), ReadBytes(built)) << name;
    }
    // Guards against a wrong or empty folder, with which the loop would check nothing and still
    // pass. The number has to be changed when an example is added or taken away.
    EXPECT_EQ(seen, 3);
}

TEST(TestDocumentTest, FilesThatAreNoTestOpenNothing) {
    TTempDir dir;
    const std::string test = Cp1251(TwoQuestions);
    std::string encrypted = test;
    auto* data = reinterpret_cast<std::uint8_t*>(encrypted.data());
    // Input and output are the same buffer, so the string is encrypted in place and keeps its
    // length.
    TCipherStream(BuiltInCryptKey, true).Process(data, data, encrypted.size());
    WriteBytes(dir / "notes.txt", "Просто заметки, не тест.\n");
    // The file itself is encrypted with the built-in key. It is the loading that uses another one,
    // and the check after the loop opens the same file with the built-in key to show that only the
    // key was at fault.
    WriteBytes(dir / "other-key.t4t", encrypted);
    WriteBytes(dir / "plain.t4t", test);
    WriteBytes(dir / "encrypted.txt", encrypted);
    WriteBytes(dir / "empty.t4t", "");
    {
        const int fd = ::open((dir / "huge.t4t").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length to one byte over the limit without writing the contents, so the test
        // need not fill a file of that size.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(MaxTestFileSize) + 1), 0);
        ::close(fd);
    }
    const TCryptKey otherKey{1, 2, 3};
    struct TCase {
        const char* Name;
        std::string File;
        TCryptKey Key;
        std::string Says;
    };
    // Each message must tell the user what is wrong with this file, so a fragment of it is
    // compared and not just the type of the exception. A file that cannot be used for its size, or
    // is not there, must be named.
    const TCase cases[] = {
        {"not a test", "notes.txt", BuiltInCryptKey, "нет ни раздела [INFO]"},
        {"another key", "other-key.t4t", otherKey, "зашифрован другим ключом"},
        {"a plain test named .t4t", "plain.t4t", BuiltInCryptKey, "не зашифрован"},
        {"a .t4t named otherwise", "encrypted.txt", BuiltInCryptKey, "окончание .t4t"},
        {"empty", "empty.t4t", BuiltInCryptKey, "зашифрован другим ключом"},
        {"too large", "huge.t4t", BuiltInCryptKey, "huge.t4t"},
        {"missing", "missing.t4t", BuiltInCryptKey, "missing.t4t"},
        {"a folder", ".", BuiltInCryptKey, ""},
    };
    for (const TCase& c : cases) {
        try {
            (void)LoadTestFile(dir / c.File, c.Key);
            ADD_FAILURE() << c.Name << ": opened";
        } catch (const ETestDocumentError& error) {
            // Only ETestDocumentError is caught. Any other exception, from the file system for
            // instance, would leave the test and fail it.
            const std::string message = error.what();
            EXPECT_NE(message.find(c.Says), std::string::npos) << c.Name << ": " << message;
        }
    }
    EXPECT_EQ(LoadTestFile(dir / "other-key.t4t", BuiltInCryptKey).QuestionCount(), 2u);
    EXPECT_THROW(TTestDocument::FromPlainText("[Other]\nQuestion=x\n"), ETestDocumentError);
    // The size limit holds for a text given directly too, not only for a file being loaded.
    EXPECT_THROW(TTestDocument::FromPlainText(std::string(MaxTestFileSize + 1, '[')),
                 ETestDocumentError);
    // A gap of more questions than any test has is refused rather than made in memory.
    try {
        (void)TTestDocument::FromPlainText("[INFO]\n[Question_1]\n[Question_2000000000]\n");
        ADD_FAILURE() << "a gap of two thousand million opened";
    } catch (const ETestDocumentError& error) {
        EXPECT_NE(std::string(error.what()).find("[Question_2000000000]"), std::string::npos)
            << error.what();
        // The message must give the number of missing questions: with sections 1 and 2000000000
        // present, 2 to 1999999999 are missing, which makes 1999999998.
        EXPECT_NE(std::string(error.what()).find("1999999998"), std::string::npos) << error.what();
    }
    // The largest gap that still opens.
    EXPECT_EQ(TTestDocument::FromPlainText("[INFO]\n[Question_10001]\n").QuestionCount(), 10001u);
}

TEST(TestDocumentTest, SavingWritesWholeFilesOrNothing) {
    TTempDir dir;
    // The mask belongs to the whole process and decides the rights of new files. It is set to a
    // known value so that the modes below do not depend on who runs the test, and is put back
    // after the last save.
    const mode_t mask = ::umask(022);
    TTestDocument doc = TTestDocument::FromQuestions({Q("Қ?", {"а", "б", "в", "г"}, 1)});
    // A file that already exists under the target name. The refused saves below must leave its
    // three letters as they are, which rules out emptying the file before the text has been made.
    WriteBytes(dir / "old.t4t", "old");
    // Neither a letter Windows-1251 lacks nor UTF-8 without a mark in a .t4t gets written.
    EXPECT_THROW(SaveTestFile(dir / "old.t4t", doc, BuiltInCryptKey, TTextEncoding::Cp1251),
                 ETestDocumentError);
    // The reader takes a text without a mark as Windows-1251, so UTF-8 without one would reach the
    // pupil garbled. A plain .txt may be saved that way, as the examples test does.
    EXPECT_THROW(SaveTestFile(dir / "old.t4t", doc, BuiltInCryptKey, TTextEncoding::Utf8),
                 ETestDocumentError);
    EXPECT_EQ(ReadBytes(dir / "old.t4t"), "old");
    EXPECT_THROW(
        SaveTestFile(dir / "no-such-folder/x.t4t", doc, BuiltInCryptKey, TTextEncoding::Utf8Bom),
        ETestDocumentError);

    // The same path as in the refused saves, now with an encoding that holds the letter: the old
    // file is replaced.
    SaveTestFile(dir / "old.t4t", doc, BuiltInCryptKey, TTextEncoding::Utf8Bom);
    SaveTestFile(dir / "plain.txt", doc, BuiltInCryptKey, TTextEncoding::Utf8Bom);
    ::umask(mask);
#ifndef _WIN32
    // On Windows a file takes the rights of its folder: no modes to look at.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.t4t").c_str(), &st), 0);
    // 0644 is the usual 0666 less the mask 022. The encrypted file gets the ordinary rights, while
    // the plain one below must stay with its owner whatever the mask would allow.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat((dir / "plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the plain text holds the right answers";
#endif
    EXPECT_EQ(ReadBytes(dir / "plain.txt"), doc.ToPlainText(TTextEncoding::Utf8Bom));
    const TTestDocument loaded = LoadTestFile(dir / "old.t4t", BuiltInCryptKey);
    EXPECT_EQ(loaded.SourceEncoding(), TTextEncoding::Utf8Bom);
    EXPECT_EQ(loaded.Question(0), doc.Question(0));
    // Only the last ending counts, in any case of letters. "a.t4t.txt" ends in .txt, and "t4t" has
    // no dot and so no ending at all.
    EXPECT_TRUE(IsEncryptedTestPath("a.T4t"));
    EXPECT_FALSE(IsEncryptedTestPath("a.t4t.txt"));
    EXPECT_FALSE(IsEncryptedTestPath("t4t"));
}

} // namespace
