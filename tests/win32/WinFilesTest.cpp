// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows programs as files, read under Wine as Explorer and the loader read them: the
// version information in Explorer's Properties and Task Manager, the manifest, and the Windows
// version the header asks for.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the built programs from outside, without starting them. The three tests walk the same
// table and read a file in three ways: through the version functions, as a module opened for its
// resources, and as raw bytes for its headers. Texts go through Narrow before they are compared,
// so that a failure prints them as UTF-8.
struct TProgramFile {
    const wchar_t* Path;
    const wchar_t* Description;
    const wchar_t* OriginalName;
};

// The paths come from the build as wide string literals.
const TProgramFile Programs[] = {
    {VIRADAVA_UCHENIK_EXE, L"Ученик - Viradava", L"viradava-uchenik.exe"},
    {VIRADAVA_T4T_EXE, L"t4t - программа учителя", L"t4t.exe"},
};

// The length of -1 makes both calls count the closing null, which the last resize cuts off:
// "t4t.exe" needs 8 bytes and ends as 7.
std::string Narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// A value of the version information's first translation, as Explorer shows it.
std::wstring VersionValue(const std::vector<char>& info, const wchar_t* name) {
    struct TTranslation {
        WORD Language;
        WORD CodePage;
    };
    TTranslation* translation = nullptr;
    UINT size = 0;
    // The pointer returned leads into info itself. The size is checked before the pair is read,
    // and a failure comes back as a text that the caller's comparison will show.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof(TTranslation))
        return L"(no translation)";
    wchar_t key[128];
    // Both numbers take four hexadecimal digits, padded with zeros: 0x0419 and 0x04B0 give the
    // block name 041904b0.
    swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->Language,
             translation->CodePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &size) || size == 0)
        return L"(none)";
    // Copies the text out of info, so the result may outlive the buffer.
    return value;
}

} // namespace

TEST(WinFiles, VersionInformationInRussian) {
    for (const TProgramFile& program : Programs) {
        SCOPED_TRACE(Narrow(program.Path));
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(program.Path, &handle);
        ASSERT_GT(size, 0u) << "no version information";
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(program.Path, 0, size, info.data()));
        EXPECT_EQ(Narrow(VersionValue(info, L"FileDescription").c_str()),
                  Narrow(program.Description));
        EXPECT_EQ(Narrow(VersionValue(info, L"ProductName").c_str()), "Viradava Ученик");
        EXPECT_EQ(Narrow(VersionValue(info, L"OriginalFilename").c_str()),
                  Narrow(program.OriginalName));
        EXPECT_EQ(Narrow(VersionValue(info, L"FileVersion").c_str()), VIRADAVA_VERSION);
    }
}

TEST(WinFiles, ManifestForWindows10) {
    for (const TProgramFile& program : Programs) {
        SCOPED_TRACE(Narrow(program.Path));
        // Opened as data, the program's code is not run and its imports are not loaded.
        const HMODULE module = LoadLibraryExW(
            program.Path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
        // Number 1 is the one under which Windows looks for a program's own manifest.
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
        // Not an assertion, so that the module is still freed when the manifest is absent.
        EXPECT_NE(found, nullptr) << "no manifest";
        if (found != nullptr) {
            const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
            // A resource has no closing null to rely on, so its size is passed. The copy must be
            // made before FreeLibrary, which ends the life of the bytes.
            const std::string manifest(bytes, SizeofResource(module, found));
            // Windows 10 and 11's own identifier.
            EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
        }
        FreeLibrary(module);
    }
}

TEST(WinFiles, HeaderAsksForWindows10) {
    for (const TProgramFile& program : Programs) {
        SCOPED_TRACE(Narrow(program.Path));
        std::ifstream file(program.Path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
        IMAGE_DOS_HEADER dos{};
        std::memcpy(&dos, bytes.data(), sizeof dos);
        ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
        // e_lfanew is the offset of the NT headers from the start of the file; the whole structure
        // must fit before it is copied.
        ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64),
                  bytes.size());
        IMAGE_NT_HEADERS64 nt{};
        // Copied rather than cast, as the offset need not suit the structure's alignment.
        std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
        ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
        // Windows refuses to start a program whose subsystem version is newer than its own.
        EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, 10);
        EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, 0);
        EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, 10);
    }
}
