// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The teacher's console: one HTML document with its style and script inline (index.html), built
// into the program by Embed.cmake. The server serves the page at /console on its loopback
// listener and sends the policy below with it; the page itself talks to the server's console
// requests only (docs/lesson-protocol.md).

#include <string_view>

// The page's bytes, UTF-8, exactly as in index.html.
std::string_view ConsolePageHtml();

// The Content-Security-Policy header's value to serve the page with: the page's one <style> and
// one <script> by their SHA-256, connections to the page's own origin only, no other resource,
// no frames, no forms.
std::string_view ConsolePageCsp();
