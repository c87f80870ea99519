// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt program's side of a lesson: with [Lesson] Server= in the school's setting, or --urok on
// the command line, «Открыть тест» opens the box of lessons instead of the open dialog; then the
// name box, the join, «Ждём начала урока…», and the testing window fed by the server through the
// pupil's flow. A ticket left by a program closed or crashed joins the same attempt again.

#include "lesson/client/LessonSession.h"
#include "ui/LessonBox.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

class QWidget;
class TProgram;

class TLessonMode {
public:
    explicit TLessonMode(TProgram& program);
    ~TLessonMode();
    TLessonMode(const TLessonMode&) = delete;
    TLessonMode& operator=(const TLessonMode&) = delete;

    // The school's setting, and the command line's server (which wins). A broken setting is
    // said in the message box, and lessons stay off.
    void Configure(const std::optional<std::string>& commandLineServer);
    bool On() const { return on_; }

    // «Открыть тест».
    void Open(QWidget* parent);

    // The box of lessons while it is up, for the tests and the screenshots; nullptr otherwise.
    TLessonBox* LessonBox() const { return lessonBox_; }
    TLessonWaitBox* WaitBox() const { return waitBox_; }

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
    void SetQuietLine(const QString& text);

    TProgram& program_;
    bool on_ = false;
    // With on_: the server named, nullopt for the lessons found on the network.
    std::optional<TLessonAddress> server_;
    // HTTPS: the lesson's certificate from the setting, for every server joined; empty for HTTP.
    std::string certificateFile_;
    std::unique_ptr<TLessonSession> session_;
    // The receiver of what the session's threads hand back; goes with the session, and what it
    // had still to run goes with it.
    QPointer<QObject> context_;
    QPointer<TLessonBox> lessonBox_;
    QPointer<TLessonWaitBox> waitBox_;
    QTimer quietTimer_;
    QString title_;
    bool busy_ = false;  // between «Открыть тест» and the testing window
    bool ready_ = false; // the testing window is the server's
};
