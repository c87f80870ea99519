// SPDX-License-Identifier: GPL-3.0-or-later
// The journal record reader on any bytes: no crash, no read past the input, and whatever it
// reads as a record is written again and read back the same and signed, so that the teachers'
// tool and the program agree on every record either of them can hold.

#include "core/cipher/KeySetting.h"
#include "core/journal/JournalRecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto key = JournalKey(BuiltInCryptKey);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto parsed = ParseRecord(bytes, key, why);
    if (!parsed) {
        if (why.empty())
            std::abort(); // a file passed over always says why
        return 0;
    }
    const std::string again = SerializeRecord(parsed->Record, key);
    std::string whyAgain;
    const auto reread = ParseRecord(again, key, whyAgain);
    if (!reread || !reread->Signed || !(reread->Record == parsed->Record))
        std::abort();
    return 0;
}
