// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the school keeps a class journal, and where: the [Journal] section of the school's
// setting, the policy file's when it has one, else that of the same viradava/viradava.conf that
// holds the key (TSchoolSetting). Without the section there is no journal and nothing changes; a
// section with a broken value is an error, as a broken key is.
//   [Journal]
//   Folder=/srv/journal/7a     (~ and $VAR or ${VAR} expanded; absolute once expanded)
//   AskName=1                  (1 or 0; default 1: ask the pupil's name and class first)
// On Windows the folder is a drive's ("Z:\journal") or a share's ("\\server\share\journal"),
// '/' taken for '\'; "~" is %USERPROFILE%, and a "$" that ends a name is a letter of it, as a
// hidden share's ("\\server\journal$").

#include "core/format/IniFile.h"
#include "core/system/Errors.h"

#include <optional>
#include <string>
#include <string_view>

// A [Journal] section that is present but broken; the message names the file, the key and the
// value.
class EJournalSettingError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

struct TJournalSetting {
    std::string Folder; // full, expanded, in the system's separators, without a trailing one
    bool AskName = true;

    friend bool operator==(const TJournalSetting&, const TJournalSetting&) = default;
};

// The [Journal] section of one setting file; nullopt when the file or the section is missing.
// Raises EJournalSettingError for a bad value and EKeySettingError for a file that cannot be
// read.
std::optional<TJournalSetting> ReadJournalSetting(const std::string& fileName);

// The [Journal] section of a setting already read; nullopt without one. Raises
// EJournalSettingError as ReadJournalSetting does. A policy's Folder is taken as written: "~" and
// environment variables, which the pupil's own account sets, would let the pupil move the journal
// that the policy fixes, so there they are refused.
std::optional<TJournalSetting> JournalFromSetting(const TIniFile& ini, const std::string& fileName,
                                                  bool fromPolicy = false);

// The same for the school's setting in force (TSchoolSetting): the policy's [Journal] when it has
// one, whatever the user's own setting holds; nullopt when no file in force has the section.
std::optional<TJournalSetting> LoadJournalSetting();

// "~" or "~/..." (the home directory), "~user/...", "$VAR" and "${VAR}" expanded. nullopt, with
// problem set in Russian, for an unset variable, a "$" that names none, an unknown user (on
// Windows any "~user": only the own home is known there).
std::optional<std::string> ExpandPath(std::string_view text, std::string& problem);
