// SPDX-License-Identifier: GPL-3.0-or-later
// One pupil's road through the real windows up to the last answer of the test given on the
// command line, then the figure: the time from the press of "ответил(а)" on the last question to
// the result window, chart included, painted for the first time and the event loop idle. Prints
// it in nanoseconds. Every other question is answered wrong, so the log and both slices are full.

#include "bench/BenchSupport.h"
#include "bench/PickAnswer.h"
#include "ui/Dialogs.h"
#include "ui/Program.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit31.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "bench_result_window: %s %s\n", what, detail.toUtf8().constData());
    std::_Exit(3);
}

// No box may come up on this road: one would wait for a pupil who is not there.
class TFailingDialogs : public IDialogs {
public:
    void ShowMessage(const QString& text) override { Fail("unexpected message box:", text); }
    void ShowError(const QString& text) override { Fail("unexpected error box:", text); }
    std::optional<QString> GetOpenFileName(QWidget*, const QString&) override {
        Fail("unexpected open dialog");
    }
    std::optional<TPupilName> AskPupilName(QWidget*) override { Fail("unexpected name box"); }
};

// Lets the event loop run until the condition holds, as the pupil would wait for the screen.
void WaitFor(const std::function<bool()>& condition, const char* what) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 10'000)
            Fail("timed out waiting for", QString::fromUtf8(what));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
}

// Ends the loop at the first idle moment after the watched widget was painted.
class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(QEventLoop& loop) : loop_(loop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
    bool painted_ = false;
};

std::int32_t AnswerFor(std::int32_t questionNo) {
    return questionNo % 2 == 0 ? WrongAnswerOf(questionNo) : RightAnswerOf(questionNo);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2)
        Fail("usage: bench_result_window TESTFILE");
    QApplication::setQuitOnLastWindowClosed(false);
    TFailingDialogs dialogs;
    TProgram program(dialogs);
    program.Start();
    WaitFor([&] { return program.Form1()->isVisible(); }, "the start window");

    program.Form1()->FileOpen1Accept(QString::fromLocal8Bit(argv[1]));
    TTestRun& run = program.Run();
    TForm2& form2 = *program.Form2();
    WaitFor([&] { return run.QuestionNo == 1 && form2.isVisible(); }, "question 1");

    // Every answer but the last, each question shown before it is answered.
    while (true) {
        Pick(form2, AnswerFor(run.QuestionNo));
        QCoreApplication::processEvents();
        if (form2.Label9->text() == QString::number(run.QuestionNo))
            break; // the last question is up, its answer picked
        form2.Button1Click();
        QCoreApplication::processEvents();
    }

    TForm31& form31 = *program.Form31();
    QEventLoop untilShown;
    TFirstPaint firstPaint(untilShown);
    form31.Chart1->viewport()->installEventFilter(&firstPaint);
    QTimer::singleShot(10'000, [] { Fail("the result window was never painted"); });

    QElapsedTimer elapsed;
    elapsed.start();
    form2.Button1Click();
    untilShown.exec();
    const qint64 ns = elapsed.nsecsElapsed();

    if (!form31.isVisible() || !run.Finished())
        Fail("the test did not end in the result window");
    std::printf("%lld\n", static_cast<long long>(ns));
    std::fflush(stdout);
    std::_Exit(0);
}
