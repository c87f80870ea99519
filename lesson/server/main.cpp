// SPDX-License-Identifier: GPL-3.0-or-later
// viradava-urok, the lesson server: the teacher starts it with a test on the teacher's own
// computer; the pupils' programs join the lesson over the classroom's network, and the server
// alone holds the test and grades. It prints the lesson's code and the console's address and opens
// the console in the teacher's browser.

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "core/journal/JournalRecord.h"
#include "core/system/Digest.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "core/system/Process.h"
#include "lesson/dnssd/DnsSd.h"
#include "lesson/server/LessonSetting.h"
#include "lesson/server/LessonStore.h"
#include "lesson/server/Server.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns the command line into a running lesson in one pass: the arguments become a TOptions, the
// test is read and decrypted in memory, and both feed the setup from which TLessonServer makes the
// lesson. The address, port and code are printed from the live server and lesson, since only these
// know the values finally chosen. Run then holds the main thread until the server is stopped.
// Wrong arguments end the program through Fail at once, and exceptions from the later steps reach
// the same Fail through main's catch.
const char* const Usage =
    "Использование: viradava-urok ТЕСТ.t4t [--key M,I,S] [--port ПОРТ] [--console-port ПОРТ]\n"
    "                             [--title НАЗВАНИЕ] [--start] [--data-dir КАТАЛОГ]\n"
    "                             [--listen АДРЕС] [--no-browser]\n"
    "  --key           ключ школы (по умолчанию из настройки школы или встроенный)\n"
    "  --port          порт для учеников (8740; тот же, что у продолжаемого урока)\n"
    "  --console-port  порт пульта учителя на 127.0.0.1 (по умолчанию выбирает система)\n"
    "  --title         название урока (по умолчанию имя теста)\n"
    "  --start         начать урок сразу, не дожидаясь кнопки на пульте\n"
    "  --data-dir      каталог базы уроков (по умолчанию каталог данных учителя)\n"
    "  --listen        адрес для учеников (по умолчанию все адреса компьютера)\n"
    "  --no-browser    не открывать пульт в браузере\n";

struct TOptions {
    std::string Test;
    // Kept as text here; main parses it inside its try block. Without a value main calls
    // LoadCryptKey instead.
    std::optional<std::string> Key;
    // Stays empty without --port, which differs from an explicit 0; main hands both on unchanged,
    // as TServerOptions gives each its own meaning.
    std::optional<std::uint16_t> Port;
    std::uint16_t ConsolePort = 0;
    std::string Title;
    bool Start = false;
    // Empty stands for Platform::DataDirectory(), chosen in main.
    std::string DataDir;
    std::string Listen = "0.0.0.0";
    bool Browser = true;
};

// Being noreturn, it lets callers use it in the middle of a function that must return a value, as
// ParsePort does. std::exit does not unwind the stack, so locals of the functions still running
// are not destroyed.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "viradava-urok: %s\n", message.c_str());
    std::exit(1);
}

// Whether the pupils' listener is on this computer's loopback address alone.
bool IsLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::uint16_t ParsePort(const std::string& text, bool zeroAllowed) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end pointer must reach the terminating zero, so "8740x" is refused although strtol reads
    // 8740 from it. A number too big for long comes back as LONG_MAX and fails the upper bound,
    // which also keeps the cast below from cutting bits.
    if (text.empty() || *end != '\0' || value < (zeroAllowed ? 0 : 1) || value > 65535)
        Fail("неверный порт: " + text);
    return static_cast<std::uint16_t>(value);
}

TOptions ParseOptions(const std::vector<std::string>& args) {
    TOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves the loop's own index, so the value is not read again as an option. It is taken
        // whatever it looks like, so a title may begin with a dash. The name arg still refers to
        // the option itself after the step.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                Fail("после " + arg + " нужно значение\n" + Usage);
            return args[++i];
        };
        // Ends the program as soon as it is reached, so arguments after it are not checked, while
        // a wrong one before it has already failed.
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (arg == "--key") {
            options.Key = value();
        } else if (arg == "--port") {
            options.Port = ParsePort(value(), true);
        } else if (arg == "--console-port") {
            options.ConsolePort = ParsePort(value(), true);
        } else if (arg == "--title") {
            options.Title = value();
        } else if (arg == "--start") {
            options.Start = true;
        } else if (arg == "--data-dir") {
            options.DataDir = value();
        } else if (arg == "--listen") {
            options.Listen = value();
        } else if (arg == "--no-browser") {
            options.Browser = false;
        } else if (!arg.empty() && arg[0] == '-') {
            // Has to follow the known options, or it would catch them too. A test whose name
            // begins with a dash can be given as "./-name.t4t".
            Fail("неизвестный параметр " + arg + "\n" + Usage);
        } else if (options.Test.empty()) {
            options.Test = arg;
        } else {
            // One operand must be a std::string, since two character pointers cannot be added.
            Fail(std::string("тест может быть только один\n") + Usage);
        }
    }
    if (options.Test.empty())
        Fail(std::string("не указан тест\n") + Usage);
    return options;
}

} // namespace

int main(int argc, char** argv) {
    Platform::PrepareStandardStreams();
    // The test's right answers are in this process's memory while it runs.
    Platform::ForbidDumpsAndDebugging();
    const TOptions options = ParseOptions(Platform::CommandLineArguments(argc, argv));
    try {
        const TCryptKey key = options.Key ? ParseKeyTriple(*options.Key) : LoadCryptKey();
        const std::string bytes = ReadWholeFile(options.Test, MaxTestFileSize);
        // The same length as the scrambled bytes, because DecryptBlock refuses blocks of different
        // sizes.
        std::string plain(bytes.size(), '\0');
        DecryptBlock(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                     static_cast<std::uint32_t>(bytes.size()),
                     reinterpret_cast<std::uint8_t*>(plain.data()),
                     static_cast<std::uint32_t>(plain.size()), key);

        std::string dataDir = options.DataDir;
        if (dataDir.empty())
            dataDir = Platform::DataDirectory();
        else
            Platform::MakePrivateDirectory(dataDir);
        const std::string databaseFile = Platform::JoinPath(dataDir, SchoolYearDatabaseName());
        const TLessonSchoolSetting school = ReadLessonSchoolSetting();

        TLessonSetup setup;
        setup.Test = TIniFile::FromBytes(std::move(plain));
        setup.TestName = Platform::LastPathPart(options.Test);
        // Taken over the file's bytes as they lie on disk, still scrambled, so the digest can be
        // compared with one made of the file without the key.
        setup.TestSha256 = Sha256Hex(bytes);
        setup.Title = options.Title;
        setup.Computer = Platform::HostName();
        setup.ProgramVersion = VIRADAVA_VERSION;
        setup.RecordKey = LessonRecordKey(dataDir);
        setup.Start = options.Start;
        TServerOptions serverOptions;
        serverOptions.PupilAddress = options.Listen;
        serverOptions.PupilPort = options.Port;
        serverOptions.ConsolePort = options.ConsolePort;
        serverOptions.CertificateFile = school.CertificateFile;
        serverOptions.PrivateKeyFile = school.PrivateKeyFile;

        // Declared before the server, which takes it by reference, so that it is destroyed after
        // the server.
        TLessonStore store(databaseFile);
        TLessonServer server(std::move(setup), store, serverOptions);
        TLesson& lesson = server.Lesson();
        const std::string scheme = server.Https() ? "https://" : "http://";
        std::string text;
        // The title comes from the lesson and not from the options, where it is empty without
        // --title.
        text += (lesson.CarriedOn() ? "Урок продолжается: " : "Урок: ") + lesson.Title() + "\n";
        text += "Код урока: " + lesson.Code() + "\n";
        for (const std::string& address : server.Addresses())
            text += "Адрес для учеников: " + scheme + address + "\n";
        // Asked of the server because the option may be absent or 0, and the port is settled only
        // when the listener is bound.
        text += "Порт для учеников: " + std::to_string(server.PupilPort()) + "\n";
        text += "Пульт учителя: " + server.ConsoleUrl() + "\n";
        text += "База уроков: " + databaseFile + "\n";
        std::fputs(text.c_str(), stdout);
        // Run blocks below, so without the flush text sent to a pipe or a file could sit in the
        // buffer for the whole lesson.
        std::fflush(stdout);
        // A browser that does not open is no reason to stop: the address is already printed, and
        // the lesson goes on.
        if (options.Browser && !Platform::OpenInBrowser(server.ConsoleUrl()))
            std::fputs("Не удалось открыть браузер: откройте адрес пульта сами.\n", stderr);
        // Announced on the classroom's network for as long as the server runs (not when it
        // listens on the loopback address alone); without DNS-SD the pupils type the address.
        std::optional<DnsSd::TAnnouncer> announcer;
        // The optional lives outside this block so that the announcer lasts through Run. A problem
        // with it is printed and the server still starts.
        if (!IsLoopback(options.Listen)) {
            announcer.emplace(DnsSd::TAnnouncement{server.PupilPort(), lesson.Title(),
                                                   Platform::LastPathPart(options.Test),
                                                   Platform::HostName()});
            if (!announcer->Problem().empty())
                std::fputs(("Объявление урока в сети: " + announcer->Problem() + "\n").c_str(),
                           stderr);
        }
        // Must come before Run, which does not return until the server is stopped.
        server.StopOnSignals();
        server.Run();
        return 0;
    } catch (const std::exception& error) {
        Fail(error.what());
    }
}
