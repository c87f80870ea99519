// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/server/JoinQr.h"

#if VIRADAVA_LESSON_QR
#include <qrencode.h>

#include <cstddef>
#include <memory>
#endif

// Draws a text as the SVG picture of its QR code where the build has libqrencode. A build without
// it still has both functions, which then report that there is no drawing and return an empty
// string.
bool JoinQrAvailable() {
    return VIRADAVA_LESSON_QR != 0;
}

std::string JoinQrSvg(std::string_view text) {
#if VIRADAVA_LESSON_QR
    const std::string input(text);
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(input.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    // The library gives a null pointer when it cannot encode, for example when the text is too
    // long for the largest code.
    if (!code || code->width <= 0)
        return {};
    constexpr int Quiet = 4;
    const int width = code->width;
    // The smallest code is 21 modules wide, so its picture is 21 + 2 * 4 = 29 units.
    const std::string size = std::to_string(width + 2 * Quiet);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " +
                      size + "\" shape-rendering=\"crispEdges\"><rect width=\"" + size +
                      "\" height=\"" + size + "\" fill=\"#FFFFFF\"/><path fill=\"#000000\" d=\"";
    // Each row's runs of dark modules (the low bit of a module's byte) as one rectangle each.
    for (int y = 0; y < width; ++y) {
        const unsigned char* row = code->data + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width;) {
            if ((row[x] & 1) == 0) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < width && (row[x + run] & 1) != 0)
                ++run;
            // A run of 7 at the top left corner becomes "M4 4h7v1h-7z": right 7, down 1, back 7,
            // close.
            svg += "M" + std::to_string(x + Quiet) + " " + std::to_string(y + Quiet) + "h" +
                   std::to_string(run) + "v1h-" + std::to_string(run) + "z";
            x += run;
        }
    }
    svg += "\"/></svg>";
    return svg;
#else
    static_cast<void>(text);
    return {};
#endif
}
