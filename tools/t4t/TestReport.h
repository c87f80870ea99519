// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the teachers' tool prints a test as the pupil will see it: as text for a person, and as
// one JSON object. What the pupil sees is read by the core (ReadShownTest); this only writes it.

#include "core/format/TestFormat.h"

#include <string>

std::string FormatShownTest(const TShownTest& test, const std::string& testName);
std::string FormatShownTestJson(const TShownTest& test);
