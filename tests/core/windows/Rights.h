// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows tests' look at rights: the current user, a folder made with the rights of an SDDL
// text, and who owns a file or folder and who is granted rights on it.

#include "core/system/windows/Text.h"

#include <string>
#include <vector>
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

inline std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    unsigned char buffer[512];
    DWORD size = 0;
    const bool got = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0;
    ::CloseHandle(token);
    LPSTR text = nullptr;
    if (!got || !::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
        return {};
    std::string sid = text;
    ::LocalFree(text);
    return sid;
}

// A folder made with the rights given in the SDDL text.
inline bool MakeFolderWithRights(const std::string& dir, const std::string& rights) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(rights.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = ::CreateDirectoryW(WinText::Widen(dir).c_str(), &attributes) != 0;
    ::LocalFree(descriptor);
    return made;
}

// Who owns a folder and who is granted rights on it.
struct TRights {
    std::string Owner;
    std::vector<std::string> Granted;
};

inline TRights RightsOf(const std::string& dir) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    TRights rights;
    if (::GetNamedSecurityInfoW(WinText::Widen(dir).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return rights;
    LPSTR text = nullptr;
    if (owner != nullptr && ::ConvertSidToStringSidA(owner, &text)) {
        rights.Owner = text;
        ::LocalFree(text);
    }
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)) ||
            header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (::ConvertSidToStringSidA(&ace->SidStart, &text)) {
            rights.Granted.push_back(std::string(text));
            ::LocalFree(text);
        }
    }
    ::LocalFree(descriptor);
    return rights;
}

// Whether the rights on name are granted to the user and the system alone.
inline bool HeldByUserAlone(const std::string& name) {
    const std::string user = CurrentUserSid();
    const TRights rights = RightsOf(name);
    bool alone = !user.empty() && !rights.Granted.empty();
    for (const std::string& sid : rights.Granted)
        alone = alone && (sid == user || sid == "S-1-5-18");
    return alone;
}
