// SPDX-License-Identifier: GPL-3.0-or-later
// The conversions that take plain Russian text a block at a time and a character by a table must
// give what one step of DecodeUtf8 after another gives: random texts of every kind of piece
// (ASCII, the letters А..я, the letters and signs beside them, three- and four-byte characters,
// ill-formed bytes), at every offset, against a plain character-by-character reading.

#include "core/format/Encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The plain readings.
std::size_t PlainCp1251Span(std::string_view text, std::size_t pos, std::string& out) {
    while (pos < text.size()) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        const std::optional<unsigned char> byte =
            step.WellFormed ? Cp1251Byte(step.CodePoint) : std::nullopt;
        if (!byte)
            break;
        out += static_cast<char>(*byte);
        pos += step.Length;
    }
    return pos;
}

std::size_t PlainFindIllFormed(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        if (!step.WellFormed)
            return pos;
        pos += step.Length;
    }
    return std::string_view::npos;
}

std::string PlainSanitize(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const TUtf8Step step = DecodeUtf8(text, pos);
        AppendSanitized(step, text.substr(pos, step.Length), out);
        pos += step.Length;
    }
    return out;
}

const std::vector<std::string> Pieces = {
    "a",
    " ",
    "\r\n",
    "Question=",
    "а",
    "я",
    "п",
    "р",
    "А",
    "Я",
    "ё",
    "Ё",
    "ї",
    "Ђ",
    "«",
    "»",
    "—",
    "№",
    "€",
    "™",
    "ǅ",
    "Ѐ",
    "ѐ",
    "\xD0",
    "\xD1",
    "\x80",
    "\xBF",
    "\xD0\x7F",
    "\xE2\x82",
    "\xFF",
    "\xF0\x9F\x98",
    "😀",
    "\xED\xA0\x80",
    "\0",
    "абвгдежзийклмнопрстуфхцчшщъыьэюя",
    "0123456789",
    "\xC2\xA0",
};

std::string RandomText(std::mt19937& random) {
    std::string text;
    const std::size_t pieces = random() % 120;
    // Mostly the letters and blanks, so that whole blocks of them come up, with the rest now and
    // then: often in some texts, seldom in others.
    const unsigned odd = std::vector<unsigned>{2, 8, 40, 200}[random() % 4];
    for (std::size_t i = 0; i < pieces; ++i)
        text += random() % odd != 0 ? Pieces[4 + random() % 4] + (random() % 5 == 0 ? " " : "")
                                    : Pieces[random() % Pieces.size()];
    return text;
}

TEST(FastEncodingTest, RunsAndSearchesAreThoseOfOneStepAfterAnother) {
    std::mt19937 random(20);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(random);
        const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
        // From a character's start, as callers do.
        std::size_t pos = 0;
        while (pos < from)
            pos += DecodeUtf8(text, pos).Length;
        SCOPED_TRACE(::testing::PrintToString(text) + " from " + std::to_string(pos));

        std::string expected;
        const std::size_t plainStop = PlainCp1251Span(text, pos, expected);
        std::string written(text.size() - pos, '\0');
        char* to = written.data();
        ASSERT_EQ(Utf8ToCp1251Run(text, pos, to), plainStop);
        written.resize(static_cast<std::size_t>(to - written.data()));
        ASSERT_EQ(written, expected);
        ASSERT_EQ(Utf8Cp1251Span(text, pos), plainStop);

        ASSERT_EQ(FindIllFormedUtf8(text), PlainFindIllFormed(text));
        ASSERT_EQ(SanitizeUtf8(text), PlainSanitize(text));
        std::size_t bad = 0;
        const std::optional<std::string> whole = Utf8ToCp1251(text, bad);
        std::string all;
        const std::size_t stop = PlainCp1251Span(text, 0, all);
        ASSERT_EQ(whole.has_value(), stop == text.size());
        if (whole)
            ASSERT_EQ(*whole, all);
        else
            ASSERT_EQ(bad, stop);
    }
}

TEST(FastEncodingTest, Windows1251TextIsItsBytesOneByOne) {
    std::mt19937 random(1251);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const std::size_t length = random() % 200;
        // Letters mostly; in some texts the signs below 0xC0 too, which take three bytes.
        const bool signs = random() % 2 == 0;
        for (std::size_t k = 0; k < length; ++k)
            text += static_cast<char>(signs ? random() % 256 : 0xC0 + random() % 64);
        std::string expected;
        for (const char c : text)
            expected += Cp1251ToUtf8(std::string(1, c));
        std::string out = "front";
        AppendCp1251AsUtf8(text, out);
        ASSERT_EQ(out, "front" + expected);
    }
}

TEST(FastEncodingTest, EveryWindows1251ByteGoesBothWays) {
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        std::size_t bad = 0;
        const std::optional<std::string> back = Utf8ToCp1251(utf8, bad);
        if (b == 0x98) {
            // Unassigned: read as U+FFFD, which has no byte.
            EXPECT_EQ(utf8, "\xEF\xBF\xBD");
            EXPECT_FALSE(back);
        } else {
            ASSERT_TRUE(back) << b;
            EXPECT_EQ(*back, std::string(1, static_cast<char>(b)));
        }
    }
    // A long run of the letters, converted by blocks, reads back.
    std::string letters;
    for (int b = 0xC0; b <= 0xFF; ++b)
        letters += static_cast<char>(b);
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += letters + " " + letters.substr(static_cast<std::size_t>(i) % 64) + "\r\n";
    std::size_t bad = 0;
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(text), bad), text);
}

} // namespace
