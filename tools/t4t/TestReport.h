#pragma once
// What the teachers' tool tells about a test: the test as the pupil will see it (read through
// the program's own reader, with its defaults) and the list of problems a pupil would meet.
// Both work on a TIniFile over the decrypted bytes; the work is bounded by the sections in the
// file, whatever number of questions it claims.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;

struct TShownQuestion {
    std::int64_t N = 1;
    // The last question of a run of missing sections, which all look the same; N otherwise.
    std::int64_t Through = 1;
    bool SectionExists = false;
    std::string Question;
    std::array<std::string, 4> Answers;
    std::int32_t Right = 0;
};

struct TShownTest {
    std::string TotalText;  // NumberOfQuestions as the pupil sees it
    std::int32_t Total = 1; // as the program counts it
    std::vector<TShownQuestion> Questions;
    // Questions after the last one listed: past every question section, they show the defaults.
    std::int64_t MoreWithDefaults = 0;
};

// Whether the text has [INFO] or [Question_1]; without both it is no test (or another key's).
bool LooksLikeTest(const TIniFile& ini);

// The questions the pupil is asked, 1 to the count but at least question 1, listed up to one
// past the last question section.
TShownTest ReadShownTest(const TIniFile& ini);
std::string FormatShownTest(const TShownTest& test, const std::string& testName);
std::string FormatShownTestJson(const TShownTest& test);

// One line per problem, in the order of the questions; empty when the test is clean.
std::vector<std::string> CheckTest(const TIniFile& ini);
