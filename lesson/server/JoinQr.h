// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The QR code of the lesson's join link, for the teacher's console to put on the projector.

#include <string>
#include <string_view>

// Whether this build draws QR codes (Debian's libqrencode; the Windows build has none).
bool JoinQrAvailable();

// The QR code of text (error correction level M, the smallest version that holds it) as an SVG
// document: black modules on white with the usual quiet zone of 4 modules, one unit a module, to
// be scaled by whoever shows it. Empty when the text does not fit or QR codes are not available.
std::string JoinQrSvg(std::string_view text);
