// SPDX-License-Identifier: GPL-3.0-or-later
// The name box and the lesson server's join check a name with one function of the core
// (core/journal/PupilName.h): over every code point it refuses what Qt's character categories
// refused in the box before (controls, format characters, separators of lines and paragraphs),
// and it trims what QString::trimmed trims. The one difference: the Egyptian hieroglyphs' format
// controls U+13439..U+1343F, new in Unicode 15, which this Qt's tables predate; the server refuses
// them, so the box does too.

#include "core/journal/PupilName.h"

#include <QChar>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(PupilNameCheck, TheCoresCheckIsTheNameBoxsOverEveryCodePoint) {
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QChar::Category category = QChar::category(c);
        const bool newFormat = c >= 0x13439 && c <= 0x1343F;
        const bool qtHidden =
            newFormat || category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        // Not QString::fromUcs4, which takes a leading U+FEFF for a byte-order mark.
        const char16_t units[2] = {QChar::requiresSurrogates(c) ? QChar::highSurrogate(c)
                                                                : static_cast<char16_t>(c),
                                   QChar::lowSurrogate(c)};
        const QString text(reinterpret_cast<const QChar*>(units),
                           QChar::requiresSurrogates(c) ? 2 : 1);
        const std::string utf8 = text.toStdString();
        const bool qtSpace = text.trimmed().isEmpty();
        if (HoldsHiddenCharacter(utf8) != qtHidden || TrimPupilName(utf8).empty() != qtSpace) {
            if (++differences <= 10)
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " hidden "
                              << qtHidden << " space " << qtSpace;
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
