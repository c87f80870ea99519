// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/CommandLine.h"

namespace {

// Walks the arguments once, copying them to Rest except for the layout option and its file, which
// goes to LayoutDump, a later pair replacing an earlier one.
const wchar_t* const DumpLayoutOption = L"--dump-layout";
} // namespace

TWinCommandLine ParseWinCommandLine(const std::vector<std::wstring>& arguments) {
    TWinCommandLine result;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (!optionsEnded && argument == DumpLayoutOption && i + 1 < arguments.size()) {
            result.LayoutDump = arguments[++i];
            continue;
        }
        // The "--" is itself passed on, so Rest keeps the marker.
        if (argument == L"--")
            optionsEnded = true;
        result.Rest.push_back(argument);
    }
    return result;
}
