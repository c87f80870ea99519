// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/TestRun.h"

#include "core/cipher/KeySetting.h"
#include "core/format/IniFile.h"
#include "core/run/WorkingCopy.h"
#include "core/system/Errors.h"
#include "core/system/Platform.h"

#include <cerrno>
#include <utility>

namespace {

const std::string ShownDefault = MissingText;
const std::string LoggedDefault = MissingLogText;

} // namespace

TTestRun::TTestRun(ITestRunView& view, TKeySource keySource)
    : view_(view), keySource_(keySource ? std::move(keySource) : TKeySource(LoadCryptKey)) {}

namespace {

TFile TakeRunLock() {
    const std::string name =
        Platform::GetWindowsDirectory() + Platform::PathSeparator + TTestRun::RunLockName;
    TFile lock = TFile::OpenLockFile(name);
    if (!lock)
        throw EFCreateError(FileErrorMessage("создать", name, errno));
    if (!lock.TryLock(true)) {
        if (errno == EWOULDBLOCK)
            throw ERunBusyError("Тестирование уже идёт в другом окне программы.");
        throw EFOpenError(FileErrorMessage("открыть", name, errno));
    }
    return lock;
}

} // namespace

void WipeLeftoverWorkingCopy() {
    try {
        // The lock, free, shows that no other program is using the copy; it is let go again
        // at once, so that another program may start a test meanwhile.
        const TFile lock = TakeRunLock();
        const std::string copy =
            Platform::GetWindowsDirectory() + Platform::PathSeparator + WorkCopyName;
        if (NameExists(copy))
            WipeFile(copy);
    } catch (const EViradavaError&) {
        // Quietly: a busy lock, an unusable directory or a copy that cannot be wiped is met
        // again, with its message, when a test is opened.
    }
}

void TTestRun::AcquireRunLock() {
    if (!runLock_)
        runLock_ = TakeRunLock();
}

void TTestRun::WipeWorkingCopy() {
    if (runLock_)
        WipeFile(WorkFileName);
}

void TTestRun::StartTestRun() {
    CryptKey = keySource_();
    TestPath = TestFileName;
    // Before the preparation wipes anything: a second program must not replace the copy that
    // another one's pupil is answering from.
    AcquireRunLock();
    // The bytes just decrypted are the copy's contents: the first step need not read them back.
    std::string plain;
    PrepareWorkingCopy(TestPath, CryptKey, WindowsDir, WorkFileName, view_, &plain);
    workCopyCache_.Prime(WorkFileName, std::move(plain));
    view_.SetTestName(ExtractTestName(TestPath), TestPath);
    RightCount = 0;
    QuestionNo = 1;
    PlanAttempt();
    ProcessAnswer(0);
}

void TTestRun::StartTestRun(const TIniFile& test, const std::string& testPath) {
    inMemory_ = test;
    TestFileName = testPath;
    TestPath = testPath;
    view_.SetTestName(ExtractTestName(TestPath), TestPath);
    RightCount = 0;
    QuestionNo = 1;
    PlanAttempt();
    ProcessAnswer(0);
}

void TTestRun::PlanAttempt() {
    const TIniFile testIni = OpenTest();
    options_ = ReadTestOptions(testIni);
    plan_.reset();
    deadline_.reset();
    if (options_.TimeLimitMinutes > 0)
        deadline_ = Clock() + std::chrono::minutes(options_.TimeLimitMinutes);
    if (!options_.Reorders())
        return;
    const std::int32_t count = testIni.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);
    plan_ = MakeAttemptPlan(options_, count, SeedSource());
    if (options_.QuestionsPerAttempt > 0) {
        plannedCount_ = plan_->Size();
        plannedTotal_ = std::to_string(plannedCount_);
    } else {
        plannedCount_ = count;
        plannedTotal_ = testIni.ReadString(InfoSection, NumberOfQuestionsKey, ShownDefault);
    }
}

std::int32_t TTestRun::CountOf(const TIniFile& testIni) const {
    return plan_ ? plannedCount_
                 : testIni.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);
}

std::string TTestRun::TotalOf(const TIniFile& testIni) const {
    return plan_ ? plannedTotal_
                 : testIni.ReadString(InfoSection, NumberOfQuestionsKey, ShownDefault);
}

std::optional<std::int64_t> TTestRun::SecondsLeft() const {
    if (!deadline_)
        return std::nullopt;
    const auto left = *deadline_ - Clock();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    return std::chrono::ceil<std::chrono::seconds>(left).count();
}

std::string TTestRun::TimeLeftText(std::int64_t seconds) {
    const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    const std::string mmss = ":" + two(seconds % 60);
    if (hours > 0)
        return "Осталось " + std::to_string(hours) + ":" + two(minutes) + mmss;
    return "Осталось " + std::to_string(minutes) + mmss;
}

std::string TTestRun::TimeLeftWarning(std::int64_t before, std::int64_t now) {
    if (before > 60 && now <= 60 && now > 0)
        return "Осталась 1 минута";
    if (before > 300 && now <= 300 && now > 0)
        return "Осталось 5 минут";
    return {};
}

TIniFile TTestRun::OpenTest() {
    return inMemory_ ? *inMemory_ : workCopyCache_.Open(WorkFileName);
}

void TTestRun::ShowChart(std::int32_t count) {
    view_.ClearChart();
    view_.AddChartSlice(RightCount, "Правильно", RightColor);
    // In floating point: a count near the edge of the 32-bit range must not overflow.
    view_.AddChartSlice(static_cast<double>(count) - RightCount, "Неправильно", WrongColor);
}

TAnswerStep TTestRun::EndNow() {
    return End(false);
}

TAnswerStep TTestRun::EndOnTime() {
    return End(true);
}

TAnswerStep TTestRun::End(bool timedOut) {
    TAnswerStep step;
    step.RightCount = RightCount;
    if (QuestionNo == 0 || finished_)
        return step;
    const TIniFile testIni = OpenTest();
    const std::int32_t count = CountOf(testIni);
    const std::int32_t last = plan_ ? plan_->Size() : count;
    std::int32_t listed = 0;
    for (std::int64_t n = QuestionNo; n <= last && listed < MaxListedUnanswered; ++n, ++listed)
        WrongList += " " + std::to_string(n);
    if (listed > 0)
        view_.SetWrongList(WrongList);
    ShowChart(count);
    finished_ = true;
    step.Finished = true;
    step.TimedOut = timedOut;
    if (timedOut)
        view_.SetTimeOutLine(TimeOutLine);
    step.Total = TotalOf(testIni);
    view_.HideTestingWindow();
    view_.ShowResultWindow();
    return step;
}

namespace {

// The texts of the question at position in the attempt, its answers in the places shown; past
// the plan's end the defaults (the hidden testing window's after the last answer).
TQuestionTexts PlannedTexts(const TIniFile& testIni, const std::optional<TAttemptPlan>& plan,
                            std::int32_t position, const std::string& missing) {
    if (!plan)
        return ReadQuestionTexts(testIni, position, missing);
    const std::int32_t n = plan->QuestionAt(position);
    if (n == 0)
        return {missing, {missing, missing, missing, missing}};
    const TQuestionTexts file = ReadQuestionTexts(testIni, n, missing);
    TQuestionTexts shown;
    shown.Question = file.Question;
    for (std::int32_t place = 1; place <= 4; ++place)
        shown.Answers[static_cast<std::size_t>(place - 1)] =
            file.Answers[static_cast<std::size_t>(plan->AnswerAt(position, place) - 1)];
    return shown;
}

} // namespace

void TTestRun::LoadQuestion(const TIniFile& testIni, std::int32_t questionNo) {
    const TQuestionTexts texts = PlannedTexts(testIni, plan_, questionNo, ShownDefault);
    view_.SetQuestion(texts.Question);
    for (int k = 1; k <= 4; ++k)
        view_.SetAnswer(k, texts.Answers[static_cast<std::size_t>(k - 1)]);
}

TAnswerStep TTestRun::ProcessAnswer(std::int32_t AnswerNo) {
    // The working copy is opened and checked afresh at every step, and the reader lives for this
    // call only; its parse is kept while the file stays as it was.
    const TIniFile testIni = OpenTest();

    TAnswerStep step;
    if (AnswerNo == 0) {
        step.Total = TotalOf(testIni);
        view_.SetTotal(step.Total);
        view_.SetCurrentNumber("1");
        LoadQuestion(testIni, 1);
        step.RightCount = RightCount;
        return step;
    }
    step.Question = QuestionNo;
    step.Chosen = AnswerNo;
    step.FileQuestion = plan_ ? plan_->QuestionAt(QuestionNo) : QuestionNo;
    step.FileChosen = plan_ ? plan_->AnswerAt(QuestionNo, AnswerNo) : AnswerNo;

    // Past the plan's end (an answer after the last) no section is read: every value defaults.
    const std::string section =
        step.FileQuestion > 0 ? QuestionSection(step.FileQuestion) : std::string();
    const std::int32_t right = step.FileQuestion > 0
                                   ? testIni.ReadInteger(section, RightKey, RightUnreadable)
                                   : RightUnreadable;
    if (right == RightUnreadable)
        view_.ShowMessage(RightUnreadableMessage);

    step.Right = step.FileChosen == right;
    if (step.Right) {
        ++RightCount;
    } else {
        WrongList += " " + std::to_string(QuestionNo);
        view_.SetWrongList(WrongList);
        const std::string chosen = std::to_string(AnswerNo) + " - ";
        const TQuestionTexts texts = PlannedTexts(testIni, plan_, QuestionNo, LoggedDefault);
        view_.AppendLogLine(chosen + texts.Question);
        for (const std::string& answer : texts.Answers)
            view_.AppendLogLine(chosen + answer);
        view_.AppendLogLine("");
    }

    ++QuestionNo;

    const std::int32_t count = CountOf(testIni);
    ShowChart(count);

    step.RightCount = RightCount;
    // With a plan the attempt ends after its last position, whatever the count.
    if (plan_ ? plan_->Size() < QuestionNo : count < QuestionNo) {
        finished_ = true;
        step.Finished = true;
        view_.HideTestingWindow();
        view_.ShowResultWindow();
    }

    // After the last question this fills the hidden testing window with the defaults.
    step.Total = TotalOf(testIni);
    view_.SetTotal(step.Total);
    LoadQuestion(testIni, QuestionNo);
    view_.SetCurrentNumber(std::to_string(QuestionNo));
    return step;
}
