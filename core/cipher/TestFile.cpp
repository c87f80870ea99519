// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cipher/TestFile.h"

#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "core/system/Errors.h"
#include "core/system/File.h"

#include <cerrno>
#include <cstdint>
#include <utility>

// Loads and saves tests on the disk, with the .t4t ending of the path deciding whether the cipher
// is applied. Loading keeps both the bytes as read and their decrypted form, and looks for test
// sections in each: one form is the expected one, the other serves only to explain a wrong ending.
// Saving builds the text, checks it, encrypts it in place if need be and writes it atomically.
// File errors from either direction leave as ETestDocumentError.
bool IsEncryptedTestPath(const std::string& path) {
    // A shorter path would make the subtraction below wrap round.
    if (path.size() < 4)
        return false;
    return SameIniName(std::string_view(path).substr(path.size() - 4), ".t4t");
}

namespace {

bool TextLooksLikeTest(const std::string& bytes) {
    return LooksLikeTest(TIniFile::FromBytes(bytes));
}

std::string Refused(const std::string& path, const std::string& why) {
    return "Файл «" + path + "» не открыт: " + why + ".";
}

} // namespace

TTestDocument LoadTestFile(const std::string& path, const TCryptKey& key) {
    std::string bytes;
    try {
        if (IsEncryptedTestPath(path)) {
            TFile source = OpenCryptSource(path, MaxTestFileSize);
            if (!source.ReadAll(bytes, MaxTestFileSize))
                throw EFOpenError(FileErrorMessage("прочитать", path, errno));
        } else {
            bytes = ReadWholeFile(path, MaxTestFileSize);
        }
    } catch (const EFOpenError& error) {
        throw ETestDocumentError(error.what());
    }

    // Decrypted in a copy, since the bytes as read are still needed for the second check in either
    // branch.
    std::string decrypted = bytes;
    auto* data = reinterpret_cast<std::uint8_t*>(decrypted.data());
    TCipherStream(key, false).Process(data, data, decrypted.size());

    if (IsEncryptedTestPath(path)) {
        if (TextLooksLikeTest(decrypted))
            return TTestDocument::FromPlainText(std::move(decrypted));
        if (TextLooksLikeTest(bytes))
            throw ETestDocumentError(
                Refused(path, "он не зашифрован: это текст теста, а не тест .t4t; откройте его "
                              "под именем без окончания .t4t"));
        // Decrypting with a wrong key reports no error by itself, so the missing sections are the
        // only sign of one; hence true for MaybeOtherKey.
        throw ENotATestError(
            Refused(path, "это не тест или он зашифрован другим ключом (расшифрованный, он не "
                          "содержит ни раздела [INFO], ни раздела [Question_1])"),
            true);
    }
    // Here the order is reversed: the plain reading is tried first, and a match on the decrypted
    // form only selects a more helpful message.
    if (TextLooksLikeTest(bytes))
        return TTestDocument::FromSourceText(std::move(bytes));
    if (TextLooksLikeTest(decrypted))
        throw ETestDocumentError(
            Refused(path, "это зашифрованный тест; дайте файлу окончание .t4t, чтобы открыть его"));
    throw ENotATestError(Refused(path, NotATestReason), false);
}

void SaveTestFile(const std::string& path, const TTestDocument& doc, const TCryptKey& key,
                  TTextEncoding encoding) {
    const bool encrypted = IsEncryptedTestPath(path);
    if (encrypted && encoding == TTextEncoding::Utf8)
        throw ETestDocumentError("Тест .t4t не записан: в UTF-8 без метки BOM программа ученика "
                                 "прочтёт его как Windows-1251.");
    std::string bytes = doc.ToPlainText(encoding);
    // Measured before encryption, which keeps the length, so the limit holds for both kinds of
    // file and matches the one LoadTestFile applies.
    if (bytes.size() > MaxTestFileSize)
        throw ETestDocumentError("Тест не записан: он больше " +
                                 std::to_string(MaxTestFileSize / (1024 * 1024)) +
                                 " МБ, а столь большой тест программа ученика не откроет.");
    if (encrypted) {
        auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
        TCipherStream(key, true).Process(data, data, bytes.size());
    }
    try {
        // The plain text holds the right answers: for its owner's eyes only.
        TAtomicFile file(path, encrypted ? 0666 : 0600);
        file.Write(bytes.data(), bytes.size());
        // Only this step replaces the file at path; if Write or Commit throws, the old file stays.
        file.Commit();
    } catch (const EFCreateError& error) {
        throw ETestDocumentError(error.what());
    }
}
