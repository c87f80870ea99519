// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's own pieces that need no window, run under Wine: which key picks which
// answer (by the key, by its place on the keyboard whatever the layout, and by the letter typed),
// the UTF-8 and UTF-16 texts between the core and Windows, and the chart's marks with this C
// library's printf (the core tests hold the same cases with glibc).

#include "layout/Chart.h"
#include "win32/PieChart.h"
#include "win32/Program.h"
#include "win32/Text.h"

#include <gtest/gtest.h>

namespace {

// The lParam of a key message: the scan code, the extended flag, one press.
LPARAM KeyData(UINT scanCode, bool extended = false) {
    // Bit 0 is the repeat count of one, the scan code starts at bit 16 and the extended flag is
    // bit 24: KeyData(0x50, true) is 0x01500001.
    return static_cast<LPARAM>(1 | (scanCode << 16) | (extended ? (1u << 24) : 0));
}

} // namespace

// One press of a character key brings WM_KEYDOWN and then, through TranslateMessage, WM_CHAR.
// Digits therefore answer on the first and Russian letters on the second, and the character '1'
// must give 0 or one press would count twice.
TEST(WinKeys, AnswerForEachKey) {
    struct TCase {
        const char* Name;
        UINT Message;
        // A virtual key code in WM_KEYDOWN and WM_KEYUP, a UTF-16 character in WM_CHAR.
        WPARAM Key;
        LPARAM Data;
        // From 1 to 4, or 0 when the key picks nothing.
        int Answer;
    };
    const TCase cases[] = {
        {"digit 1 of the main row", WM_KEYDOWN, '1', KeyData(0x02), 1},
        {"digit 4 of the main row", WM_KEYDOWN, '4', KeyData(0x05), 4},
        {"digit 5 is no answer", WM_KEYDOWN, '5', KeyData(0x06), 0},
        {"keypad 2 with Num Lock", WM_KEYDOWN, VK_NUMPAD2, KeyData(0x50), 2},
        {"keypad 3 with Num Lock", WM_KEYDOWN, VK_NUMPAD3, KeyData(0x51), 3},
        {"keypad 1 without Num Lock (End)", WM_KEYDOWN, VK_END, KeyData(0x4F), 1},
        {"keypad 4 without Num Lock (Left)", WM_KEYDOWN, VK_LEFT, KeyData(0x4B), 4},
        {"the arrow key Down is no answer", WM_KEYDOWN, VK_DOWN, KeyData(0x50, true), 0},
        {"the arrow key Left is no answer", WM_KEYDOWN, VK_LEFT, KeyData(0x4B, true), 0},
        {"a layout whose key of 1 is another key code", WM_KEYDOWN, VK_OEM_1, KeyData(0x02), 1},
        {"a layout whose key of 3 is another key code", WM_KEYDOWN, VK_OEM_7, KeyData(0x04), 3},
        {"Enter is no answer", WM_KEYDOWN, VK_RETURN, KeyData(0x1C), 0},
        {"letter а", WM_CHAR, L'а', KeyData(0x21), 1},
        {"letter б", WM_CHAR, L'б', KeyData(0x33), 2},
        {"letter в", WM_CHAR, L'в', KeyData(0x20), 3},
        {"letter г", WM_CHAR, L'г', KeyData(0x16), 4},
        {"capital Г", WM_CHAR, L'Г', KeyData(0x16), 4},
        {"letter д is no answer", WM_CHAR, L'д', KeyData(0x26), 0},
        {"Latin a is no answer", WM_CHAR, L'a', KeyData(0x1E), 0},
        {"the digit's character does not answer twice", WM_CHAR, L'1', KeyData(0x02), 0},
        {"a key's release is no answer", WM_KEYUP, '2', KeyData(0x03), 0},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // Keypad 4 without Num Lock and the arrow Left share VK_LEFT and scan code 0x4B; the
        // extended flag alone tells them apart, giving 4 and 0. With VK_OEM_1 at scan code 0x02
        // the key code is no digit, so the place on the keyboard has to decide.
        EXPECT_EQ(TWinForm2::AnswerForKey(row.Message, row.Key, row.Data), row.Answer);
    }
}

// The last case is one character of four UTF-8 bytes that must become two UTF-16 units, D83D and
// DCD0, and go back to the same four bytes.
TEST(WinText, Utf8AndUtf16BothWays) {
    struct TCase {
        const char* Name;
        const char* Utf8;
        std::wstring Wide;
    };
    const TCase cases[] = {
        {"empty", "", L""},
        {"Latin", "geografiya.t4t", L"geografiya.t4t"},
        {"Russian", "Какое озеро самое глубокое?", L"Какое озеро самое глубокое?"},
        {"a letter outside Windows-1251", "Қазақ ә", L"Қазақ ә"},
        {"beyond the basic plane, a surrogate pair", "\xF0\x9F\x93\x90 угол", L"\xD83D\xDCD0 угол"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Wide(row.Utf8), row.Wide);
        // Starts from the table's text and not from the result above, so two opposite mistakes
        // cannot cancel out.
        EXPECT_EQ(Utf8(row.Wide), row.Utf8);
    }
}

// A Windows edit control breaks lines at CR LF. A lone LF must gain a CR, also at the very start
// or after another LF, while an existing CR LF must not grow a second CR.
TEST(WinText, LineEndsForAnEditControl) {
    struct TCase {
        const wchar_t* Name;
        std::wstring Text;
        std::wstring Shown;
    };
    const TCase cases[] = {
        {L"one line", L"Байкал", L"Байкал"},  {L"a lone LF", L"а\nб", L"а\r\nб"},
        {L"CRLF kept", L"а\r\nб", L"а\r\nб"}, {L"LF first", L"\nб", L"\r\nб"},
        {L"two LFs", L"\n\n", L"\r\n\r\n"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(Utf8(row.Name));
        EXPECT_EQ(WithCrLf(row.Text), row.Shown);
    }
}

// 90.625 and 3.125 are exact in binary, so they show how a true half is rounded: to even would
// give 90,62 and 3,12. 2.675 is stored slightly below its decimal value and rightly gives 2,67.
TEST(WinChart, PercentMarksRoundHalfAwayFromZeroWithThisPrintf) {
    struct TCase {
        const char* Name;
        double Percent;
        const char* Mark;
    };
    const TCase cases[] = {
        {"an exact half of the last decimal", 90.625, "90,63 %"},
        {"another exact half", 3.125, "3,13 %"},
        {"a third", 100.0 / 3, "33,33 %"},
        {"two thirds", 200.0 / 3, "66,67 %"},
        {"just above a half in binary", 0.005, "0,01 %"},
        {"just below a half in binary", 2.675, "2,67 %"},
        {"also just below", 99.985, "99,98 %"},
        {"just above a half in binary, near the whole", 99.995, "100 %"},
        {"rounding up into the next hundred", 99.999, "100 %"},
        {"whole", 100, "100 %"},
        {"nothing", 0, "0 %"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // The mark has at most two decimals after a comma, and zeros at the end are dropped:
        // 99.995 rounds to 100.00 and shows as "100 %".
        EXPECT_EQ(Layout::ChartMarkText(row.Percent), row.Mark);
    }
}
