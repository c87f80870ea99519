// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/format/TestFormat.h"

#include "core/format/IniFile.h"
#include "core/format/StrToInt.h"
#include "core/system/Platform.h"

#include <algorithm>
#include <optional>
#include <utility>

// Turns a test kept as INI sections into three things: what the pupil is shown, the problems to
// report, and the options that take effect. ReadShownTest reads straight through TIniFile. The
// check works in two steps: CheckTestProblems gathers plain facts, then CheckTestFacts and
// CheckQuestionFacts put them into words, so facts gathered another way get the same messages.
// Questions go by 1-based numbers, and both paths need those numbers ascending and unique to find
// gaps in a single pass. A count below 1 is treated as one question throughout.
std::string QuestionSection(std::int64_t n) {
    return std::string(QuestionSectionPrefix) + std::to_string(n);
}

std::string ExtractTestName(const std::string& Path) {
    return Platform::LastPathPart(Path);
}

std::string QuestionRange(std::int64_t first, std::int64_t last) {
    return std::to_string(first) + "–" + std::to_string(last);
}

// The missing argument is the default for every text, so a question without a section comes back
// with all its texts equal to it.
TQuestionTexts ReadQuestionTexts(const TIniFile& ini, std::int64_t n, const std::string& missing) {
    const std::string section = QuestionSection(n);
    TQuestionTexts texts;
    texts.Question = ini.ReadString(section, QuestionKey, missing);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        texts.Answers[k] = ini.ReadString(section, AnswerKeys[k], missing);
    return texts;
}

// Either section is enough. A file with [Question_1] but no [INFO] passes here and gets its
// message from CheckTotal, while one whose only section is [Question_2] is refused.
bool LooksLikeTest(const TIniFile& ini) {
    return ini.SectionExists(InfoSection) || ini.SectionExists(QuestionSection(1));
}

// These are the two sections LooksLikeTest accepts; a change to one function needs the same change
// in the other.
std::vector<std::string> TestMarkSections() {
    return {std::string(InfoSection), QuestionSection(1)};
}

namespace {

// The question sections of the file. The program asks for "Question_" and the number in
// decimal without sign or leading zeros, so only such names are ever read; other names that
// begin like a question section are listed as strays.
struct TQuestionSections {
    std::vector<std::int64_t> Numbers; // ascending, each once
    std::vector<std::string> Strays;
};

TQuestionSections FindQuestionSections(const TIniFile& ini) {
    TQuestionSections found;
    const std::size_t prefix = QuestionSectionPrefix.size();
    for (const std::string& name : ini.SectionNames()) {
        if (name.size() < prefix ||
            !SameIniName(std::string_view(name).substr(0, prefix), QuestionSectionPrefix))
            continue;
        const std::string_view digits = std::string_view(name).substr(prefix);
        // Ten digits are enough for INT32_MAX and keep std::stoll far from overflow. A name of ten
        // digits can still be too large: Question_2147483648 is canonical but fails the range test
        // below and becomes a stray, as do Question_, Question_0 and Question_01.
        const bool canonical =
            !digits.empty() && digits.size() <= 10 && digits[0] != '0' &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const std::int64_t n = canonical ? std::stoll(std::string(digits)) : 0;
        if (canonical && n <= INT32_MAX)
            found.Numbers.push_back(n);
        else
            found.Strays.push_back(name);
    }
    // Names that differ only in how the prefix is spelled can carry the same number. Without
    // removing duplicates ReadShownTest would list such a question twice and CheckTestFacts would
    // check it twice.
    std::sort(found.Numbers.begin(), found.Numbers.end());
    found.Numbers.erase(std::unique(found.Numbers.begin(), found.Numbers.end()),
                        found.Numbers.end());
    return found;
}

// The questions asked: the count, but at least one, as the test run ends after the first
// question whatever the count says.
std::int64_t CountLimit(std::int32_t total) {
    // A total of 0 or -5 gives 1. The 64-bit result lets callers add 1 to a question number near
    // INT32_MAX without overflow.
    return std::max<std::int64_t>(total, 1);
}

// Only question n is read; through just records how far the entry reaches. That is right for a run
// of missing sections, whose questions all read as the defaults, and a question with a section
// passes its own number for both.
TShownQuestion ReadShownQuestion(const TIniFile& ini, std::int64_t n, std::int64_t through) {
    TQuestionTexts texts = ReadQuestionTexts(ini, n, MissingText);
    TShownQuestion q;
    q.N = n;
    q.Through = through;
    q.SectionExists = ini.SectionExists(QuestionSection(n));
    q.Question = std::move(texts.Question);
    q.Answers = std::move(texts.Answers);
    q.Right = ini.ReadInteger(QuestionSection(n), RightKey, RightUnreadable);
    return q;
}

} // namespace

TShownTest ReadShownTest(const TIniFile& ini) {
    TShownTest test;
    test.TotalText = ini.ReadString(InfoSection, NumberOfQuestionsKey, MissingText);
    test.Total = ini.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);

    // With a total of 10 and sections 1, 2 and 5, the last section is 5 and lastShown is min(10,
    // 6) = 6. The entries are 1, 2, the gap 3–4, 5, and 6 standing for the tail, and
    // MoreWithDefaults is 10 - 6 = 4. With a total of 3 and sections 1 to 5, lastShown is 3 and
    // nothing is left over.
    const std::int64_t limit = CountLimit(test.Total);
    const std::vector<std::int64_t> numbers = FindQuestionSections(ini).Numbers;
    const std::int64_t lastSection = numbers.empty() ? 0 : numbers.back();
    // Past the last section every question looks the same, so one of them stands for the rest.
    const std::int64_t lastShown = std::min(limit, lastSection + 1);

    // A run of missing sections is one entry: its questions all show the defaults.
    auto addGap = [&](std::int64_t first, std::int64_t last) {
        // Neighbouring sections call this with first one above last, which adds nothing, so the
        // loop needs no test of its own.
        if (first <= last)
            test.Questions.push_back(ReadShownQuestion(ini, first, last));
    };
    std::int64_t next = 1;
    for (const std::int64_t n : numbers) {
        // The numbers are ascending, so the first one past lastShown ends the search; later
        // sections are never asked.
        if (n > lastShown)
            break;
        addGap(next, n - 1);
        test.Questions.push_back(ReadShownQuestion(ini, n, n));
        next = n + 1;
    }
    addGap(next, lastShown);
    test.MoreWithDefaults = limit - lastShown;
    test.Options = ReadTestOptions(ini);
    // True as soon as one option key has a value, even one that is ignored for being no number or
    // out of range. Options holds only what takes effect, so the two can differ.
    test.OptionsWritten = std::any_of(OptionKeys.begin(), OptionKeys.end(), [&ini](auto key) {
        return ini.ValueExists(InfoSection, key);
    });
    return test;
}

namespace {

// The problems found so far; each line added is about the questions in scope when it is added.
struct TProblemList {
    // A reference to the caller's vector, so several lists can append to the same result in turn,
    // each with its own scope. The list must not outlive that vector.
    std::vector<TTestProblem>& Items;
    std::int64_t First = 0;
    std::int64_t Last = 0;
    // The scope stays in force until the next call, so it must be set before the first message
    // about a question. The initial 0 and 0 mark a problem of the whole test.
    void About(std::int64_t first, std::int64_t last) {
        First = first;
        Last = last;
    }
    void push_back(std::string text) { Items.push_back({First, Last, std::move(text)}); }
};

const std::string RightMessageQuoted = std::string("«") + RightUnreadableMessage + "»";
constexpr const char* NoGrade = "тест кончится после вопроса 1, а отметку программа не выставит";

// ReadInteger of a value read as text: "0x"/"0X" turned into "$", then TryStrToInt.
std::optional<std::int32_t> IntegerOf(const std::string& value) {
    std::string text = value;
    // "0x1F" becomes "$1F", the Pascal way to write hexadecimal. A bare "0x" is left as it is, as
    // it has no digits after the prefix.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return TryStrToInt(text);
}

// What each option does when its value is not taken, as `t4t check` says it.
constexpr std::array<const char*, 4> OptionIgnored{
    "вопросы пойдут в порядке файла", "ответы пойдут в порядке файла",
    "ученику будут заданы все вопросы", "время не ограничено"};

std::int64_t CountLimitOf(std::int32_t count) {
    return std::max<std::int64_t>(count, 1);
}

// Options are told apart by position: 0 and 1 are switches, 2 is how many questions to ask, 3 is
// the time limit. OptionKeys, OptionIgnored and the values in TestOptionsOf share this order, and
// the ranges here must match the ones there, or the messages would no longer describe what
// happens.
void CheckOptions(const TTestFacts& facts, std::int32_t count, TProblemList& problems) {
    const std::string prefix = "параметры теста: ";
    bool reorderAsked = false;
    for (std::size_t i = 0; i < OptionKeys.size(); ++i) {
        const TValueFacts& value = facts.Options[i];
        if (!value.Exists)
            continue;
        const std::string key(OptionKeys[i]);
        const std::string ignored = std::string("; ") + OptionIgnored[i];
        const std::optional<std::int32_t> read = IntegerOf(value.Text);
        if (!read) {
            problems.push_back(prefix + key + "=«" + value.Text + "» не число" + ignored);
            continue;
        }
        const std::int32_t v = *read;
        const std::string written = prefix + key + "=" + std::to_string(v);
        if (i < 2) {
            if (v != 0 && v != 1)
                problems.push_back(written + " не 0 и не 1" + ignored);
            else if (v == 1)
                reorderAsked = true;
        } else if (i == 2) {
            if (v < 1 || v > count)
                problems.push_back(written + " вне 1–" + std::to_string(std::max(count, 1)) +
                                   ignored);
            else
                reorderAsked = true;
        } else if (v < MinTimeLimit || v > MaxTimeLimit) {
            problems.push_back(written + " вне " + std::to_string(MinTimeLimit) + "–" +
                               std::to_string(MaxTimeLimit) + " минут" + ignored);
        }
    }
    // Set only by a value that would otherwise change the order or the choice of questions, so a
    // large test with these options off or already reported gets no second message. The time limit
    // plays no part, as it works for a test of any size.
    if (reorderAsked && CountLimitOf(count) > MaxPlannedQuestions)
        problems.push_back(prefix + "вопросов больше " + std::to_string(MaxPlannedQuestions) +
                           "; вопросы и ответы пойдут в порядке файла, все до одного");
}

// Stops at the first reason that leaves no usable count, so a missing section is not also reported
// as a missing key. A cut value is the exception: it is reported, and the text is then judged as
// well.
void CheckTotal(const TTestFacts& facts, TProblemList& problems) {
    const std::string prefix = "число вопросов: ";
    const std::string key(NumberOfQuestionsKey);
    if (!facts.InfoExists) {
        problems.push_back(prefix + "нет раздела [INFO]; ученик увидит «" + MissingText + "», " +
                           NoGrade);
        return;
    }
    const TValueFacts& count = facts.Count;
    if (!count.Exists) {
        problems.push_back(prefix + "в разделе [INFO] нет " + key + "; ученик увидит «" +
                           MissingText + "», " + NoGrade);
        return;
    }
    if (count.Cut)
        problems.push_back(prefix + key + " длиннее 2047 символов и будет обрезано");
    const std::string& text = count.Text;
    const std::string written = prefix + key + "=«" + text + "»";
    const std::optional<std::int32_t> value = IntegerOf(text);
    if (!value) {
        problems.push_back(written + " не число; " + NoGrade);
        return;
    }
    const std::int32_t total = *value;
    // Zero and negative counts get different messages, as only zero also costs the grade. The last
    // case is a count that works but is shown as typed: "0x0A" counts as 10, yet the pupil sees
    // "0x0A".
    if (total == 0)
        problems.push_back(written + " не положительное число; " + NoGrade);
    else if (total < 0)
        problems.push_back(written + " не положительное число; тест кончится после вопроса 1");
    else if (text != std::to_string(total))
        problems.push_back(written + " записано не так, как считается; ученик увидит «" + text +
                           "», а не " + std::to_string(total));
}

// The value's name in two cases: "текста вопроса" after "нет" (whatGenitive), "текст вопроса"
// otherwise (what).
void CheckText(const TValueFacts& value, const std::string& where, std::string_view key,
               const std::string& whatGenitive, const std::string& what, TProblemList& problems) {
    // Gives at most one problem for a value, trying absent, then empty, then cut.
    const std::string k = " (" + std::string(key) + ")";
    if (!value.Exists)
        problems.push_back(where + "нет " + whatGenitive + k + "; ученик увидит «" + MissingText +
                           "»");
    else if (value.Empty)
        problems.push_back(where + "пустой " + what + k);
    else if (value.Cut)
        problems.push_back(where + what + k + " длиннее 2047 символов; ученик увидит только " +
                           "первые 2047");
}

// Must reject everything CheckText reports. CheckQuestionFacts returns early when all texts pass,
// so a case added only to CheckText would go unreported for a question with a good Right.
bool TextFine(const TValueFacts& value) {
    return value.Exists && !value.Empty && !value.Cut;
}

// An empty range is allowed and adds nothing, so callers can pass the stretch between two sections
// without testing it. A longer run becomes one problem carrying both ends.
void ReportMissing(std::int64_t first, std::int64_t last, TProblemList& problems) {
    if (first > last)
        return;
    problems.About(first, last);
    const std::string seen = std::string("ученик увидит «") + MissingText +
                             "» вместо вопроса и ответов и сообщение " + RightMessageQuoted;
    if (first == last)
        problems.push_back("вопрос " + std::to_string(first) + ": нет раздела [" +
                           QuestionSection(first) + "]; " + seen);
    else
        problems.push_back("вопросы " + QuestionRange(first, last) + ": нет разделов [" +
                           QuestionSection(first) + "]–[" + QuestionSection(last) + "]; " + seen);
}

void ReportUnasked(std::int64_t first, std::int64_t last, std::int64_t limit,
                   TProblemList& problems) {
    problems.About(first, last);
    const std::string count = "за пределами числа вопросов (" + std::to_string(limit) + ")";
    if (first == last)
        problems.push_back("вопрос " + std::to_string(first) + ": раздел [" +
                           QuestionSection(first) + "] " + count + " и никогда не будет задан");
    else
        problems.push_back("вопросы " + QuestionRange(first, last) + ": разделы [" +
                           QuestionSection(first) + "]–[" + QuestionSection(last) + "] " + count +
                           " и никогда не будут заданы");
}

// The facts of one value as the reader gives them.
TValueFacts ValueFactsOf(const TIniFile& ini, std::string_view section, std::string_view key) {
    // When the key has no value the other fields keep their initial state, so they mean something
    // only when Exists is true.
    TValueFacts value;
    value.Exists = ini.ValueExists(section, key);
    if (!value.Exists)
        return value;
    value.Text = ini.ReadString(section, key, MissingText);
    value.Empty = value.Text.empty();
    value.Cut = ini.ValueWasCut(section, key);
    return value;
}

} // namespace

void CheckQuestionFacts(std::int64_t n, const TQuestionFacts& facts,
                        std::vector<TTestProblem>& items) {
    const TValueFacts& rightFacts = facts.Right;
    // An empty Right is treated like an absent one and is never parsed, so it gets the message
    // about a missing number and not the one about an unreadable number.
    const bool rightGiven = rightFacts.Exists && !rightFacts.Empty;
    const std::optional<std::int32_t> read =
        rightGiven ? IntegerOf(rightFacts.Text) : std::optional<std::int32_t>();
    const bool readable = read.has_value();
    const std::int32_t right = read.value_or(0);
    // A clean question costs no words.
    if (std::all_of(facts.Texts.begin(), facts.Texts.end(), TextFine) && readable && right >= 1 &&
        right <= 4)
        return;

    TProblemList problems{items};
    problems.About(n, n);
    const std::string where = "вопрос " + std::to_string(n) + ": ";
    CheckText(facts.Texts[0], where, QuestionKey, "текста вопроса", "текст вопроса", problems);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k) {
        const std::string letter = std::string(AnswerLetters[k]) + ")";
        // Texts holds the question at 0 and answer k at k + 1, the layout CheckTestProblems fills
        // in.
        CheckText(facts.Texts[k + 1], where, AnswerKeys[k], "ответа " + letter, "ответ " + letter,
                  problems);
    }

    const std::string lost = "ученик увидит " + RightMessageQuoted + ", и ответ не засчитается";
    if (!rightGiven) {
        problems.push_back(where + "нет номера верного ответа (Right); " + lost);
        return;
    }
    if (!readable) {
        problems.push_back(where + "Right=«" + rightFacts.Text + "» не число; " + lost);
        return;
    }
    // RightUnreadable is also the default ReadShownQuestion passes to ReadInteger, so a file that
    // spells out this very number cannot be told from an unreadable value and gets the same
    // message for the pupil. Any other number outside 1–4 simply matches no answer.
    if (right == RightUnreadable)
        problems.push_back(where + "Right=" + std::to_string(right) + " вне 1–4; " + lost);
    else if (right < 1 || right > 4)
        problems.push_back(where + "Right=" + std::to_string(right) +
                           " вне 1–4; ни один ответ не засчитается");
}

// The callback is called in ascending order for each listed section within the count, and must
// append to the vector it is given, so its problems land between those of the gaps around it. With
// a limit of 5 and sections 2, 3, 7, 8 and 10, the order is: 1 missing, 2 and 3 checked, 4–5
// missing, 7–8 never asked, 10 never asked.
std::vector<TTestProblem>
CheckTestFacts(const TTestFacts& facts,
               const std::function<void(std::int64_t n, std::vector<TTestProblem>& problems)>&
                   questionProblems) {
    std::vector<TTestProblem> items;
    TProblemList problems{items};
    if (!facts.LooksLikeTest) {
        problems.push_back("файл не похож на тест: нет ни раздела [INFO], ни раздела "
                           "[Question_1] (тест зашифрован другим ключом или это не тест)");
        return items;
    }
    CheckTotal(facts, problems);
    CheckOptions(facts,
                 facts.Count.Exists ? IntegerOf(facts.Count.Text).value_or(MissingTotal)
                                    : MissingTotal,
                 problems);

    // An absent or unreadable count falls back to MissingTotal, as in ReadShownTest, so the check
    // covers the same questions the pupil would be asked.
    const std::int64_t limit = CountLimit(
        facts.Count.Exists ? IntegerOf(facts.Count.Text).value_or(MissingTotal) : MissingTotal);
    const std::vector<std::int64_t>& numbers = facts.Numbers;
    std::int64_t next = 1;
    std::size_t i = 0;
    for (; i < numbers.size() && numbers[i] <= limit; ++i) {
        const std::int64_t n = numbers[i];
        ReportMissing(next, n - 1, problems);
        questionProblems(n, items);
        next = n + 1;
    }
    ReportMissing(next, limit, problems);

    // Sections past the count, consecutive ones on one line.
    while (i < numbers.size()) {
        // i already stands at the first number past the limit. j runs on while numbers follow one
        // another, so 7, 8, 10 gives 7–8 and then 10 alone.
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        ReportUnasked(numbers[i], numbers[j], limit, problems);
        i = j + 1;
    }
    // Strays belong to no question, so the scope left by the last gap or unasked run has to be
    // cleared first.
    problems.About(0, 0);
    for (const std::string& name : facts.Strays)
        problems.push_back("раздел [" + name + "] никогда не будет прочитан: разделы вопросов " +
                           "называются [Question_1], [Question_2] и так далее");
    return items;
}

std::vector<TTestProblem> CheckTestProblems(const TIniFile& ini) {
    TTestFacts facts;
    facts.LooksLikeTest = LooksLikeTest(ini);
    facts.InfoExists = ini.SectionExists(InfoSection);
    facts.Count = ValueFactsOf(ini, InfoSection, NumberOfQuestionsKey);
    for (std::size_t i = 0; i < OptionKeys.size(); ++i)
        facts.Options[i] = ValueFactsOf(ini, InfoSection, OptionKeys[i]);
    TQuestionSections sections = FindQuestionSections(ini);
    facts.Numbers = std::move(sections.Numbers);
    facts.Strays = std::move(sections.Strays);
    return CheckTestFacts(facts, [&ini](std::int64_t n, std::vector<TTestProblem>& problems) {
        const std::string section = QuestionSection(n);
        TQuestionFacts question;
        question.Texts[0] = ValueFactsOf(ini, section, QuestionKey);
        for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
            question.Texts[k + 1] = ValueFactsOf(ini, section, AnswerKeys[k]);
        question.Right = ValueFactsOf(ini, section, RightKey);
        CheckQuestionFacts(n, question, problems);
    });
}

// A value that is absent, no number or out of range leaves the default of TTestOptions in place;
// nothing is reported here, as that is the work of CheckOptions.
TTestOptions TestOptionsOf(const std::array<std::optional<std::string>, 4>& values,
                           std::int32_t count) {
    std::array<std::optional<std::int32_t>, 4> read;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i])
            read[i] = IntegerOf(*values[i]);
    }
    TTestOptions options;
    // Above MaxPlannedQuestions both shuffles and the number per attempt stay at their defaults,
    // while the time limit below still applies. An empty optional never equals 1, so an unread
    // switch is off. With a count of 20, a value of 5 per attempt is taken and 25 is ignored.
    if (CountLimitOf(count) <= MaxPlannedQuestions) {
        options.ShuffleQuestions = read[0] == 1;
        options.ShuffleAnswers = read[1] == 1;
        if (read[2] && *read[2] >= 1 && *read[2] <= count)
            options.QuestionsPerAttempt = *read[2];
    }
    if (read[3] && *read[3] >= MinTimeLimit && *read[3] <= MaxTimeLimit)
        options.TimeLimitMinutes = *read[3];
    return options;
}

TTestOptions ReadTestOptions(const TIniFile& ini) {
    std::array<std::optional<std::string>, 4> values;
    for (std::size_t i = 0; i < OptionKeys.size(); ++i) {
        // A key without "=" reads as absent, as it gives the default.
        if (ini.ValueExists(InfoSection, OptionKeys[i]))
            values[i] = ini.ReadString(InfoSection, OptionKeys[i], "");
    }
    return TestOptionsOf(values, ini.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal));
}

// Keeps only the words, in the order CheckTestProblems found them; the question numbers attached
// to each problem are dropped.
std::vector<std::string> CheckTest(const TIniFile& ini) {
    std::vector<std::string> lines;
    for (TTestProblem& problem : CheckTestProblems(ini))
        lines.push_back(std::move(problem.Text));
    return lines;
}
