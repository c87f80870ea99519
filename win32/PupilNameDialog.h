// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small box that asks the pupil's name and class before a test, when the school keeps a class
// journal that wants them, as the Qt program's ui/PupilNameDialog: both are required and kept to
// 100 characters; Enter goes from the name to the class and from the class starts the test once
// both are filled; Escape goes back. Modal over its owner, in the middle of the screen.

#include "core/run/PupilFlow.h"

#include <windows.h>

#include <optional>

// The longest name or class the box takes.
inline constexpr int PupilNameMaxLength = 100;

// What the pupil entered, trimmed; nullopt when the pupil went back (or the program is ending).
std::optional<TPupil> AskPupilNameBox(HWND owner, const wchar_t* caption);
