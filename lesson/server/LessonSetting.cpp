// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/server/LessonSetting.h"

#include "core/cipher/KeySetting.h"
#include "core/system/Digest.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "lesson/server/LessonStore.h"

#include <cstring>

// Turns a time into a database name, keeps a 32-byte key on disk and reads the pair of HTTPS paths
// from the school's setting. The three functions share no state, so their order is free. A damaged
// key file or a half-filled section raises an error instead of falling back to a default.
std::string SchoolYearDatabaseName(std::time_t now) {
    // Adding the local offset in seconds first makes the UTC calendar show the local date: at +180
    // minutes, 22:00 UTC on 31 August reads as 1 September.
    const std::tm local = Platform::UtcCalendar(now + Platform::LocalOffsetMinutes(now) * 60);
    const int year = local.tm_year + 1900;
    // 31 August 2026 has tm_mon 7 and gives 2025-2026; a day later tm_mon is 8 and gives
    // 2026-2027.
    const int first = local.tm_mon >= 8 ? year : year - 1; // September is month 8
    return "urok-" + std::to_string(first) + "-" + std::to_string(first + 1) + ".sqlite";
}

std::array<std::uint8_t, 32> LessonRecordKey(const std::string& dir) {
    const std::string name = Platform::JoinPath(dir, LessonKeyName);
    std::array<std::uint8_t, 32> key{};
    if (NameExists(name)) {
        const std::string bytes = ReadWholeFile(name, 1024);
        // A key of the wrong size is refused, not replaced, so the file stays as it was found.
        if (bytes.size() != key.size())
            throw EFOpenError("Ключ записей урока " + name + " повреждён: в нём не 32 байта.");
        std::memcpy(key.data(), bytes.data(), key.size());
        // Only the teacher may read it.
        SetFileMode(name, 0600);
        return key;
    }
    // Drawn before the file is opened, so a failure here leaves no key file behind.
    if (!RandomBytes(key.data(), key.size()))
        throw EFCreateError("Система не дала случайных чисел для ключа " + name + ".");
    TAtomicFile file(name, 0600);
    file.Write(key.data(), key.size());
    file.Commit();
    return key;
}

TLessonSchoolSetting ReadLessonSchoolSetting() {
    TLessonSchoolSetting setting;
    const TSchoolSetting school = TSchoolSetting::Load();
    const auto section = school.Section(LessonSection);
    if (!section)
        return setting;
    setting.CertificateFile = section->Ini.ReadString(LessonSection, "Certificate", "");
    setting.PrivateKeyFile = section->Ini.ReadString(LessonSection, "PrivateKey", "");
    // True when exactly one of the two is empty; both empty passes, and the loop below then has
    // nothing to check.
    if (setting.CertificateFile.empty() != setting.PrivateKeyFile.empty())
        throw EKeySettingError(section->FileName + ": в разделе [Lesson] нужны оба ключа, "
                                                   "Certificate и PrivateKey, или ни одного.");
    for (const std::string* path : {&setting.CertificateFile, &setting.PrivateKeyFile}) {
        if (!path->empty() && !Platform::IsFullPath(*path))
            throw EKeySettingError(section->FileName + ": путь " + *path +
                                   " в разделе [Lesson] должен начинаться " +
                                   Platform::FullPathRule + ".");
    }
    return setting;
}
