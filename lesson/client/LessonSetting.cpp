// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonSetting.h"

#include "core/cipher/KeySetting.h"
#include "core/system/Platform.h"

namespace {

constexpr const char* LessonSection = "Lesson";
constexpr const char* ServerKey = "Server";
constexpr const char* CertificateKey = "Certificate";

} // namespace

// "auto" gives a setting built without an address. The where text opens the error message, so that
// the reader can find the place of the bad value.
TLessonSetting ParseLessonServer(const std::string& value, const std::string& where) {
    if (value == "auto")
        return TLessonSetting{};
    std::string problem;
    const std::optional<TLessonAddress> address = ParseLessonAddress(value, problem);
    if (!address)
        throw ELessonSettingError(where + ": " + problem + " (нужно компьютер:порт или auto)");
    return TLessonSetting{*address};
}

// A missing section and an empty Server both mean no lesson is set, and the certificate is then
// not looked at, so a bad path there raises nothing.
std::optional<TLessonSetting> LessonFromSetting(const TIniFile& ini, const std::string& fileName) {
    if (!ini.SectionExists(LessonSection))
        return std::nullopt;
    const std::string value = ini.ReadString(LessonSection, ServerKey, "");
    if (value.empty())
        return std::nullopt;
    TLessonSetting setting =
        ParseLessonServer(value, fileName + ", [" + LessonSection + "] " + ServerKey);
    setting.CertificateFile = ini.ReadString(LessonSection, CertificateKey, "");
    // An empty certificate is allowed; any other must be a full path, which does not depend on the
    // folder the program was started from.
    if (!setting.CertificateFile.empty() && !Platform::IsFullPath(setting.CertificateFile))
        throw ELessonSettingError(fileName + ", [" + LessonSection + "] " + CertificateKey + ": «" +
                                  setting.CertificateFile + "» не полный путь (" +
                                  Platform::FullPathRule + ")");
    // With "auto" there is no address yet to carry the certificate, so it stays in the setting
    // alone.
    if (setting.Server)
        setting.Server->CertificateFile = setting.CertificateFile;
    return setting;
}

std::optional<TLessonSetting> LoadLessonSetting() {
    const TSchoolSetting school = TSchoolSetting::Load();
    if (const auto section = school.Section(LessonSection))
        return LessonFromSetting(section->Ini, section->FileName);
    return std::nullopt;
}
