// SPDX-License-Identifier: GPL-3.0-or-later
// t4t import as teachers run it: the built tool on the sample quizzes and on small sources in a
// temporary directory, the test it writes read back the way the pupil's program reads it.

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "import/Importer.h"
#include "tests/support/TempDir.h"
#include "tests/t4t/T4tFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#ifdef _WIN32
#include "tests/core/windows/Rights.h"
#else
#include <sys/stat.h>
#endif

namespace {

using namespace t4ttest;

class ImportToolTest : public TT4tFixture {};

std::string Sample(const std::string& name) {
    return std::string(EXAMPLES_SOURCE_DIR) + "/import/" + name;
}

// The copy taken by value is processed in place, with the same pointer as input and output, so the
// result has the length of the input. No error comes back from here: bytes read with another key
// are simply garbage, and the caller has to judge the result.
std::string Decrypt(std::string bytes, const TCryptKey& key) {
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    TCipherStream(key, false).Process(data, data, bytes.size());
    return bytes;
}

// The questions of a test as the pupil is asked them; an empty list unless the test holds
// exactly its sections, one per question.
std::vector<TTestQuestion> ReadBack(const std::string& plain) {
    const TShownTest shown = ReadShownTest(TIniFile::FromBytes(plain));
    std::vector<TTestQuestion> questions;
    for (const TShownQuestion& q : shown.Questions) {
        // Reading stops at the first question without its section, so a gap shows up as a short
        // list. With a total of five and the third section absent, two questions are collected,
        // and the comparison of 5 with 2 below fails.
        if (!q.SectionExists)
            break;
        questions.push_back({q.Question, q.Answers, q.Right});
    }
    EXPECT_EQ(static_cast<std::size_t>(shown.Total), questions.size());
    EXPECT_TRUE(CheckTest(TIniFile::FromBytes(plain)).empty());
    return questions;
}

// The expected side of the comparisons: the importer is called in this process with no format
// named, so it has to tell the format from the bytes alone. Equality with ReadBack shows that
// writing and reading the test lose nothing, not that the importer understood the source; the
// expected counts and messages in the tables cover that.
std::vector<TTestQuestion> Imported(const std::string& source) {
    return ImportQuestions(ReadBytes(source), std::nullopt).Questions;
}

// Each sample into a test: the status, the count, every misfit on standard error, and the test
// holding exactly what the importer read.
TEST_F(ImportToolTest, SamplesBecomeTestsWithEveryMisfitNamed) {
    struct TCase {
        const char* File;
        int Status;
        const char* Out;
        std::vector<std::string> Err; // each after "SOURCE:"
    };
    // Status 0 goes with a source taken whole, 3 with one taken in part: the fitting questions are
    // written and the rest are named. The number after «пропущено» must equal the number of Err
    // entries, as in biologiya-aiken.txt with three skipped and three messages.
    const TCase cases[] = {
        {"istoriya-aiken.txt", 0, "Импортировано вопросов: 7 (Aiken)\n", {}},
        {"biologiya-aiken.txt",
         3,
         "Импортировано вопросов: 5, пропущено: 3 (Aiken)\n",
         {"15: вопрос пропущен: вариантов ответа 5, а нужно ровно четыре",
          "23: вопрос пропущен: верных ответов 2, а нужен ровно один",
          "44: вопрос пропущен: нет строки «ANSWER: …» с буквой верного ответа"}},
        {"fizika.gift", 0, "Импортировано вопросов: 7 (GIFT)\n", {}},
        {"literatura.gift",
         3,
         "Импортировано вопросов: 3, пропущено: 6 (GIFT)\n",
         {"8: «Бородино» пропущен: вопрос «верно или неверно», а не выбор из четырёх вариантов",
          "10: «Герасим» пропущен: вопрос с кратким ответом (только «=»), а не выбор из "
          "вариантов",
          "12: «Авторы» пропущен: вопрос на соответствие, а не выбор из вариантов",
          "18: «Басни» пропущен: у ответов доли баллов (%…%), а в тесте ответ либо верный, либо "
          "нет",
          "27: «Тарас Бульба» пропущен: вариантов ответа 3, а нужно ровно четыре",
          "29: «Сочинение» пропущен: вопрос-эссе без вариантов ответа"}},
        {"geografiya-moodle.xml", 0, "Импортировано вопросов: 5 (Moodle XML)\n", {}},
        {"himiya-moodle.xml",
         3,
         "Импортировано вопросов: 2, пропущено: 6 (Moodle XML)\n",
         {"34: вопрос 2 «Кислород» пропущен: вопрос типа «верно или неверно» (truefalse), а в "
          "тест идёт только выбор одного ответа из нескольких",
          "50: вопрос 3 «Металлы» пропущен: вопрос с несколькими верными ответами (single false)",
          "73: вопрос 4 «Прибор» пропущен: в вопросе есть картинка, а тест держит только текст",
          "97: вопрос 5 «Молярная масса» пропущен: в вопросе есть формула, а тест держит только "
          "текст",
          "120: вопрос 6 «Символ натрия» пропущен: вопрос типа «короткий ответ» (shortanswer), а "
          "в тест идёт только выбор одного ответа из нескольких",
          "156: вопрос 8 «Благородные газы» пропущен: вариантов ответа 3, а нужно ровно четыре"}},
        {"informatika.csv", 0, "Импортировано вопросов: 8 (CSV)\n", {}},
        {"obshchestvo-1251.csv",
         3,
         "Импортировано вопросов: 6, пропущено: 3 (CSV)\n",
         {"6: вопрос пропущен: верных ответов 2, а нужен ровно один",
          "7: вопрос пропущен: пустой ответ в)",
          "9: вопрос пропущен: полей в строке 5, а нужно шесть: вопрос, четыре ответа и верный"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string source = Sample(c.File);
        const std::string test = dir_ / (std::string(c.File) + ".t4t");
        const TRunResult r = Run({"import", source, test});
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Out, c.Out);
        std::string err;
        for (const std::string& line : c.Err)
            err += source + ":" + line + "\n";
        EXPECT_EQ(r.Err, err);
        const std::string plain = Decrypt(ReadBytes(test), BuiltInCryptKey);
        EXPECT_FALSE(plain.starts_with(Utf8Bom)); // Windows-1251, as encrypt writes
        const std::vector<TTestQuestion> questions = ReadBack(plain);
        EXPECT_EQ(questions, Imported(source));
        // Two empty lists would be equal, so the comparison above needs this to mean anything.
        EXPECT_FALSE(questions.empty());
    }
}

// Nothing that fits, a source that cannot be read, a call that is wrong: nothing is written, and
// a test already at the destination stays as it was.
TEST_F(ImportToolTest, NothingIsWrittenWhenNothingCanBeImported) {
    const std::string onlyTrueFalse = Write("tf.gift", "Земля круглая. {T}\n");
    const std::string prose = Write("prose.txt", "Просто текст.\n");
    const std::string brokenXml = Write("broken.xml", "<quiz>\n<question>\n</quiz>\n");
    // Four answers with one at 100 make a question that would fit, so only its text can cause the
    // refusal. On the third line of the file the reference to «<» lacks its semicolon and a bare
    // ampersand follows; hence «строка 3» in the expected message.
    const std::string bareAmpersand =
        Write("amp.xml", "<quiz>\n<question type=\"multichoice\">\n<questiontext><text>a &lt b & "
                         "c</text></questiontext><answer fraction=\"100\"><text>1</text></answer>"
                         "<answer><text>2</text></answer><answer><text>3</text></answer><answer>"
                         "<text>4</text></answer></question></quiz>\n");
    struct TCase {
        const char* Name;
        std::vector<std::string> Args; // the destination follows
        int Status;
        std::string Says;
    };
    // Status 1 stands for a source that was read but refused, 2 for a call that could not be
    // carried out: a missing file or an unknown format name. The rows also cover both spellings of
    // the option, «--format moodle-xml» and «--format=docx».
    const TCase cases[] = {
        {"no question fits",
         {"import", onlyTrueFalse},
         1,
         "нет ни одного вопроса с четырьмя ответами и одним верным; ничего не записано"},
        {"the format cannot be told",
         {"import", prose},
         1,
         "формат не узнан; укажите его: --format aiken, gift, moodle-xml или csv"},
        {"broken XML",
         {"import", brokenXml, "--format", "moodle-xml"},
         1,
         "файл не читается как XML: закрывающий тег не совпадает с открывающим (строка 3)"},
        {"XML that pugixml alone would read",
         {"import", bareAmpersand},
         1,
         "«" + bareAmpersand +
             "»: файл не читается как XML: после ссылки на знак (&…) нет «;»: «&» в тексте "
             "пишется &amp;, «<» — &lt; (строка 3); ничего не записано"},
        {"a missing source", {"import", dir_ / "missing.gift"}, 2, "missing.gift"},
        {"an unknown format",
         {"import", onlyTrueFalse, "--format=docx"},
         2,
         "неизвестный формат «docx»: нужен aiken, gift, moodle-xml или csv"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written anew for each case, so that every case starts from an existing destination with
        // known bytes, whatever the one before did to it.
        const std::string test = Write("kept.t4t", "old bytes");
        std::vector<std::string> args = c.Args;
        // The destination goes right after the source and before the options: import, broken.xml,
        // --format, moodle-xml becomes import, broken.xml, kept.t4t, --format, moodle-xml. Each
        // row therefore needs at least two arguments, or the position would lie beyond the end of
        // the vector.
        args.insert(args.begin() + 2, test);
        const TRunResult r = Run(args);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Out, "");
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_EQ(ReadBytes(test), "old bytes");
    }
    // The exact listing also catches a stray file, for example a temporary one left behind by a
    // refused import.
    EXPECT_EQ(Listing(dir_.Path()),
              (std::set<std::string>{"tf.gift", "prose.txt", "broken.xml", "amp.xml", "kept.t4t"}));
}

// What teachers' real exports hold: penalties on wrong answers, a line pasted from a file in
// another encoding, a quote that never closes, XML that is not well-formed. Each comes in as far
// as it can, with every line it had to change or leave out named, or is refused whole.
TEST_F(ImportToolTest, RealExportsComeInWithEveryOddLineNamed) {
    std::size_t bad = 0;
    // Four bytes, one per letter, which are spliced into a UTF-8 source below. The result is
    // dereferenced unchecked because each letter of the word exists in Windows-1251.
    const std::string omsk = *Utf8ToCp1251("Омск", bad);
    struct TCase {
        const char* File;
        std::string Source;
        int Status;
        std::string Out;
        std::vector<std::string> Err; // each after "SOURCE:"
        std::size_t Questions;
    };
    const TCase cases[] = {
        {"penalties.xml",
         "<quiz><question type=\"multichoice\"><questiontext><text>Столица "
         "России?</text></questiontext><answer fraction=\"100\"><text>Москва</text></answer>"
         "<answer fraction=\"-33.33333\"><text>Казань</text></answer><answer "
         "fraction=\"-33.33333\"><text>Омск</text></answer><answer "
         "fraction=\"-33.33333\"><text>Тверь</text></answer></question></quiz>\n",
         0,
         "Импортировано вопросов: 1 (Moodle XML)\n",
         {},
         1},
        {"penalties.gift",
         "Столица России? {=Москва ~%-33.33333%Казань ~%-33.33333%Омск ~%-33.33333%Тверь}\n",
         0,
         "Импортировано вопросов: 1 (GIFT)\n",
         {},
         1},
        {"mixed.txt",
         "Столица России?\nA. Москва\nB. Казань\nC. " + omsk + "\nD. Тверь\nANSWER: A\n",
         0,
         "Импортировано вопросов: 1 (Aiken)\n",
         {"4: строка записана не в UTF-8, как остальной файл, и прочитана как Windows-1251: "
          "проверьте её буквы"},
         1},
        {"quote.csv",
         "Столица России?;Москва;Казань;Омск;Тверь;1\n\"Кто написал "
         "\"Онегина\"?;Пушкин;Гоголь;Толстой;Чехов;1\nСколько?;1;2;3;4;4\n",
         3,
         "Импортировано вопросов: 2, пропущено: 1 (CSV)\n",
         {"2: вопрос пропущен: кавычка, открытая в этой строке, не закрыта до конца файла: строки "
          "после неё прочитаны каждая отдельно"},
         2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string source = Write(c.File, c.Source);
        // The ending is added to the full name, since penalties.xml and penalties.gift would
        // otherwise share one destination.
        const std::string test = dir_ / (std::string(c.File) + ".t4t");
        const TRunResult r = Run({"import", source, test, "--utf8"});
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Out, c.Out);
        std::string err;
        for (const std::string& line : c.Err)
            err += source + ":" + line + "\n";
        EXPECT_EQ(r.Err, err);
        const std::vector<TTestQuestion> questions =
            ReadBack(Decrypt(ReadBytes(test), BuiltInCryptKey));
        EXPECT_EQ(questions.size(), c.Questions);
        EXPECT_EQ(questions, Imported(source));
        // Bytes of Windows-1251 passed through unconverted, as could happen with mixed.txt, would
        // not form valid UTF-8 and are found here.
        for (const TTestQuestion& q : questions)
            EXPECT_EQ(FindIllFormedUtf8(q.Question + q.Answers[0] + q.Answers[1] + q.Answers[2] +
                                        q.Answers[3]),
                      std::string::npos);
    }
    EXPECT_EQ(Imported(dir_ / "mixed.txt").at(0).Answers[2], "Омск");
}

// A letter that Windows-1251 lacks is named with the line of its question, as encrypt names it;
// --utf8 writes the test in UTF-8 instead.
TEST_F(ImportToolTest, ALetterOutsideWindows1251NeedsUtf8) {
    const std::string source =
        Write("tatar.gift", "// Татарский язык\n\nСтолица России? {=Москва ~Казань ~Омск ~Тверь}\n"
                            "\nКак по-татарски «мама»? {=әни ~әти ~абый ~апа}\n");
    const std::string test = dir_ / "tatar.t4t";
    const TRunResult refused = Run({"import", source, test});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, "t4t: " + source +
                               ":5: символа «ә» (U+04D9) нет в Windows-1251; чтобы записать тест "
                               "в UTF-8, добавьте --utf8; ничего не записано\n");
    EXPECT_FALSE(std::filesystem::exists(test));

    const TRunResult written = Run({"import", source, test, "--utf8"});
    EXPECT_EQ(written.Status, 0) << written.Err;
    const std::string plain = Decrypt(ReadBytes(test), BuiltInCryptKey);
    EXPECT_TRUE(plain.starts_with(Utf8Bom));
    EXPECT_EQ(ReadBack(plain), Imported(source));
}

// A destination that is no .t4t gets the test's plain text, for the teacher to edit and then
// encrypt; it holds the right answers, so only its owner reads it (on Windows: rights for the
// user and the system alone, whatever the folder hands down).
TEST_F(ImportToolTest, APlainDestinationGetsTheTextForItsOwnerOnly) {
#ifndef _WIN32
    // Under this mask a file created with the usual mode 0666 would come out as 0644, so the 0600
    // expected below can only come from the tool itself. A stricter mask inherited from the shell,
    // such as 077, would hide the difference.
    const TScopedUmask umask(022);
#endif
    const std::string source = Sample("istoriya-aiken.txt");
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "--utf8" : "Windows-1251");
        const std::string text = dir_ / (utf8 ? "utf8.txt" : "cp1251.txt");
        std::vector<std::string> args{"import", source, text};
        if (utf8)
            args.push_back("--utf8");
        const TRunResult r = Run(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
#ifdef _WIN32
        EXPECT_TRUE(HeldByUserAlone(text));
#else
        struct stat status {};
        ASSERT_EQ(::stat(text.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
        std::string plain = ReadBytes(text);
        EXPECT_FALSE(plain.starts_with(Utf8Bom));
        // One expectation for both rounds: the Cyrillic text must be valid UTF-8 with --utf8 and
        // must not be without it, because its Windows-1251 bytes do not form valid sequences.
        EXPECT_EQ(FindIllFormedUtf8(plain) == std::string::npos, utf8);
        if (utf8)
            plain = std::string(Utf8Bom) + plain; // read as UTF-8, as encrypt would
        EXPECT_EQ(ReadBack(plain), Imported(source));

        const std::string test = text + ".t4t";
        // The call is the same in both rounds, without any word on the encoding, so encrypt has to
        // tell UTF-8 from Windows-1251 by itself.
        EXPECT_EQ(Run({"encrypt", text, test}).Status, 0);
        EXPECT_EQ(ReadBack(Decrypt(ReadBytes(test), BuiltInCryptKey)), Imported(source));
    }
}

TEST_F(ImportToolTest, TheKeyOptionMakesTheTestForThatKey) {
    const std::string source = Sample("fizika.gift");
    const std::string test = dir_ / "fizika.t4t";
    // The three parts may be decimal or hexadecimal: 0x1F2E is 7982. They are given in the order
    // in which TCryptKey is initialised below.
    const TRunResult r = Run({"import", source, test, "--key", "40503,0x1F2E,12345"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string bytes = ReadBytes(test);
    EXPECT_EQ(ReadBack(Decrypt(bytes, TCryptKey{40503, 0x1F2E, 12345})), Imported(source));
    // The built-in key must not open the same bytes. Decrypt gives garbage without complaint, so
    // the check is whether the result still looks like a test.
    EXPECT_FALSE(LooksLikeTest(TIniFile::FromBytes(Decrypt(bytes, BuiltInCryptKey))));
}

} // namespace
