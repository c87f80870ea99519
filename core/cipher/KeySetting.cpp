// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cipher/KeySetting.h"

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "core/system/Policy.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Turns INI text into the three 16-bit words of the cipher key, and stops with EKeySettingError
// when a setting is present but unusable. LoadCryptKey has TSchoolSetting gather the policy and
// the setting file, takes the [Key] section from whichever has it first, and passes it to
// KeyFromSetting, which checks each word with ParseKeyWord. Absence travels as nullopt through
// these steps, and only when no source has the section does the built-in key apply. ParseKeyTriple
// uses the same word parser on comma-separated text, so both forms accept the same numbers.
constexpr const char* SettingRelativePath = "/viradava/viradava.conf";
constexpr const char* KeySection = "Key";
constexpr std::uint32_t MaxKeyWord = 65535;

// A key word as a school writes it: decimal digits, or "0x"/"0X" and hexadecimal digits. No
// sign, no blanks, nothing after the digits: a typing slip must not quietly become another key.
std::optional<std::uint16_t> ParseKeyWord(std::string_view text) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix, so it stays decimal and is refused at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Without this test an empty value would skip the loop and pass as the number 0.
    if (text.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // 65535 * 16 + 15 fits easily in 32 bits. A long run of digits therefore cannot wrap round
        // to a small number: "65536" reaches 6553, then 65536, and is refused.
        if (value > MaxKeyWord)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool Exists(const std::string& fileName) {
    return !NameMissing(fileName);
}

// A setting file that is there but cannot be read must stop the program: going on with the
// built-in key would only make every test of the school read as nonsense.
[[noreturn]] void ThrowUnreadable(const char* what, const std::string& fileName, int error) {
    throw EKeySettingError(std::string("Файл настройки ключа не читается. ") +
                           FileErrorMessage(what, fileName, error));
}

[[noreturn]] void ThrowTooLarge(const std::string& fileName) {
    throw EKeySettingError("Файл настройки ключа «" + fileName + "» больше " +
                           std::to_string(MaxKeySettingSize / 1024) +
                           " КБ: это не настройка ключа.");
}

} // namespace

// The setting is ours, not a test: text that is well-formed UTF-8 is read as UTF-8 even without a
// byte-order mark, so that a value is quoted back as it was written; anything else is
// Windows-1251, as in a test.
std::optional<TIniFile> ReadSettingFile(const std::string& fileName) {
    TFileStatus st;
    TFile file = TFile::OpenRegular(fileName, O_RDONLY, 0, &st);
    if (!file) {
        // Saved first, because the calls made by Exists may overwrite errno before the message is
        // built.
        const int error = errno;
        if (!Exists(fileName))
            return std::nullopt;
        ThrowUnreadable("открыть", fileName, error);
    }
    // The size from the open refuses a big file before any of it is read; the same limit in
    // ReadAll, reported as EFBIG, covers a file that grows afterwards.
    if (st.Size > MaxKeySettingSize)
        ThrowTooLarge(fileName);
    std::string bytes;
    if (!file.ReadAll(bytes, MaxKeySettingSize)) {
        if (errno == EFBIG)
            ThrowTooLarge(fileName);
        ThrowUnreadable("прочитать", fileName, errno);
    }
    std::size_t mark = 0;
    // FromBytes receives nothing but the bytes, so the choice of UTF-8 is passed on by putting the
    // mark in front of them. Pure ASCII is well-formed UTF-8 too and takes the same path.
    if (TestTextEncoding(bytes, mark) == TTextEncoding::Cp1251 &&
        FindIllFormedUtf8(bytes) == std::string::npos)
        bytes.insert(0, Utf8Bom);
    return TIniFile::FromBytes(std::move(bytes));
}

// Goes by existence alone, in the order of the directories. A file that exists but cannot be read
// is still the one returned, so reading it raises an error instead of falling through to the next
// directory.
std::optional<std::string> FindKeySettingFile() {
    for (const std::string& dir : Platform::SettingDirectories()) {
        const std::string fileName = Platform::NativePath(dir + SettingRelativePath);
        if (Exists(fileName))
            return fileName;
    }
    return std::nullopt;
}

std::optional<TCryptKey> KeyFromSetting(const TIniFile& ini, const std::string& fileName) {
    if (!ini.SectionExists(KeySection))
        return std::nullopt;

    // Existence is tested apart from the value, since ReadString with its "" default would make a
    // missing name look like an empty value. Either case throws, so a section that is present
    // gives all three words or no key.
    auto word = [&](const char* name) -> std::uint16_t {
        if (!ini.ValueExists(KeySection, name))
            throw EKeySettingError("В файле настройки ключа «" + fileName + "» в разделе [" +
                                   KeySection + "] не задан " + name);
        const std::string value = ini.ReadString(KeySection, name, "");
        const auto parsed = ParseKeyWord(value);
        if (!parsed)
            throw EKeySettingError("В файле настройки ключа «" + fileName + "» значение " + name +
                                   "=«" + value +
                                   "» не является числом от 0 до 65535 (десятичным или 0x...)");
        return *parsed;
    };
    TCryptKey key{};
    key.Multiplier = word("Multiplier");
    key.Increment = word("Increment");
    key.StartKey = word("StartKey");
    return key;
}

std::optional<TCryptKey> ReadKeySetting(const std::string& fileName) {
    const std::optional<TIniFile> setting = ReadSettingFile(fileName);
    if (!setting)
        return std::nullopt;
    return KeyFromSetting(*setting, fileName);
}

// Each name is set together with its parsed text, or neither is: Section relies on this when it
// dereferences both. When the system supplies a policy, the policy file is not looked for.
TSchoolSetting TSchoolSetting::Load() {
    TSchoolSetting school;
    if (std::optional<Platform::TSystemPolicy> policy = Platform::SystemPolicy()) {
        // UTF-8 always, as the mark tells the reader.
        school.policy_ = TIniFile::FromBytes(std::string(Utf8Bom) + policy->Text);
        school.policyFile_ = std::move(policy->Name);
    } else if (std::optional<std::string> policyFile = Platform::PolicyFile()) {
        // The file may be gone by the time it is read; then the name is not kept either, and the
        // load goes on as if there were no policy file.
        school.policy_ = ReadSettingFile(*policyFile);
        if (school.policy_)
            school.policyFile_ = std::move(policyFile);
    }
    if (std::optional<std::string> settingFile = FindKeySettingFile()) {
        // The policy file itself may lie where the setting files are looked up.
        if (settingFile != school.policyFile_) {
            // With no policy, policyFile_ is empty and differs from the name found, so the file is
            // read. When the names are equal, settingFile_ stays empty.
            school.setting_ = ReadSettingFile(*settingFile);
            if (school.setting_)
                school.settingFile_ = std::move(settingFile);
        }
    }
    return school;
}

// The choice is made for a whole section, never value by value: a policy [Key] with only
// Multiplier is not completed from the setting file, and KeyFromSetting raises on it. The result
// refers to this object's members, so the object must outlive it.
std::optional<TSchoolSetting::TSection> TSchoolSetting::Section(std::string_view name) const {
    if (policy_ && policy_->SectionExists(name))
        return TSection{*policyFile_, *policy_, true};
    if (setting_ && setting_->SectionExists(name))
        return TSection{*settingFile_, *setting_, false};
    return std::nullopt;
}

TCryptKey LoadCryptKey() {
    // Kept in a named variable because section refers into it until the key has been copied out.
    const TSchoolSetting school = TSchoolSetting::Load();
    if (const auto section = school.Section(KeySection))
        if (const auto key = KeyFromSetting(section->Ini, section->FileName))
            return *key;
    return BuiltInCryptKey;
}

TCryptKey ParseKeyTriple(const std::string& text) {
    std::uint16_t words[3];
    std::size_t count = 0;
    std::size_t start = 0;
    bool good = true;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, the length is npos and the part runs to the end of the text. For
        // "1,2," the third part is empty, and ParseKeyWord refuses it.
        const std::string_view part = std::string_view(text).substr(
            start, comma == std::string::npos ? comma : comma - start);
        const auto parsed = ParseKeyWord(part);
        // The count is tested before the store below, so the fourth number of "1,2,3,4" is refused
        // instead of being written past the end of words.
        if (!parsed || count == 3) {
            good = false;
            break;
        }
        words[count++] = *parsed;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (!good || count != 3)
        throw EKeySettingError("Ключ «" + text +
                               "» задан неверно: нужны три числа через запятую "
                               "(Multiplier,Increment,StartKey), каждое от 0 до 65535, "
                               "десятичное или 0x...");
    return TCryptKey{words[0], words[1], words[2]};
}
