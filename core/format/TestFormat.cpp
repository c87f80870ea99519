// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/format/TestFormat.h"

#include "core/format/IniFile.h"
#include "core/system/Platform.h"

#include <algorithm>
#include <utility>

std::string QuestionSection(std::int64_t n) {
    return std::string(QuestionSectionPrefix) + std::to_string(n);
}

std::string ExtractTestName(const std::string& Path) {
    return Platform::LastPathPart(Path);
}

std::string QuestionRange(std::int64_t first, std::int64_t last) {
    return std::to_string(first) + "–" + std::to_string(last);
}

TQuestionTexts ReadQuestionTexts(const TIniFile& ini, std::int64_t n, const std::string& missing) {
    const std::string section = QuestionSection(n);
    TQuestionTexts texts;
    texts.Question = ini.ReadString(section, QuestionKey, missing);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        texts.Answers[k] = ini.ReadString(section, AnswerKeys[k], missing);
    return texts;
}

bool LooksLikeTest(const TIniFile& ini) {
    return ini.SectionExists(InfoSection) || ini.SectionExists(QuestionSection(1));
}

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
        const bool canonical =
            !digits.empty() && digits.size() <= 10 && digits[0] != '0' &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const std::int64_t n = canonical ? std::stoll(std::string(digits)) : 0;
        if (canonical && n <= INT32_MAX)
            found.Numbers.push_back(n);
        else
            found.Strays.push_back(name);
    }
    std::sort(found.Numbers.begin(), found.Numbers.end());
    found.Numbers.erase(std::unique(found.Numbers.begin(), found.Numbers.end()),
                        found.Numbers.end());
    return found;
}

// Whether ReadInteger converts the value, seen by asking with two different defaults.
bool IntegerReadable(const TIniFile& ini, std::string_view section, std::string_view key) {
    return ini.ReadInteger(section, key, 0) == ini.ReadInteger(section, key, 1);
}

// The questions asked: the count, but at least one, as the test run ends after the first
// question whatever the count says.
std::int64_t CountLimit(std::int32_t total) {
    return std::max<std::int64_t>(total, 1);
}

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

    const std::int64_t limit = CountLimit(test.Total);
    const std::vector<std::int64_t> numbers = FindQuestionSections(ini).Numbers;
    const std::int64_t lastSection = numbers.empty() ? 0 : numbers.back();
    // Past the last section every question looks the same, so one of them stands for the rest.
    const std::int64_t lastShown = std::min(limit, lastSection + 1);

    // A run of missing sections is one entry: its questions all show the defaults.
    auto addGap = [&](std::int64_t first, std::int64_t last) {
        if (first <= last)
            test.Questions.push_back(ReadShownQuestion(ini, first, last));
    };
    std::int64_t next = 1;
    for (const std::int64_t n : numbers) {
        if (n > lastShown)
            break;
        addGap(next, n - 1);
        test.Questions.push_back(ReadShownQuestion(ini, n, n));
        next = n + 1;
    }
    addGap(next, lastShown);
    test.MoreWithDefaults = limit - lastShown;
    return test;
}

namespace {

// The problems found so far; each line added is about the questions in scope when it is added.
struct TProblemList {
    std::vector<TTestProblem> Items;
    std::int64_t First = 0;
    std::int64_t Last = 0;
    void About(std::int64_t first, std::int64_t last) {
        First = first;
        Last = last;
    }
    void push_back(std::string text) { Items.push_back({First, Last, std::move(text)}); }
};

const std::string RightMessageQuoted = std::string("«") + RightUnreadableMessage + "»";
constexpr const char* NoGrade = "тест кончится после вопроса 1, а отметку программа не выставит";

void CheckTotal(const TIniFile& ini, TProblemList& problems) {
    const std::string prefix = "число вопросов: ";
    const std::string key(NumberOfQuestionsKey);
    if (!ini.SectionExists(InfoSection)) {
        problems.push_back(prefix + "нет раздела [INFO]; ученик увидит «" + MissingText + "», " +
                           NoGrade);
        return;
    }
    if (!ini.ValueExists(InfoSection, NumberOfQuestionsKey)) {
        problems.push_back(prefix + "в разделе [INFO] нет " + key + "; ученик увидит «" +
                           MissingText + "», " + NoGrade);
        return;
    }
    if (ini.ValueWasCut(InfoSection, NumberOfQuestionsKey))
        problems.push_back(prefix + key + " длиннее 2047 символов и будет обрезано");
    const std::string text = ini.ReadString(InfoSection, NumberOfQuestionsKey, "");
    const std::string written = prefix + key + "=«" + text + "»";
    if (!IntegerReadable(ini, InfoSection, NumberOfQuestionsKey)) {
        problems.push_back(written + " не число; " + NoGrade);
        return;
    }
    const std::int32_t total = ini.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);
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
void CheckText(const TIniFile& ini, const std::string& section, const std::string& where,
               std::string_view key, const std::string& whatGenitive, const std::string& what,
               TProblemList& problems) {
    const std::string k = " (" + std::string(key) + ")";
    if (!ini.ValueExists(section, key))
        problems.push_back(where + "нет " + whatGenitive + k + "; ученик увидит «" + MissingText +
                           "»");
    else if (ini.ReadString(section, key, MissingText).empty())
        problems.push_back(where + "пустой " + what + k);
    else if (ini.ValueWasCut(section, key))
        problems.push_back(where + what + k + " длиннее 2047 символов; ученик увидит только " +
                           "первые 2047");
}

void CheckQuestion(const TIniFile& ini, std::int64_t n, TProblemList& problems) {
    problems.About(n, n);
    const std::string section = QuestionSection(n);
    const std::string where = "вопрос " + std::to_string(n) + ": ";
    CheckText(ini, section, where, QuestionKey, "текста вопроса", "текст вопроса", problems);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k) {
        const std::string letter = std::string(AnswerLetters[k]) + ")";
        CheckText(ini, section, where, AnswerKeys[k], "ответа " + letter, "ответ " + letter,
                  problems);
    }

    const std::string lost = "ученик увидит " + RightMessageQuoted + ", и ответ не засчитается";
    const std::string rightText = ini.ReadString(section, RightKey, "");
    if (!ini.ValueExists(section, RightKey) || rightText.empty()) {
        problems.push_back(where + "нет номера верного ответа (Right); " + lost);
        return;
    }
    if (!IntegerReadable(ini, section, RightKey)) {
        problems.push_back(where + "Right=«" + rightText + "» не число; " + lost);
        return;
    }
    const std::int32_t right = ini.ReadInteger(section, RightKey, RightUnreadable);
    if (right == RightUnreadable)
        problems.push_back(where + "Right=" + std::to_string(right) + " вне 1–4; " + lost);
    else if (right < 1 || right > 4)
        problems.push_back(where + "Right=" + std::to_string(right) +
                           " вне 1–4; ни один ответ не засчитается");
}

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

} // namespace

std::vector<TTestProblem> CheckTestProblems(const TIniFile& ini) {
    TProblemList problems;
    if (!LooksLikeTest(ini)) {
        problems.push_back("файл не похож на тест: нет ни раздела [INFO], ни раздела "
                           "[Question_1] (тест зашифрован другим ключом или это не тест)");
        return problems.Items;
    }
    CheckTotal(ini, problems);

    const std::int64_t limit =
        CountLimit(ini.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal));
    const TQuestionSections sections = FindQuestionSections(ini);
    std::int64_t next = 1;
    std::size_t i = 0;
    for (; i < sections.Numbers.size() && sections.Numbers[i] <= limit; ++i) {
        const std::int64_t n = sections.Numbers[i];
        ReportMissing(next, n - 1, problems);
        CheckQuestion(ini, n, problems);
        next = n + 1;
    }
    ReportMissing(next, limit, problems);

    // Sections past the count, consecutive ones on one line.
    while (i < sections.Numbers.size()) {
        std::size_t j = i;
        while (j + 1 < sections.Numbers.size() &&
               sections.Numbers[j + 1] == sections.Numbers[j] + 1)
            ++j;
        ReportUnasked(sections.Numbers[i], sections.Numbers[j], limit, problems);
        i = j + 1;
    }
    problems.About(0, 0);
    for (const std::string& name : sections.Strays)
        problems.push_back("раздел [" + name + "] никогда не будет прочитан: разделы вопросов " +
                           "называются [Question_1], [Question_2] и так далее");
    return problems.Items;
}

std::vector<std::string> CheckTest(const TIniFile& ini) {
    std::vector<std::string> lines;
    for (TTestProblem& problem : CheckTestProblems(ini))
        lines.push_back(std::move(problem.Text));
    return lines;
}
