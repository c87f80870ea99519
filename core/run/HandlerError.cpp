// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/HandlerError.h"

void ShowHandlerError(IErrorBox& box, const char* text) noexcept {
    try {
        box.ShowError(text);
    } catch (const std::bad_alloc&) {
        try {
            box.ShowError(OutOfMemoryText);
        } catch (...) {
            // Not even the short box could be shown; the handler ends all the same.
        }
    } catch (...) {
        // The box itself failed: there is nowhere left to report it.
    }
}
