// t4t, the teachers' tool: makes a test (.t4t) from a plain text, turns one back, shows a test
// as the pupil will see it and lists the problems a pupil would meet. It reads tests through the
// program's own cipher and INI reader, so what it shows is what the program does.

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/KeySetting.h"
#include "core/ZIVaziz.h"
#include "tools/t4t/SourceText.h"
#include "tools/t4t/TestReport.h"
#include "tools/t4t/WholeFile.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* HelpText =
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

Коды выхода: 0 — готово (у check: проблем нет); 1 — check нашёл проблемы
или текст нельзя записать в нужной кодировке; 2 — файл не прочитан или не
записан, неверный ключ или неверный вызов.
)";

constexpr const char* HelpHint = "; справка: t4t --help";

// A command line that t4t cannot carry out; the message says what is wrong.
class EUsageError : public EViradavaError {
public:
    explicit EUsageError(const std::string& message) : EViradavaError(message + HelpHint) {}
};

struct TCommandLine {
    std::string Command;
    std::vector<std::string> Files;
    bool Utf8 = false;
    bool Json = false;
    bool Help = false;
    std::optional<std::string> Key;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    bool optionsEnded = false;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            line.Help = true;
        } else if (arg == "--utf8") {
            line.Utf8 = true;
        } else if (arg == "--json") {
            line.Json = true;
        } else if (arg == "--key" || arg.rfind("--key=", 0) == 0) {
            if (line.Key)
                throw EUsageError("параметр --key указан дважды");
            if (arg == "--key") {
                if (i + 1 == args.size())
                    throw EUsageError("после --key нужен ключ M,I,S");
                line.Key = args[++i];
            } else {
                line.Key = arg.substr(6);
            }
        } else {
            throw EUsageError("неизвестный параметр «" + arg + "»");
        }
    }
    if (line.Help)
        return line;
    if (words.empty())
        throw EUsageError("не указана команда");
    line.Command = words.front();
    line.Files.assign(words.begin() + 1, words.end());
    if (line.Command == "help") {
        line.Help = true;
        return line;
    }

    struct TCommandForm {
        const char* Name;
        std::size_t Files;
        const char* Usage;
        bool Utf8;
        bool Json;
    };
    static constexpr TCommandForm Forms[] = {
        {"encrypt", 2, "t4t encrypt ТЕКСТ ТЕСТ.t4t", true, false},
        {"decrypt", 2, "t4t decrypt ТЕСТ.t4t ТЕКСТ", true, false},
        {"show", 1, "t4t show ТЕСТ.t4t", false, true},
        {"check", 1, "t4t check ТЕСТ.t4t", false, false},
    };
    for (const TCommandForm& form : Forms) {
        if (line.Command != form.Name)
            continue;
        if (line.Files.size() != form.Files)
            throw EUsageError("команде " + line.Command + " нужн" +
                              (form.Files == 1 ? "о одно имя файла" : "ы два имени файлов") + ": " +
                              form.Usage);
        if (line.Utf8 && !form.Utf8)
            throw EUsageError("параметр --utf8 не подходит к команде " + line.Command);
        if (line.Json && !form.Json)
            throw EUsageError("параметр --json не подходит к команде " + line.Command);
        return line;
    }
    throw EUsageError("неизвестная команда «" + line.Command + "»");
}

std::string Crypt(const std::string& bytes, const TCryptKey& key, bool encrypt) {
    std::string out(bytes.size(), '\0');
    TCipherStream(key, encrypt)
        .Process(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                 reinterpret_cast<std::uint8_t*>(out.data()), bytes.size());
    return out;
}

void Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintError(std::string_view message) {
    const std::string line = "t4t: " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string NamePart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A wrong key gives meaningless bytes without any error, so say so when the result has none of
// the sections a test begins with. A teacher may also hand over the source itself, which then
// reads as a test before decryption.
bool IsUnencryptedSource(const TIniFile& decrypted, const std::string& raw) {
    return !LooksLikeTest(decrypted) && LooksLikeTest(TIniFile::FromBytes(raw));
}

constexpr const char* UnencryptedNote =
    "не зашифрован: это текст теста, а не тест .t4t; тест из него делает t4t encrypt";

void WarnIfNoTest(const TIniFile& decrypted, const std::string& raw, const std::string& testName) {
    if (IsUnencryptedSource(decrypted, raw))
        PrintError("предупреждение: «" + testName + "» " + UnencryptedNote);
    else if (!LooksLikeTest(decrypted))
        PrintError("предупреждение: в «" + testName +
                   "» нет ни раздела [INFO], ни раздела [Question_1]: тест зашифрован другим "
                   "ключом или это не тест");
}

int Run(const TCommandLine& line) {
    const TCryptKey key = line.Key ? ParseKeyTriple(*line.Key) : LoadCryptKey();
    const std::string& first = line.Files[0];

    if (line.Command == "encrypt") {
        const std::string plain = MakePlainTest(ReadWholeFile(first), first, line.Utf8);
        WriteWholeFileAtomically(line.Files[1], Crypt(plain, key, true));
        return 0;
    }

    const std::string raw = ReadWholeFile(first);
    const std::string plain = Crypt(raw, key, false);
    const TIniFile ini = TIniFile::FromBytes(plain);
    if (line.Command == "decrypt") {
        WarnIfNoTest(ini, raw, first);
        const std::string text = line.Utf8 ? PlainTestToUtf8(plain) : plain;
        if (line.Files[1] == "-")
            Print(text);
        else
            WriteWholeFileAtomically(line.Files[1], text);
        return 0;
    }
    if (line.Command == "show") {
        WarnIfNoTest(ini, raw, first);
        const TShownTest test = ReadShownTest(ini);
        Print(line.Json ? FormatShownTestJson(test) : FormatShownTest(test, NamePart(first)));
        return 0;
    }

    const std::vector<std::string> problems =
        IsUnencryptedSource(ini, raw)
            ? std::vector<std::string>{std::string("файл ") + UnencryptedNote}
            : CheckTest(ini);
    for (const std::string& problem : problems)
        Print(problem + "\n");
    if (problems.empty()) {
        Print("Проблем не найдено, вопросов: " +
              std::to_string(ini.ReadInteger("INFO", "NumberOfQuestions", 1)) + "\n");
        return 0;
    }
    Print("Найдено проблем: " + std::to_string(problems.size()) + "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    int status = 2;
    try {
        const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.Help) {
            Print(HelpText);
            status = 0;
        } else {
            status = Run(line);
        }
    } catch (const ESourceTextError& error) {
        PrintError(error.what());
        status = 1;
    } catch (const EViradavaError& error) {
        PrintError(error.what());
        status = 2;
    } catch (const std::bad_alloc&) {
        PrintError("не хватает памяти");
        status = 2;
    } catch (const std::exception& error) {
        PrintError(std::string("внутренняя ошибка: ") + error.what());
        status = 2;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        PrintError("не удаётся вывести результат");
        return 2;
    }
    return status;
}
