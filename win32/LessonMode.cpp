// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/LessonMode.h"

#include "core/system/Platform.h"
#include "lesson/client/LessonSetting.h"
#include "win32/Program.h"
#include "win32/Text.h"
#include "win32/Unit1.h"
#include "win32/Unit2.h"

#if VIRADAVA_LESSON_DNSSD
#include "lesson/dnssd/DnsSd.h"
#endif

#include <chrono>
#include <functional>

namespace {

// A call posted by a session's thread, with the session it belongs to.
struct TPosted {
    // The value generation_ had when the call was posted. RunPosted compares the two, so a call
    // that was still queued when StopSession raised the number is dropped.
    unsigned Generation;
    std::function<void()> Call;
};

// The one lesson mode whose quiet line the thread's timer reaches.
TWinLessonMode* quietOwner = nullptr;

// A timer set without a window hands its callback no pointer of the caller's, so the mode is
// reached through quietOwner, which is null once the mode has gone.
void CALLBACK QuietTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (quietOwner != nullptr)
        quietOwner->QuietTimeout();
}

} // namespace

TWinLessonMode::TWinLessonMode(TWinProgram& program) : program_(program) {
    quietOwner = this;
}

TWinLessonMode::~TWinLessonMode() {
    // The session goes while the rest of the mode is still whole, since its handlers hold this;
    // the quiet timer is killed in the same call, before quietOwner is cleared.
    StopSession();
    waitBox_.reset();
    quietOwner = nullptr;
}

// The members are assigned only after both sources have been read, so an exception from either
// leaves on_ false and server_ empty. With neither a setting nor a command line server, lessons
// stay off too.
void TWinLessonMode::Configure(const std::optional<std::string>& commandLineServer) {
    try {
        std::optional<TLessonSetting> setting = LoadLessonSetting();
        // The command line's server wins; the setting's certificate holds for it too.
        if (commandLineServer) {
            // Taken out before the next line replaces the whole setting, which would lose the
            // certificate.
            const std::string certificate = setting ? setting->CertificateFile : std::string();
            setting = ParseLessonServer(*commandLineServer, "--urok");
            setting->CertificateFile = certificate;
        }
        if (setting) {
            on_ = true;
            certificateFile_ = setting->CertificateFile;
            // May stay empty although on_ is true: the setting then names no one server, and
            // Choose looks for lessons in the network instead.
            server_ = setting->Server;
            if (server_)
                server_->CertificateFile = certificateFile_;
        }
    } catch (const ELessonSettingError& error) {
        program_.ShowMessage(std::string(error.what()));
    } catch (const std::exception&) {
        // A setting file that cannot be read is the key's and the journal's to report.
    }
}

// Replaces whatever session there was. The handlers are not run on the session's threads: the
// poster wraps each call in a message to the start window, and RunPosted runs it on the windows'
// thread.
void TWinLessonMode::StartSession(const TLessonAddress& address) {
    StopSession();
    TLessonSession::THandlers handlers;
    handlers.Step = [this](const TRemoteStep& step) { Step(step); };
    handlers.Connection = [this](bool lost) { Connection(lost); };
    handlers.Refused = [this](const std::string& text) { Refused(text); };
    const HWND target = program_.Form1().Hwnd();
    // Read after StopSession has raised the number, and copied with the window's handle so that
    // the session's threads need not read this mode's members. From 0, StopSession makes it 1 and
    // this session posts with 1; the next StopSession makes it 2, and calls still queued with 1 no
    // longer run.
    const unsigned generation = generation_;
    session_ = std::make_unique<TLessonSession>(
        address,
        [target, generation](std::function<void()> call) {
            // Ownership travels with the message: RunPosted frees the call, or the line below does
            // when the post fails.
            auto* posted = new TPosted{generation, std::move(call)};
            if (!PostMessageW(target, WM_APP_LESSON, 0, reinterpret_cast<LPARAM>(posted)))
                delete posted;
        },
        std::move(handlers));
}

void TWinLessonMode::StopSession() {
    // The threads first; then what they posted and was not run no longer counts.
    session_.reset();
    ++generation_;
    StopQuietTimer();
}

// The pointer is taken over before the checks, so a dropped call is freed as well. It also keeps
// the running call alive until it returns, even if that call stops the session.
void TWinLessonMode::RunPosted(WPARAM own, LPARAM call) {
    std::unique_ptr<TPosted> posted(reinterpret_cast<TPosted*>(call));
    if (posted && posted->Generation == generation_ && (own != 0 || session_))
        posted->Call();
}

// Takes the number of this moment, so a caller that stops the session must do so before posting; a
// StopSession afterwards would cancel the call.
void TWinLessonMode::PostOwn(std::function<void()> call) {
    auto* posted = new TPosted{generation_, std::move(call)};
    if (!PostMessageW(program_.Form1().Hwnd(), WM_APP_LESSON, 1, reinterpret_cast<LPARAM>(posted)))
        delete posted;
}

bool TWinLessonMode::PreTranslate(MSG& message) {
    return waitBox_ && waitBox_->PreTranslate(message);
}

void TWinLessonMode::Open() {
    // busy_ keeps a second «Открыть тест» out while a box or a join is under way; ready_ is not
    // set back once the testing window is up, so it bars the way from then on.
    if (busy_ || ready_)
        return;
    busy_ = true;
    const std::optional<TLessonTicket> ticket = LoadLessonTicket();
    // A ticket is tried when no server is set or when it names the same one. A ticket of another
    // server is left as it is, and the box is shown.
    if (ticket && (!server_ || server_->Text() == ticket->Server))
        Resume(*ticket);
    else
        Choose();
}

void TWinLessonMode::Resume(const TLessonTicket& ticket) {
    std::string problem;
    std::optional<TLessonAddress> address = ParseLessonAddress(ticket.Server, problem);
    if (!address) {
        // An address that does not parse would fail the same way at each opening, so the ticket is
        // dropped and the pupil chooses anew.
        ForgetLessonTicket();
        Choose();
        return;
    }
    address->CertificateFile = certificateFile_;
    // The last field is the ticket's token; Choose leaves it empty, and Join tells the two cases
    // apart by Resume being empty or not.
    TJoinRequest request{
        ticket.Code, ticket.Name, ticket.ClassName, Platform::HostName(), Platform::AccountName(),
        ticket.Token};
    Join(*address, request);
}

void TWinLessonMode::Choose() {
    TWinLessonBox box(program_.Form1().Hwnd(), ApplicationTitle);
    // The box lives on this function's stack, so the pointer holds only until Exec returns. The
    // reply below goes through it rather than through box, because it may come later.
    lessonBox_ = &box;
    std::function<void()> tick;
    if (server_) {
        box.SetLessons({TWinFoundLesson{*server_, std::string(), std::string()}});
        box.SetStatus(L"Ищем урок…");
        StartSession(*server_);
        const TLessonAddress address = *server_;
        session_->FetchLesson(
            [this, address](std::optional<TLessonInfo> info, const std::string& problem) {
                // The session is kept while the pupil types the name, so the reply can still be
                // run then, with the box already closed.
                if (lessonBox_ == nullptr)
                    return;
                if (info) {
                    lessonBox_->SetLessons({TWinFoundLesson{address, info->Title, info->Computer}});
                    lessonBox_->SetStatus(std::wstring());
                } else {
                    lessonBox_->SetStatus(Wide(problem));
                }
            });
    }
#if VIRADAVA_LESSON_DNSSD
    // auto: the lessons that announce themselves, looked at twice a second while the box is up.
    std::optional<DnsSd::TBrowser> browser;
    if (!server_) {
        browser.emplace();
        // box and browser are captured by reference; both outlive Exec, the only place besides the
        // first call below where tick is handed on.
        tick = [this, &box, &browser] {
            std::vector<TWinFoundLesson> found;
            for (const DnsSd::TFoundLesson& lesson : browser->Lessons()) {
                // Passes over a lesson of another protocol, or one whose host or port is not known
                // yet and which could not be joined.
                if (lesson.protocol != DnsSd::Protocol || lesson.host.empty() || lesson.port == 0)
                    continue;
                found.push_back(TWinFoundLesson{
                    TLessonAddress{lesson.host, std::to_string(lesson.port), certificateFile_},
                    lesson.title, lesson.computer});
            }
            box.SetLessons(found);
            if (browser->State() == DnsSd::TState::Unavailable)
                box.SetStatus(L"Уроки в сети не ищутся: " + Wide(browser->Problem()));
            else if (found.empty())
                box.SetStatus(L"Ищем уроки в сети…");
            else
                box.SetStatus(std::wstring());
        };
        // Run once by hand, so the box opens with a list and a status instead of waiting for the
        // first tick.
        tick();
    }
#else
    if (!server_)
        box.SetStatus(L"Поиск уроков в сети в этой сборке не работает: укажите адрес урока "
                      L"(Server=компьютер:порт).");
#endif
    // Enter without a chosen lesson counts as going back.
    const bool chosen = box.Exec(tick) && box.Chosen() != nullptr;
    lessonBox_ = nullptr;
    if (!chosen) {
        StopSession();
        busy_ = false;
        return;
    }
    const TWinFoundLesson lesson = *box.Chosen();
    title_ = lesson.Title;
    const std::string code = box.Code();
    const std::optional<TPupil> pupil = program_.AskPupilName();
    // Going back from the name box ends the session the lesson box may have started and clears
    // busy_, or «Открыть тест» would do nothing any more.
    if (!pupil) {
        StopSession();
        busy_ = false;
        return;
    }
    Join(lesson.Address, TJoinRequest{code, pupil->Name, pupil->ClassName, Platform::HostName(),
                                      Platform::AccountName(), std::string()});
}

void TWinLessonMode::Join(const TLessonAddress& address, TJoinRequest request) {
    // Choose may already have a session to this very server, and it is kept. After a network
    // search there is none yet, and one is started here.
    if (!session_ || !(session_->Address() == address))
        StartSession(address);
    // Read now, since the request is moved away in the next statement.
    const bool resuming = !request.Resume.empty();
    session_->Join(std::move(request),
                   [this, resuming](std::optional<TJoined> joined, const std::string& problem,
                                    const std::string& refusedCode) {
                       if (joined)
                           return; // the attempt's state comes through Step
                       // Comes before PostOwn below, which must take the raised number, or the box
                       // would not be shown again. busy_ stays set on that path, as Choose takes
                       // over.
                       StopSession();
                       // An empty refusedCode is a failure without the server's refusal. A refused
                       // ticket is forgotten without a message and the box follows; a refused new
                       // join shows its problem first.
                       if (resuming && refusedCode.empty()) {
                           // The server is not there: the ticket stays, for the next «Открыть
                           // тест».
                           program_.ShowMessage(problem);
                           busy_ = false;
                           return;
                       }
                       if (resuming)
                           ForgetLessonTicket();
                       else
                           program_.ShowMessage(problem);
                       // The box again, once this call has returned.
                       PostOwn([this] { Choose(); });
                   });
}

// Waiting steps only keep the wait box up. The first other step opens the testing, and the later
// ones go to the flow as they arrive.
void TWinLessonMode::Step(const TRemoteStep& step) {
    if (!ready_) {
        if (step.Waiting()) {
            ShowWaitBox();
            return;
        }
        CloseWaitBox();
        // Both flags are set before the flow is called, so anything it sets off here already finds
        // the testing state. The flow gets the session by reference; this mode goes on owning it.
        ready_ = true;
        busy_ = false;
        program_.Flow().RemoteTestReady(*session_, step);
        return;
    }
    program_.Flow().RemoteStepArrived(step);
}

// A loss shows nothing at once: the line appears only if the connection is still gone after
// QuietLineAfter, so short breaks pass unseen.
void TWinLessonMode::Connection(bool lost) {
    if (lost) {
        // Another report of loss while the timer runs does not restart it; the delay counts from
        // the first.
        if (quietTimer_ == 0) {
            const auto after =
                std::chrono::duration_cast<std::chrono::milliseconds>(QuietLineAfter).count();
            quietTimer_ = SetTimer(nullptr, 0, static_cast<UINT>(after), QuietTimerProc);
        }
    } else {
        StopQuietTimer();
        SetQuietLine(std::wstring());
    }
}

void TWinLessonMode::QuietTimeout() {
    // A Windows timer repeats until it is killed, so this makes it fire once.
    StopQuietTimer();
    SetQuietLine(Wide(ConnectionLostLine));
}

void TWinLessonMode::StopQuietTimer() {
    if (quietTimer_ != 0)
        KillTimer(nullptr, quietTimer_);
    quietTimer_ = 0;
}

// The wait box comes before the testing window. With neither up, as during the lesson box, the
// text is dropped.
void TWinLessonMode::SetQuietLine(const std::wstring& text) {
    if (waitBox_)
        waitBox_->SetQuietLine(text);
    else if (ready_)
        program_.Form2().SetQuietLine(text);
}

void TWinLessonMode::Refused(const std::string& text) {
    // The wait box goes first: it keeps the start window disabled, and that window may own the
    // message.
    CloseWaitBox();
    program_.ShowMessage(text);
    if (ready_) {
        // The attempt goes on elsewhere, or not at all: this machine's part of it has ended.
        program_.CloseStartWindow();
        return;
    }
    // Before the testing a refusal only leads back to the start window, so the session goes and
    // «Открыть тест» works again.
    StopSession();
    busy_ = false;
}

void TWinLessonMode::ShowWaitBox() {
    if (waitBox_)
        return;
    // The cancel handler runs inside the box's own code, so it only posts the work; destroying the
    // box there would pull the object from under its running method.
    waitBox_ = std::make_unique<TWinLessonWaitBox>(
        program_.Form1().Hwnd(), ApplicationTitle, Wide(title_), [this] {
            // Back to the start window, once the box's handler has returned; the ticket stays,
            // and «Открыть тест» joins the same attempt.
            PostOwn([this] {
                // The lesson may have started between «Отмена» and this call; Step has then closed
                // the box, and the cancel no longer counts.
                if (!waitBox_ || ready_)
                    return;
                waitBox_.reset();
                SetForegroundWindow(program_.Form1().Hwnd());
                StopSession();
                busy_ = false;
            });
        });
}

void TWinLessonMode::CloseWaitBox() {
    waitBox_.reset();
}
