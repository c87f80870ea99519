#pragma once
// The encodings of plain tests as teachers write them and as the program reads them: a teacher's
// source (UTF-8 with or without a byte-order mark, UTF-16LE with one, or Windows-1251) turned
// into the bytes of a test, and a plain test turned into UTF-8 for editing.

#include "core/Errors.h"

#include <string>
#include <string_view>

// A source text that cannot become a test in the asked encoding; the message names the place.
class ESourceTextError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

enum class TTextEncoding { Utf8, Utf8Bom, Utf16LeBom, Cp1251 };

// How a teacher's source is written: a byte-order mark decides; without one, text that is
// well-formed UTF-8 is UTF-8 and anything else is Windows-1251.
TTextEncoding DetectSourceEncoding(std::string_view bytes);

// The plain test to encrypt: Windows-1251, or with asUtf8 UTF-8 behind a byte-order mark.
// sourceName only goes into the messages. Raises ESourceTextError with the line and column of
// the first character that cannot be written.
std::string MakePlainTest(std::string_view source, const std::string& sourceName, bool asUtf8);

// A plain test as UTF-8 without a byte-order mark, read the way the program reads it: a mark
// decides between UTF-8 and UTF-16LE, anything else is Windows-1251.
std::string PlainTestToUtf8(std::string_view plain);

// The byte offset of the first ill-formed UTF-8 sequence, or npos when there is none.
std::size_t FindIllFormedUtf8(std::string_view text);
