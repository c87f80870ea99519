// SPDX-License-Identifier: GPL-3.0-or-later
// The school's setting in force as the programs take it, for tests/packaging/windows-policy.sh:
//   key=MULTIPLIER,INCREMENT,STARTKEY
//   journal=FOLDER askname=1|0        or   journal=none
// in UTF-8 on stdout; a broken setting is "error: MESSAGE" and exit status 1.

#include "core/cipher/KeySetting.h"
#include "core/journal/JournalSetting.h"
#include "core/system/Errors.h"

#include <cstdio>
#include <string>

int main() {
    try {
        const TCryptKey key = LoadCryptKey();
        std::string out = "key=" + std::to_string(key.Multiplier) + "," +
                          std::to_string(key.Increment) + "," + std::to_string(key.StartKey) + "\n";
        if (const auto journal = LoadJournalSetting())
            out +=
                "journal=" + journal->Folder + " askname=" + (journal->AskName ? "1" : "0") + "\n";
        else
            out += "journal=none\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    } catch (const EViradavaError& error) {
        const std::string out = std::string("error: ") + error.what() + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 1;
    }
}
