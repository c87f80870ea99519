// SPDX-License-Identifier: GPL-3.0-or-later
// The registry's policy as the Windows layer reads it, from a key of the test's own under
// HKEY_CURRENT_USER (the machine's own policy key, which every test of the run shares, stays
// untouched): each subkey with values a section, texts as written and numbers in decimal, a key
// switched off in the Group Policy editor (no values left) no section, and anything a setting
// file could not hold an error that names it, never a line passed over. The whole way, from
// HKEY_LOCAL_MACHINE to the key and the journal in force, is tests/packaging/windows-policy.sh's.

#include "core/system/windows/PolicyKey.h"
#include "core/format/IniFile.h"
#include "core/system/Errors.h"
#include "core/system/windows/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// One value to write: a text (REG_SZ or REG_EXPAND_SZ), a number (REG_DWORD), or raw bytes of
// another type.
struct TValue {
    std::wstring Subkey;
    std::wstring Name;
    DWORD Type = REG_SZ;
    std::wstring Text;
    DWORD Number = 0;
    std::vector<BYTE> Bytes;
};

TValue Text(std::wstring subkey, std::wstring name, std::wstring text, DWORD type = REG_SZ) {
    return {std::move(subkey), std::move(name), type, std::move(text), 0, {}};
}
TValue Number(std::wstring subkey, std::wstring name, DWORD number) {
    return {std::move(subkey), std::move(name), REG_DWORD, {}, number, {}};
}

class PolicyKeyTest : public ::testing::Test {
protected:
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }

    void Write(const std::vector<TValue>& values) {
        for (const TValue& value : values) {
            const std::wstring keyPath = path_ + L"\\" + value.Subkey;
            HKEY key = nullptr;
            ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0,
                                        KEY_WRITE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            const BYTE* data = value.Bytes.data();
            DWORD size = static_cast<DWORD>(value.Bytes.size());
            if (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ) {
                data = reinterpret_cast<const BYTE*>(value.Text.c_str());
                size = static_cast<DWORD>((value.Text.size() + 1) * sizeof(wchar_t));
            } else if (value.Type == REG_DWORD && value.Bytes.empty()) {
                data = reinterpret_cast<const BYTE*>(&value.Number);
                size = sizeof value.Number;
            }
            // REG_NONE: the key alone, without a value.
            if (value.Type != REG_NONE) {
                EXPECT_EQ(::RegSetValueExW(key, value.Name.empty() ? nullptr : value.Name.c_str(),
                                           0, value.Type, data, size),
                          ERROR_SUCCESS);
            }
            ::RegCloseKey(key);
        }
    }
    std::optional<Platform::TSystemPolicy> Read() const {
        return WinPolicy::ReadPolicyKey(HKEY_CURRENT_USER, path_.c_str(), "POLICY");
    }

    const std::wstring path_ =
        L"Software\\ViradavaTests\\Policy-" + std::to_wstring(::GetCurrentProcessId());
};

TEST_F(PolicyKeyTest, NoKeyIsNoPolicy) {
    EXPECT_FALSE(Read().has_value());
}

TEST_F(PolicyKeyTest, TheKeysValuesAreTheSectionsAsTheTemplatesWriteThem) {
    Write({Number(L"Key", L"Multiplier", 40503), Number(L"Key", L"Increment", 0x1F2E),
           Number(L"Key", L"StartKey", 0), Text(L"Journal", L"Folder", L"\\\\сервер\\журнал$"),
           Number(L"Journal", L"AskName", 0),
           // Taken as written: a policy's path is never the pupil's environment's.
           Text(L"Extra", L"Path", L"%USERPROFILE%\\x", REG_EXPAND_SZ)});
    const auto policy = Read();
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(policy->Name, "POLICY");
    const TIniFile ini = TIniFile::FromBytes(std::string(Utf8Bom) + policy->Text);
    EXPECT_EQ(ini.ReadString("Key", "Multiplier", "-"), "40503");
    EXPECT_EQ(ini.ReadString("Key", "Increment", "-"), "7982");
    EXPECT_EQ(ini.ReadString("Key", "StartKey", "-"), "0");
    EXPECT_EQ(ini.ReadString("Journal", "Folder", "-"), "\\\\сервер\\журнал$");
    EXPECT_EQ(ini.ReadString("Journal", "AskName", "-"), "0");
    EXPECT_EQ(ini.ReadString("Extra", "Path", "-"), "%USERPROFILE%\\x");
}

TEST_F(PolicyKeyTest, ASubkeyWithoutValuesIsNoSection) {
    // What the Group Policy editor leaves of a policy set to «Отключено» or «Не задано».
    Write({{L"Key", L"", REG_NONE, {}, 0, {}}, Text(L"Journal", L"Folder", L"Z:\\j")});
    const auto policy = Read();
    ASSERT_TRUE(policy.has_value());
    const TIniFile ini = TIniFile::FromBytes(std::string(Utf8Bom) + policy->Text);
    EXPECT_FALSE(ini.SectionExists("Key")) << policy->Text;
    EXPECT_TRUE(ini.SectionExists("Journal")) << policy->Text;
}

// Each of these would become another line, another section or another name in a setting file,
// or is of a kind the program does not take: the whole policy is refused, naming the place.
TEST_F(PolicyKeyTest, WhatASettingFileCannotHoldIsAnErrorNamingIt) {
    const struct {
        const char* What;
        TValue Value;
        const char* Named;
    } cases[] = {
        {"a line end in a text", Text(L"Key", L"Multiplier", L"1\n[Journal]"), "Multiplier"},
        {"a CR in a text", Text(L"Journal", L"Folder", L"Z:\\a\rAskName=0"), "Folder"},
        {"a NUL inside a text", Text(L"Journal", L"Folder", std::wstring(L"Z:\\a\0b", 6)),
         "Folder"},
        {"= in a value's name", Text(L"Key", L"Multiplier=1", L"2"), "Multiplier=1"},
        {"a comment for a name", Text(L"Key", L";Multiplier", L"2"), ";Multiplier"},
        {"] in a section's name", Text(L"Key]x", L"Multiplier", L"2"), "Key]x"},
        {"the unnamed value", Text(L"Key", L"", L"2"), "имя значения"},
        {"binary data", {L"Key", L"Multiplier", REG_BINARY, {}, 0, {1, 2}}, "Multiplier"},
        {"a list of texts",
         {L"Key", L"Multiplier", REG_MULTI_SZ, {}, 0, {'1', 0, 0, 0, 0, 0}},
         "Multiplier"},
        {"a DWORD of three bytes",
         {L"Key", L"Multiplier", REG_DWORD, {}, 0, {1, 2, 3}},
         "Multiplier"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.What);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        Write({item.Value});
        try {
            const auto policy = Read();
            ADD_FAILURE() << "read as «" << (policy ? policy->Text : std::string("nothing")) << "»";
        } catch (const EKeySettingError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("POLICY"), std::string::npos) << message;
            EXPECT_NE(message.find(item.Named), std::string::npos) << message;
        }
    }
}

} // namespace
