// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/PupilFlow.h"

#include "core/run/CommandLine.h"
#include "core/run/Summary.h"
#include "core/system/File.h"

#include <optional>

#include <utility>

int AnswerForKey(const TAnswerKey& key) {
    if (key.Modified)
        return 0;
    if (key.Character >= U'1' && key.Character <= U'4')
        return static_cast<int>(key.Character - U'1') + 1;
    constexpr char32_t letters[] = U"абвг";
    constexpr char32_t capitals[] = U"АБВГ";
    for (int k = 0; k < 4; ++k) {
        if (key.Character == letters[k] || key.Character == capitals[k])
            return k + 1;
    }
    if (key.MainRowPlace >= 1 && key.MainRowPlace <= 4)
        return key.MainRowPlace;
    if (key.KeypadPlace >= 1 && key.KeypadPlace <= 4)
        return key.KeypadPlace;
    return 0;
}

TPupilFlow::TPupilFlow(ITestRunView& view, IPupilWindows& windows, IAttemptRecord* record,
                       TTestRun::TKeySource keySource)
    : view_(view), windows_(windows), record_(record), relay_(*this, view),
      run_(relay_, std::move(keySource)) {}

void TPupilFlow::Start(const std::vector<std::string>& arguments) {
    // A copy left in plain text by a program that was killed, lost its power or crashed stays
    // until somebody wipes it; the first program to come by does, unless another one holds the
    // run lock and is answering from that copy.
    WipeLeftoverWorkingCopy();
    windows_.ShowStartWindow();
    if (record_ != nullptr) {
        record_->Open(windows_);
        // Records that could not be moved into the folder, named with their reasons, for the log
        // of the session; the pupil sees the quiet line only.
        if (!ending_) {
            if (const std::string stayed = record_->DeliverKept(); !stayed.empty())
                windows_.SayOnStandardError("viradava-uchenik: журнал: " + stayed + "\n");
        }
    }
    // A signal to go that came while the journal's box was up ended its loop only: nothing more
    // is shown, and the program does not wait in an event loop of its own.
    if (ending_)
        return;
    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (!commandLine.Error.empty()) {
        // A classroom tool that started us wrongly leaves its trace in a log; the pupil, who sees
        // no terminal, reads the same in the box.
        windows_.SayOnStandardError("viradava-uchenik: " + commandLine.Error + "\n");
        view_.ShowMessage(commandLine.Error);
    } else if (commandLine.LessonServer) {
        lessonServer_ = commandLine.LessonServer;
    } else if (commandLine.TestPath) {
        TestChosen(*commandLine.TestPath);
    }
}

void TPupilFlow::TestChosen(const std::string& fileName) {
    Guarded(windows_, [&] {
        run_.TestFileName = fileName;
        switch (PathKind(fileName)) {
        case TPathKind::Regular:
            if (record_ != nullptr && record_->AskName()) {
                // A pupil who goes back from the name box finds the start window as it was.
                const std::optional<TPupil> pupil = windows_.AskPupilName();
                if (!pupil)
                    return;
                record_->SetPupil(*pupil);
            }
            windows_.OpenTestingWindow();
            break;
        case TPathKind::Other:
            // A named pipe, a socket or a device is there, and the pupil is told what it is.
            view_.ShowMessage("Файл " + fileName + " не является обычным файлом!");
            break;
        case TPathKind::Missing:
        case TPathKind::Directory:
            // A folder counts as no file at all.
            view_.ShowMessage("Файл " + fileName + " не существует!");
            break;
        }
    });
}

void TPupilFlow::TestingWindowActivated() {
    if (runStarted_)
        return;
    if (remote_ != nullptr) {
        runStarted_ = true;
        Guarded(windows_, [this] { ShowRemoteStep(firstRemoteStep_, true); });
        return;
    }
    Guarded(windows_, [this] {
        run_.StartTestRun();
        runStarted_ = true;
        // Only a run that started is an attempt.
        if (record_ != nullptr)
            record_->Begin(run_);
        if (const std::optional<std::int64_t> left = run_.SecondsLeft()) {
            secondsShown_ = *left;
            windows_.SetTimeLeft(TTestRun::TimeLeftText(*left));
        }
    });
    // A run that did not start has no question: an answer would only lead to the result of a
    // test never taken. The window stays as it is, with the error shown, until it is closed.
    if (!runStarted_)
        windows_.RefuseAnswers();
}

void TPupilFlow::AnswerPicked(int k) {
    // The answer keys come here past the refused boxes.
    // A sent answer waits for its reply as it was picked.
    if (!runStarted_ || answerWaiting_)
        return;
    Guarded(windows_, [this, k] {
        run_.SelectedAnswer = k;
        windows_.ShowAnswerColors(k);
    });
}

void TPupilFlow::AnswerConfirmed() {
    if (!runStarted_ || answerWaiting_ || remoteResultShown_)
        return;
    Guarded(windows_, [this] {
        if (run_.SelectedAnswer == 0) {
            view_.ShowMessage("Выбери ответ.");
            return;
        }
        if (remote_ != nullptr) {
            // The question and the pick stay on screen until the server's reply.
            answerWaiting_ = true;
            remote_->SendAnswer(run_.QuestionNo, run_.SelectedAnswer);
            return;
        }
        Answer(run_.SelectedAnswer);
        windows_.ShowAnswerColors(0);
        run_.SelectedAnswer = 0;
    });
}

void TPupilFlow::ClockTick() {
    // A lesson's test is the server's, its time too.
    if (!runStarted_ || remote_ != nullptr || stepping_ || run_.Finished() || ending_)
        return;
    const std::optional<std::int64_t> left = run_.SecondsLeft();
    if (!left || *left == secondsShown_)
        return;
    Guarded(windows_, [this, left] {
        const std::int64_t before = secondsShown_;
        secondsShown_ = *left;
        windows_.SetTimeLeft(TTestRun::TimeLeftText(*left));
        if (const std::string warning = TTestRun::TimeLeftWarning(before, *left); !warning.empty())
            windows_.AnnounceTimeLeft(warning);
        if (*left > 0)
            return;
        // As after the last answer: the answer picked but not confirmed counts for nothing.
        run_.SelectedAnswer = 0;
        windows_.ShowAnswerColors(0);
        RecordStep(run_.EndOnTime());
    });
}

void TPupilFlow::Answer(std::int32_t answerNo) {
    // The run takes the answer, then the journal; the result window, when this was the last
    // answer and the journal is on, comes after the journal with its quiet line.
    TAnswerStep step;
    stepping_ = true;
    try {
        step = run_.ProcessAnswer(answerNo);
    } catch (...) {
        stepping_ = false;
        // A run that failed after its end still shows its result.
        ShowDueResultWindow();
        throw;
    }
    stepping_ = false;
    RecordStep(step);
}

void TPupilFlow::RecordStep(const TAnswerStep& step) {
    if (record_ != nullptr) {
        record_->Answered(step);
        windows_.SetJournalLine(record_->Line());
    }
    ShowDueResultWindow();
}

void TPupilFlow::TRelay::ShowResultWindow() {
    // The journal writes the end after the run has taken the last answer; the window waits for
    // its line, so that it is shown once, at its final size.
    if (flow_.record_ != nullptr && flow_.record_->Enabled()) {
        flow_.resultWindowDue_ = true;
        return;
    }
    view_.ShowResultWindow();
}

void TPupilFlow::ShowDueResultWindow() {
    if (!resultWindowDue_)
        return;
    resultWindowDue_ = false;
    view_.ShowResultWindow();
}

void TPupilFlow::RemoteTestReady(IRemoteTest& remote, const TRemoteStep& first) {
    remote_ = &remote;
    firstRemoteStep_ = first;
    windows_.OpenTestingWindow();
}

void TPupilFlow::RemoteStepArrived(const TRemoteStep& step) {
    if (remote_ == nullptr || !runStarted_ || remoteResultShown_)
        return;
    // The question shown, told again (the lesson's state fetched after a lost connection): an
    // answer sent to it still waits for its own reply.
    if (step.Question && !step.Result && step.Messages.empty() &&
        step.Question->Number == run_.QuestionNo)
        return;
    const bool waited = answerWaiting_;
    answerWaiting_ = false;
    Guarded(windows_, [&] {
        ShowRemoteStep(step, false);
        if (waited && !remoteResultShown_) {
            windows_.ShowAnswerColors(0);
            run_.SelectedAnswer = 0;
        }
    });
}

void TPupilFlow::ShowRemoteStep(const TRemoteStep& step, bool first) {
    for (const std::string& message : step.Messages)
        view_.ShowMessage(message);
    if (step.Result)
        ShowRemoteResult(*step.Result);
    else if (step.Question)
        ShowRemoteQuestion(*step.Question, first);
}

void TPupilFlow::ShowRemoteQuestion(const TRemoteQuestion& question, bool first) {
    // The calls and their order are those of TTestRun's steps: the start sets the name, the
    // total and the number before the texts; a later step the total, the texts, then the number.
    run_.QuestionNo = question.Number;
    const std::string number = std::to_string(question.Number);
    if (first) {
        run_.TestPath = question.Hint;
        view_.SetTestName(question.TestName, question.Hint);
        view_.SetTotal(question.Total);
        view_.SetCurrentNumber(number);
    } else {
        view_.SetTotal(question.Total);
    }
    view_.SetQuestion(question.Text);
    for (int k = 1; k <= 4; ++k)
        view_.SetAnswer(k, question.Answers[static_cast<std::size_t>(k - 1)]);
    if (!first)
        view_.SetCurrentNumber(number);
}

void TPupilFlow::ShowRemoteResult(const TRemoteResult& result) {
    remoteResultShown_ = true;
    // The result window reads the test's name and the total from the testing window, which an
    // attempt joined again after its end never showed.
    if (run_.QuestionNo == 0) {
        view_.SetTestName(result.TestName, result.TestName);
        view_.SetTotal(result.Total);
    }
    // The window works out the summary and the grade from these, as after a run from a file: the
    // same texts, and the same error box when the total is no number.
    run_.RightCount = 0;
    try {
        run_.RightCount = std::stoi(result.Right);
    } catch (...) {
        // A server's run counts from 0; a text that is no count leaves it there.
    }
    run_.WrongList = result.WrongList;
    if (!result.WrongList.empty())
        view_.SetWrongList(result.WrongList);
    for (const std::string& line : result.Log)
        view_.AppendLogLine(line);
    view_.ClearChart();
    for (const TRemoteChartSlice& slice : result.Chart)
        view_.AddChartSlice(slice.Value, slice.Label, slice.Color);
    if (!result.Line.empty())
        windows_.SetJournalLine(result.Line);
    view_.HideTestingWindow();
    view_.ShowResultWindow();
}

bool TPupilFlow::ResultLogHidden() const {
    // The wrong list is complete once the run hands over.
    return MakeSummary(std::string(), std::string(), run_.RightCount, run_.WrongList).LogHidden;
}

void TPupilFlow::TestingWindowClosed() {
    Guarded(windows_, [this] {
        // The main window goes first: even if the wipe fails, the program ends.
        windows_.CloseStartWindow();
        if (runStarted_) {
            // The copy first: the record's write may wait up to 3 s for a share that stopped
            // answering. The record says the test was left even when the wipe fails.
            try {
                WipeWorkingCopy();
            } catch (...) {
                if (IAttemptRecord* record = Record())
                    record->Abandon();
                throw;
            }
            if (IAttemptRecord* record = Record())
                record->Abandon();
        } else {
            // A failed start made no copy, or removed the half-made one, or failed after making
            // it; the pupil has seen its error already and hears of none that was never made.
            WipeLeftoverCopy();
        }
    });
}

void TPupilFlow::ResultWindowClosed() {
    Guarded(windows_, [this] {
        windows_.CloseStartWindow();
        if (remote_ != nullptr) {
            // The attempt has its result: this machine will not join it again.
            remote_->Finished();
            return;
        }
        // The plain copy holds every right answer: it does not outlive the program.
        WipeWorkingCopy();
    });
}

void TPupilFlow::ToldToGo() {
    ending_ = true;
    // The copy before the record, whose write may wait for a share.
    WipeLeftoverCopy();
    if (IAttemptRecord* record = Record())
        record->Abandon();
}

void TPupilFlow::WipeWorkingCopy() {
    const std::lock_guard<std::mutex> lock(wipeLock_);
    run_.WipeWorkingCopy();
}

void TPupilFlow::WipeLeftoverCopy() noexcept {
    try {
        const std::lock_guard<std::mutex> lock(wipeLock_);
        if (run_.WorkFileName.empty() || !NameExists(run_.WorkFileName))
            return;
        run_.WipeWorkingCopy();
    } catch (...) {
        // Nothing is left to report to once the windows are gone.
    }
}
