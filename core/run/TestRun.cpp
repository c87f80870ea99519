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
    ProcessAnswer(0);
}

void TTestRun::StartTestRun(const TIniFile& test, const std::string& testPath) {
    inMemory_ = test;
    TestFileName = testPath;
    TestPath = testPath;
    view_.SetTestName(ExtractTestName(TestPath), TestPath);
    RightCount = 0;
    QuestionNo = 1;
    ProcessAnswer(0);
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
    TAnswerStep step;
    step.RightCount = RightCount;
    if (QuestionNo == 0 || finished_)
        return step;
    const TIniFile testIni = OpenTest();
    const std::int32_t count = testIni.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);
    std::int32_t listed = 0;
    for (std::int64_t n = QuestionNo; n <= count && listed < MaxListedUnanswered; ++n, ++listed)
        WrongList += " " + std::to_string(n);
    if (listed > 0)
        view_.SetWrongList(WrongList);
    ShowChart(count);
    finished_ = true;
    step.Finished = true;
    step.Total = testIni.ReadString(InfoSection, NumberOfQuestionsKey, ShownDefault);
    view_.HideTestingWindow();
    view_.ShowResultWindow();
    return step;
}

void TTestRun::LoadQuestion(const TIniFile& testIni, std::int32_t questionNo) {
    const TQuestionTexts texts = ReadQuestionTexts(testIni, questionNo, ShownDefault);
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
        step.Total = testIni.ReadString(InfoSection, NumberOfQuestionsKey, ShownDefault);
        view_.SetTotal(step.Total);
        view_.SetCurrentNumber("1");
        LoadQuestion(testIni, 1);
        step.RightCount = RightCount;
        return step;
    }
    step.Question = QuestionNo;
    step.Chosen = AnswerNo;

    const std::string section = QuestionSection(QuestionNo);
    const std::int32_t right = testIni.ReadInteger(section, RightKey, RightUnreadable);
    if (right == RightUnreadable)
        view_.ShowMessage(RightUnreadableMessage);

    step.Right = AnswerNo == right;
    if (step.Right) {
        ++RightCount;
    } else {
        WrongList += " " + std::to_string(QuestionNo);
        view_.SetWrongList(WrongList);
        const std::string chosen = std::to_string(AnswerNo) + " - ";
        const TQuestionTexts texts = ReadQuestionTexts(testIni, QuestionNo, LoggedDefault);
        view_.AppendLogLine(chosen + texts.Question);
        for (const std::string& answer : texts.Answers)
            view_.AppendLogLine(chosen + answer);
        view_.AppendLogLine("");
    }

    ++QuestionNo;

    const std::int32_t count = testIni.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);
    ShowChart(count);

    step.RightCount = RightCount;
    if (count < QuestionNo) {
        finished_ = true;
        step.Finished = true;
        view_.HideTestingWindow();
        view_.ShowResultWindow();
    }

    // After the last question this fills the hidden testing window with the defaults.
    step.Total = testIni.ReadString(InfoSection, NumberOfQuestionsKey, ShownDefault);
    view_.SetTotal(step.Total);
    LoadQuestion(testIni, QuestionNo);
    view_.SetCurrentNumber(std::to_string(QuestionNo));
    return step;
}
