// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the pupil reads when an error abandons one of the windows' handlers, the same in both
// programs: out of memory is said in Russian («Не хватает памяти.»), a standard exception by its
// own text, anything else as «Неизвестная ошибка.». Nothing crosses the toolkit's event loop.

#include <exception>
#include <new>

// The error box of a program: modal, the program's title as caption, a stop icon, the text and
// one OK. It may itself run out of memory.
class IErrorBox {
public:
    virtual void ShowError(const char* Text) = 0; // UTF-8

protected:
    ~IErrorBox() = default;
};

inline constexpr const char* OutOfMemoryText = "Не хватает памяти.";
inline constexpr const char* UnknownErrorText = "Неизвестная ошибка.";

// Shows text in the error box, inside a catch block; throws nothing. When the box runs out of
// memory the short box is shown instead, and when even that fails the handler ends without one.
void ShowHandlerError(IErrorBox& box, const char* text) noexcept;

// Runs one event handler's body. An error that escapes it is shown in the error box and the
// handler is abandoned there.
template <class TBody> void Guarded(IErrorBox& box, TBody&& body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        // Before std::exception, whose what() would show the pupil "std::bad_alloc".
        ShowHandlerError(box, OutOfMemoryText);
    } catch (const std::exception& error) {
        ShowHandlerError(box, error.what());
    } catch (...) {
        ShowHandlerError(box, UnknownErrorText);
    }
}
