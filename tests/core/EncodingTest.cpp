// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders that take a text in pieces must give exactly what the whole-text conversions give,
// wherever the pieces are cut: inside a UTF-8 sequence, a UTF-16 unit or surrogate pair, the
// byte-order mark, a header line. And the section finder must tell what the reader tells.

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Calls feed for the pieces of text cut at `cut` (and, for cut 0, for every byte alone).
void FeedCut(std::string_view text, std::size_t cut,
             const std::function<void(std::string_view)>& feed) {
    // A cut of 0 would only give an empty piece and then the whole text, so it stands for the
    // hardest feeding instead, one byte per call. For an empty text the loop makes no call, and
    // the decoder gets its finishing call alone.
    if (cut == 0) {
        for (std::size_t i = 0; i < text.size(); ++i)
            feed(text.substr(i, 1));
        return;
    }
    // A cut at text.size() leaves the second piece empty, so an empty feed at the end must change
    // nothing.
    feed(text.substr(0, cut));
    feed(text.substr(cut));
}

// Every cut of the text, and the text a byte at a time.
std::vector<std::size_t> Cuts(std::string_view text) {
    std::vector<std::size_t> cuts;
    // Both ends count: a text of 4 bytes gives the cuts 0 to 4, and an empty text gives the single
    // cut 0.
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        cuts.push_back(cut);
    return cuts;
}

} // namespace

TEST(Utf8StepTest, TakesWellFormedSequencesAndTheLongestBadStarts) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::size_t Length;
        bool WellFormed;
        bool Truncated;
        char32_t CodePoint;
    };
    // Length says where the next step begins. E2 82 41 takes 2 bytes, so the A after the broken
    // start is read on its own. E2 82 at the end of the text takes the same 2 bytes but is
    // Truncated, since one more byte could complete it. ED A0 80 takes 1, because A0 may not
    // follow ED.
    const TCase cases[] = {
        {"ascii", "A", 1, true, false, U'A'},
        {"two bytes", "\xD0\xAF", 2, true, false, U'Я'},
        {"three bytes", "\xE2\x82\xAC", 3, true, false, U'€'},
        {"four bytes", "\xF0\x9F\x98\x80", 4, true, false, 0x1F600},
        {"lone continuation", "\x80", 1, false, false, 0},
        {"overlong lead C0", "\xC0\xAF", 1, false, false, 0},
        {"overlong three bytes", "\xE0\x80\x80", 1, false, false, 0},
        {"surrogate", "\xED\xA0\x80", 1, false, false, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 1, false, false, 0},
        {"lead F5", "\xF5\x80", 1, false, false, 0},
        {"three-byte start broken", "\xE2\x82\x41", 2, false, false, 0},
        {"four-byte start broken", "\xF0\x9F\x98\x41", 3, false, false, 0},
        {"cut by the end", "\xE2\x82", 2, false, true, 0},
        {"lead alone at the end", "\xF0", 1, false, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TUtf8Step step = DecodeUtf8(c.Bytes, 0);
        EXPECT_EQ(step.Length, c.Length);
        EXPECT_EQ(step.WellFormed, c.WellFormed);
        EXPECT_EQ(step.Truncated, c.Truncated);
        // The code point has a meaning only for a well-formed step; the zeros in the other rows
        // fill the column and are not compared.
        if (c.WellFormed) {
            EXPECT_EQ(step.CodePoint, c.CodePoint);
        }
    }
}

TEST(Utf8StepTest, SanitizingReplacesEachMaximalSubpartOnce) {
    // The literals are split because b is a hexadecimal digit and would be taken into the escape
    // before it. E2 82 is one broken start and gives one U+FFFD.
    EXPECT_EQ(SanitizeUtf8("a\xE2\x82"
                           "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Here no two bytes belong together: ED rejects A0, and A0 and 80 are continuations without a
    // lead, hence three replacements.
    EXPECT_EQ(SanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(SanitizeUtf8("\xD0\xAF\xFF"), "\xD0\xAF\xEF\xBF\xBD");
    // The result is a byte offset, not a count of characters: two ASCII bytes and the two of Я put
    // C0 at 4.
    EXPECT_EQ(FindIllFormedUtf8("ab\xD0\xAF\xC0"), 4u);
    EXPECT_EQ(FindIllFormedUtf8("ab\xD0\xAF"), std::string_view::npos);
}

TEST(PiecewiseDecodingTest, Utf16LeInPiecesIsTheWholeConversion) {
    // The lengths are given because the texts hold NUL bytes, at which a plain literal would end.
    // D83D DE00, low byte first, is the pair for U+1F600.
    const std::string texts[] = {
        std::string("A\x00\x2F\x04", 4), // "A" and Я
        std::string("\x3D\xD8\x00\xDE"
                    "B\x00",
                    6), // a surrogate pair, then B
        std::string("\x3D\xD8"
                    "C\x00",
                    4), // a high surrogate alone
        std::string("\x00\xDE"
                    "D\x00",
                    4),                  // a low surrogate alone
        std::string("E\x00\x3D\xD8", 4), // a high surrogate at the end
        std::string("F\x00G", 3),        // an odd last byte
    };
    for (const std::string& text : texts) {
        const std::string whole = Utf16LeToUtf8(text);
        for (const std::size_t cut : Cuts(text)) {
            SCOPED_TRACE(testing::Message() << "cut " << cut << " of " << text.size());
            // A new decoder for each cut, since half a unit or a high surrogate is carried from
            // one feed to the next.
            TUtf16LeDecoder decoder;
            std::string out;
            FeedCut(text, cut, [&](std::string_view piece) { decoder.Feed(piece, out); });
            // Only here is it known that nothing follows a high surrogate or an odd byte, so the
            // comparison must wait for this call.
            decoder.Finish(out);
            EXPECT_EQ(out, whole);
        }
    }
}

TEST(PiecewiseDecodingTest, PlainTestToUtf8InPiecesReadsTheMarkAsTheReaderDoes) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Utf8;
    };
    // The mark chooses the encoding and is not written out. EF BB without BF is no mark, so its
    // bytes are Windows-1251 letters, п and »; after the first of them the choice is still open.
    const TCase cases[] = {
        {"Windows-1251", "\xDF\x98 x", "Я\xEF\xBF\xBD x"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF\xD0\xAF\xE2\x82", "Я\xEF\xBF\xBD"},
        {"UTF-8 with a mark, a four-byte letter", "\xEF\xBB\xBF\xF0\x9F\x98\x80!",
         "\xF0\x9F\x98\x80!"},
        {"UTF-16LE with a mark", std::string("\xFF\xFE\x2F\x04!\x00", 6), "Я!"},
        {"two bytes of a UTF-8 mark only", "\xEF\xBB", "п»"},
        {"a UTF-16LE mark only", "\xFF\xFE", ""},
        {"empty", "", ""},
    };
    for (const TCase& c : cases) {
        for (const std::size_t cut : Cuts(c.Bytes)) {
            SCOPED_TRACE(testing::Message() << c.Name << ", cut " << cut);
            TPlainTestToUtf8 converter;
            std::string out;
            FeedCut(c.Bytes, cut, [&](std::string_view piece) { converter.Feed(piece, out); });
            converter.Finish(out);
            EXPECT_EQ(out, c.Utf8);
        }
    }
}

TEST(SectionFinderTest, TellsWhatTheReaderTellsWherePiecesAreCut) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool Found;
    };
    // The name runs to the last bracket on the line, loses its outer blanks and is then cut at a
    // NUL. So "[INFO\0junk]" gives INFO, "[INFO \0]" keeps the blank before the NUL and fails, and
    // "[INFO]]" gives "INFO]". The whole name must match: Question_10 is not Question_1.
    const TCase cases[] = {
        {"plain header", "[INFO]\r\nNumberOfQuestions=1\r\n", true},
        {"the other name", "x=1\n[Question_1]\n", true},
        {"case of the letters", "[question_1]", true},
        {"blanks around", "  \t[  Info \t]  \n", true},
        {"cut at a NUL", std::string("[INFO\0junk]\n", 12), true},
        {"NUL after a bracket, then the last", std::string("[INFO]x\0]", 9), false},
        {"the last bracket counts", "[INFO]]\n", false},
        {"a blank before a NUL stays in the name", std::string("[INFO \0]", 8), false},
        {"text after the bracket", "[INFO] tail\n", true},
        {"a bracket in the name", "[INFO] ]\n", false},
        {"blank inside", "[IN FO]\n", false},
        {"no closing bracket", "[INFO\n", false},
        {"not first on the line", "x [INFO]\n", false},
        {"lone CR ends a line", "k=v\r[INFO]\r", true},
        {"another section", "[Question_2]\n[Question_10]\n", false},
        {"longer name", "[INFOS]\n", false},
        {"name over many blanks",
         "[" + std::string(100, ' ') + "INFO" + std::string(100, ' ') + "]", true},
        {"UTF-8 mark", "\xEF\xBB\xBF[INFO]\n", true},
        {"UTF-16LE", std::string("\xFF\xFE[\0I\0N\0F\0O\0]\0", 14), true},
        {"UTF-16LE, a bracket cut off", std::string("\xFF\xFE[\0I\0N\0F\0O\0]", 13), false},
        {"empty", "", false},
    };
    for (const TCase& c : cases) {
        const TIniFile reader = TIniFile::FromBytes(c.Text);
        // The table is first held against the reader on the whole text, so that the finder is then
        // compared with what the reader really does.
        ASSERT_EQ(LooksLikeTest(reader), c.Found) << c.Name;
        for (const std::size_t cut : Cuts(c.Text)) {
            SCOPED_TRACE(testing::Message() << c.Name << ", cut " << cut);
            TIniSectionFinder finder(TestMarkSections());
            FeedCut(c.Text, cut, [&](std::string_view piece) { finder.Feed(piece); });
            // A header on a last line without a line end is settled only now, as a later bracket
            // could still have changed its name.
            finder.Finish();
            EXPECT_EQ(finder.Found(), c.Found);
        }
    }
}
