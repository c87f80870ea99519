// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/t4t/TestReport.h"

#include "core/format/Encoding.h"
#include "core/format/TestFormat.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

namespace {

// Russian agreement of a noun with a number: 1 вопрос, 2 вопроса, 5 вопросов.
std::string CountOf(std::int64_t n, const char* one, const char* few, const char* many) {
    // The last two digits are tested before the last one, because 11 to 14 take the many form
    // whatever they end in: 112 gives mod100 12 and so many, while 21 gives mod10 1 and so one. A
    // negative n leaves negative remainders and ends at many.
    const std::int64_t mod100 = n % 100;
    const std::int64_t mod10 = n % 10;
    const char* word = (mod100 >= 11 && mod100 <= 14) ? many
                       : mod10 == 1                   ? one
                       : (mod10 >= 2 && mod10 <= 4)   ? few
                                                      : many;
    return std::to_string(n) + " " + word;
}

// The raw number comes first in each case, so a value outside 1 to 4 can still be read in the
// report.
std::string RightNote(std::int32_t right) {
    // This range also guards the index below: 1 picks AnswerLetters[0] and 4 picks
    // AnswerLetters[3].
    if (right >= 1 && right <= 4)
        return std::to_string(right) + " (" + AnswerLetters[static_cast<std::size_t>(right - 1)] +
               ")";
    if (right == RightUnreadable)
        return std::to_string(right) + " (нет или не читается; ученик увидит «" +
               RightUnreadableMessage + "»)";
    return std::to_string(right) + " (вне 1–4; ни один ответ не засчитается)";
}

} // namespace

// Builds one string from top to bottom: totals, options if written, the listed questions, then a
// single line for the rest. Texts go in byte for byte, whereas FormatShownTestJson passes them
// through SanitizeUtf8.
std::string FormatShownTest(const TShownTest& test, const std::string& testName) {
    std::string out = "Тест «" + testName + "»\n";
    out += "Число вопросов на экране: " + test.TotalText + "\n";
    out += "Число вопросов для подсчёта: " + std::to_string(test.Total) + "\n";
    if (test.OptionsWritten) {
        const TTestOptions& o = test.Options;
        out += "Порядок вопросов: ";
        out += o.ShuffleQuestions ? "свой в каждой попытке\n" : "как в файле\n";
        out += "Порядок ответов: ";
        out += o.ShuffleAnswers ? "свой в каждой попытке\n" : "как в файле\n";
        // Zero or less means not set and prints as a word; 10 with a Total of 40 prints "10 из
        // 40".
        out += "Вопросов в попытке: " +
               (o.QuestionsPerAttempt > 0
                    ? std::to_string(o.QuestionsPerAttempt) + " из " + std::to_string(test.Total)
                    : std::string("все")) +
               "\n";
        out += "Время на тест: " +
               (o.TimeLimitMinutes > 0 ? CountOf(o.TimeLimitMinutes, "минута", "минуты", "минут")
                                       : std::string("не ограничено")) +
               "\n";
    }
    for (const TShownQuestion& q : test.Questions) {
        out += "\n";
        // One entry can stand for a run of identical questions, N to Through inclusive; an entry
        // for a single question has Through no greater than N.
        if (q.Through > q.N)
            out += "Вопросы " + QuestionRange(q.N, q.Through) + " (разделов нет, все одинаковые)\n";
        else
            out +=
                "Вопрос " + std::to_string(q.N) + (q.SectionExists ? "" : " (раздела нет)") + "\n";
        out += "  " + q.Question + "\n";
        // The same k picks the letter and the answer, so AnswerLetters must have at least as many
        // entries as Answers.
        for (std::size_t k = 0; k < q.Answers.size(); ++k)
            out += std::string("  ") + AnswerLetters[k] + ") " + q.Answers[k] + "\n";
        out += "  Верный ответ: " + RightNote(q.Right) + "\n";
    }
    if (test.MoreWithDefaults > 0) {
        // Numbering goes on from the last listed entry, so Questions must not be empty when
        // MoreWithDefaults is positive. With Through 100 and 5 more, the range is 101 to 105; with
        // 1 more, first equals last and a single number is printed.
        const std::int64_t shown = test.Questions.back().Through;
        const std::int64_t first = shown + 1;
        const std::int64_t last = shown + test.MoreWithDefaults;
        out += "\nЕщё " + CountOf(test.MoreWithDefaults, "вопрос", "вопроса", "вопросов") + " (" +
               (first == last ? std::to_string(first) : QuestionRange(first, last)) +
               ") — то же, что вопрос " + std::to_string(shown) + ": «" + MissingText +
               "» и верный ответ " + std::to_string(RightUnreadable) + "\n";
    }
    return out;
}

std::string FormatShownTestJson(const TShownTest& test) {
    // Keys in the order a reader of the old output met them; texts made well-formed UTF-8 first,
    // as a test may hold any bytes.
    nlohmann::ordered_json questions = nlohmann::ordered_json::array();
    for (const TShownQuestion& q : test.Questions) {
        nlohmann::ordered_json entry;
        entry["n"] = q.N;
        // The key is left out for a single question, so a reader must take its absence as a run of
        // one.
        if (q.Through > q.N)
            entry["through"] = q.Through;
        // By default dump throws on a string that is not valid UTF-8, so one bad byte would lose
        // the whole report.
        entry["question"] = SanitizeUtf8(q.Question);
        // Made an array explicitly, so that no answers gives [] and not null.
        nlohmann::ordered_json answers = nlohmann::ordered_json::array();
        for (const std::string& answer : q.Answers)
            answers.push_back(SanitizeUtf8(answer));
        entry["answers"] = std::move(answers);
        entry["right"] = q.Right;
        questions.push_back(std::move(entry));
    }
    nlohmann::ordered_json out;
    out["total_text"] = SanitizeUtf8(test.TotalText);
    out["total"] = test.Total;
    out["questions"] = std::move(questions);
    out["more_with_defaults"] = test.MoreWithDefaults;
    if (test.OptionsWritten) {
        // As they take effect; null for a number not set.
        const TTestOptions& o = test.Options;
        nlohmann::ordered_json options;
        options["shuffle_questions"] = o.ShuffleQuestions;
        options["shuffle_answers"] = o.ShuffleAnswers;
        // A count of 0 becomes null here, where the text report prints a word.
        options["questions_per_attempt"] =
            o.QuestionsPerAttempt > 0 ? nlohmann::ordered_json(o.QuestionsPerAttempt) : nullptr;
        options["time_limit_minutes"] =
            o.TimeLimitMinutes > 0 ? nlohmann::ordered_json(o.TimeLimitMinutes) : nullptr;
        out["options"] = std::move(options);
    }
    return out.dump(2) + "\n";
}
