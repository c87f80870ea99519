// SPDX-License-Identifier: GPL-3.0-or-later
// A plain text skips the HTML parser: what it gives must be what the parser would have given,
// and a text with anything the parser could change must still go through it.

#include "import/ImportText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

void ExpectSame(const std::string& text) {
    const THtmlText fast = ReduceHtml(text);
    const THtmlText parsed = ReduceHtmlParsed(text);
    EXPECT_EQ(fast.Text, parsed.Text) << "«" << text << "»";
    EXPECT_EQ(fast.Image, parsed.Image);
    EXPECT_EQ(fast.Formula, parsed.Formula);
}

TEST(ReduceHtml, PlainTextsReadAsTheParserReadsThem) {
    // Pieces of plain texts, blanks and line ends of every kind among them.
    const std::vector<std::string> pieces = {
        "Столица", " ", "  ", "\t", "\r\n", "\n",         "\r", "России?", "a",
        "Z",       "9", "»",  "«",  "—",    "\xC2\xA0",   "é",  "Ω",       ">",
        "\"",      "'", "]]", ";",  "=",    "x\xC2\xA0y", "ё"};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k)
            text += pieces[random() % pieces.size()];
        ExpectSame(text);
    }
}

TEST(ReduceHtml, WhatTheParserChangesStillGoesThroughIt) {
    for (const std::string text :
         {"a &amp; b", "a<br>b", "x &lt; y", "<p>один</p><p>два</p>", "<img src=x>", "a&b",
          "\xEF\xBB\xBFтекст", "\x01 управляющий", "\xFF\xFE", "\xC2\x85", "\xE2\x80\xA8",
          "\xF0\x9F\x98\x80", "&nbsp;x", "a\fb", "a\vb"}) {
        ExpectSame(text);
    }
    EXPECT_EQ(ReduceHtml("один<br>два").Text, "один два");
    EXPECT_TRUE(ReduceHtml("<img src=x>").Image);
}

} // namespace
