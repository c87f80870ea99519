// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/CommandLine.h"

namespace {

// Sorts the arguments in one pass into at most one test path and an optional layout dump file. On
// a fault Error holds the message and the parse stops, though LayoutDump may already be set.
const wchar_t* const Usage = L"Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]";
const wchar_t* const DumpLayoutOption = L"--dump-layout";

} // namespace

TWinCommandLine ParseWinCommandLine(const std::vector<std::wstring>& arguments) {
    TWinCommandLine result;
    std::vector<std::wstring> paths;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (!optionsEnded && argument == L"--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == DumpLayoutOption && i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like. When the option comes last there
            // is nothing to take, and it falls through to the unknown option branch.
            result.LayoutDump = arguments[++i];
        } else if (!optionsEnded && !argument.empty() && argument.front() == L'-') {
            // The first unknown option is enough to say; the test is not opened on a guess.
            result.Error = L"Неизвестный параметр командной строки: " + argument + L"\n" + Usage;
            return result;
        } else {
            // After "--" even "-a" lands here as a path.
            paths.push_back(argument);
        }
    }
    if (paths.size() > 1) {
        std::wstring list;
        for (const std::wstring& path : paths)
            list += (list.empty() ? L"" : L", ") + path;
        result.Error = L"Можно открыть только один тест, а в командной строке их " +
                       std::to_wstring(paths.size()) + L": " + list + L"\n" + Usage;
        return result;
    }
    if (!paths.empty())
        result.TestPath = paths.front();
    return result;
}
