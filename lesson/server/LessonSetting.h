// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the lesson server takes from the teacher's computer: the database's name for the school
// year, the server's own key of the records, and the school's setting of HTTPS.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

// "urok-2026-2027.sqlite": the school year of the local date of now (from 1 September).
std::string SchoolYearDatabaseName(std::time_t now = std::time(nullptr));

// The records' key, lesson.key in dir: 32 random bytes, made (mode 0600) when missing. Raises
// EViradavaError when it cannot be read or made, or is not 32 bytes.
std::array<std::uint8_t, 32> LessonRecordKey(const std::string& dir);

// The [Lesson] section of the school's setting: Certificate= and PrivateKey=, full paths of the
// PEM files of HTTPS; both empty for plain HTTP. Raises EKeySettingError for a broken one (one
// given without the other, a path that is not full).
struct TLessonSchoolSetting {
    std::string CertificateFile;
    std::string PrivateKeyFile;
};
TLessonSchoolSetting ReadLessonSchoolSetting();
inline constexpr const char* LessonSection = "Lesson";
