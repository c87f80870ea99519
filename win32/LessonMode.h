// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows program's side of a lesson, as the Qt program's ui/LessonMode: with [Lesson]
// Server= in the school's setting, or --urok host:port on the command line, «Открыть тест» opens
// the box of lessons instead of the open dialog; then the name box, the join, «Ждём начала
// урока…», and the testing and result windows fed by the server through the pupil's flow. What
// the session's threads hand back is posted to the start window (WM_APP_LESSON) and run on the
// windows' thread; what a session posted is dropped once it has gone.

#include "lesson/client/LessonSession.h"
#include "win32/LessonBox.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class TWinProgram;

// A call a session's thread posted to the start window (lParam: the call).
inline constexpr UINT WM_APP_LESSON = WM_APP + 3;

class TWinLessonMode {
public:
    explicit TWinLessonMode(TWinProgram& program);
    ~TWinLessonMode();
    TWinLessonMode(const TWinLessonMode&) = delete;
    TWinLessonMode& operator=(const TWinLessonMode&) = delete;

    // The school's setting, and the command line's server (which wins). A broken setting is said
    // in the message box, and lessons stay off.
    void Configure(const std::optional<std::string>& commandLineServer);
    bool On() const { return on_; }

    // «Открыть тест».
    void Open();
    // WM_APP_LESSON: runs the posted call, unless its session has gone (own: a call of this
    // mode's, which needs no session, only that no session has gone since).
    void RunPosted(WPARAM own, LPARAM call);
    // The keys of the wait box, taken in the program's loop.
    bool PreTranslate(MSG& message);
    // The quiet line's timer has run out.
    void QuietTimeout();

private:
    void Resume(const TLessonTicket& ticket);
    void Choose();
    void Join(const TLessonAddress& address, TJoinRequest request);
    void StartSession(const TLessonAddress& address);
    void StopSession();
    void Step(const TRemoteStep& step);
    void Connection(bool lost);
    void Refused(const std::string& text);
    void ShowWaitBox();
    void CloseWaitBox();
    void SetQuietLine(const std::wstring& text);
    void StopQuietTimer();
    // Runs call on the windows' thread once the handler in hand has returned.
    void PostOwn(std::function<void()> call);

    TWinProgram& program_;
    bool on_ = false;
    std::optional<TLessonAddress> server_;
    std::string certificateFile_;
    std::unique_ptr<TLessonSession> session_;
    // Which session's posts still count; raised each time a session goes.
    unsigned generation_ = 0;
    TWinLessonBox* lessonBox_ = nullptr;
    std::unique_ptr<TWinLessonWaitBox> waitBox_;
    UINT_PTR quietTimer_ = 0;
    std::string title_;
    bool busy_ = false;  // between «Открыть тест» and the testing window
    bool ready_ = false; // the testing window is the server's
};
