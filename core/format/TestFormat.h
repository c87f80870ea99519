// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a test holds and how it is read: the names of its sections and keys, what the pupil sees
// where a value is missing, one question's texts, the questions a pupil is asked, and the list of
// problems a pupil would meet. The test run, the teachers' tool and the editor all read tests
// through this one unit; the reader beneath it is TIniFile.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Far above any real test (a 10,000-question test is about 15 MB).
inline constexpr std::uint64_t MaxTestFileSize = 64ull * 1024 * 1024;

class TIniFile;

// [INFO] NumberOfQuestions=n, then [Question_1] ... [Question_n], each with Question, Answer_1 to
// Answer_4 and Right, the number of the right answer.
inline constexpr std::string_view InfoSection = "INFO";
inline constexpr std::string_view NumberOfQuestionsKey = "NumberOfQuestions";
inline constexpr std::string_view QuestionSectionPrefix = "Question_";
inline constexpr std::string_view QuestionKey = "Question";
inline constexpr std::array<std::string_view, 4> AnswerKeys{"Answer_1", "Answer_2", "Answer_3",
                                                            "Answer_4"};
inline constexpr std::string_view RightKey = "Right";

// The options a teacher may set in [INFO], each optional: ShuffleQuestions=1 (the questions in an
// order drawn for each attempt), ShuffleAnswers=1 (each question's answers too),
// QuestionsPerAttempt=N (N questions drawn from the test) and TimeLimit=M (minutes).
inline constexpr std::string_view ShuffleQuestionsKey = "ShuffleQuestions";
inline constexpr std::string_view ShuffleAnswersKey = "ShuffleAnswers";
inline constexpr std::string_view QuestionsPerAttemptKey = "QuestionsPerAttempt";
inline constexpr std::string_view TimeLimitKey = "TimeLimit";
inline constexpr std::array<std::string_view, 4> OptionKeys{ShuffleQuestionsKey, ShuffleAnswersKey,
                                                            QuestionsPerAttemptKey, TimeLimitKey};
inline constexpr std::int32_t MinTimeLimit = 1;
inline constexpr std::int32_t MaxTimeLimit = 600;
// Shuffling and drawing need the whole list of the questions asked: a test that claims more
// (its count far beyond any file's sections) runs without them.
inline constexpr std::int32_t MaxPlannedQuestions = 100000;

// "Question_" and n in decimal: the one spelling of a question's section that is ever read.
std::string QuestionSection(std::int64_t n);

// What the testing window shows for a text missing from the test, what the result log shows for
// it, the right answer when Right is missing or unreadable, the count when NumberOfQuestions is,
// and what the pupil is told when the right answer cannot be read.
inline constexpr const char* MissingText = "Ошибка";
inline constexpr const char* MissingLogText = "Ошибка при считывания ответа";
inline constexpr std::int32_t RightUnreadable = 88;
inline constexpr std::int32_t MissingTotal = 1;
inline constexpr const char* RightUnreadableMessage = "Неправильно считан ответ!";

// The letters of the answers as the pupil sees them: а), б), в), г).
inline constexpr std::array<const char*, 4> AnswerLetters{"а", "б", "в", "г"};

// The file name in a path: everything after its last "/" (on Windows, "/" or "\\"; the whole
// path when it has none, an empty text when it ends with one).
std::string ExtractTestName(const std::string& Path);

// A question's text and its four answers, each `missing` where the test lacks it.
struct TQuestionTexts {
    std::string Question;
    std::array<std::string, 4> Answers;
};
TQuestionTexts ReadQuestionTexts(const TIniFile& ini, std::int64_t n, const std::string& missing);

// The options as they take effect for a test whose count reads as `count`: a value that does not
// read as an integer is as absent, and so is one out of its range (a shuffle other than 0 or 1, a
// QuestionsPerAttempt outside 1 to the count, a TimeLimit outside 1 to 600). 0 stands for "not
// set" in the two numbers.
struct TTestOptions {
    bool ShuffleQuestions = false;
    bool ShuffleAnswers = false;
    std::int32_t QuestionsPerAttempt = 0;
    std::int32_t TimeLimitMinutes = 0;
    // Whether the questions or the answers of an attempt may differ from the file's order.
    bool Reorders() const { return ShuffleQuestions || ShuffleAnswers || QuestionsPerAttempt > 0; }
    bool Any() const { return Reorders() || TimeLimitMinutes > 0; }
    friend bool operator==(const TTestOptions&, const TTestOptions&) = default;
};
// The options of the test as they take effect with the count read as ReadInteger reads it.
TTestOptions ReadTestOptions(const TIniFile& ini);
// The same from the values as written (nullopt for a key that is absent), for holders of a test
// other than TIniFile (the editor's document).
TTestOptions TestOptionsOf(const std::array<std::optional<std::string>, 4>& values,
                           std::int32_t count);

// Whether the text has [INFO] or [Question_1]; without both it is no test (or another key's).
bool LooksLikeTest(const TIniFile& ini);
// Those two names, for a TIniSectionFinder that tells the same of a text fed in pieces.
std::vector<std::string> TestMarkSections();

// The test as the pupil will see it. Bounded by the sections in the file, whatever number of
// questions it claims: a run of missing sections is one entry, and past the last section every
// question looks the same.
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
    // The options as they take effect, and whether the test writes any of their keys.
    TTestOptions Options;
    bool OptionsWritten = false;
};

// The questions the pupil is asked, 1 to the count but at least question 1, listed up to one
// past the last question section.
TShownTest ReadShownTest(const TIniFile& ini);

// A problem the pupil would meet, as `t4t check` reports it, with the questions it is about.
struct TTestProblem {
    std::int64_t FirstQuestion = 0; // 1-based; 0 when it is about the whole test
    std::int64_t LastQuestion = 0;
    std::string Text; // the same Russian line `t4t check` prints
    friend bool operator==(const TTestProblem&, const TTestProblem&) = default;
};

// Every problem a pupil would meet, in the order of the questions; empty when the test is clean.
std::vector<TTestProblem> CheckTestProblems(const TIniFile& ini);

// What the check reads of a test, for a holder of the test's values other than TIniFile (the
// editor's document, which checks each question once when it changes). CheckTestProblems is
// CheckTestFacts on the facts of its reader.
//
// One value: whether its key has one (an "=" in its line), whether it reads empty, whether it was
// longer than 2047 characters, and the value as ReadString gives it (where the check names it).
struct TValueFacts {
    bool Exists = false;
    bool Empty = false;
    bool Cut = false;
    std::string Text;
};
// A question's section: Question, Answer_1 to Answer_4 (their Text is not needed), then Right.
struct TQuestionFacts {
    std::array<TValueFacts, 5> Texts;
    TValueFacts Right;
};
// The problems of question n, whose section has these facts, added to problems.
void CheckQuestionFacts(std::int64_t n, const TQuestionFacts& facts,
                        std::vector<TTestProblem>& problems);

struct TTestFacts {
    bool LooksLikeTest = false; // LooksLikeTest
    bool InfoExists = false;    // [INFO]
    TValueFacts Count;          // [INFO] NumberOfQuestions
    // [INFO] ShuffleQuestions, ShuffleAnswers, QuestionsPerAttempt, TimeLimit (as OptionKeys).
    std::array<TValueFacts, 4> Options;
    // The question sections as the check finds them: the numbers, ascending, each once; the names
    // that begin like one but are never read, in file order (as SectionNames gives them).
    std::vector<std::int64_t> Numbers;
    std::vector<std::string> Strays;
};
// The problems of a test: those of the whole test from facts, and those of each question n with
// a section within the count from questionProblems(n, problems), which adds them.
std::vector<TTestProblem>
CheckTestFacts(const TTestFacts& facts,
               const std::function<void(std::int64_t n, std::vector<TTestProblem>& problems)>&
                   questionProblems);
// Their texts: one line per problem, in Russian.
std::vector<std::string> CheckTest(const TIniFile& ini);

// "a–b", as ranges of questions are written.
std::string QuestionRange(std::int64_t first, std::int64_t last);
