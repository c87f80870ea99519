// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil's page: one HTML document with its style and script inline (index.html), built into
// the program by lesson/console/Embed.cmake. The server serves it at / on the pupils' listener
// (also as the join link /?code=NNNNNN); the page speaks the pupils' /api/v1 requests only
// (docs/lesson-protocol.md), as the pupil's programs do.

#include <string_view>

// The page's bytes, UTF-8, exactly as in index.html.
std::string_view PupilPageHtml();

// The Content-Security-Policy header's value to serve the page with: the page's one <style> and
// one <script> by their SHA-256, connections to the page's own origin only, no other resource,
// no frames, no forms.
std::string_view PupilPageCsp();
