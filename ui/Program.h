// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program: the one test run, the three windows created in their order, and the bridge by
// which the test run writes into the windows (ITestRunView). The windows reach each other and
// the run through it, as the designer's forms reach each other through their instance names.

#include "core/journal/PupilJournal.h"
#include "core/run/PupilFlow.h"
#include "ui/Dialogs.h"
#include "ui/LessonMode.h"
#include "ui/Termination.h"

#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>

class TForm1;
class TForm2;
class TForm31;

// The program's icon, with its images of 16, 32, 48 and 128 pixels.
QIcon ApplicationIcon();

// Russian for Qt's own texts (the open dialog, the buttons of the boxes), dates and numbers,
// whatever the account's locale: the program is Russian throughout. Once per application.
void UseRussianLanguage();

class TProgram;

// The whole program: the application object with its title, icon and translations, the three
// windows, the start window shown, the event loop; a working copy still on disk goes when the
// loop ends (and from an exit handler, for the ways Qt leaves with exit()). started runs once
// the start window is shown, for the benchmarks. Returns the exit code, 0.
int RunProgram(int argc, char* argv[], const std::function<void(TProgram&)>& started = {});

class TProgram : public ITestRunView, public IPupilWindows {
public:
    // endProgram ends the event loop when the main window closes; by default it leaves
    // QApplication::exec with 0.
    explicit TProgram(IDialogs& dialogs, TTestRun::TKeySource keySource = {},
                      std::function<void()> endProgram = {});
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The pupil's flow's start (TPupilFlow::Start): the start window shown, centred on the
    // desktop, and a test named in arguments (the command line without the program's name, Qt's
    // options taken) opened as if the pupil had chosen it there.
    void Start(const QStringList& arguments = {});
    // Wipes a working copy of this program's run that is still on disk: once the event loop has
    // ended, whichever way the program was left (also on a signal to go, and from an exit
    // handler); quietly, as no window is left to show an error in.
    void WipeLeftoverCopy();

    TForm1* Form1() const { return form1_.get(); }
    TForm2* Form2() const { return form2_.get(); }
    TForm31* Form31() const { return form31_.get(); }
    // The pupil's flow, to which the windows' handlers forward.
    TPupilFlow& Flow() { return flow_; }
    TTestRun& Run() { return flow_.Run(); }
    // The class journal beside the run; off until Start has read the school's setting.
    TJournal& Journal() { return journal_.Journal(); }
    IDialogs& Dialogs() { return dialogs_; }
    // The lesson's side: on when the school's setting or --urok names a lesson's server.
    TLessonMode& Lesson() { return *lesson_; }
    void EndProgram();
    // Whether a signal to go has come: the program ends, also where it came while a box of the
    // start was up, before the event loop ran.
    bool Ending() const { return flow_.Ending(); }

    // ITestRunView
    void ShowMessage(const std::string& Text) override;
    void SetTestName(const std::string& Name, const std::string& Hint) override;
    void SetTotal(const std::string& Text) override;
    void SetCurrentNumber(const std::string& Text) override;
    void SetQuestion(const std::string& Text) override;
    void SetAnswer(int K, const std::string& Text) override;
    void HideTestingWindow() override;
    void ShowResultWindow() override;
    void SetWrongList(const std::string& Text) override;
    void AppendLogLine(const std::string& Line) override;
    void ClearChart() override;
    void AddChartSlice(double Value, const std::string& Label, TColorRgb Color) override;
    void SetTimeOutLine(const std::string& Line) override;

    // IPupilWindows
    void ShowError(const char* Text) override;
    void ShowStartWindow() override;
    void SayOnStandardError(const std::string& Line) override;
    std::optional<TPupil> AskPupilName() override;
    void OpenTestingWindow() override;
    void RefuseAnswers() override;
    void ShowAnswerColors(int Picked) override;
    void SetJournalLine(const std::string& Line) override;
    void CloseStartWindow() override;
    void SetTimeLeft(const std::string& Text) override;
    void AnnounceTimeLeft(const std::string& Text) override;

private:
    IDialogs& dialogs_;
    TPupilJournal journal_;
    TPupilFlow flow_;
    std::function<void()> endProgram_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm31> form31_;
    std::unique_ptr<TTerminationWatcher> terminationWatcher_;
    // After the windows: its session goes first when the program does.
    std::unique_ptr<TLessonMode> lesson_;
};
