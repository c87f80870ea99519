// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result summary and the grade on the school scale from 2 to 5, computed from the test run
// and the two texts the testing window shows. The result window only displays them.

#include <string>

struct TSummary {
    std::string TestName;
    std::string Total;
    std::string RightAnswers;
    std::string WrongList;  // "нет" when nothing was wrong
    bool LogHidden = false; // nothing was wrong: the log is hidden and the window shrinks
    std::string Grade = "2";
};

// Everything but the grade, which stays "2" here.
TSummary MakeSummary(const std::string& testName, const std::string& totalText, int rightCount,
                     const std::string& wrongList);

// "2".."5" from the two texts, both converted strictly. Raises EConvertError when one is not an
// integer and EZeroDivide when the total is 0.
std::string ComputeGrade(const std::string& rightText, const std::string& totalText);

// Outer height of the result window when the log is hidden.
constexpr int ShrunkResultWindowHeight = 382;
