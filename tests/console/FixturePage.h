// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page of awkward bytes (quotes, backslashes, control bytes, CMake's own ${} and @@, bytes that
// are not UTF-8) built by the same Embed.cmake as the console page.

#include <string_view>

std::string_view FixturePageHtml();
std::string_view FixturePageCsp();
