#pragma once
// Text encodings of test files: Windows-1251 (the classic one), UTF-8 and UTF-16LE. Everything
// inside the program is UTF-8; these convert at the edges.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Appends one code point as UTF-8.
void AppendUtf8(char32_t codePoint, std::string& out);

// Windows-1251 -> UTF-8. The byte 0x98, which Windows-1251 leaves unassigned, becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view text);
void AppendCp1251AsUtf8(std::string_view text, std::string& out);

// UTF-16LE (no byte-order mark) -> UTF-8. Unpaired surrogates become U+FFFD; an odd last byte
// is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

// Replaces every ill-formed UTF-8 sequence with U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// The number of characters (code points) of well-formed UTF-8.
std::size_t Utf8Length(std::string_view text);
// The first `count` characters of well-formed UTF-8.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

// UTF-8 -> Windows-1251. On a character Windows-1251 cannot hold, returns nullopt and sets
// badOffset to its byte offset in `text`.
std::optional<std::string> Utf8ToCp1251(std::string_view text, std::size_t& badOffset);
