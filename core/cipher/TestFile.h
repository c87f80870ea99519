// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test as a file on the disk: a .t4t decrypted on opening and encrypted on saving with the
// school's key, anything else a plain source. The editable test itself (core/format/TestDocument)
// knows nothing of the cipher.

#include "core/cipher/ZIVaziz.h"
#include "core/format/Encoding.h"
#include "core/format/TestDocument.h"

#include <string>

// Files: a .t4t is decrypted/encrypted with the key; anything else is a plain source
// (FromSourceText). LoadTestFile raises ETestDocumentError with a clear Russian message for a file
// that cannot be read, is larger than MaxTestFileSize, is not a test or was made with another key
// ("opens nothing"). SaveTestFile writes atomically (a .t4t readable by all, a plain text, which
// holds the right answers, by its owner only) and raises ETestDocumentError.
TTestDocument LoadTestFile(const std::string& path, const TCryptKey& key);
// What LoadTestFile raises for a file that reads as no test: a .t4t that decrypts to none with
// the key given, which another school's key may have made (MaybeOtherKey), or a plain text that
// is none; so that the editor can say so in its own words.
class ENotATestError : public ETestDocumentError {
public:
    ENotATestError(const std::string& message, bool maybeOtherKey)
        : ETestDocumentError(message), MaybeOtherKey(maybeOtherKey) {}
    bool MaybeOtherKey;
};
void SaveTestFile(const std::string& path, const TTestDocument& doc, const TCryptKey& key,
                  TTextEncoding encoding);
bool IsEncryptedTestPath(const std::string& path); // ends with .t4t (any case)
