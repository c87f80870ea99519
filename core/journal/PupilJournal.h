// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The class journal as the pupil's flow (core/run/PupilFlow.h) keeps it: one TJournal, opened from
// the school's setting when the program starts, told of the attempt as the pupil goes.

#include "core/journal/Journal.h"
#include "core/run/PupilFlow.h"

#include <functional>

class TPupilJournal : public IAttemptRecord {
public:
    // Opened from the school's setting (TJournal::FromSchoolSetting).
    TPupilJournal() = default;
    // For tests: opened with open instead, which may raise as FromSchoolSetting does.
    explicit TPupilJournal(std::function<TJournal()> open) : open_(std::move(open)) {}

    // The journal itself, off until Open.
    TJournal& Journal() { return journal_; }

    // A broken [Journal] section, or a setting file that cannot be read, is said as a broken key
    // is, and the test goes on without a record.
    void Open(IErrorBox& box) override;
    std::string DeliverKept() override { return journal_.DeliverKept().Problem; }
    bool Enabled() const override { return journal_.Enabled(); }
    bool AskName() const override { return journal_.AskName(); }
    void SetPupil(const TPupil& pupil) override { journal_.SetPupil(pupil.Name, pupil.ClassName); }
    void Begin(const TTestRun& run) override { journal_.Begin(run); }
    void Answered(const TAnswerStep& step) override { journal_.Answered(step); }
    void Abandon() override { journal_.Abandon(); }
    std::string Line() const override { return journal_.Status().Line(); }

private:
    std::function<TJournal()> open_;
    TJournal journal_;
};
