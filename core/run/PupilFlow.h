// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pupil's way through the program, in one place for both programs: the start with a test
// named on the command line or the line's error, the chosen file checked, the pupil's name for
// the class journal, the run started by the testing window's first activation (and the answers
// refused after a failed start), a pick recorded, «Выбери ответ.» or the step of the run and the
// journal together, the result window held for the journal's line and shrunk without a wrong
// answer, the keys that pick an answer, and the two closes with their wipes. Every handler runs
// through the error ladder of core/run/HandlerError.h.
//
// The windows stay the front end's: each of its handlers (FileOpen1Accept, StaticText1Click,
// Button1Click, FormActivate, FormClose...) forwards here, and the flow speaks back through
// ITestRunView (what the run writes) and IPupilWindows (what the flow asks of the windows).

#include "core/run/HandlerError.h"
#include "core/run/RemoteRun.h"
#include "core/run/TestRun.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The pupil's name and class for the class journal.
struct TPupil {
    std::string Name;
    std::string ClassName;
};

// The record of the attempt that the flow keeps up as the pupil goes (the class journal,
// core/journal/PupilJournal.h): it is told, and never raises.
class IAttemptRecord {
public:
    // Reads the school's setting; a broken one is said in box.
    virtual void Open(IErrorBox& box) = 0;
    // Records left from before move on; what kept some from moving, empty for nothing.
    virtual std::string DeliverKept() = 0;
    virtual bool Enabled() const = 0;
    // Whether the pupil's name and class are asked before the test.
    virtual bool AskName() const = 0;
    virtual void SetPupil(const TPupil& pupil) = 0;
    // After the run started.
    virtual void Begin(const TTestRun& run) = 0;
    // After each of the pupil's answers, the last one included.
    virtual void Answered(const TAnswerStep& step) = 0;
    // The test left in the middle; nothing after its end.
    virtual void Abandon() = 0;
    // The quiet line for the result window; empty when there is nothing to say.
    virtual std::string Line() const = 0;

protected:
    ~IAttemptRecord() = default;
};

// What the flow asks of the windows, beyond what the run writes into them (ITestRunView) and the
// error box.
class IPupilWindows : public IErrorBox {
public:
    // The start window, centred on the desktop.
    virtual void ShowStartWindow() = 0;
    // A line for whoever started the program wrongly: on standard error.
    virtual void SayOnStandardError(const std::string& Line) = 0;
    // The name box over the start window; nullopt when the pupil goes back.
    virtual std::optional<TPupil> AskPupilName() = 0;
    // The testing window opens maximised (its first activation calls TestingWindowActivated),
    // and the start window hides.
    virtual void OpenTestingWindow() = 0;
    // After a failed start: the answer boxes and the confirm button take no answer.
    virtual void RefuseAnswers() = 0;
    // Box k lime with its answer blue, the others sky blue with black answers; 0: none picked.
    virtual void ShowAnswerColors(int Picked) = 0;
    // The journal's quiet line for the result window, before it is shown.
    virtual void SetJournalLine(const std::string& Line) = 0;
    // Closes the start window, which ends the program once the handler returns.
    virtual void CloseStartWindow() = 0;
    // A timed test's countdown in the testing window ("Осталось 12:34"), set when the run starts
    // and as it changes; and what a screen reader is to be told of it at once.
    virtual void SetTimeLeft(const std::string& Text) { static_cast<void>(Text); }
    virtual void AnnounceTimeLeft(const std::string& Text) { static_cast<void>(Text); }

protected:
    ~IPupilWindows() = default;
};

// A key as a front end reads it, for the answer it picks.
struct TAnswerKey {
    // What the key types in the current layout (the keypad's digits too), 0 for nothing.
    char32_t Character = 0;
    // 1 to 4: the key in the place of the main row's 1 to 4, whatever the layout makes of it
    // (AZERTY); 0 for another key, or where the place is not known.
    int MainRowPlace = 0;
    // 1 to 4: the keypad's 1 to 4 by place, also with Num Lock off; 0 for another key.
    int KeypadPlace = 0;
    // Ctrl, Alt or the logo key held.
    bool Modified = false;
};

// The answer (1 to 4) a key picks, 0 for none: the digits 1 to 4, the letters а, б, в, г in
// either case, and the places of the main row's and the keypad's 1 to 4; nothing with Ctrl, Alt
// or the logo key.
int AnswerForKey(const TAnswerKey& key);

class TPupilFlow {
public:
    // view receives what the run writes, windows what the flow asks; record is the journal
    // (none: no record is kept). keySource as TTestRun takes it.
    TPupilFlow(ITestRunView& view, IPupilWindows& windows, IAttemptRecord* record = nullptr,
               TTestRun::TKeySource keySource = {});
    TPupilFlow(const TPupilFlow&) = delete;
    TPupilFlow& operator=(const TPupilFlow&) = delete;

    TTestRun& Run() { return run_; }
    const TTestRun& Run() const { return run_; }
    // Whether StartTestRun went through; until then there is nothing to answer or to wipe.
    bool RunStarted() const { return runStarted_; }
    // Whether the program was told to go (ToldToGo): it ends, also where that came while a box
    // of the start was up, before the event loop ran.
    bool Ending() const { return ending_; }

    // The program's start: a copy left behind by a program that could not wipe it goes (when no
    // other program holds the run lock), the start window shows, the journal opens (and, unless
    // the program was told to go meanwhile, moves on records left from before); then the test
    // the command line names (arguments without the program's name, in UTF-8) opens as if
    // chosen, or the line's error is said on standard error and in the message box.
    void Start(const std::vector<std::string>& arguments);

    // The lesson's server the command line names (--urok host:port), if any; the front end then
    // opens its box of lessons instead of the file dialog.
    const std::optional<std::string>& LessonServer() const { return lessonServer_; }

    // A test the lesson's server runs and grades, joined (the name asked, the lesson started): the
    // testing window opens as for a file, and its first activation shows where the attempt
    // stands, question or result. remote outlives the flow's use of it. No working copy, no key,
    // no local journal: the server keeps the record.
    void RemoteTestReady(IRemoteTest& remote, const TRemoteStep& first);
    // The server's reply to the answer sent, or the result it gave when the lesson ended: its
    // messages, then the next question or the hand-over to the result window, written as the
    // run writes them.
    void RemoteStepArrived(const TRemoteStep& step);
    bool Remote() const { return remote_ != nullptr; }
    // Whether an answer was sent and its reply has not come yet: the question stays, and the
    // pupil can neither pick another answer nor send a second one.
    bool AnswerWaiting() const { return answerWaiting_; }

    // The start window: the pupil chose this file (UTF-8). Only a regular file is a test; a
    // folder counts as no file at all, anything else that is there is named as not a regular
    // file.
    void TestChosen(const std::string& fileName);

    // The testing window's first activation after it was opened: the run starts (and the
    // journal's attempt with it). After a failed start the answers are refused.
    void TestingWindowActivated();
    // The pupil picked answer k (1 to 4), by its box or its key.
    void AnswerPicked(int k);
    // The pupil confirmed: «Выбери ответ.» when nothing is picked, otherwise the run's step and
    // the journal's, and the boxes back to none.
    void AnswerConfirmed();
    // The testing window's clock, a few times a second while the window is open: a timed test's
    // countdown kept up and said at 5 minutes and at 1 minute left, and the test ended as after
    // its last answer when the time runs out. Nothing while a step of the run is going (a message
    // box of it is up): the end comes at the next tick after it.
    void ClockTick();
    // The testing window closed: the program ends, then the copy is wiped and the journal hears
    // the test was left (after a failed start only a copy still on disk goes, quietly).
    void TestingWindowClosed();
    // The result window closed: the program ends, then the copy is wiped.
    void ResultWindowClosed();

    // Whether the result window shows without its log, shrunk: no answer was wrong.
    bool ResultLogHidden() const;

    // Told to go from outside (a signal, the session's end, a console's Ctrl+C), on the windows'
    // thread: the copy goes quietly, and the journal hears the test was left.
    void ToldToGo();
    // Wipes the run's copy when it is still on disk, quietly, as no window may be left to show an
    // error in. Safe from another thread and from an exit handler.
    void WipeLeftoverCopy() noexcept;

private:
    // The run's view, with the result window held back while the journal has yet to write the
    // end: the window is shown once, with the journal's line, at its final size.
    class TRelay : public ITestRunView {
    public:
        TRelay(TPupilFlow& flow, ITestRunView& view) : flow_(flow), view_(view) {}
        void ShowMessage(const std::string& Text) override { view_.ShowMessage(Text); }
        void SetTestName(const std::string& Name, const std::string& Hint) override {
            view_.SetTestName(Name, Hint);
        }
        void SetTotal(const std::string& Text) override { view_.SetTotal(Text); }
        void SetCurrentNumber(const std::string& Text) override { view_.SetCurrentNumber(Text); }
        void SetQuestion(const std::string& Text) override { view_.SetQuestion(Text); }
        void SetAnswer(int K, const std::string& Text) override { view_.SetAnswer(K, Text); }
        void HideTestingWindow() override { view_.HideTestingWindow(); }
        void ShowResultWindow() override;
        void SetWrongList(const std::string& Text) override { view_.SetWrongList(Text); }
        void AppendLogLine(const std::string& Line) override { view_.AppendLogLine(Line); }
        void ClearChart() override { view_.ClearChart(); }
        void AddChartSlice(double Value, const std::string& Label, TColorRgb Color) override {
            view_.AddChartSlice(Value, Label, Color);
        }
        void SetTimeOutLine(const std::string& Line) override { view_.SetTimeOutLine(Line); }

    private:
        TPupilFlow& flow_;
        ITestRunView& view_;
    };

    void Answer(std::int32_t answerNo);
    IAttemptRecord* Record() const { return remote_ != nullptr ? nullptr : record_; }
    void ShowRemoteQuestion(const TRemoteQuestion& question, bool first);
    void ShowRemoteResult(const TRemoteResult& result);
    void ShowRemoteStep(const TRemoteStep& step, bool first);
    // The journal told of the step, then the result window when it is due.
    void RecordStep(const TAnswerStep& step);
    void ShowDueResultWindow();
    void WipeWorkingCopy();

    ITestRunView& view_;
    IPupilWindows& windows_;
    IAttemptRecord* record_;
    TRelay relay_;
    TTestRun run_;
    bool runStarted_ = false;
    bool resultWindowDue_ = false;
    bool ending_ = false;
    std::optional<std::string> lessonServer_;
    IRemoteTest* remote_ = nullptr;
    TRemoteStep firstRemoteStep_;
    bool answerWaiting_ = false;
    bool remoteResultShown_ = false;
    bool stepping_ = false;
    std::int64_t secondsShown_ = -1;
    // The wipes, from the windows' thread and from a console's handler thread.
    std::mutex wipeLock_;
};
