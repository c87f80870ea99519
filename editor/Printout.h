// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test on paper: the sheet for pupils (the test's name, a line for the pupil's name, the
// questions numbered with their answers а) б) в) г)) and the answer key (number and letter of
// each right answer), laid out as rich text and printed through Qt Print Support.

#include "core/format/TestDocument.h"

#include <QString>

#include <set>

class QPrinter;

// newPageBefore: the questions (from 0) that begin a new page.
QString TestSheetHtml(const TTestDocument& document, const QString& testName,
                      const std::set<std::size_t>& newPageBefore = {});
QString AnswerKeyHtml(const TTestDocument& document, const QString& testName);
// The letter of a right answer, "—" when none is chosen.
QString RightLetter(std::int32_t right);
// Prints the sheet or the key on a set-up printer (or into its PDF file), numbering its pages;
// on the sheet each question with its answers stands on one page unless it is taller than a
// page. False when the printer could not be started.
bool PrintTest(QPrinter& printer, const TTestDocument& document, const QString& testName,
               bool answerKey);
