// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the pupil's program joins lessons instead of opening test files: the [Lesson] section
// of the school's setting in force (TSchoolSetting: the policy's, else viradava/viradava.conf's).
//   [Lesson]
//   Server=kabinet-12:8740   (host:port, the port 8740 when left out; or auto: the lessons that
//                             announce themselves on the network)
//   Certificate=/etc/viradava/urok.crt   (HTTPS: the lesson's certificate, PEM, a full path; the
//                             same key the server's HTTPS is set with, without its PrivateKey here)
// Without the section, or with an empty Server, nothing changes.

#include "core/format/IniFile.h"
#include "core/system/Errors.h"
#include "lesson/client/LessonReplies.h"

#include <optional>
#include <string>

// A [Lesson] section that is present but broken; the message names the file, the key and the value.
class ELessonSettingError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

struct TLessonSetting {
    // nullopt: auto, the lessons found on the network.
    std::optional<TLessonAddress> Server;
    // HTTPS with this certificate checked; empty for plain HTTP.
    std::string CertificateFile{};

    friend bool operator==(const TLessonSetting&, const TLessonSetting&) = default;
};

// "auto" or an address; raises ELessonSettingError naming where for anything else.
TLessonSetting ParseLessonServer(const std::string& value, const std::string& where);
// The [Lesson] section of a setting already read; nullopt without one (or with Server empty).
std::optional<TLessonSetting> LessonFromSetting(const TIniFile& ini, const std::string& fileName);
// The same for the school's setting in force. Raises EKeySettingError for a file that cannot be
// read, ELessonSettingError for a bad value.
std::optional<TLessonSetting> LoadLessonSetting();
