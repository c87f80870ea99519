// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil's pick of an answer box in the real testing window, for the benchmarks that answer
// a test through the window's own handlers.

#include "ui/Unit2.h"

#include <cstdint>

inline void Pick(TForm2& form2, std::int32_t answer) {
    switch (answer) {
    case 1:
        form2.StaticText1Click();
        break;
    case 2:
        form2.StaticText2Click();
        break;
    case 3:
        form2.StaticText3Click();
        break;
    default:
        form2.StaticText4Click();
        break;
    }
}
