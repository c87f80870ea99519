// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/Summary.h"

#include "core/format/StrToInt.h"
#include "core/system/Errors.h"

// Builds the result texts from a finished run and, separately, turns two number texts into a
// grade; neither function keeps any state.
TSummary MakeSummary(const std::string& testName, const std::string& totalText, int rightCount,
                     const std::string& wrongList) {
    TSummary summary;
    summary.TestName = testName;
    summary.Total = totalText;
    summary.RightAnswers = std::to_string(rightCount);
    if (wrongList.empty()) {
        summary.WrongList = "нет";
        summary.LogHidden = true;
    } else {
        summary.WrongList = wrongList;
    }
    return summary;
}

std::string ComputeGrade(const std::string& rightText, const std::string& totalText) {
    const double right = StrToInt(rightText);
    const double total = StrToInt(totalText);
    // Floating-point division would not raise here: 3 / 0 gives infinity and would grade "5", 0 /
    // 0 gives NaN and "2".
    if (total == 0)
        throw EZeroDivide(right == 0 ? "Недопустимая операция с плавающей точкой (0 / 0)"
                                     : "Деление на ноль: в тесте 0 вопросов");
    const double ratio = right / total * 100;
    std::string grade = "2";
    // Strict bounds, each later match overriding the earlier: 4 of 5 is exactly 80 and stays "4",
    // 1 of 2 stays "2".
    if (ratio > 50)
        grade = "3";
    if (ratio > 64)
        grade = "4";
    if (ratio > 80)
        grade = "5";
    return grade;
}
