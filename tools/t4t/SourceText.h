// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A teacher's source (UTF-8 with or without a byte-order mark, UTF-16LE with one, or
// Windows-1251) turned into the bytes of a test, in pieces, so that a source of any size needs
// little memory. The source is read twice: once to check every character, once to convert it.

#include "core/cipher/ZIVaziz.h"
#include "core/system/Errors.h"

#include <functional>
#include <string>
#include <string_view>

// A source text that cannot become a test in the asked encoding; the message names the place.
class ESourceTextError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

using TBytesSink = std::function<void(std::string_view bytes)>;
// Reads the source from its start and hands it to the sink in pieces; called once per pass.
using TSourcePass = std::function<void(const TBytesSink& onBytes)>;

// Hands the plain test to sink in pieces: Windows-1251, or with asUtf8 UTF-8 behind a byte-order
// mark. Without a mark, a source that is well-formed UTF-8 is UTF-8 and anything else is
// Windows-1251. The whole source is checked before sink gets anything: ESourceTextError names
// the line and column of the first character that cannot be written, and says what the file is
// when it is no source at all: a test already (it decrypts with key into one), UTF-16 without a
// byte-order mark, or not a text. sourceName only goes into the messages.
void MakePlainTest(const TSourcePass& source, const std::string& sourceName, bool asUtf8,
                   const TCryptKey& key, const TBytesSink& sink);
