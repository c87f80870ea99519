// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four readers, each over the source already turned into UTF-8, and what the guesser asks
// of them. They add to result and raise EImportError only when the whole source is unreadable.

#include "import/Importer.h"

#include <string_view>

void ReadAiken(std::string_view text, TImportResult& result);
void ReadGift(std::string_view text, TImportResult& result);
void ReadMoodleXml(std::string_view text, TImportResult& result);
void ReadCsv(std::string_view text, TImportResult& result);

// How many questions of each line format the text seems to hold, for the guesser.
std::size_t CountAikenMarks(std::string_view text);
std::size_t CountGiftMarks(std::string_view text);
std::size_t CountCsvRows(std::string_view text);
