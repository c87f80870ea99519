#include "tools/t4t/TestReport.h"

#include "core/Encoding.h"
#include "core/IniFile.h"
#include "core/TestRun.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// The program's defaults for a missing value (the testing window's text and the total).
constexpr std::int32_t MissingTotal = 1;
constexpr std::int32_t MissingRight = TTestRun::RightUnreadable;
constexpr const char* RightMessage = "«Неправильно считан ответ!»";

constexpr std::string_view InfoSection = "INFO";
constexpr std::string_view TotalKey = "NumberOfQuestions";
constexpr std::string_view QuestionPrefix = "Question_";
constexpr std::array<const char*, 4> AnswerKeys{"Answer_1", "Answer_2", "Answer_3", "Answer_4"};
constexpr std::array<const char*, 4> AnswerLetters{"а", "б", "в", "г"};

std::string SectionOf(std::int64_t n) {
    return std::string(QuestionPrefix) + std::to_string(n);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// The question sections of the file. The program asks for "Question_" and the number in
// decimal without sign or leading zeros, so only such names are ever read; other names that
// begin like a question section are listed as strays.
struct TQuestionSections {
    std::vector<std::int64_t> Numbers; // ascending, each once
    std::vector<std::string> Strays;
};

TQuestionSections FindQuestionSections(const TIniFile& ini) {
    TQuestionSections found;
    for (const std::string& name : ini.SectionNames()) {
        if (name.size() < QuestionPrefix.size() ||
            !EqualsIgnoringAsciiCase(std::string_view(name).substr(0, QuestionPrefix.size()),
                                     QuestionPrefix))
            continue;
        const std::string_view digits = std::string_view(name).substr(QuestionPrefix.size());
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

std::int64_t CountLimit(std::int32_t total) {
    return std::max<std::int64_t>(total, 1);
}

TShownQuestion ReadQuestion(const TIniFile& ini, std::int64_t n, std::int64_t through) {
    const std::string section = SectionOf(n);
    TShownQuestion q;
    q.N = n;
    q.Through = through;
    q.SectionExists = ini.SectionExists(section);
    q.Question = ini.ReadString(section, "Question", MissingText);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        q.Answers[k] = ini.ReadString(section, AnswerKeys[k], MissingText);
    q.Right = ini.ReadInteger(section, "Right", MissingRight);
    return q;
}

std::string Range(std::int64_t first, std::int64_t last) {
    return std::to_string(first) + "–" + std::to_string(last);
}

// Russian agreement of a noun with a number: 1 вопрос, 2 вопроса, 5 вопросов.
std::string CountOf(std::int64_t n, const char* one, const char* few, const char* many) {
    const std::int64_t mod100 = n % 100;
    const std::int64_t mod10 = n % 10;
    const char* word = (mod100 >= 11 && mod100 <= 14) ? many
                       : mod10 == 1                   ? one
                       : (mod10 >= 2 && mod10 <= 4)   ? few
                                                      : many;
    return std::to_string(n) + " " + word;
}

std::string RightNote(std::int32_t right) {
    if (right >= 1 && right <= 4)
        return std::to_string(right) + " (" + AnswerLetters[static_cast<std::size_t>(right - 1)] +
               ")";
    if (right == MissingRight)
        return std::to_string(right) + " (нет или не читается; ученик увидит " + RightMessage + ")";
    return std::to_string(right) + " (вне 1–4; ни один ответ не засчитается)";
}

void AppendJsonString(std::string& out, std::string_view text) {
    const std::string utf8 = SanitizeUtf8(text);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

bool LooksLikeTest(const TIniFile& ini) {
    return ini.SectionExists(InfoSection) || ini.SectionExists(SectionOf(1));
}

TShownTest ReadShownTest(const TIniFile& ini) {
    TShownTest test;
    test.TotalText = ini.ReadString(InfoSection, TotalKey, MissingText);
    test.Total = ini.ReadInteger(InfoSection, TotalKey, MissingTotal);

    const std::int64_t limit = CountLimit(test.Total);
    const std::vector<std::int64_t> numbers = FindQuestionSections(ini).Numbers;
    const std::int64_t lastSection = numbers.empty() ? 0 : numbers.back();
    // Past the last section every question looks the same, so one of them stands for the rest.
    const std::int64_t lastShown = std::min(limit, lastSection + 1);

    // A run of missing sections is one entry: its questions all show the defaults.
    auto addGap = [&](std::int64_t first, std::int64_t last) {
        if (first <= last)
            test.Questions.push_back(ReadQuestion(ini, first, last));
    };
    std::int64_t next = 1;
    for (const std::int64_t n : numbers) {
        if (n > lastShown)
            break;
        addGap(next, n - 1);
        test.Questions.push_back(ReadQuestion(ini, n, n));
        next = n + 1;
    }
    addGap(next, lastShown);
    test.MoreWithDefaults = limit - lastShown;
    return test;
}

std::string FormatShownTest(const TShownTest& test, const std::string& testName) {
    std::string out = "Тест «" + testName + "»\n";
    out += "Число вопросов на экране: " + test.TotalText + "\n";
    out += "Число вопросов для подсчёта: " + std::to_string(test.Total) + "\n";
    for (const TShownQuestion& q : test.Questions) {
        out += "\n";
        if (q.Through > q.N)
            out += "Вопросы " + Range(q.N, q.Through) + " (разделов нет, все одинаковые)\n";
        else
            out +=
                "Вопрос " + std::to_string(q.N) + (q.SectionExists ? "" : " (раздела нет)") + "\n";
        out += "  " + q.Question + "\n";
        for (std::size_t k = 0; k < q.Answers.size(); ++k)
            out += std::string("  ") + AnswerLetters[k] + ") " + q.Answers[k] + "\n";
        out += "  Верный ответ: " + RightNote(q.Right) + "\n";
    }
    if (test.MoreWithDefaults > 0) {
        const std::int64_t shown = test.Questions.back().Through;
        const std::int64_t first = shown + 1;
        const std::int64_t last = shown + test.MoreWithDefaults;
        out += "\nЕщё " + CountOf(test.MoreWithDefaults, "вопрос", "вопроса", "вопросов") + " (" +
               (first == last ? std::to_string(first) : Range(first, last)) +
               ") — то же, что вопрос " + std::to_string(shown) + ": «" + MissingText +
               "» и верный ответ " + std::to_string(MissingRight) + "\n";
    }
    return out;
}

std::string FormatShownTestJson(const TShownTest& test) {
    std::string out = "{\"total_text\": ";
    AppendJsonString(out, test.TotalText);
    out += ", \"total\": " + std::to_string(test.Total) + ", \"questions\": [";
    bool first = true;
    for (const TShownQuestion& q : test.Questions) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += "{\"n\": " + std::to_string(q.N);
        if (q.Through > q.N)
            out += ", \"through\": " + std::to_string(q.Through);
        out += ", \"question\": ";
        AppendJsonString(out, q.Question);
        out += ", \"answers\": [";
        for (std::size_t k = 0; k < q.Answers.size(); ++k) {
            if (k > 0)
                out += ", ";
            AppendJsonString(out, q.Answers[k]);
        }
        out += "], \"right\": " + std::to_string(q.Right) + "}";
    }
    out += "\n], \"more_with_defaults\": " + std::to_string(test.MoreWithDefaults) + "}\n";
    return out;
}

namespace {

constexpr const char* NoGrade = "тест кончится после вопроса 1, а отметку программа не выставит";

void CheckTotal(const TIniFile& ini, std::vector<std::string>& problems) {
    const std::string prefix = "число вопросов: ";
    if (!ini.SectionExists(InfoSection)) {
        problems.push_back(prefix + "нет раздела [INFO]; ученик увидит «" + MissingText + "», " +
                           NoGrade);
        return;
    }
    if (!ini.ValueExists(InfoSection, TotalKey)) {
        problems.push_back(prefix + "в разделе [INFO] нет NumberOfQuestions; ученик увидит «" +
                           MissingText + "», " + NoGrade);
        return;
    }
    if (ini.ValueWasCut(InfoSection, TotalKey))
        problems.push_back(prefix + "NumberOfQuestions длиннее 2047 символов и будет обрезано");
    const std::string text = ini.ReadString(InfoSection, TotalKey, "");
    const std::string written = prefix + "NumberOfQuestions=«" + text + "»";
    if (!IntegerReadable(ini, InfoSection, TotalKey)) {
        problems.push_back(written + " не число; " + NoGrade);
        return;
    }
    const std::int32_t total = ini.ReadInteger(InfoSection, TotalKey, MissingTotal);
    if (total == 0)
        problems.push_back(written + " не положительное число; " + NoGrade);
    else if (total < 0)
        problems.push_back(written + " не положительное число; тест кончится после вопроса 1");
    else if (text != std::to_string(total))
        problems.push_back(written + " записано не так, как считается; ученик увидит «" + text +
                           "», а не " + std::to_string(total));
}

// what is the value's name in two cases: "текста вопроса" after "нет", "текст вопроса" else.
void CheckText(const TIniFile& ini, const std::string& section, const std::string& where,
               const char* key, const std::string& whatGenitive, const std::string& what,
               std::vector<std::string>& problems) {
    const std::string k = std::string(" (") + key + ")";
    if (!ini.ValueExists(section, key))
        problems.push_back(where + "нет " + whatGenitive + k + "; ученик увидит «" + MissingText +
                           "»");
    else if (ini.ReadString(section, key, MissingText).empty())
        problems.push_back(where + "пустой " + what + k);
    else if (ini.ValueWasCut(section, key))
        problems.push_back(where + what + k + " длиннее 2047 символов; ученик увидит только " +
                           "первые 2047");
}

void CheckQuestion(const TIniFile& ini, std::int64_t n, std::vector<std::string>& problems) {
    const std::string section = SectionOf(n);
    const std::string where = "вопрос " + std::to_string(n) + ": ";
    CheckText(ini, section, where, "Question", "текста вопроса", "текст вопроса", problems);
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k) {
        const std::string letter = std::string(AnswerLetters[k]) + ")";
        CheckText(ini, section, where, AnswerKeys[k], "ответа " + letter, "ответ " + letter,
                  problems);
    }

    const std::string lost =
        std::string("ученик увидит ") + RightMessage + ", и ответ не засчитается";
    const std::string rightText = ini.ReadString(section, "Right", "");
    if (!ini.ValueExists(section, "Right") || rightText.empty()) {
        problems.push_back(where + "нет номера верного ответа (Right); " + lost);
        return;
    }
    if (!IntegerReadable(ini, section, "Right")) {
        problems.push_back(where + "Right=«" + rightText + "» не число; " + lost);
        return;
    }
    const std::int32_t right = ini.ReadInteger(section, "Right", MissingRight);
    if (right == MissingRight)
        problems.push_back(where + "Right=" + std::to_string(right) + " вне 1–4; " + lost);
    else if (right < 1 || right > 4)
        problems.push_back(where + "Right=" + std::to_string(right) +
                           " вне 1–4; ни один ответ не засчитается");
}

void ReportMissing(std::int64_t first, std::int64_t last, std::vector<std::string>& problems) {
    if (first > last)
        return;
    const std::string seen = std::string("ученик увидит «") + MissingText +
                             "» вместо вопроса и ответов и сообщение " + RightMessage;
    if (first == last)
        problems.push_back("вопрос " + std::to_string(first) + ": нет раздела [" +
                           SectionOf(first) + "]; " + seen);
    else
        problems.push_back("вопросы " + Range(first, last) + ": нет разделов [" + SectionOf(first) +
                           "]–[" + SectionOf(last) + "]; " + seen);
}

void ReportUnasked(std::int64_t first, std::int64_t last, std::int64_t limit,
                   std::vector<std::string>& problems) {
    const std::string count = "за пределами числа вопросов (" + std::to_string(limit) + ")";
    if (first == last)
        problems.push_back("вопрос " + std::to_string(first) + ": раздел [" + SectionOf(first) +
                           "] " + count + " и никогда не будет задан");
    else
        problems.push_back("вопросы " + Range(first, last) + ": разделы [" + SectionOf(first) +
                           "]–[" + SectionOf(last) + "] " + count + " и никогда не будут заданы");
}

} // namespace

std::vector<std::string> CheckTest(const TIniFile& ini) {
    std::vector<std::string> problems;
    if (!LooksLikeTest(ini)) {
        problems.push_back("файл не похож на тест: нет ни раздела [INFO], ни раздела "
                           "[Question_1] (тест зашифрован другим ключом или это не тест)");
        return problems;
    }
    CheckTotal(ini, problems);

    const std::int64_t limit = CountLimit(ini.ReadInteger(InfoSection, TotalKey, MissingTotal));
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
    for (const std::string& name : sections.Strays)
        problems.push_back("раздел [" + name + "] никогда не будет прочитан: разделы вопросов " +
                           "называются [Question_1], [Question_2] и так далее");
    return problems;
}
