// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/CommandLine.h"

namespace {

const char* const Usage = "Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]";

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine result;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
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
    if (!paths.empty())
        result.TestPath = paths.front();
    return result;
}
