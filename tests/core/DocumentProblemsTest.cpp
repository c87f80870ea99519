// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's document finds each question's problems when the question is read or set, and
// the whole test's when asked. After any sequence of edits that must be exactly what the check
// finds on the whole text as it stands (the reader of the text the document would write): random
// edit sequences, from tests with every kind of oddity, compared after each step.

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/TestDocument.h"
#include "core/format/TestFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<TTestProblem> WholeCheck(const TTestDocument& doc) {
    return CheckTestProblems(TIniFile::FromBytes(doc.ToPlainText(TTextEncoding::Utf8Bom)));
}

// The Windows-1251 bytes of the whole text, one character after another: U+FFFD and ill-formed
// bytes 0x98; nullopt when a letter has none.
std::optional<std::string> WholeCp1251(const TTestDocument& doc) {
    const std::string text = doc.ToPlainText(TTextEncoding::Utf8);
    std::string bytes;
    for (std::size_t pos = 0; pos < text.size();) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        if (!step.WellFormed || step.CodePoint == 0xFFFD) {
            bytes += '\x98';
        } else if (const std::optional<unsigned char> byte = Cp1251Byte(step.CodePoint)) {
            bytes += static_cast<char>(*byte);
        } else {
            return std::nullopt;
        }
        pos += step.Length;
    }
    return bytes;
}

// A question section with the six keys; right as written.
std::string Section(int n, const std::string& right, const std::string& text = "Вопрос") {
    return "[Question_" + std::to_string(n) + "]\r\nQuestion=" + text + " " + std::to_string(n) +
           "\r\nAnswer_1=а\r\nAnswer_2=б\r\nAnswer_3=в\r\nAnswer_4=г\r\nRight=" + right + "\r\n";
}

std::string Sections(int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n)
        text += Section(n, std::to_string(1 + n % 4));
    return text;
}

const std::string Long(2100, 'x');

std::string Repeat(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Tests to start from, each with something the check has words for; Windows-1251 unless they
// begin with a byte-order mark.
const std::vector<std::string> Starts = {
    // Clean.
    "[INFO]\r\nNumberOfQuestions=4\r\n" + Sections(1, 4),
    // The count too small, too large, not a number, written oddly, missing, negative, zero.
    "[INFO]\r\nNumberOfQuestions=2\r\n" + Sections(1, 5),
    "[INFO]\r\nNumberOfQuestions=9\r\n" + Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions=много\r\n" + Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions=0x3\r\n" + Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions\r\n" + Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions=-2\r\n" + Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions=0\r\n" + Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions=\"" + std::string(2050, '7') + "\"\r\n" + Sections(1, 2),
    // No [INFO]; gaps; sections out of order; a repeated section; strays.
    Sections(1, 3),
    "[INFO]\r\nNumberOfQuestions=7\r\n" + Sections(1, 2) + Sections(5, 5) + Sections(7, 7),
    "[INFO]\r\nNumberOfQuestions=4\r\n" + Sections(3, 4) + Sections(1, 2),
    "[INFO]\r\nNumberOfQuestions=3\r\n" + Sections(1, 3) + Section(2, "4", "Копия"),
    "[INFO]\r\nNumberOfQuestions=3\r\n" + Sections(1, 3) +
        "[Question_07]\r\nQuestion=x\r\n[question_x]\r\n[Question_]\r\n[QUESTION_2]\r\n",
    "[INFO]\r\nNumberOfQuestions=3\r\n[Question_1]\r\n" + Sections(2, 3),
    // Values missing, empty, without "=", cut, quoted, with blanks; Right of every kind.
    "[INFO]\r\nNumberOfQuestions=6\r\n" + Section(1, "") + Section(2, "5") + Section(3, "88") +
        Section(4, "два") + Section(5, "$2") + Section(6, " 3 ") +
        "[Question_7]\r\nQuestion\r\nAnswer_1=\r\nAnswer_2=\"\"\r\nAnswer_3=" + Long +
        "\r\nAnswer_4=\"  \"\r\n",
    // Line ends of every kind, a comment, blank lines, a lower-case key.
    "[INFO]\rNumberOfQuestions=2\r\r; заметка\n[Question_1]\nquestion=Q\nAnswer_1=a\r\n"
    "Answer_2=b\n\nAnswer_3=c\nAnswer_4=d\nRIGHT=2\n[Question_2]\rQuestion=R\r",
    // UTF-8 with its mark and ill-formed bytes, a stray with a non-ASCII name.
    "\xEF\xBB\xBF[INFO]\r\nNumberOfQuestions=2\r\n[Question_1]\r\nQuestion=\xFF\xFEЖ\r\n"
    "Answer_1=\xE2\x82\r\nAnswer_2=x\r\nAnswer_3=y\r\nAnswer_4=z\r\nRight=1\r\n"
    "[Question_\xD0]\r\n[Question_2]\r\nQuestion=" +
        std::string(2048, '\xFF') + "\r\n",
    // Question 1 alone, NULs in a key and a value.
    "[Question_1]\r\nQuestion=a\0b\r\nAnswer_1\0x=c\r\nRight=1\0 2\r\n"s,
};

// Texts and numbers the edits put in.
const std::vector<std::string> Texts = {
    "",  "Текст", " с пробелами ",  "\"в кавычках\"", Long, "две\r\nстроки", "x\0y"s, "ǅ",
    "Ж", "'",     Repeat("я", 2047)};
const std::vector<std::int32_t> Rights = {0, 1, 2, 3, 4, 5, -1, 88, 1000};

TTestQuestion RandomQuestion(std::mt19937& random) {
    auto text = [&] { return Texts[random() % Texts.size()]; };
    TTestQuestion q;
    q.Question = text();
    for (std::string& answer : q.Answers)
        answer = random() % 3 == 0 ? text() : "ответ";
    q.Right = Rights[random() % Rights.size()];
    return q;
}

TEST(DocumentProblemsTest, EveryStartReadsWithTheWholeTestsProblems) {
    for (std::size_t s = 0; s < Starts.size(); ++s) {
        SCOPED_TRACE("start " + std::to_string(s));
        const TTestDocument doc = TTestDocument::FromPlainText(Starts[s]);
        EXPECT_EQ(doc.Problems(), WholeCheck(doc));
        // The first is clean, and so are sections out of order and a copy never read; the
        // rest show what they were made for.
        EXPECT_EQ(doc.Problems().empty(), s == 0 || s == 11 || s == 12);
    }
}

TEST(DocumentProblemsTest, AfterEveryEditTheProblemsAreTheWholeTestsOnes) {
    std::size_t steps = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        TTestDocument doc = TTestDocument::FromPlainText(Starts[seed % Starts.size()]);
        for (int step = 0; step < 25; ++step) {
            const std::size_t count = doc.QuestionCount();
            const auto at = [&](std::size_t n) { return n == 0 ? 0 : random() % n; };
            std::string edit;
            switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                if (count == 0)
                    continue;
                {
                    // A whole question, or one of its values changed as a key press would.
                    const std::size_t i = at(count);
                    TTestQuestion q = doc.Question(i);
                    if (random() % 2 == 0) {
                        q = RandomQuestion(random);
                    } else {
                        q.Answers[random() % 4] += "ы";
                        q.Right = Rights[random() % Rights.size()];
                    }
                    edit = "set " + std::to_string(i);
                    doc.SetQuestion(i, q);
                }
                break;
            case 3:
            case 4: {
                const std::size_t i = at(count + 1);
                edit = "insert " + std::to_string(i);
                doc.InsertQuestion(i, RandomQuestion(random));
                break;
            }
            case 5:
                if (count <= 1)
                    continue;
                edit = "remove";
                doc.RemoveQuestion(at(count));
                break;
            default:
                if (count < 2)
                    continue;
                edit = "move";
                doc.MoveQuestion(at(count), at(count));
                break;
            }
            ++steps;
            ASSERT_EQ(doc.Problems(), WholeCheck(doc))
                << "seed " << seed << ", step " << step << " (" << edit << ")\n"
                << doc.ToPlainText(TTextEncoding::Utf8Bom);
            // The lines kept from a Windows-1251 test, and the ones changed, save as the whole
            // text converted would.
            const std::optional<std::string> cp1251 = WholeCp1251(doc);
            ASSERT_EQ(doc.FitsCp1251(), cp1251.has_value()) << "seed " << seed << ", " << edit;
            if (cp1251) {
                ASSERT_EQ(doc.ToPlainText(TTextEncoding::Cp1251), *cp1251)
                    << "seed " << seed << ", " << edit;
            }
        }
    }
    // The sequences did edit (none was all skips).
    EXPECT_GT(steps, 5000u);
}

} // namespace
