// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/t4t/CommandLine.h"

#include "tools/t4t/Results.h"

#include <cstddef>
#include <string>

namespace {

// The help in its parts, so that a build without the importer says nothing of import.
constexpr const char* HelpCommands =
    R"(t4t — инструмент учителя для тестов программы «Ученик - Viradava» (файлы .t4t).

Команды:
  t4t encrypt ТЕКСТ ТЕСТ.t4t [--utf8] [--key M,I,S]
      Делает тест из обычного текста. Текст может быть в UTF-8 (с меткой BOM
      или без неё), в UTF-16LE с меткой BOM или в Windows-1251. Тест
      записывается в Windows-1251: эту кодировку понимает любая программа,
      читающая тесты. Если в тексте есть символ, которого в Windows-1251 нет,
      t4t называет его строку и столбец и ничего не записывает.
      --utf8  записать тест в UTF-8 с меткой BOM: для языков, буквы которых
              Windows-1251 не вмещает (татарский, казахский и другие).
  t4t decrypt ТЕСТ.t4t ТЕКСТ [--utf8] [--key M,I,S]
      Расшифровывает тест: байт в байт то, что читает программа.
      --utf8  перевести текст в UTF-8 (без метки BOM), чтобы его править.
      Вместо имени ТЕКСТ можно написать «-»: текст будет выведен на экран.
  t4t show ТЕСТ.t4t [--json] [--key M,I,S]
      Показывает тест так, как его увидит ученик: число вопросов, каждый вопрос
      с четырьмя ответами и номер верного ответа. Чего в тесте нет, то показано
      так, как покажет программа: «Ошибка», верный ответ 88.
      --json  вывести то же одним объектом JSON (UTF-8).
  t4t check ТЕСТ.t4t [--key M,I,S]
      Ищет всё, на что наткнётся ученик, и пишет по строке на каждую проблему
      с номером вопроса: нет числа вопросов или оно не положительное; нет
      раздела вопроса, текста вопроса или ответа; нет верного ответа (Right),
      он не читается или не от 1 до 4; значение длиннее 2047 символов; разделы
      за пределами числа вопросов, которые никогда не будут заданы; файл вовсе
      не тест (зашифрован другим ключом или это не тест).
)";

// Follows HelpCommands directly in FullHelp, so it opens with a command's two-space indent and
// ends with a line break, leaving HelpRest to start on its own line.
constexpr const char* HelpImport =
    R"(  t4t import ИСТОЧНИК ТЕСТ.t4t [--format ФОРМАТ] [--utf8] [--key M,I,S]
      Делает тест из вопросов другой программы: Aiken, GIFT, Moodle XML или
      CSV (UTF-8 или Windows-1251). Берутся вопросы с одним верным ответом из
      четырёх; каждый вопрос, который не подошёл (другое число ответов,
      несколько верных или ни одного, другой тип вопроса, картинка, формула),
      назван на стандартном выводе ошибок как «ИСТОЧНИК:СТРОКА: причина» и
      пропущен, остальные записываются в тест. Перевод строки в тексте
      заменяется пробелом (об этом тоже сказано).
      --format  aiken, gift, moodle-xml или csv; без него формат узнаётся по
                содержимому.
                aiken: вопрос в одной строке, затем варианты «A. …» или «А) …»,
                       затем «ANSWER: B» или «ОТВЕТ: Б»; вопросы через пустую
                       строку.
                gift:  «::Название:: Вопрос {=верный ~неверный ~неверный
                       ~неверный}», комментарии //, строки $CATEGORY:.
                moodle-xml: выгрузка банка вопросов Moodle в формате XML;
                       берутся вопросы multichoice с одним верным ответом.
                csv:   «вопрос;ответ 1;ответ 2;ответ 3;ответ 4;верный», верный
                       — 1–4, а–г или A–D (латинская B — второй ответ, русская
                       В — третий); разделитель «;» (или «,»); первая строка
                       с названиями столбцов пропускается.
      --utf8  записать тест в UTF-8, как у encrypt.
      Если ТЕСТ не оканчивается на .t4t, записывается текст теста (без
      шифрования, доступный только владельцу): его можно поправить и потом
      зашифровать командой encrypt.
)";

// What is printed in every build, whatever the importer setting. That includes --db, although
// RunResults raises an error for it when VIRADAVA_HAS_LESSON_DB is off.
constexpr const char* HelpRest =
    R"(  t4t results КАТАЛОГ [--test ИМЯ] [--class КЛАСС] [--since ГГГГ-ММ-ДД]
              [--csv ФАЙЛ] [--json] [--tests КАТАЛОГ] [--key M,I,S]
  t4t results --db БАЗА [те же параметры]
      Журнал класса: читает записи, которые программа ученика оставляет в
      каталоге журнала (раздел [Journal] настройки), и показывает таблицу
      попыток (класс, ученик, тест, дата и время начала, верно из всего,
      отметка, состояние) по классам, ученикам и времени. Пометки: «брошен»
      (окно теста закрыто посреди теста), «не закончен», «изменён вручную»
      (проверочная подпись записи не сходится или это копия другой записи),
      «повтор» (тот же тест тем же учеником ещё раз). Затем для каждого теста —
      какую долю учеников подвёл каждый вопрос, начиная с худшего, с текстом
      вопроса, если файл теста лежит рядом с записями или в --tests.
      Повреждённые, недописанные и посторонние файлы перечислены с причиной.
      --test ИМЯ     только этот тест (имя файла, можно без .t4t)
      --class КЛАСС  только этот класс
      --since ДАТА   только попытки с этой даты (по часам компьютера ученика)
      --csv ФАЙЛ     ещё и записать таблицу в ФАЙЛ для LibreOffice Calc и
                     других таблиц: UTF-8 с меткой BOM, разделитель «;»,
                     дата и время как «2026-12-22 09:15:00»
                     (--csv - : вывести таблицу вместо отчёта)
      --json         вывести то же одним объектом JSON (UTF-8)
      --db БАЗА      читать не каталог, а базу уроков сервера урока
                     (viradava-urok) с ключом lesson.key рядом с ней
      --tests КАТАЛОГ  где ещё искать файлы тестов (по их содержимому)
  t4t --help
      Эта справка.

Ключ шифрования:
  --key M,I,S  множитель, приращение и начальное значение, каждое от 0 до 65535,
               десятичное или шестнадцатеричное (0x...). Без --key действует
               ключ школы из ~/.config/viradava/viradava.conf или
               /etc/xdg/viradava/viradava.conf (каталоги $XDG_CONFIG_HOME и
               $XDG_CONFIG_DIRS), а если его нет — встроенный ключ программы.

Тест — это текст такого вида, по одному значению в строке:
  [INFO]
  NumberOfQuestions=2
  [Question_1]
  Question=Столица России?
  Answer_1=Москва
  Answer_2=Казань
  Answer_3=Самара
  Answer_4=Омск
  Right=1
  [Question_2]
  ...

Файл пишется сначала во временный рядом с ним и лишь потом заменяет прежний:
если что-то не удалось, прежний файл остаётся нетронутым.

)";

#if VIRADAVA_HAS_IMPORTER
// Exit code 3, and the import reason for code 1, exist only where import does, so the two variants
// of this text must be kept in step by hand.
constexpr const char* HelpExitCodes =
    R"(Коды выхода: 0 — готово (у check: проблем нет); 1 — check нашёл проблемы,
текст нельзя записать в нужной кодировке или import не нашёл ни одного
подходящего вопроса (ничего не записано); 2 — файл не прочитан или не
записан, неверный ключ или неверный вызов; 3 — import записал тест, но
часть вопросов пропустил.
)";
#else
constexpr const char* HelpExitCodes =
    R"(Коды выхода: 0 — готово (у check: проблем нет); 1 — check нашёл проблемы
или текст нельзя записать в нужной кодировке (ничего не записано); 2 — файл
не прочитан или не записан, неверный ключ или неверный вызов.
)";
#endif

// VIRADAVA_HAS_IMPORTER is used here as an ordinary expression and not just in #if, so the build
// must define it as a value such as 0 or 1; leaving it undefined would not compile. HelpImport is
// named in both cases, which keeps it used in a build without the importer.
const std::string FullHelp = std::string(HelpCommands) + (VIRADAVA_HAS_IMPORTER ? HelpImport : "") +
                             HelpRest + HelpExitCodes;

} // namespace

// Points into FullHelp's buffer, so FullHelp has to be defined above it and stay const. Both are
// set during dynamic initialization: a static object in another source file must not read HelpText
// in its constructor, where it may still be null.
const char* const HelpText = FullHelp.c_str();

namespace {

// Begins with a semicolon because it is joined to the end of a message; messages given to
// EUsageError therefore carry no full stop.
constexpr const char* HelpHint = "; справка: t4t --help";

// An option followed by its value, as "--name VALUE" or "--name=VALUE".
struct TValuedOption {
    const char* Name;
    // A pointer to the member of TCommandLine that receives the value. It lets one table serve
    // both the reading of options and the later check that they suit the command.
    std::optional<std::string> TCommandLine::*Field;
    const char* Wanted; // "нужен ключ M,I,S": what must follow it
    const char* Only;   // the one command it belongs to, or nullptr for every command
};
// A new option with a value needs a field in TCommandLine and a row here; the parsing loop and the
// check against the command pick it up from the table.
constexpr TValuedOption ValuedOptions[] = {
    {"--key", &TCommandLine::Key, "нужен ключ M,I,S", nullptr},
    {"--test", &TCommandLine::Test, "нужно имя теста", "results"},
    {"--class", &TCommandLine::Class, "нужно название класса", "results"},
    {"--since", &TCommandLine::Since, "нужна дата ГГГГ-ММ-ДД", "results"},
    {"--csv", &TCommandLine::Csv, "нужно имя файла", "results"},
    {"--tests", &TCommandLine::TestsDir, "нужен каталог с тестами", "results"},
    {"--db", &TCommandLine::Database, "нужно имя файла базы уроков", "results"},
    {"--format", &TCommandLine::Format, "нужен формат: aiken, gift, moodle-xml или csv", "import"},
};

// The valued option arg names, if any.
const TValuedOption* ValuedOption(const std::string& arg) {
    for (const TValuedOption& option : ValuedOptions) {
        const std::string name = option.Name;
        // rfind with position 0 tests only the start of arg. The "=" is part of what is compared,
        // so "--tests=dir" does not match "--test=" and the order of the rows does not matter.
        if (arg == name || arg.rfind(name + "=", 0) == 0)
            return &option;
    }
    // Null sends the caller on to its "unknown option" error.
    return nullptr;
}

} // namespace

// Adds the pointer to the help in one place, so the throws below give only the reason.
EUsageError::EUsageError(const std::string& message) : EViradavaError(message + HelpHint) {}

// Works in two passes. The first sorts the arguments into options and plain words, so options may
// stand before, between or after the words: "--json show a.t4t" equals "show a.t4t --json". The
// second takes the first word as the command and checks the file count and options against its
// form. The texts of --key and --format are stored without being examined here.
TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    bool optionsEnded = false;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a word, not an option, since decrypt takes it as the name for standard
        // output. An empty argument is also kept as a word and counts as a file name.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            words.push_back(arg);
        } else if (arg == "--") {
            // Everything after "--" is a word, which is how a file whose name begins with a dash
            // can be given.
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            line.Help = true;
        } else if (arg == "--utf8") {
            line.Utf8 = true;
        } else if (arg == "--json") {
            line.Json = true;
        } else if (const TValuedOption* option = ValuedOption(arg)) {
            std::optional<std::string>& field = line.*(option->Field);
            const std::string name = option->Name;
            // The optional tells "given" from "not given", so even an empty value, as in "--key=",
            // makes a second --key an error.
            if (field)
                throw EUsageError("параметр " + name + " указан дважды");
            if (arg == name) {
                if (i + 1 == args.size())
                    throw EUsageError("после " + name + " " + option->Wanted);
                // The next argument is taken whatever it looks like, so "--csv -" stores "-".
                // Advancing i here keeps the loop from reading the value again as a word or an
                // option.
                field = args[++i];
            } else {
                // Skips the name and the "=": for "--key=1,2,3" the name has 5 characters and the
                // value starts at index 6. With nothing after the "=" the value is an empty
                // string, yet the field is set.
                field = arg.substr(name.size() + 1);
            }
        } else {
            throw EUsageError("неизвестный параметр «" + arg + "»");
        }
    }
    // Help comes before the demand for a command, so "t4t --help" alone is valid, and Command and
    // Files stay empty. The test stands after the loop, so an unknown option is still reported
    // even beside --help.
    if (line.Help)
        return line;
    if (words.empty())
        throw EUsageError("не указана команда");
    line.Command = words.front();
    line.Files.assign(words.begin() + 1, words.end());
    // The word "help" does the same as --help; words after it are kept in Files but not counted.
    if (line.Command == "help") {
        line.Help = true;
        return line;
    }

    // What one command accepts: how many file names follow it, the usage shown when that number is
    // wrong, and which of the options without a value it takes.
    struct TCommandForm {
        const char* Name;
        std::size_t Files;
        const char* Usage;
        bool Utf8;
        bool Json;
        // Lets --db stand in for the folder name and selects the wording about folders in the
        // error.
        bool Results;
    };
    static constexpr TCommandForm Forms[] = {
        {"encrypt", 2, "t4t encrypt ТЕКСТ ТЕСТ.t4t", true, false, false},
        {"decrypt", 2, "t4t decrypt ТЕСТ.t4t ТЕКСТ", true, false, false},
        {"show", 1, "t4t show ТЕСТ.t4t", false, true, false},
        {"check", 1, "t4t check ТЕСТ.t4t", false, false, false},
        {"results", 1, "t4t results КАТАЛОГ", false, true, true},
        {"import", 2, "t4t import ИСТОЧНИК ТЕСТ.t4t", true, false, false},
    };
    for (const TCommandForm& form : Forms) {
        if (line.Command != form.Name)
            continue;
        // results reads a lesson server's database instead of a folder.
        const std::size_t files = form.Results && line.Database ? 0 : form.Files;
        // The endings complete "нужн" to agree with what follows: "нужна только база", "нужно одно
        // имя", "нужны два имени". For example, "check a b" gives "команде check нужно одно имя
        // файла: t4t check ТЕСТ.t4t". The --db wording appears when a folder is named as well.
        if (line.Files.size() != files)
            throw EUsageError("команде " + line.Command + " нужн" +
                              (form.Results && files == 0
                                   ? "а только база уроков (--db), без каталога"
                               : form.Results    ? "о одно имя каталога"
                               : form.Files == 1 ? "о одно имя файла"
                                                 : "ы два имени файлов") +
                              ": " + form.Usage);
        if (line.Utf8 && !form.Utf8)
            throw EUsageError("параметр --utf8 не подходит к команде " + line.Command);
        if (line.Json && !form.Json)
            throw EUsageError("параметр --json не подходит к команде " + line.Command);
        // Options with a null Only, such as --key, suit every command; that test must come first,
        // because a std::string cannot be compared with a null pointer. "show a.t4t --csv b.csv"
        // stops here, as --csv belongs to results.
        for (const TValuedOption& option : ValuedOptions)
            if (option.Only && line.Command != option.Only && line.*(option.Field))
                throw EUsageError(std::string("параметр ") + option.Name +
                                  " не подходит к команде " + line.Command);
        // Checked after the loop, so another command given --since hears that the option does not
        // suit it, not that the date is wrong. The fixed form matters because MakeRows compares
        // dates as text, which follows the calendar only with zero-padded parts.
        if (line.Since && !IsResultsDate(*line.Since))
            throw EUsageError("дата --since «" + *line.Since +
                              "» задана неверно: нужна ГГГГ-ММ-ДД");
        return line;
    }
    // Reached only when no form has the command's name, since a matching form either returns or
    // throws.
    throw EUsageError("неизвестная команда «" + line.Command + "»");
}
