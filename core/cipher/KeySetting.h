// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The key tests are scrambled with, and the school's setting it is part of. A school may set its
// own in viradava/viradava.conf, looked up in $XDG_CONFIG_HOME (default ~/.config), then in each
// of $XDG_CONFIG_DIRS (default /etc/xdg), the first found winning (on Windows: in %APPDATA%, then
// in %ProgramData%):
//   [Key]
//   Multiplier=...   Increment=...   StartKey=...   (0 to 65535, decimal or 0x hexadecimal)
// Without such a file, or without a [Key] section, the built-in key holds. The school's policy
// file (Platform::PolicyFile, /etc/viradava/policy.conf) is read before it, and each section it
// holds wins over the same section of every other file: what the school puts there, the user's
// own files and variables cannot change. On Windows the policy is the registry's instead
// (Platform::SystemPolicy, HKEY_LOCAL_MACHINE\Software\Policies\Viradava, set by Group Policy),
// each subkey a section and each value a line of it, so that [Key] is the subkey Key with the
// values Multiplier, Increment and StartKey.

#include "core/cipher/ZIVaziz.h"
#include "core/format/IniFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr TCryptKey BuiltInCryptKey{52845, 22719, 0x5A3C};

// A setting file is a few lines; a bigger one is refused rather than read into memory.
inline constexpr std::uint64_t MaxKeySettingSize = 64 * 1024;

// The path of the setting file in force, if any.
std::optional<std::string> FindKeySettingFile();

// The school's setting in force: the policy file's sections, and for the sections it lacks those
// of the first setting file found (FindKeySettingFile).
class TSchoolSetting {
public:
    // Reads the policy (the system's, else the policy file) and the setting file in force. Raises
    // EKeySettingError, naming the file, for either when it is there but cannot be read or is
    // larger than MaxKeySettingSize: a policy the program cannot read is never passed over.
    static TSchoolSetting Load();

    // Where a section is taken from: the file's name and its text.
    struct TSection {
        const std::string& FileName;
        const TIniFile& Ini;
        // Whether it is the policy's, which the pupil's account can neither change nor override.
        bool FromPolicy = false;
    };
    // The policy's section if it has one, else the setting file's; nullopt when neither has it.
    std::optional<TSection> Section(std::string_view name) const;

    // The setting file found besides the policy, if any.
    const std::optional<std::string>& SettingFile() const { return settingFile_; }

private:
    std::optional<std::string> policyFile_;
    std::optional<TIniFile> policy_;
    std::optional<std::string> settingFile_;
    std::optional<TIniFile> setting_;
};

// The [Key] section of a setting already read; nullopt without one. Raises EKeySettingError as
// ReadKeySetting does.
std::optional<TCryptKey> KeyFromSetting(const TIniFile& ini, const std::string& fileName);

// The key from the school's setting in force (TSchoolSetting), or the built-in key. A [Key] section
// that lacks one of the three or holds a value that is not a number from 0 to 65535 raises
// EKeySettingError naming the file, the key and the value.
TCryptKey LoadCryptKey();

// Reads the [Key] section of one file; nullopt when the file or the section is missing. Raises
// EKeySettingError, naming the file, when it is there but cannot be read or is larger than
// MaxKeySettingSize. Well-formed UTF-8 is read as UTF-8, with or without a byte-order mark.
std::optional<TCryptKey> ReadKeySetting(const std::string& fileName);

// The whole setting file as ReadKeySetting reads it, for the other sections of the same file
// (the class journal's): nullopt when there is no such file; EKeySettingError, naming the file,
// when it cannot be read or is larger than MaxKeySettingSize.
std::optional<TIniFile> ReadSettingFile(const std::string& fileName);

// Parses "M,I,S" as the teachers' tool takes it on its command line; raises EKeySettingError.
TCryptKey ParseKeyTriple(const std::string& text);
