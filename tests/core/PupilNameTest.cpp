// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/PupilName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TNameCase {
    // Printed when a check fails; all rows run in one loop, so this is what tells which row broke.
    const char* What;
    std::string Text;
    std::string Problem; // empty: taken
    // Compared only in rows whose Problem is not Hidden, so the empty and too long rows still have
    // to trim to this.
    std::string Trimmed;
};

// Compared whole with what PupilNameProblem returns, so a reworded message has to change here too.
const std::string Hidden = "Недопустимый знак: управляющий или невидимый.";
const std::string Empty = "Поле не заполнено.";
const std::string TooLong = "Не больше 100 знаков.";

TEST(PupilNameTest, TakesOrRefusesAsTheNameBox) {
    // Malformed UTF-8, such as a lone \x80 or a cut short \xD0, expects the same answer as a
    // control character. The last row is 104 characters before trimming and 100 after, so the
    // limit applies to the trimmed text.
    const TNameCase cases[] = {
        {"a plain name", "Иванов Пётр", "", "Иванов Пётр"},
        {"a class", "7Б", "", "7Б"},
        {"spaces around", "  Иванов Пётр \u00A0\u3000", "", "Иванов Пётр"},
        {"spaces inside kept", "Иванов  Пётр", "", "Иванов  Пётр"},
        {"empty", "", Empty, ""},
        {"spaces only", " \u2003 ", Empty, ""},
        {"a tab", "Иванов\tПётр", Hidden, "Иванов\tПётр"},
        {"a line break", "Иванов\nПётр", Hidden, "Иванов\nПётр"},
        {"an escape", "\x1b[31mИванов", Hidden, "\x1b[31mИванов"},
        {"DEL", "a\x7F", Hidden, "a\x7F"},
        {"a C1 control", "a\u0085b", Hidden, "a\u0085b"},
        {"right-to-left override", "Иванов\u202E", Hidden, "Иванов\u202E"},
        {"a direction isolate", "\u2066a", Hidden, "\u2066a"},
        {"a zero-width joiner", "a\u200Db", Hidden, "a\u200Db"},
        {"a byte-order mark", "\uFEFFa", Hidden, "\uFEFFa"},
        {"the line separator", "a\u2028b", Hidden, "a\u2028b"},
        {"the paragraph separator", "a\u2029b", Hidden, "a\u2029b"},
        {"a tag character", "a\U000E0041", Hidden, "a\U000E0041"},
        {"a soft hyphen", "a\u00ADb", Hidden, "a\u00ADb"},
        {"a stray continuation byte", "a\x80", Hidden, "a\x80"},
        {"an overlong slash", "\xC0\xAF", Hidden, "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80", Hidden, "\xED\xA0\x80"},
        {"cut short", "\xD0", Hidden, "\xD0"},
        {"an emoji", "Петя \U0001F600", "", "Петя \U0001F600"},
        {"100 letters", std::string(100, 'a'), "", std::string(100, 'a')},
        {"101 letters", std::string(101, 'a'), TooLong, std::string(101, 'a')},
        {"100 letters and spaces", "  " + std::string(100, 'a') + "  ", "", std::string(100, 'a')},
    };
    for (const TNameCase& c : cases) {
        EXPECT_EQ(PupilNameProblem(c.Text), c.Problem) << c.What;
        // Ties the two functions together: empty and too long names are refused, yet must not be
        // reported as holding a hidden character.
        EXPECT_EQ(HoldsHiddenCharacter(c.Text), c.Problem == Hidden) << c.What;
        if (c.Problem != Hidden) {
            EXPECT_EQ(TrimPupilName(c.Text), c.Trimmed) << c.What;
        }
    }
}

TEST(PupilNameTest, CountsTheBoxCharactersNotBytes) {
    std::string cyrillic; // 100 letters of two bytes each
    for (int i = 0; i < 100; ++i)
        cyrillic += "ж";
    // 200 bytes but 100 characters: a limit counted in bytes would refuse this.
    EXPECT_EQ(PupilNameProblem(cyrillic), "");
    EXPECT_EQ(PupilNameProblem(cyrillic + "ж"), TooLong);
    std::string faces; // 50 faces of two UTF-16 units each, and then one more
    for (int i = 0; i < 50; ++i)
        faces += "\U0001F600";
    EXPECT_EQ(PupilNameProblem(faces), "");
    // 50 * 2 + 1 = 101 units, but only 51 code points, so counting code points would wrongly take
    // it.
    EXPECT_EQ(PupilNameProblem(faces + "a"), TooLong);
    // A limit passed by the caller replaces the default 100 and also appears in the message.
    EXPECT_EQ(PupilNameProblem(std::string(65, 'x'), 64), "Не больше 64 знаков.");
}

} // namespace
