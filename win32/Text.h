// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8, which the core speaks, and UTF-16, which every W function of Windows takes. The
// program never relies on the system's ANSI code page.

#include <string>
#include <string_view>

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// Line ends as an edit control shows them: every lone "\n" becomes "\r\n".
std::wstring WithCrLf(std::wstring_view text);
