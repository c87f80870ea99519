// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows program's boxes of a lesson, as the Qt program's ui/LessonBox: the box of lessons
// (the lessons found or the one the setting names, the code of 6 digits, «Войти» once both are
// there; keyboard first: the code has the focus, Tab reaches the list and the buttons, Enter
// joins, Escape goes back) and the wait until the teacher starts, with its quiet line of a lost
// connection. Both are the program's own boxes, centred on the screen over their owner.

#include "lesson/client/LessonReplies.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A lesson the box offers; Title and Computer are the server's (UTF-8), empty until known.
struct TWinFoundLesson {
    TLessonAddress Address;
    std::string Title;
    std::string Computer;
};

// The text that waits for the teacher's start.
inline constexpr const wchar_t* WinWaitForStartText = L"Ждём начала урока…";

class TWinLessonBox {
public:
    TWinLessonBox(HWND owner, const wchar_t* caption);
    ~TWinLessonBox();
    TWinLessonBox(const TWinLessonBox&) = delete;
    TWinLessonBox& operator=(const TWinLessonBox&) = delete;

    void SetLessons(const std::vector<TWinFoundLesson>& lessons);
    void SetStatus(const std::wstring& text);
    // Modal over the owner until the pupil joins (true) or goes back; tick runs twice a second
    // while it is up, when given.
    bool Exec(const std::function<void()>& tick);
    const TWinFoundLesson* Chosen() const;
    // The code, when it has all its 6 digits; empty otherwise.
    std::string Code() const;
    HWND Hwnd() const { return box_; }

    // The box's own: a command of its controls.
    void Command(int id, int notification);

private:
    void UpdateOkButton();

    HWND owner_;
    HWND box_ = nullptr;
    HWND list_ = nullptr;
    HWND status_ = nullptr;
    HWND code_ = nullptr;
    HWND ok_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<TWinFoundLesson> lessons_;
    bool done_ = false;
    bool accepted_ = false;
};

// The wait for the teacher's start: not modal to the loop (the program's loop passes it its keys
// through PreTranslate), its owner disabled while it is up. cancelled runs on «Отмена», Escape or
// the close box.
class TWinLessonWaitBox {
public:
    TWinLessonWaitBox(HWND owner, const wchar_t* caption, const std::wstring& title,
                      std::function<void()> cancelled);
    ~TWinLessonWaitBox();
    TWinLessonWaitBox(const TWinLessonWaitBox&) = delete;
    TWinLessonWaitBox& operator=(const TWinLessonWaitBox&) = delete;

    void SetQuietLine(const std::wstring& text);
    bool PreTranslate(MSG& message);
    HWND Hwnd() const { return box_; }

    void Command(int id, int notification);

private:
    HWND owner_;
    HWND box_ = nullptr;
    HWND quiet_ = nullptr;
    HFONT font_ = nullptr;
    bool ownerEnabled_ = false;
    std::function<void()> cancelled_;
};

// The line a lesson shows in the box: its title (or «Урок») and its computer (or its address).
std::wstring WinLessonLine(const TWinFoundLesson& lesson);
