// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The problems of a test in the words of a teacher who has never seen the file's form: t4t check
// names the keys and sections of the file ("(Right)", "NumberOfQuestions", "[Question_3]"), which
// the teacher who edits a test in a window never meets; the editor says «верный ответ», «текст
// вопроса», «ответ а)» instead. t4t check keeps its own lines.

#include <QString>

// A line of t4t check as the editor's problems panel shows it.
QString TeacherProblemText(const QString& checkLine);
