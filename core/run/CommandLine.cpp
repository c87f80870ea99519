// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/CommandLine.h"

namespace {

// Sorts the pupil's arguments into a lesson server, a test path or an error text. ParseCommandLine
// walks them once, returning at the first bad option, and checks only afterwards that there is at
// most one path and none beside a server. LessonServer may already be set when a later argument
// fails, so a caller must look at Error first, as TPupilFlow::Start does.
const char* const Usage = "Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]";

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine result;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    const std::string lessonOption = "--urok";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first "--" ends the options; a second one is taken as a path.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded &&
                   (argument == lessonOption || argument.starts_with(lessonOption + "="))) {
            std::string server;
            if (argument == lessonOption) {
                if (i + 1 == arguments.size()) {
                    result.Error =
                        "После --urok нужен адрес урока: компьютер:порт\n" + std::string(Usage);
                    return result;
                }
                // Steps i over the address, so the loop does not read it again as a path.
                server = arguments[++i];
            } else {
                // Skips the option and its "=": "--urok=pc:80" leaves "pc:80", and "--urok="
                // leaves an empty text, refused below.
                server = argument.substr(lessonOption.size() + 1);
            }
            if (server.empty()) {
                result.Error =
                    "После --urok нужен адрес урока: компьютер:порт\n" + std::string(Usage);
                return result;
            }
            // A repeated option replaces the earlier address.
            result.LessonServer = server;
        } else if (!optionsEnded && !argument.empty() && argument.front() == '-') {
            // The first unknown option is enough to say; the test is not opened on a guess.
            result.Error = "Неизвестный параметр командной строки: " + argument + "\n" + Usage;
            return result;
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() > 1) {
        std::string list;
        for (const std::string& path : paths)
            list += (list.empty() ? "" : ", ") + path;
        result.Error = "Можно открыть только один тест, а в командной строке их " +
                       std::to_string(paths.size()) + ": " + list + "\n" + Usage;
        return result;
    }
    if (result.LessonServer && !paths.empty()) {
        result.Error =
            "Тест урока даёт учитель: с --urok файл теста не открывают\n" + std::string(Usage);
        return result;
    }
    if (!paths.empty())
        result.TestPath = paths.front();
    return result;
}
