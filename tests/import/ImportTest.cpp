// SPDX-License-Identifier: GPL-3.0-or-later
// The importer on small sources of each format: the questions that come out, and every misfit
// with its line and reason; the guesser; the encodings a source may come in.

#include "core/format/Encoding.h"
#include "import/Importer.h"

#include <gtest/gtest.h>

#include <cctype>

#include <optional>
#include <string>
#include <vector>

namespace {

// The number of the right answer counts from 1: in Capital, 1 stands for the first answer, Москва.
// Nothing is checked here, so a test can also build questions that break the rules, such as one
// with right set to 0.
TTestQuestion Q(std::string question, std::array<std::string, 4> answers, std::int32_t right) {
    return {std::move(question), std::move(answers), right};
}

// A misfit is a question left out of the result, hence Imported is false. The parameters do not
// follow the order of the note's fields: place comes last here so that it can be omitted, but
// second in the braces. Only sources that name or number their questions give a place, such as
// «Три» for a GIFT title.
TImportNote Misfit(std::int64_t line, std::string reason, std::string place = {}) {
    return {line, std::move(place), std::move(reason), false};
}

// The question does come in, so Imported is true, but its text differs from the source:
// "Столица\nРоссии?" becomes "Столица России?". The line is the one where the question starts, not
// the one with the break.
TImportNote Changed(std::int64_t line, std::string place = {}) {
    return {line, std::move(place), "перевод строки заменён пробелом: в тесте у текста одна строка",
            true};
}

// A line of the source that is not in its encoding, as the decoder names it.
TImportNote NotUtf8(std::int64_t line) {
    return {line,
            {},
            "строка записана не в UTF-8, как остальной файл, и прочитана как Windows-1251: "
            "проверьте её буквы",
            true,
            true};
}

// Used when a line's bytes are damaged UTF-8 rather than text in the other encoding. The line is
// not read again as Windows-1251; the bytes that make no letter give way to a mark. In the case
// with a cut letter, "Казань" followed by the two bytes E2 82 comes out as "Казань" and one
// U+FFFD, and the other answers are untouched.
TImportNote BrokenUtf8(std::int64_t line) {
    return {line,
            {},
            "в строке есть байты, которые не складываются в буквы UTF-8: на их месте стоит знак "
            "«\uFFFD»",
            true,
            true};
}

// Turns a piece of a source into Windows-1251 so that a case can mix encodings in one string. The
// result is dereferenced without a check, so the text must consist of characters that Windows-1251
// has. The call needs the bad argument, but its value is not used.
std::string Cp1251(std::string_view utf8) {
    std::size_t bad = 0;
    return *Utf8ToCp1251(utf8, bad);
}

} // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the printed type. Inside the unnamed namespace it would not be picked up for a type from a
// header, which is why that namespace is closed before this function and opened again after the
// next one.
void PrintTo(const TImportNote& note, std::ostream* out) {
    *out << note.Line << ": " << note.Place << ": " << note.Reason
         << (note.Imported ? " (imported)" : "") << (note.Source ? " (source)" : "");
}

// Prints the question, the four answers and the right number in one line, so a failed comparison
// of lists stays readable: Capital shows as {Столица России? | Москва | Казань | Омск | Тверь |
// 1}.
void PrintTo(const TTestQuestion& q, std::ostream* out) {
    *out << "{" << q.Question << " | " << q.Answers[0] << " | " << q.Answers[1] << " | "
         << q.Answers[2] << " | " << q.Answers[3] << " | " << q.Right << "}";
}

namespace {

// One source together with all that must come out of it. The rows of Cases are filled by position,
// so a new field belongs at the end with a default value, or the existing rows would shift or need
// editing.
struct TCase {
    const char* Name;
    // Serves twice: it is handed to the importer and must come back unchanged in the result.
    TImportFormat Format;
    // Holds raw bytes, not necessarily valid UTF-8. Some cases join UTF-8 text with a line passed
    // through Cp1251, and one does the reverse: its only UTF-8 line sits in a Windows-1251 file,
    // so the whole file is read as Windows-1251 and Тверь turns into "РўРІРµСЂСЊ" without a note.
    std::string Source;
    // Only the questions that come in, in the order of the source. A misfit does not stop the
    // import: in the case with five answers the first question is left out and the second,
    // Capital, still arrives.
    std::vector<TTestQuestion> Questions;
    std::vector<TImportNote> Notes;
    std::vector<std::int64_t> Lines = {}; // of the questions, when the case says
};

// Shared by many rows below. It must be defined before Cases, because objects with dynamic
// initialization in one source file are built in the order of their definitions, and Cases copies
// this one while it is being built.
const TTestQuestion Capital = Q("Столица России?", {"Москва", "Казань", "Омск", "Тверь"}, 1);

const std::vector<TCase> Cases = {
    // Aiken
    {"aiken latin letters",
     TImportFormat::Aiken,
     "Столица России?\nA. Москва\nB. Казань\nC. Омск\nD. Тверь\nANSWER: A\n",
     {Capital},
     {}},
    {"aiken russian letters and ОТВЕТ",
     TImportFormat::Aiken,
     "Столица России?\nА) Казань\nБ) Омск\nВ) Москва\nГ) Тверь\nОТВЕТ: В\n",
     {Q("Столица России?", {"Казань", "Омск", "Москва", "Тверь"}, 3)},
     {}},
    {"aiken latin B names the russian В it looks like",
     TImportFormat::Aiken,
     "Столица России?\nА. Казань\nБ. Омск\nВ. Москва\nГ. Тверь\nANSWER: B\n",
     {Q("Столица России?", {"Казань", "Омск", "Москва", "Тверь"}, 3)},
     {}},
    {"aiken russian С names the latin C",
     TImportFormat::Aiken,
     "Столица России?\nA) Казань\nB) Омск\nC) Москва\nD) Тверь\nОтвет: С\n",
     {Q("Столица России?", {"Казань", "Омск", "Москва", "Тверь"}, 3)},
     {}},
    {"aiken initials in the question and answers, CRLF, second question's line",
     TImportFormat::Aiken,
     "А. С. Пушкин написал?\r\nA. «Онегина»\r\nB. «Мёртвые души»\r\nC. «Войну и мир»\r\nD. "
     "«Грозу»\r\nANSWER: A\r\n\r\nСтолица России?\r\nA. Москва\r\nB. Казань\r\nC. Омск\r\nD. "
     "Тверь\r\nANSWER: A",
     {Q("А. С. Пушкин написал?", {"«Онегина»", "«Мёртвые души»", "«Войну и мир»", "«Грозу»"}, 1),
      Capital},
     {},
     {1, 8}},
    {"aiken five answers, then a good one",
     TImportFormat::Aiken,
     "Сколько?\nA. 1\nB. 2\nC. 3\nD. 4\nE. 5\nANSWER: B\n\nСтолица России?\nA. Москва\nB. "
     "Казань\nC. Омск\nD. Тверь\nANSWER: A\n",
     {Capital},
     {Misfit(1, "вариантов ответа 5, а нужно ровно четыре")}},
    {"aiken two right answers",
     TImportFormat::Aiken,
     "Чётные?\nA. 1\nB. 2\nC. 3\nD. 4\nANSWER: B, D\n",
     {},
     {Misfit(1, "верных ответов 2, а нужен ровно один")}},
    {"aiken right letter with no answer",
     TImportFormat::Aiken,
     "Сколько?\nA. 1\nB. 2\nC. 3\nD. 4\nANSWER: E\n",
     {},
     {Misfit(1, "верный ответ «E»: такой буквы нет среди вариантов")}},
    {"aiken missing ANSWER line ends at the blank line",
     TImportFormat::Aiken,
     "Сколько?\nA. 1\nB. 2\nC. 3\nD. 4\n\nСтолица России?\nA. Москва\nB. Казань\nC. Омск\nD. "
     "Тверь\nANSWER: A\n",
     {Capital},
     {Misfit(1, "нет строки «ANSWER: …» с буквой верного ответа")}},
    {"aiken a title line before the questions",
     TImportFormat::Aiken,
     "Тест по географии\n\nСтолица России?\nA. Москва\nB. Казань\nC. Омск\nD. Тверь\nANSWER: A\n",
     {Capital},
     {Misfit(1, "нет вариантов ответа (строк вида «A. …»)")}},
    {"aiken a question of two lines is joined",
     TImportFormat::Aiken,
     "Столица\nРоссии?\nA. Москва\nB. Казань\nC. Омск\nD. Тверь\nANSWER: A\n",
     {Capital},
     {Changed(1)}},
    {"aiken a stray line after the answers",
     TImportFormat::Aiken,
     "Сколько?\nA. 1\nB. 2\nещё строка\nC. 3\nD. 4\nANSWER: A\n",
     {},
     {Misfit(1, "строка 4 после вариантов ответа — не вариант (A. …) и не строка ANSWER:")}},
    {"aiken an empty answer",
     TImportFormat::Aiken,
     "Сколько?\nA. 1\nB.\nC. 3\nD. 4\nANSWER: A\n",
     {},
     {Misfit(1, "пустой ответ б)")}},

    {"aiken in UTF-8 with one line in Windows-1251",
     TImportFormat::Aiken,
     "Столица России?\nA. Москва\nB. Казань\nC. " + Cp1251("Омск") + "\nD. Тверь\nANSWER: A\n",
     {Capital},
     {NotUtf8(4)}},
    {"aiken with a UTF-8 mark and one line in Windows-1251, CR LF",
     TImportFormat::Aiken,
     "\xEF\xBB\xBF" + Cp1251("Столица России?") +
         "\r\nA. Москва\r\nB. Казань\r\nC. Омск\r\nD. "
         "Тверь\r\nANSWER: A\r\n",
     {Capital},
     {NotUtf8(1)}},
    {"aiken in UTF-8 with a cut letter keeps the rest",
     TImportFormat::Aiken,
     "Столица России?\nA. Москва\nB. Казань\xE2\x82\nC. Омск\nD. Тверь\nANSWER: A\n",
     {Q("Столица России?", {"Москва", "Казань\uFFFD", "Омск", "Тверь"}, 1)},
     {BrokenUtf8(3)}},
    {"aiken in Windows-1251 with one line that reads as UTF-8 stays Windows-1251",
     TImportFormat::Aiken,
     Cp1251("Столица России?\nA. Москва\nB. Казань\nC. Омск\n") + "D. Тверь\nANSWER: A\n",
     {Q("Столица России?", {"Москва", "Казань", "Омск", "РўРІРµСЂСЊ"}, 1)},
     {}},

    // GIFT
    {"gift in UTF-8 with one line in Windows-1251",
     TImportFormat::Gift,
     "// " + Cp1251("География") + "\n::Q1:: Столица России?\n{=Москва\n~Казань\n~Омск\n~Тверь}\n",
     {Capital},
     {NotUtf8(1)}},
    {"gift penalties on the wrong answers",
     TImportFormat::Gift,
     "Столица России? {=Москва ~%-33.33333%Казань ~%-33.33333%Омск ~%-33.33333%Тверь}\n\n"
     "Столица России? {~%100%Москва#Да ~%0%Казань ~%-100%Омск ~Тверь}\n\n"
     "Столица России? {=Москва ~%-50%Казань ~%50%Омск ~Тверь}",
     {Capital, Capital},
     {Misfit(5, "у ответов доли баллов (%…%), а в тесте ответ либо верный, либо нет")}},
    {"gift title, comments and category",
     TImportFormat::Gift,
     "// История, 7 класс\n$CATEGORY: $course$/История\n\n::Q1:: Кто открыл Америку? "
     "{=Колумб ~Магеллан ~Кук ~Васко да Гама}\n",
     {Q("Кто открыл Америку?", {"Колумб", "Магеллан", "Кук", "Васко да Гама"}, 1)},
     {}},
    {"gift escapes",
     TImportFormat::Gift,
     "Верно ли 1 \\= 1 \\: да? {~\\{a\\} ~b\\~c =d\\#e ~f\\:g \\\\ h}",
     {Q("Верно ли 1 = 1 : да?", {"{a}", "b~c", "d#e", "f:g \\ h"}, 3)},
     {}},
    {"gift feedback dropped",
     TImportFormat::Gift,
     "Столица России? {=Москва#Верно! ~Казань#Нет ~Омск ~Тверь####Общий отзыв}",
     {Capital},
     {}},
    {"gift answers on lines of their own",
     TImportFormat::Gift,
     "::Столица::\nСтолица России?\n{\n  =Москва\n  ~Казань\n  ~Омск\n  ~Тверь\n}\n",
     {Capital},
     {}},
    {"gift \\n in a text is flattened with a note",
     TImportFormat::Gift,
     "Столица\\nРоссии? {=Москва ~Казань ~Омск ~Тверь}",
     {Capital},
     {Changed(1)}},
    {"gift missing word",
     TImportFormat::Gift,
     "Москва — столица {=России ~Франции ~Италии ~Китая}.",
     {Q("Москва — столица _____.", {"России", "Франции", "Италии", "Китая"}, 1)},
     {}},
    {"gift html",
     TImportFormat::Gift,
     "[html]<p>Что <b>здесь</b>&nbsp;&laquo;x&raquo;?</p> {=<i>a</i> ~b ~c ~d}",
     {Q("Что здесь «x»?", {"a", "b", "c", "d"}, 1)},
     {}},
    {"gift other kinds, each with its line",
     TImportFormat::Gift,
     "Земля круглая. {T}\n\nСолнце — планета. {FALSE#Звезда}\n\nСтолица? {=Москва "
     "=москва}\n\nПары {=кот -> мяу =пёс -> гав =утка -> кря}\n\nСколько? {#5:1}\n\nЭссе "
     "{}\n\nВеса {~%50%a ~%50%b ~c ~d}\n\nОписание без ответов.\n\nНе закрыто {=a ~b",
     {},
     {Misfit(1, "вопрос «верно или неверно», а не выбор из четырёх вариантов"),
      Misfit(3, "вопрос «верно или неверно», а не выбор из четырёх вариантов"),
      Misfit(5, "вопрос с кратким ответом (только «=»), а не выбор из вариантов"),
      Misfit(7, "вопрос на соответствие, а не выбор из вариантов"),
      Misfit(9, "числовой вопрос, а не выбор из вариантов"),
      Misfit(11, "вопрос-эссе без вариантов ответа"),
      Misfit(13, "у ответов доли баллов (%…%), а в тесте ответ либо верный, либо нет"),
      Misfit(15, "нет вариантов ответа в фигурных скобках {…}: это описание, а не вопрос"),
      Misfit(17, "нет закрывающей скобки «}» у вариантов ответа")}},
    {"gift three answers and two right ones, titles as places",
     TImportFormat::Gift,
     "::Три:: Сколько? {=1 ~2 ~3}\n\n::Два:: Сколько? {=1 =2 ~3 ~4}\n\nСтолица России? "
     "{=Москва ~Казань ~Омск ~Тверь}",
     {Capital},
     {Misfit(1, "вариантов ответа 3, а нужно ровно четыре", "«Три»"),
      Misfit(3, "верных ответов 2, а нужен ровно один", "«Два»")}},
    {"gift picture and formula",
     TImportFormat::Gift,
     "[html]Что на рисунке? <img src=\"@@PLUGINFILE@@/a.png\"> {=a ~b ~c ~d}\n\nРешите "
     "$$x^2=4$$ {=2 ~3 ~4 ~5}",
     {},
     {Misfit(1, "в вопросе есть картинка, а тест держит только текст"),
      Misfit(3, "в вопросе есть формула, а тест держит только текст")}},

    // CSV
    {"csv header skipped, quotes, letters and numbers",
     TImportFormat::Csv,
     "Вопрос;Ответ 1;Ответ 2;Ответ 3;Ответ 4;Верный\n"
     "Столица России?;Москва;Казань;Омск;Тверь;1\n"
     "\"Кто написал \"\"Онегина\"\"?\";Пушкин;Гоголь;\"Толстой; Л. Н.\";Чехов;а\n"
     "Сколько?;1;2;3;4;Г\n"
     "Сколько?;1;2;3;4;B\n"
     "Сколько?;1;2;3;4;в)\n",
     {Capital, Q("Кто написал \"Онегина\"?", {"Пушкин", "Гоголь", "Толстой; Л. Н.", "Чехов"}, 1),
      Q("Сколько?", {"1", "2", "3", "4"}, 4), Q("Сколько?", {"1", "2", "3", "4"}, 2),
      Q("Сколько?", {"1", "2", "3", "4"}, 3)},
     {}},
    {"csv a line break in quotes, the rows after keep their lines",
     TImportFormat::Csv,
     "\"Столица\nРоссии?\";Москва;Казань;Омск;Тверь;1\n\nСколько?;1;2;3;5\n"
     "Сколько?;1;2;3;4;1,3\nСколько?;1;2;3;4;x\nСколько?;1;2;;4;1\n",
     {Capital},
     {Changed(1), Misfit(4, "полей в строке 5, а нужно шесть: вопрос, четыре ответа и верный"),
      Misfit(5, "верных ответов 2, а нужен ровно один"),
      Misfit(6, "верный ответ «x» — не номер от 1 до 4 и не буква от а до г"),
      Misfit(7, "пустой ответ в)")}},
    {"csv in UTF-8 with one row in Windows-1251",
     TImportFormat::Csv,
     "Вопрос;Ответ 1;Ответ 2;Ответ 3;Ответ 4;Верный\n" +
         Cp1251("Столица России?;Москва;Казань;Омск;Тверь;1") +
         "\nСколько?;один;два;три;четыре;б\n",
     {Capital, Q("Сколько?", {"один", "два", "три", "четыре"}, 2)},
     {NotUtf8(2)}},
    {"csv a quote that never closes: the lines after it are read each on its own",
     TImportFormat::Csv,
     "\"Столица\nРоссии?\";Москва;Казань;Омск;Тверь;1\n"
     "\"Кто написал \"Онегина\"?;Пушкин;Гоголь;Толстой;Чехов;1\n"
     "Сколько?;1;2;3;4;4\n\n"
     "Столица России?;Москва;Казань;Омск;Тверь;1\n"
     "Столица России?;Москва;Казань;Омск;Тверь;\"1\n",
     {Capital, Q("Сколько?", {"1", "2", "3", "4"}, 4), Capital, Capital},
     {Changed(1),
      Misfit(3, "кавычка, открытая в этой строке, не закрыта до конца файла: строки после неё "
                "прочитаны каждая отдельно"),
      {7, {}, "кавычка, открытая в этой строке, не закрыта до её конца", true, true}}},
    {"csv a quote closed rows later names the rows it took",
     TImportFormat::Csv,
     "Столица России?;Москва;Казань;Омск;Тверь;1\n"
     "\"Кто написал Онегина?;Пушкин;Гоголь;Толстой;Чехов;1\n"
     "Сколько?;1;2;3;4;4\n"
     "\"Столица России?\";Москва;Казань;Омск;Тверь;1\n"
     "Сколько?;1;2;3;4;\"2\n"
     "Сколько?;1;2;3;4;4\";x\n"
     "Столица России?;Москва;Казань;Омск;Тверь;1\n",
     {Capital, Capital},
     {Misfit(2, "кавычка, открытая в строке 2, закрыта только в строке 4, и строки 3–4 вошли в "
                "одно поле"),
      Misfit(5, "кавычка, открытая в строке 5, закрыта только в строке 6, и строка 6 вошла в "
                "одно поле")}},
    {"csv comma separated, empty columns on the right",
     TImportFormat::Csv,
     "Столица России?,Москва,Казань,Омск,Тверь,1,,\n\"Сколько, всего?\",1,2,3,4,2\n",
     {Capital, Q("Сколько, всего?", {"1", "2", "3", "4"}, 2)},
     {}},
    {"csv a first row that is a question is no header",
     TImportFormat::Csv,
     "Вопрос про столицу?;Москва;Казань;Омск;Тверь;1\n",
     {Q("Вопрос про столицу?", {"Москва", "Казань", "Омск", "Тверь"}, 1)},
     {}},

    // Moodle XML
    {"moodle xml in UTF-8 with one line in Windows-1251, penalties on wrong answers",
     TImportFormat::MoodleXml,
     "<quiz>\n<question type=\"multichoice\"><name><text>" + Cp1251("Столица") +
         "</text></name>\n"
         "<questiontext><text>Столица России?</text></questiontext>\n"
         "<answer fraction=\"100\"><text>Москва</text></answer>\n"
         "<answer fraction=\"-33.33333\"><text>Казань</text></answer>\n"
         "<answer fraction=\"-33.33333\"><text>Омск</text></answer>\n"
         "<answer fraction=\"-100\"><text>Тверь</text></answer>\n"
         "</question>\n"
         "<question type=\"multichoice\"><name><text>Сдвиг</text></name>\n"
         "<questiontext><text>Сколько?</text></questiontext>\n"
         "<answer fraction=\"-25\"><text>1</text></answer>\n"
         "<answer fraction=\"+100.0\"><text>2</text></answer>\n"
         "<answer fraction=\"-25\"><text>3</text></answer>\n"
         "<answer fraction=\"0\"><text>4</text></answer>\n"
         "</question>\n"
         "<question type=\"multichoice\"><name><text>Треть</text></name>\n"
         "<questiontext><text>Сколько?</text></questiontext>\n"
         "<answer fraction=\"100\"><text>1</text></answer>\n"
         "<answer fraction=\"33.33333\"><text>2</text></answer>\n"
         "<answer fraction=\"-33.33333\"><text>3</text></answer>\n"
         "<answer fraction=\"nan\"><text>4</text></answer>\n"
         "</question>\n</quiz>\n",
     {Capital, Q("Сколько?", {"1", "2", "3", "4"}, 2)},
     {NotUtf8(2),
      Misfit(16, "у ответа доля балла 33.33333 %, а в тесте ответ либо верный (100), либо нет (0)",
             "вопрос 3 «Треть»")}},
    {"moodle xml lines counted over CR LF and lone CR ends",
     TImportFormat::MoodleXml,
     "<quiz>\r\n<question type=\"essay\">\r</question>\r\n<question type=\"matching\"/>\n</quiz>",
     {},
     {Misfit(2,
             "вопрос типа «эссе» (essay), а в тест идёт только выбор одного ответа из нескольких",
             "вопрос 1"),
      Misfit(4,
             "вопрос типа «на соответствие» (matching), а в тест идёт только выбор одного ответа "
             "из нескольких",
             "вопрос 2")}},
    {"moodle xml: category skipped, html reduced, places numbered",
     TImportFormat::MoodleXml,
     R"(<?xml version="1.0" encoding="UTF-8"?>
<quiz>
  <question type="category">
    <category><text>$course$/География</text></category>
  </question>
  <question type="multichoice">
    <name><text>Столица</text></name>
    <questiontext format="html"><text><![CDATA[<p>Столица<br>России?</p>]]></text></questiontext>
    <single>true</single>
    <answer fraction="100" format="html"><text>Москва</text><feedback><text>Да</text></feedback></answer>
    <answer fraction="0" format="html"><text><![CDATA[<p>Казань</p>]]></text></answer>
    <answer fraction="0"><text>&#1054;мск</text></answer>
    <answer fraction="0.0000000"><text>Тверь</text></answer>
  </question>
  <question type="multichoice">
    <name><text>Знаки</text></name>
    <questiontext format="html"><text>&lt;p&gt;A &amp;amp; B &amp;lt; C&lt;/p&gt;</text></questiontext>
    <answer fraction="0"><text>1</text></answer>
    <answer fraction="100.0000000"><text>2</text></answer>
    <answer fraction="0"><text>3</text></answer>
    <answer fraction="0"><text>4</text></answer>
  </question>
  <question type="truefalse">
    <name><text>Земля</text></name>
    <questiontext format="html"><text>Земля круглая</text></questiontext>
  </question>
  <question type="multichoice">
    <name><text>Чётные</text></name>
    <questiontext format="html"><text>Чётные?</text></questiontext>
    <single>false</single>
  </question>
  <question type="multichoice">
    <name><text>Веса</text></name>
    <questiontext format="html"><text>Что?</text></questiontext>
    <answer fraction="50"><text>1</text></answer>
    <answer fraction="50"><text>2</text></answer>
    <answer fraction="0"><text>3</text></answer>
    <answer fraction="0"><text>4</text></answer>
  </question>
  <question type="multichoice">
    <name><text>Рисунок</text></name>
    <questiontext format="html"><text><![CDATA[<p>Что это? <img src="@@PLUGINFILE@@/a.png"></p>]]></text>
      <file name="a.png" encoding="base64">iVBORw0KGgo=</file></questiontext>
    <answer fraction="100"><text>1</text></answer>
    <answer fraction="0"><text>2</text></answer>
    <answer fraction="0"><text>3</text></answer>
    <answer fraction="0"><text>4</text></answer>
  </question>
  <question type="multichoice">
    <name><text>Формула</text></name>
    <questiontext format="html"><text>Корень \(x^2 = 4\)?</text></questiontext>
    <answer fraction="100"><text>2</text></answer>
    <answer fraction="0"><text>3</text></answer>
    <answer fraction="0"><text>4</text></answer>
    <answer fraction="0"><text>5</text></answer>
  </question>
  <question type="multichoice">
    <name><text>Три</text></name>
    <questiontext format="plain_text"><text>Сколько?</text></questiontext>
    <answer fraction="100"><text>1</text></answer>
    <answer fraction="0"><text>2</text></answer>
    <answer fraction="0"><text>3</text></answer>
  </question>
</quiz>
)",
     {Capital, Q("A & B < C", {"1", "2", "3", "4"}, 2)},
     {Misfit(23,
             "вопрос типа «верно или неверно» (truefalse), а в тест идёт только выбор одного "
             "ответа из нескольких",
             "вопрос 3 «Земля»"),
      Misfit(27, "вопрос с несколькими верными ответами (single false)", "вопрос 4 «Чётные»"),
      Misfit(32, "у ответа доля балла 50 %, а в тесте ответ либо верный (100), либо нет (0)",
             "вопрос 5 «Веса»"),
      Misfit(40, "в вопросе есть картинка, а тест держит только текст", "вопрос 6 «Рисунок»"),
      Misfit(49, "в вопросе есть формула, а тест держит только текст", "вопрос 7 «Формула»"),
      Misfit(57, "вариантов ответа 3, а нужно ровно четыре", "вопрос 8 «Три»")}},
};

// Stands in the unnamed namespace because TCase does, so that lookup by argument type finds it.
// Only the name is printed; without this GoogleTest would show the parameter as a dump of the
// object's bytes.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

// Adds no state of its own; it exists so that TEST_P has a fixture that carries a TCase.
// GoogleTest makes a new object for each row, so cases cannot affect one another.
class TImportCase : public ::testing::TestWithParam<TCase> {};

// Runs one row of Cases through the importer with its format given, so the guesser plays no part
// in the result here. The checks do not stop at the first failure: wrong questions and wrong notes
// show up in the same run, which helps when one change in a parser shifts both.
TEST_P(TImportCase, QuestionsAndNotes) {
    const TCase& c = GetParam();
    const TImportResult result = ImportQuestions(c.Source, c.Format);
    EXPECT_EQ(result.Format, c.Format);
    EXPECT_EQ(result.Questions, c.Questions);
    EXPECT_EQ(result.Notes, c.Notes);
    // QuestionLines runs parallel to Questions, with one entry for each question that came in. The
    // sizes are compared for every case, even when it does not say which lines it expects.
    EXPECT_EQ(result.QuestionLines.size(), result.Questions.size());
    if (!c.Lines.empty()) {
        EXPECT_EQ(result.QuestionLines, c.Lines);
    }
}

// GoogleTest accepts only ASCII letters, digits and underscores in the name of a parameterized
// test, and the names must differ. The case's words are therefore flattened and its index is
// added: "aiken latin letters", the first row, becomes aiken_latin_letters_0.
std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    std::string name;
    // The cast is needed because std::isalnum is undefined for negative values, and the bytes of
    // Cyrillic letters are negative where char is signed. The walk goes by bytes, so in the C
    // locale the letter В, two bytes long, becomes two underscores.
    for (const char c : std::string(info.param.Name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // The index keeps two names apart when they differ only in characters that turned into
    // underscores. It also means that a row inserted in the middle of Cases renames the tests
    // after it.
    return name + "_" + std::to_string(info.index);
}

// Makes each row a test of its own, so a single case can be run with a filter such as
// Formats/TImportCase.QuestionsAndNotes/aiken_latin_letters_0.
INSTANTIATE_TEST_SUITE_P(Formats, TImportCase, ::testing::ValuesIn(Cases), CaseName);

// Every case's source is taken for its own format, unless it is too thin to tell.
TEST(GuessImportFormat, TellsEachFormat) {
    struct TGuess {
        const char* Name;
        std::string Source;
        // An empty value means the guesser has to decline, not fall back to some default format.
        std::optional<TImportFormat> Format;
    };
    // The order in which the guesser weighs its signs matters to these rows. Aiken and GIFT texts
    // may hold commas and semicolons: "Да; нет; или; так; сяк?" has four semicolons and would
    // split into five fields, yet its answer block makes it GIFT. A byte order mark and blanks
    // before the XML declaration must not hide it, and the text form of a test, starting with
    // [INFO], must not pass for any source.
    const TGuess guesses[] = {
        {"aiken", "Столица России?\nA. Москва\nB. Казань\nC. Омск\nD. Тверь\nANSWER: A\n",
         TImportFormat::Aiken},
        {"aiken with a comma and a semicolon in it",
         "Да; нет, или?\nA. 1, 2; 3\nB. 2\nC. 3\nD. 4\nANSWER: A\n", TImportFormat::Aiken},
        {"gift", "::Q:: Столица России? {=Москва ~Казань ~Омск ~Тверь}", TImportFormat::Gift},
        {"gift with semicolons", "Да; нет; или; так; сяк? {=1 ~2 ~3 ~4}", TImportFormat::Gift},
        {"gift of true or false only", "Земля круглая. {T}\n\nСолнце — звезда. {TRUE#Да}",
         TImportFormat::Gift},
        {"moodle xml after blanks and a mark", "\xEF\xBB\xBF\n  <?xml version=\"1.0\"?><quiz/>",
         TImportFormat::MoodleXml},
        {"csv with ;", "Столица России?;Москва;Казань;Омск;Тверь;1\n", TImportFormat::Csv},
        {"csv with ,", "Столица России?,Москва,Казань,Омск,Тверь,1\n", TImportFormat::Csv},
        {"plain prose", "Просто текст, без вопросов.\nИ ещё строка.\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"a test's plain text", "[INFO]\nNumberOfQuestions=1\n", std::nullopt},
    };
    // All rows are tried even when one fails, and the trace adds the row's name to the message,
    // since the compared formats alone would not tell which source was misread.
    for (const TGuess& guess : guesses) {
        SCOPED_TRACE(guess.Name);
        EXPECT_EQ(GuessImportFormat(guess.Source), guess.Format);
    }
}

// Without a format the importer has to guess and then parse with the guess, in one call.
TEST(ImportQuestions, GuessesWhenNoFormatIsGiven) {
    const TImportResult result =
        ImportQuestions("Столица России? {=Москва ~Казань ~Омск ~Тверь}", std::nullopt);
    // The result names the format that was guessed, which is how a caller that gave none learns
    // it.
    EXPECT_EQ(result.Format, TImportFormat::Gift);
    EXPECT_EQ(result.Questions, std::vector<TTestQuestion>{Capital});
}

// The same CSV in each encoding a spreadsheet saves in gives the same question.
TEST(ImportQuestions, CsvInEveryEncoding) {
    // The first row is a header and gives no question or note, so exactly one question is
    // expected. The right answer is the Cyrillic letter а, which stands for number 1. The letter
    // also puts the last column through the conversion to each encoding, which a digit would
    // hardly test.
    const std::string utf8 = "Вопрос;Ответ 1;Ответ 2;Ответ 3;Ответ 4;Верный\r\n"
                             "Столица России?;Москва;Казань;Омск;Тверь;а\r\n";
    std::size_t bad = 0;
    // Can be dereferenced because Windows-1251 has all the characters of this text: Cyrillic
    // letters, digits and ASCII signs.
    const std::string cp1251 = *Utf8ToCp1251(utf8, bad);
    // The bytes FF FE are the byte order mark of little-endian UTF-16. The literal has no zero
    // byte, so the string gets both; the zero bytes that follow are added one char at a time,
    // which std::string keeps.
    std::string utf16 = "\xFF\xFE";
    // Writes each code point as one 16-bit unit, low byte first: В, U+0412, gives 12 04, and a
    // semicolon gives 3B 00. This is enough only for code points up to U+FFFF, as in this text; a
    // larger one would need a surrogate pair.
    for (std::size_t pos = 0; pos < utf8.size();) {
        const TUtf8Step step = DecodeUtf8(utf8, pos);
        utf16 += static_cast<char>(step.CodePoint & 0xFF);
        utf16 += static_cast<char>(step.CodePoint >> 8);
        // The position moves by the bytes the decoder used, two for a Cyrillic letter and one for
        // an ASCII sign. That is why the loop header has no step of its own.
        pos += step.Length;
    }
    // Two of the four carry a byte order mark and two do not, so plain UTF-8 and Windows-1251 have
    // to be told apart by their bytes alone.
    const std::pair<const char*, std::string> sources[] = {
        {"utf-8", utf8},
        {"utf-8 with a mark", std::string(Utf8Bom) + utf8},
        {"windows-1251", cp1251},
        {"utf-16le with a mark", utf16},
    };
    for (const auto& [name, bytes] : sources) {
        SCOPED_TRACE(name);
        // Each source is imported once as a given CSV and once with the format left to the
        // guesser. The second pass shows that guessing works in every encoding too, UTF-16
        // included, where a zero byte follows each ASCII sign.
        for (const std::optional<TImportFormat> format :
             {std::optional<TImportFormat>(TImportFormat::Csv), std::optional<TImportFormat>()}) {
            const TImportResult result = ImportQuestions(bytes, format);
            EXPECT_EQ(result.Format, TImportFormat::Csv);
            EXPECT_EQ(result.Questions, std::vector<TTestQuestion>{Capital});
            // A source wholly in one encoding is no misfit, whichever it is: the notes about odd
            // lines are for files that mix encodings.
            EXPECT_TRUE(result.Notes.empty());
        }
    }
}

// A text the reader of tests would cut, and characters a value cannot hold.
TEST(ImportQuestions, TextsAValueCannotHold) {
    // The two lengths stand on either side of the limit: a text of 2047 characters comes in whole,
    // and one of 2048 is refused rather than cut.
    const std::string longest(2047, 'x');
    const std::string tooLong(2048, 'x');
    // Written in one more pair of quotes, a quoted text has room for one character less.
    const std::string longestQuoted = "'" + std::string(2044, 'x') + "'";
    const std::string tooLongQuoted = "'" + std::string(2045, 'x') + "'";
    // The source has six rows, one to a line. Rows 1, 4 and 5 fit; row 2 has the overlong text as
    // its question, row 3 as its second answer and row 6, in quotes, as its third. So both kinds
    // of limit are met in an answer or a question, and good rows stand between the bad ones.
    const TImportResult result =
        ImportQuestions(longest + ";1;2;3;4;1\n" + tooLong + ";1;2;3;4;1\nQ;1;" + tooLong +
                            ";3;4;1\n\"Q\tq\x01\";1;2;3;4;1\n" + longestQuoted +
                            ";1;2;3;4;1\nQ;1;2;" + tooLongQuoted + ";4;1\n",
                        TImportFormat::Csv);
    // The fourth row shows what happens to characters a value cannot hold: in "Q\tq\x01" the tab
    // becomes a space and the control character goes, which leaves "Q q". The expected notes below
    // have none for it.
    EXPECT_EQ(result.Questions, (std::vector<TTestQuestion>{
                                    Q(longest, {"1", "2", "3", "4"}, 1),
                                    Q("Q q", {"1", "2", "3", "4"}, 1),
                                    Q(longestQuoted, {"1", "2", "3", "4"}, 1),
                                }));
    EXPECT_EQ(result.Notes,
              (std::vector<TImportNote>{
                  Misfit(2, "текст вопроса длиннее 2047 символов: программа покажет только начало"),
                  Misfit(3, "ответ б) длиннее 2047 символов: программа покажет только начало"),
                  Misfit(6, "ответ в) длиннее 2047 символов: программа покажет только начало")}));
    // Six rows gave three questions; the other three are counted here, one for each note of a
    // question that did not come in.
    EXPECT_EQ(result.Skipped(), 3u);
    // What comes in is what the test reads back.
    const TTestDocument saved = TTestDocument::FromQuestions(result.Questions);
    // The questions go through the written form and back, so a limit set one character too high
    // would show as a text cut short, and the quotes around the fifth row's question have to
    // survive the writing and the reading.
    const TTestDocument read =
        TTestDocument::FromPlainText(saved.ToPlainText(TTextEncoding::Cp1251));
    // An assertion, not an expectation, because the loop after it uses the same index in both
    // lists and must not run past the shorter one.
    ASSERT_EQ(read.QuestionCount(), result.Questions.size());
    for (std::size_t i = 0; i < read.QuestionCount(); ++i)
        EXPECT_EQ(read.Question(i), result.Questions[i]);
}

TEST(ImportQuestions, UnreadableSources) {
    const std::pair<std::string, std::string> sources[] = {
        {"<quiz><question type=\"multichoice\">\n<name></quiz>",
         "файл не читается как XML: закрывающий тег не совпадает с открывающим (строка 2)"},
        {"<?xml version=\"1.0\"?>\n<html><body/></html>",
         "это XML, но не вопросы Moodle: в нём нет элемента <quiz>"},
        // What pugixml alone would let through as text.
        {"<quiz>\n<question type=\"multichoice\">\n<questiontext><text>a &lt b & "
         "c</text></questiontext>\n</question>\n</quiz>\n",
         "файл не читается как XML: после ссылки на знак (&…) нет «;»: «&» в тексте пишется "
         "&amp;, «<» — &lt; (строка 3)"},
        {"<quiz>\r\n\r<question><name><text>a & b</text></name></question></quiz>",
         "файл не читается как XML: знак «&» не начинает ссылку на знак: в тексте он пишется "
         "&amp; (строка 3)"},
        {"<quiz><question><name><text>1 < 2</text></name></question></quiz>",
         "файл не читается как XML: после «<» нет имени тега: в тексте «<» пишется &lt; (строка "
         "1)"},
        {"<quiz>\n<question>\n<name a=\"1\" a=\"2\"/></question></quiz>",
         "файл не читается как XML: атрибут повторён в одном теге (строка 3)"},
        {"<quiz><question/></quiz>\n<quiz/>",
         "файл не читается как XML: после закрывающего тега корневого элемента есть ещё текст "
         "(строка 2)"},
        // A DTD's entities are neither kept nor expanded, and nothing outside is loaded.
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE quiz [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<quiz>&b;</quiz>",
         "файл не читается как XML: ссылка на неизвестный знак (&…;): «&» в тексте пишется &amp; "
         "(строка 3)"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE quiz [<!ENTITY x SYSTEM "
         "\"file:///etc/passwd\">]>\n<quiz><question "
         "type=\"multichoice\"><questiontext><text>&x;</text></questiontext></question></quiz>",
         "файл не читается как XML: ссылка на неизвестный знак (&…;): «&» в тексте пишется &amp; "
         "(строка 3)"},
        {"Просто текст.", "не удаётся узнать формат: это не похоже ни на Aiken, ни на GIFT, ни "
                          "на Moodle XML, ни на CSV"},
    };
    for (const auto& [source, message] : sources) {
        SCOPED_TRACE(source);
        try {
            // No format is given, so a broken source has to be recognized as XML before its fault
            // can be reported: even a text that opens with a bare <quiz>, without an XML
            // declaration, must get an XML message and not the one about an unknown format. Only
            // the last source is meant to fail at the guess.
            ImportQuestions(source, std::nullopt);
            // Reached only when nothing was thrown. The failure does not end the test, so the
            // remaining sources are still tried.
            ADD_FAILURE() << "no error";
        } catch (const EImportError& error) {
            // The second operand is a std::string, so the texts are compared and not the pointers.
            EXPECT_EQ(error.what(), message);
        }
    }
    // One byte over MaxImportSize is enough for a refusal, and naming the format does not get
    // round the limit.
    EXPECT_THROW(ImportQuestions(std::string(MaxImportSize + 1, ' '), TImportFormat::Csv),
                 EImportError);
    // Empty, or blanks alone, as Moodle XML.
    for (const std::string empty : {"", " \n"}) {
        // The format has to be named here, since an empty text gives the guesser nothing to go by
        // and would end in the message about an unknown format instead.
        try {
            ImportQuestions(empty, TImportFormat::MoodleXml);
            ADD_FAILURE() << "no error";
        } catch (const EImportError& error) {
            // Only the beginning is fixed, so the end of the message may differ between the two
            // sources. The whole text is printed on failure, because a false starts_with alone
            // would not show what came.
            EXPECT_TRUE(std::string_view(error.what())
                            .starts_with("файл не читается как XML: в нём нет ни одного элемента"))
                << error.what();
        }
    }
}

// The least size is what FromQuestions writes in Windows-1251 for texts that need no quotes, and
// never more than it writes in any encoding.
TEST(LeastTestSize, IsTheSmallestPlainTest) {
    // The 120 questions have numbers of one, two and three digits, so a size that ignored the
    // length of the number would not match. The right answer goes round by 1 + i % 4: question
    // index 3 gets 4 and index 4 gets 1 again.
    std::vector<TTestQuestion> questions;
    for (int i = 0; i < 120; ++i)
        questions.push_back(
            Q("Вопрос " + std::to_string(i) + "?", {"а", "бб", "ввв", "x"}, 1 + i % 4));
    const TTestDocument plain = TTestDocument::FromQuestions(questions);
    // Must be exact, not merely a lower bound: none of these texts has quotes or blanks at its
    // ends that would make the written form longer.
    EXPECT_EQ(LeastTestSize(questions), plain.ToPlainText(TTextEncoding::Cp1251).size());
    // A test without questions still has a size, that of what is written apart from the questions,
    // and the estimate has to include it.
    EXPECT_EQ(LeastTestSize({}),
              TTestDocument::FromQuestions({}).ToPlainText(TTextEncoding::Cp1251).size());
    // Brings together what breaks the simple count: blanks at both ends, a text in its own quotes,
    // 3000 characters, an empty answer and a right number of 0. From here on equality is no longer
    // expected, only that the estimate does not exceed the written size. If it did, a test that
    // fits could be refused.
    questions.push_back(Q(" в кавычках ", {"'a'", std::string(3000, 'x'), "", "d"}, 0));
    const TTestDocument odd = TTestDocument::FromQuestions(questions);
    // Windows-1251 takes one byte for a Cyrillic letter, while UTF-8 and UTF-16 take two and both
    // add a mark at the start, so a bound for the first has to hold for the others as well.
    for (const TTextEncoding encoding :
         {TTextEncoding::Cp1251, TTextEncoding::Utf8Bom, TTextEncoding::Utf16LeBom})
        EXPECT_LE(LeastTestSize(questions), odd.ToPlainText(encoding).size());
}

// A source within the size a test may have whose rows would make a test larger is refused at
// the first question that makes it so, not once every row has been read and the test built. For
// speed the test asks for tests of 2 MB at most; a test's 64 MB take 800,000 such rows.
TEST(ImportQuestions, RowsThatWouldMakeATestTooLargeAreRefusedAsTheyComeIn) {
    // 2 * 1024 * 1024 is 2,097,152 bytes; the error message below gives it as 2 МБ.
    constexpr std::uint64_t Largest = 2 * 1024 * 1024;
    // Twelve bytes: five one-letter fields, five semicolons, the right number and the line feed.
    // So short a row makes the test far larger than its source.
    const std::string row = "a;b;c;d;e;1\n";
    const TTestQuestion question = Q("a", {"b", "c", "d", "e"}, 1);
    // Five one-letter texts and 78 bytes around them make 83 bytes for question number 1, against
    // 12 bytes in the source. The number is an argument because the size depends on it.
    EXPECT_EQ(LeastQuestionSize(question, 1), 5 + 78u);
    std::uint64_t questions = 0;
    std::uint64_t fitting = 0;
    // Works out how many questions fit. Each turn asks whether the general part for fitting + 1
    // questions, the sum so far and the next question together stay within Largest; if so, that
    // question is added and counted. The general part is computed anew for each count and not
    // added to the sum. When the loop ends, fitting is the last count that fits and fitting + 1
    // the first that does not.
    while (LeastInfoSize(fitting + 1) + questions + LeastQuestionSize(question, fitting + 1) <=
           Largest)
        questions += LeastQuestionSize(question, ++fitting);
    // Twice as many rows as fit, so an importer that read them all before checking would have gone
    // far past the point named in the error.
    const std::size_t rows = 2 * fitting;
    // Makes sure that the source itself is within the limit, so the refusal can only come from the
    // size of the test it would make. Two rows take 24 bytes of source, while the one question of
    // them that fits takes about 83 bytes of test.
    ASSERT_LE(rows * row.size(), Largest);

    std::string source;
    for (std::size_t i = 0; i < rows; ++i)
        source += row;
    try {
        // The third argument replaces the limit on the size of the resulting test.
        ImportQuestions(source, TImportFormat::Csv, Largest);
        ADD_FAILURE() << "no error";
    } catch (const EImportError& error) {
        // The number in the message shows where the import stopped: at question fitting + 1, the
        // first to go over, and not at the 2 * fitting rows of the source.
        EXPECT_EQ(error.what(), "вопросов в файле больше, чем вмещает тест: уже первые " +
                                    std::to_string(fitting + 1) +
                                    " дают тест больше 2 МБ, а столь большой тест программа "
                                    "ученика не откроет");
    }
    // As many as fit come in, and make a test of at most that size.
    source.resize(fitting * row.size());
    // The source was cut to fitting * 12 bytes, and since all rows are equally long, that cut
    // falls right after a line feed and leaves no partial row.
    const TImportResult result = ImportQuestions(source, TImportFormat::Csv, Largest);
    ASSERT_EQ(result.Questions.size(), fitting);
    // The limit was applied to an estimate made before the test existed, so the test is now really
    // written, in Windows-1251, and its size compared with the same limit.
    EXPECT_LE(
        TTestDocument::FromQuestions(result.Questions).ToPlainText(TTextEncoding::Cp1251).size(),
        Largest);
    // A single row more is refused, so together with the import above this fixes the limit to the
    // exact question.
    EXPECT_THROW(ImportQuestions(source + row, TImportFormat::Csv, Largest), EImportError);
}

TEST(ImportFormatNames, RoundTrip) {
    // Every format's name must lead back to that format, so a name changed in only one of the two
    // functions is caught here.
    for (const TImportFormat format :
         {TImportFormat::Aiken, TImportFormat::Gift, TImportFormat::MoodleXml, TImportFormat::Csv})
        EXPECT_EQ(ImportFormatByName(ImportFormatName(format)), format);
    // These spellings have to be understood whatever ImportFormatName returns: GIFT in capitals,
    // and the short xml for Moodle XML. An unknown name such as docx gives an empty value, not an
    // exception.
    EXPECT_EQ(ImportFormatByName("GIFT"), TImportFormat::Gift);
    EXPECT_EQ(ImportFormatByName("xml"), TImportFormat::MoodleXml);
    EXPECT_EQ(ImportFormatByName("docx"), std::nullopt);
}

} // namespace
