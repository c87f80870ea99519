// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ProblemWording.h"

#include <QRegularExpression>

#include <vector>

#include <utility>

namespace {

struct TRewording {
    QRegularExpression Pattern;
    QString With;
};

// Each of t4t check's phrases that names the file's form, and what the teacher reads instead,
// in the order they are tried.
const std::vector<TRewording>& Rewordings() {
    static const std::vector<TRewording> rewordings = [] {
        const std::pair<const char*, const char*> table[] = {
            // The texts: their names are said already, the keys follow in brackets.
            {R"( \((Question|Answer_[1-4])\))", ""},
            // The right answer.
            {R"(нет номера верного ответа \(Right\))", "не выбран верный ответ"},
            {R"(Right=«(.*)» не число)", "верный ответ записан как «\\1», а это не число"},
            {R"(Right=(-?[0-9]+) вне 1–4)",
             "верный ответ записан как \\1, а это не номер от 1 до 4"},
            // The number of questions.
            {R"(^число вопросов: (нет раздела \[INFO\]|в разделе \[INFO\] нет NumberOfQuestions))",
             "число вопросов в тесте не записано"},
            {R"(^число вопросов: NumberOfQuestions длиннее 2047 символов и будет обрезано)",
             "число вопросов записано длиннее 2047 символов и будет обрезано"},
            {R"(^число вопросов: NumberOfQuestions=«)", "число вопросов «"},
            // Questions that the file lacks, or that are never asked.
            {R"(^(вопрос [0-9]+): нет раздела \[[^\]]*\])", "\\1: его нет в файле теста"},
            {R"(^(вопросы [0-9]+–[0-9]+): нет разделов \[[^\]]*\]–\[[^\]]*\])",
             "\\1: их нет в файле теста"},
            {R"(^(вопрос [0-9]+): раздел \[[^\]]*\] за пределами)", "\\1 за пределами"},
            {R"(^(вопросы [0-9]+–[0-9]+): разделы \[[^\]]*\]–\[[^\]]*\] за пределами)",
             "\\1 за пределами"},
            // The test's options, by what they do.
            {R"(^параметры теста: ShuffleQuestions=)", "параметры теста: перемешивание вопросов "},
            {R"(^параметры теста: ShuffleAnswers=)", "параметры теста: перемешивание ответов "},
            {R"(^параметры теста: QuestionsPerAttempt=)", "параметры теста: вопросов в попытке "},
            {R"(^параметры теста: TimeLimit=)", "параметры теста: время на тест "},
            // A part of the file that is no question.
            {R"(^раздел \[(.*)\] никогда не будет прочитан: разделы вопросов называются .*$)",
             "в файле теста есть часть «\\1», которую программа ученика никогда не прочтёт: "
             "это не вопрос теста"},
        };
        std::vector<TRewording> made;
        for (const auto& [pattern, with] : table)
            made.push_back(
                {QRegularExpression(QString::fromUtf8(pattern)), QString::fromUtf8(with)});
        return made;
    }();
    return rewordings;
}

} // namespace

QString TeacherProblemText(const QString& checkLine) {
    QString text = checkLine;
    for (const TRewording& rewording : Rewordings())
        text.replace(rewording.Pattern, rewording.With);
    return text;
}
