// SPDX-License-Identifier: GPL-3.0-or-later
// The school's policy on Windows: HKEY_LOCAL_MACHINE\Software\Policies\Viradava, where the Group
// Policy editor writes what the templates of packaging/windows describe, and where only
// administrators write. %ProgramData% is no place for it: ordinary users may create folders and
// files there unless an administrator has made the folder first, so a pupil could write the
// policy. HKEY_CURRENT_USER's Policies key is never read: it is the pupil's own hive.
#include "core/system/Policy.h"

#include "core/system/Errors.h"
#include "core/system/windows/PolicyKey.h"
#include "core/system/windows/Text.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace Platform {

std::optional<std::string> BuiltPolicyFile() {
    return std::nullopt;
}

std::optional<TSystemPolicy> BuiltSystemPolicy() {
    return WinPolicy::ReadPolicyKey(HKEY_LOCAL_MACHINE, WinPolicy::PolicyKeyPath,
                                    "HKEY_LOCAL_MACHINE\\Software\\Policies\\Viradava");
}

} // namespace Platform

namespace WinPolicy {

namespace {

// The longest name of a key or a value the registry allows, with its NUL.
constexpr DWORD MaxNameLength = 16384;

// A policy's text stays as small as a setting file: MaxKeySettingSize of core/cipher.
constexpr std::size_t MaxPolicyText = 64 * 1024;

class TKey {
public:
    TKey() = default;
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    ~TKey() {
        if (key_ != nullptr)
            ::RegCloseKey(key_);
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
    throw EKeySettingError("Политика школы в реестре «" + name + "» не читается: " + what);
}

[[noreturn]] void FailCode(const std::string& name, const std::string& what, LONG code) {
    Fail(name, what + ": " + SystemReason(WinText::ErrnoFromWin32(static_cast<DWORD>(code))));
}

bool HasAny(std::string_view text, std::string_view letters) {
    return text.find_first_of(letters) != std::string_view::npos;
}

// One value as the line of a setting file: "Name=Text\n".
std::string ValueLine(const std::string& keyName, const std::wstring& valueName, DWORD type,
                      const std::vector<BYTE>& data, DWORD size) {
    const std::string name = WinText::Narrow(valueName);
    const std::string where = "значение «" + keyName + "\\" + name + "»";
    // A setting file's key name ends at "=", and a line at its end; ";" opens a comment and "["
    // a section; blanks around it would be trimmed away.
    if (name.empty() || HasAny(name, std::string_view("=\r\n\0", 4)) || name.front() == ';' ||
        name.front() == '[' || name.front() == ' ' || name.back() == ' ')
        Fail(keyName, "имя значения «" + name + "» не годится для настройки");
    std::string text;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring wide(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        // The registry keeps a text's final NUL, or several, or none.
        while (!wide.empty() && wide.back() == L'\0')
            wide.pop_back();
        text = WinText::Narrow(wide);
        if (HasAny(text, std::string_view("\r\n\0", 3)))
            Fail(keyName, where + " содержит конец строки или символ NUL");
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        text = std::to_string(number);
    } else {
        Fail(keyName, where + " не текст (REG_SZ) и не число (REG_DWORD)");
    }
    return name + "=" + text + "\n";
}

// The section of one subkey; empty when it holds no value (a policy switched off in the Group
// Policy editor leaves its key behind without values).
std::string Section(HKEY parent, const std::string& name, const std::wstring& subkeyName) {
    const std::string sectionName = WinText::Narrow(subkeyName);
    const std::string keyName = name + "\\" + sectionName;
    if (sectionName.empty() || HasAny(sectionName, std::string_view("[]\r\n\0", 5)) ||
        sectionName.front() == ' ' || sectionName.back() == ' ')
        Fail(name, "имя раздела «" + sectionName + "» не годится для настройки");
    TKey key;
    if (const LONG code = ::RegOpenKeyExW(parent, subkeyName.c_str(), 0, KEY_READ, key.Out());
        code != ERROR_SUCCESS)
        FailCode(keyName, "ключ не открывается", code);
    std::string lines;
    std::vector<wchar_t> valueName(MaxNameLength);
    std::vector<BYTE> data;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = MaxNameLength;
        DWORD type = 0;
        DWORD size = 0;
        LONG code = ::RegEnumValueW(key.Get(), index, valueName.data(), &nameLength, nullptr, &type,
                                    nullptr, &size);
        if (code == ERROR_NO_MORE_ITEMS)
            break;
        if (code != ERROR_SUCCESS)
            FailCode(keyName, "значения не перечисляются", code);
        if (size > MaxPolicyText)
            Fail(keyName, "значение «" + WinText::Narrow({valueName.data(), nameLength}) +
                              "» больше " + std::to_string(MaxPolicyText) + " байт");
        data.assign(size + sizeof(wchar_t), 0);
        nameLength = MaxNameLength;
        code = ::RegEnumValueW(key.Get(), index, valueName.data(), &nameLength, nullptr, &type,
                               data.data(), &size);
        if (code != ERROR_SUCCESS)
            FailCode(keyName, "значение не читается", code);
        // A key's unnamed value, when it is an empty text, is only what `reg add KEY` leaves.
        const bool emptyText =
            (type == REG_SZ || type == REG_EXPAND_SZ) &&
            (size == 0 || (size == sizeof(wchar_t) && data[0] == 0 && data[1] == 0));
        if (nameLength == 0 && emptyText)
            continue;
        lines += ValueLine(keyName, {valueName.data(), nameLength}, type, data, size);
        if (lines.size() > MaxPolicyText)
            Fail(keyName, "политика больше " + std::to_string(MaxPolicyText) + " байт");
    }
    if (lines.empty())
        return {};
    return "[" + sectionName + "]\n" + lines;
}

} // namespace

std::optional<Platform::TSystemPolicy> ReadPolicyKey(HKEY root, const wchar_t* path,
                                                     const std::string& name) {
    TKey key;
    // The 64-bit view, whatever the build: the policy is the machine's, not a 32-bit program's.
    const LONG code = ::RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_64KEY, key.Out());
    if (code == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (code != ERROR_SUCCESS)
        FailCode(name, "ключ не открывается", code);

    Platform::TSystemPolicy policy{name, {}};
    std::vector<wchar_t> subkeyName(MaxNameLength);
    for (DWORD index = 0;; ++index) {
        DWORD length = MaxNameLength;
        const LONG enumCode = ::RegEnumKeyExW(key.Get(), index, subkeyName.data(), &length, nullptr,
                                              nullptr, nullptr, nullptr);
        if (enumCode == ERROR_NO_MORE_ITEMS)
            break;
        if (enumCode != ERROR_SUCCESS)
            FailCode(name, "разделы не перечисляются", enumCode);
        policy.Text += Section(key.Get(), name, {subkeyName.data(), length});
        if (policy.Text.size() > MaxPolicyText)
            Fail(name, "политика больше " + std::to_string(MaxPolicyText) + " байт");
    }
    return policy;
}

} // namespace WinPolicy
