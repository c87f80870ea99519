// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LessonMode.h"

#include "core/system/Platform.h"
#include "lesson/client/LessonSetting.h"
#include "ui/LessonBox.h"
#include "ui/Program.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QMetaObject>
#if VIRADAVA_LESSON_DNSSD
#include "lesson/dnssd/DnsSd.h"
#endif

#include <cstdio>

namespace {

// Takes the pupil from the start window into a lesson on a server and passes the lesson's steps on
// to the test. Open either resumes from a saved ticket or lets Choose ask for lesson, code and
// name; both lead to Join, whose success shows only in the states that arrive at Step. The
// session's calls are queued to context_, so they run in the thread that made it. busy_ covers the
// time from Open until the test is ready, and ready_ the time after. A path that gives up before
// that must clear busy_, or Open would ignore the next click.
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TLessonMode::TLessonMode(TProgram& program) : program_(program) {
    // The quiet line waits for this timer, so a connection that returns in time shows nothing.
    quietTimer_.setSingleShot(true);
    quietTimer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(QuietLineAfter));
    QObject::connect(&quietTimer_, &QTimer::timeout,
                     [this] { SetQuietLine(QString::fromUtf8(ConnectionLostLine)); });
}

TLessonMode::~TLessonMode() {
    // The handlers and queued calls hold this object's address, so the session must end before the
    // members go.
    StopSession();
}

void TLessonMode::Configure(const std::optional<std::string>& commandLineServer) {
    try {
        std::optional<TLessonSetting> setting = LoadLessonSetting();
        // The command line's server wins; the setting's certificate holds for it too.
        if (commandLineServer) {
            // Taken out first, because the next line replaces the whole setting, certificate
            // included.
            const std::string certificate = setting ? setting->CertificateFile : std::string();
            setting = ParseLessonServer(*commandLineServer, "--urok");
            setting->CertificateFile = certificate;
        }
        if (setting) {
            // The mode is on even when the setting names no server; Choose then looks for lessons
            // on the network.
            on_ = true;
            certificateFile_ = setting->CertificateFile;
            server_ = setting->Server;
            if (server_)
                server_->CertificateFile = certificateFile_;
        }
    } catch (const ELessonSettingError& error) {
        program_.ShowMessage(error.what());
    } catch (const std::exception&) {
        // A setting file that cannot be read is the key's and the journal's to report.
    }
}

void TLessonMode::StartSession(const TLessonAddress& address) {
    StopSession();
    auto* context = new QObject;
    context_ = context;
    TLessonSession::THandlers handlers;
    handlers.Step = [this](const TRemoteStep& step) { Step(step); };
    handlers.Connection = [this](bool lost) { Connection(lost); };
    handlers.Refused = [this](const std::string& text) { Refused(text); };
    session_ = std::make_unique<TLessonSession>(
        address,
        [context](std::function<void()> call) {
            // Queued, so the session's call runs later from the event loop of the thread that owns
            // context, not in the thread that handed it over.
            QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
        },
        std::move(handlers));
}

void TLessonMode::StopSession() {
    // The threads first, then their receiver, which drops what they handed back and was not run.
    session_.reset();
    // Not a plain delete: StopSession can run inside a call delivered to this very object, as it
    // does in Join's reply.
    if (context_)
        context_->deleteLater();
    context_ = nullptr;
    quietTimer_.stop();
}

void TLessonMode::Open(QWidget*) {
    // A second click while a join is under way, or once the test is ready, does nothing.
    if (busy_ || ready_)
        return;
    busy_ = true;
    const std::optional<TLessonTicket> ticket = LoadLessonTicket();
    // A ticket counts only for the configured server. With no server configured, the ticket's own
    // address is used.
    if (ticket && (!server_ || server_->Text() == ticket->Server))
        Resume(*ticket);
    else
        Choose();
}

void TLessonMode::Resume(const TLessonTicket& ticket) {
    std::string problem;
    std::optional<TLessonAddress> address = ParseLessonAddress(ticket.Server, problem);
    // The ticket is parsed for its address alone; the certificate comes from the setting.
    if (address)
        address->CertificateFile = certificateFile_;
    if (!address) {
        ForgetLessonTicket();
        Choose();
        return;
    }
    // Name and class come from the ticket, so the pupil is not asked again. The token marks the
    // request as a resumption for Join; Choose leaves that field empty.
    TJoinRequest request{
        ticket.Code, ticket.Name, ticket.ClassName, Platform::HostName(), Platform::AccountName(),
        ticket.Token};
    Join(*address, request);
}

void TLessonMode::Choose() {
    TLessonBox box(program_.Form1());
    lessonBox_ = &box;
    if (server_) {
        // The lesson is listed at once under its address, so the pupil can type the code while the
        // title is still being fetched.
        box.SetLessons({TFoundLesson{*server_, QString(), QString()}});
        box.SetStatus(QStringLiteral("Ищем урок…"));
        StartSession(*server_);
        const TLessonAddress address = *server_;
        session_->FetchLesson(
            [this, address](std::optional<TLessonInfo> info, const std::string& problem) {
                // The reply can arrive after the box has closed; lessonBox_ is null from then on.
                if (!lessonBox_)
                    return;
                if (info) {
                    lessonBox_->SetLessons(
                        {TFoundLesson{address, FromUtf8(info->Title), FromUtf8(info->Computer)}});
                    lessonBox_->SetStatus(QString());
                } else {
                    lessonBox_->SetStatus(FromUtf8(problem));
                }
            });
    }
#if VIRADAVA_LESSON_DNSSD
    // auto: the lessons that announce themselves, looked at twice a second while the box is up.
    std::optional<DnsSd::TBrowser> browser;
    // Timer and browser are declared after box and so are destroyed before it, and they outlive
    // the block below, whose lambda refers to box and browser.
    QTimer browsing;
    if (!server_) {
        browser.emplace();
        const auto look = [this, &box, &browser] {
            std::vector<TFoundLesson> found;
            for (const DnsSd::TFoundLesson& lesson : browser->Lessons()) {
                // An announcement with another protocol, or without a host or port, cannot be
                // joined and is left out.
                if (lesson.protocol != DnsSd::Protocol || lesson.host.empty() || lesson.port == 0)
                    continue;
                found.push_back(TFoundLesson{
                    TLessonAddress{lesson.host, std::to_string(lesson.port), certificateFile_},
                    FromUtf8(lesson.title), FromUtf8(lesson.computer)});
            }
            box.SetLessons(found);
            if (browser->State() == DnsSd::TState::Unavailable)
                box.SetStatus(QStringLiteral("Уроки в сети не ищутся: ") +
                              FromUtf8(browser->Problem()));
            else if (found.empty())
                box.SetStatus(QStringLiteral("Ищем уроки в сети…"));
            else
                box.SetStatus(QString());
        };
        // Run once by hand, so that the box does not wait half a second for its first list and
        // status.
        look();
        QObject::connect(&browsing, &QTimer::timeout, look);
        browsing.start(500);
    }
#else
    if (!server_)
        box.SetStatus(QStringLiteral("Поиск уроков в сети в этой сборке не работает: укажите адрес "
                                     "урока (Server=компьютер:порт)."));
#endif
    const bool chosen = box.exec() == QDialog::Accepted && box.Chosen() != nullptr;
    lessonBox_ = nullptr;
    if (!chosen) {
        StopSession();
        busy_ = false;
        return;
    }
    // A copy, because the browsing timer may refill the box while the name is being asked, and the
    // pointer from Chosen would then no longer hold.
    const TFoundLesson lesson = *box.Chosen();
    title_ = lesson.Title;
    const std::string code = box.Code().toStdString();
    const std::optional<TPupil> pupil = program_.AskPupilName();
    if (!pupil) {
        StopSession();
        busy_ = false;
        return;
    }
    Join(lesson.Address, TJoinRequest{code, pupil->Name, pupil->ClassName, Platform::HostName(),
                                      Platform::AccountName(), std::string()});
}

void TLessonMode::Join(const TLessonAddress& address, TJoinRequest request) {
    // A session that Choose opened to fetch the title is used again for the same address; another
    // address gets a new one.
    if (!session_ || !(session_->Address() == address))
        StartSession(address);
    // Read before the request is moved away on the next line.
    const bool resuming = !request.Resume.empty();
    session_->Join(std::move(request),
                   [this, resuming](std::optional<TJoined> joined, const std::string& problem,
                                    const std::string& refusedCode) {
                       if (joined)
                           return; // the attempt's state comes through Step
                       StopSession();
                       if (resuming && refusedCode.empty()) {
                           // The server is not there: the ticket stays, for the next «Открыть
                           // тест».
                           program_.ShowMessage(problem);
                           busy_ = false;
                           return;
                       }
                       if (resuming) {
                           // The ticket no longer holds (a lesson ended, another lesson on that
                           // server): a new join, quietly.
                           ForgetLessonTicket();
                       } else {
                           program_.ShowMessage(problem);
                       }
                       // Choose runs its own event loop in exec(), so it starts only after this
                       // callback has returned. busy_ stays set meanwhile, and Open cannot start a
                       // second join.
                       QTimer::singleShot(0, [this] { Choose(); });
                   });
}

void TLessonMode::Step(const TRemoteStep& step) {
    if (!ready_) {
        if (step.Waiting()) {
            ShowWaitBox();
            return;
        }
        CloseWaitBox();
        // Both flags change before the flow is called, so a step arriving from then on goes to
        // RemoteStepArrived. Open stays shut through ready_.
        ready_ = true;
        busy_ = false;
        program_.Flow().RemoteTestReady(*session_, step);
        return;
    }
    program_.Flow().RemoteStepArrived(step);
}

void TLessonMode::Connection(bool lost) {
    if (lost) {
        // Repeated reports of a loss do not start the wait over while it is running.
        if (!quietTimer_.isActive())
            quietTimer_.start();
    } else {
        quietTimer_.stop();
        SetQuietLine(QString());
    }
}

void TLessonMode::SetQuietLine(const QString& text) {
    // The wait box has the line first, then the testing window; before either is there the text is
    // dropped.
    if (waitBox_)
        waitBox_->SetQuietLine(text);
    else if (ready_)
        program_.Form2()->SetQuietLine(text);
}

void TLessonMode::Refused(const std::string& text) {
    CloseWaitBox();
    program_.ShowMessage(text);
    if (ready_) {
        // The attempt goes on elsewhere, or not at all: this machine's part of it has ended.
        program_.CloseStartWindow();
        return;
    }
    StopSession();
    busy_ = false;
}

void TLessonMode::ShowWaitBox() {
    if (waitBox_)
        return;
    // Unlike the box in Choose, this one is opened without waiting for its result, so it lives on
    // the heap and deletes itself on closing.
    auto* box = new TLessonWaitBox(title_, program_.Form1());
    box->setAttribute(Qt::WA_DeleteOnClose);
    waitBox_ = box;
    QObject::connect(box, &QDialog::rejected, box, [this] {
        // Back to the start window; the ticket stays, and «Открыть тест» joins the same attempt.
        waitBox_ = nullptr;
        if (!ready_) {
            StopSession();
            busy_ = false;
        }
    });
    box->open();
}

void TLessonMode::CloseWaitBox() {
    if (!waitBox_)
        return;
    TLessonWaitBox* box = waitBox_;
    waitBox_ = nullptr;
    // Closing a visible dialog rejects it. Still connected, the handler from ShowWaitBox would
    // take that for the pupil's cancel and stop the session just as the lesson begins, since Step
    // sets ready_ only after this call.
    QObject::disconnect(box, &QDialog::rejected, nullptr, nullptr);
    box->close();
}
