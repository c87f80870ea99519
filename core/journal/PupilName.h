// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check of a pupil's name and class, one for every place that takes them: the name box of
// the pupil's programs and the lesson server's join. A name reaches the teacher's terminal, the
// console and a spreadsheet through the journal, so a character that is not seen but acts (a
// control, a mark or override of the direction of writing, an invisible joiner, a separator of
// lines) is refused, as is an empty text or one longer than the box takes.

#include <cstddef>
#include <string>
#include <string_view>

// The longest name or class the box takes, in the box's characters (UTF-16 code units).
inline constexpr std::size_t MaxPupilNameLength = 100;

// text (UTF-8) without the white space at its ends, as the box trims what was typed.
std::string TrimPupilName(std::string_view text);

// Whether the UTF-8 text holds a character of the kinds above; bytes that are no UTF-8 count as
// one.
bool HoldsHiddenCharacter(std::string_view text);

// Why the name or class, trimmed, is refused, in Russian and fit to show the pupil; empty when it
// is taken. The limit is in the box's characters.
std::string PupilNameProblem(std::string_view text, std::size_t maxLength = MaxPupilNameLength);
