// SPDX-License-Identifier: GPL-3.0-or-later
// The program as its entry runs it (RunProgram, the real open dialog and boxes included) on an X
// server, with a probe that only watches. Each time a watched part of a window has been painted
// with something new and the event loop has gone idle, the probe makes sure that the X server has
// drawn it, with a round trip on the program's own connection (the server handles a connection's
// requests in order, so the picture is in the frame buffer once the reply is back), takes the
// time, and then looks at those pixels on the screen: a report is made only for a picture that is
// there and not blank, else the probe waits for the next paint. One line on the standard output:
//   start NS              the start window
//   dialog NS             the open dialog
//   typed NS TEXT         the file name field of the open dialog showing TEXT
//   picked NS K           the testing window showing answer K picked
//   question NS N         the testing window showing question N (its memo differs on the screen)
//   result NS PEAK_KB     the result window, chart and grade; the peak resident set so far
// NS is CLOCK_MONOTONIC, so that bench_screen, which sends the keys, can subtract its own times.
//
// "--answer-all-but-last=N TEST" opens TEST (N questions) without the open dialog and answers
// every question but the last wrong itself, so that the result window after many answers can be
// measured without sending thousands of keys; the last answer is left to bench_screen's keys.

#include "bench/BenchSupport.h"
#include "bench/PickAnswer.h"
#include "core/run/TestRun.h"
#include "ui/Program.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit31.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_screen_program: %s\n", what.c_str());
    std::_Exit(3);
}

template <class T> T* Named(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        Fail(std::string("no control ") + name + " in " + window->objectName().toStdString());
    return found;
}

// What the screen shows in a widget's place: whether anything is drawn there (a blank area is
// all one colour) and a fingerprint to tell one picture from another.
struct TScreenArea {
    bool Drawn = false;
    std::uint64_t Fingerprint = 0;
};

class TScreen {
public:
    TScreen() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr)
            Fail("not on an X server: run with QT_QPA_PLATFORM=xcb and DISPLAY set");
        connection_ = x11->connection();
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }

    // Returns once the X server has carried out every request the program sent before.
    void RoundTrip() const {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    TScreenArea Look(const QWidget* widget) const {
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        const QSize size = widget->size() * widget->devicePixelRatio();
        TScreenArea area;
        if (size.isEmpty())
            return area;
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                              static_cast<std::int16_t>(origin.x()),
                                              static_cast<std::int16_t>(origin.y()),
                                              static_cast<std::uint16_t>(size.width()),
                                              static_cast<std::uint16_t>(size.height()), ~0u),
                                nullptr);
        if (image == nullptr)
            return area; // outside the screen: not shown
        const std::uint8_t* bytes = xcb_get_image_data(image);
        const auto length = static_cast<std::size_t>(xcb_get_image_data_length(image));
        // 32 bits a pixel at depth 24, the top byte unused; a few pixels unlike the first one
        // are a drawn text.
        constexpr std::size_t PixelBytes = 4;
        constexpr int DrawnPixels = 16;
        int unlike = 0;
        std::uint32_t first = 0;
        std::uint64_t hash = 1469598103934665603u;
        for (std::size_t i = 0; i + PixelBytes <= length; i += PixelBytes) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, bytes + i, PixelBytes);
            pixel &= 0xFFFFFF;
            if (i == 0)
                first = pixel;
            else if (pixel != first)
                ++unlike;
            hash = (hash ^ pixel) * 1099511628211u;
        }
        std::free(image);
        area.Drawn = unlike >= DrawnPixels;
        area.Fingerprint = hash;
        return area;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// Watches every paint of the program through an application-wide event filter; reports at the
// first idle moment after one, so that the whole window's repaint, flush included, is done.
class TScreenProbe : public QObject {
public:
    // Belongs to the application object, so that it goes with it.
    explicit TScreenProbe(TProgram& program) : QObject(qApp), program_(program) {
        form2Memo_ = Named<QTextEdit>(program.Form2(), "Memo1");
        for (int k = 1; k <= 4; ++k)
            answerBoxes_[k - 1] =
                Named<QWidget>(program.Form2(), ("StaticText" + std::to_string(k)).c_str());
        chart_ = Named<QAbstractScrollArea>(program.Form31(), "Chart1");
        grade_ = Named<QLabel>(program.Form31(), "Label9");
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            Painted(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void Painted(QWidget* widget) {
        QWidget* window = widget->window();
        if (window == program_.Form1())
            startPainted_ = true;
        else if (qobject_cast<QFileDialog*>(window) != nullptr)
            dialogPainted_ = true;
        else if (widget == form2Memo_->viewport() || widget == form2Memo_)
            memoPainted_ = true;
        else if (window == program_.Form2() &&
                 std::find(answerBoxes_.begin(), answerBoxes_.end(), widget) != answerBoxes_.end())
            boxPainted_ = true;
        else if (widget == chart_->viewport())
            chartPainted_ = true;
        else if (widget == grade_)
            gradePaintedText_ = grade_->text();
        else
            return;
        if (!scheduled_) {
            scheduled_ = true;
            // A zero timer fires once the events queued so far, the paint's included, are done.
            QTimer::singleShot(0, this, &TScreenProbe::ReportAtIdle);
        }
    }

    void ReportAtIdle() {
        scheduled_ = false;
        screen_.RoundTrip();
        const std::int64_t ns = MonotonicNs();

        if (std::exchange(startPainted_, false) && !startReported_ &&
            screen_.Look(program_.Form1()).Drawn) {
            startReported_ = true;
            Report(ns, "start");
        }
        if (std::exchange(dialogPainted_, false))
            ReportDialog(ns);
        if (std::exchange(memoPainted_, false))
            ReportQuestion(ns);
        if (std::exchange(boxPainted_, false)) {
            const std::int32_t picked = program_.Run().SelectedAnswer;
            if (picked != 0 && picked != reportedPick_) {
                reportedPick_ = picked;
                Report(ns, "picked " + std::to_string(picked));
            }
        }
        if (chartPainted_ && !gradePaintedText_.isEmpty() && !resultReported_ &&
            program_.Form31()->isVisible() && screen_.Look(chart_->viewport()).Drawn &&
            screen_.Look(grade_).Drawn) {
            resultReported_ = true;
            Report(ns, "result " + std::to_string(PeakResidentKb()));
        }
    }

    void ReportDialog(std::int64_t ns) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        if (dialog != reportedDialog_ && screen_.Look(dialog).Drawn) {
            reportedDialog_ = dialog;
            typed_.reset();
            Report(ns, "dialog");
        }
        // The pupil types into the field that has the focus, the file name field.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (field != nullptr && field->window() == dialog && field->text() != typed_) {
            typed_ = field->text();
            Report(ns, "typed " + field->text().toStdString());
        }
    }

    void ReportQuestion(std::int64_t ns) {
        const QString text = form2Memo_->toPlainText();
        if (text.isEmpty() || text == reportedQuestion_ || !program_.Form2()->isVisible())
            return;
        const TScreenArea area = screen_.Look(form2Memo_->viewport());
        if (!area.Drawn || area.Fingerprint == reportedFingerprint_)
            return; // not on the screen yet: a later paint will bring it
        reportedQuestion_ = text;
        reportedFingerprint_ = area.Fingerprint;
        reportedPick_ = 0;
        Report(ns, "question " + std::to_string(program_.Run().QuestionNo));
    }

    static void Report(std::int64_t ns, const std::string& what) {
        const std::string kind = what.substr(0, what.find(' '));
        const std::string rest = what.size() > kind.size() ? what.substr(kind.size()) : "";
        std::printf("%s %lld%s\n", kind.c_str(), static_cast<long long>(ns), rest.c_str());
        std::fflush(stdout);
    }

    TProgram& program_;
    TScreen screen_;
    QTextEdit* form2Memo_ = nullptr;
    std::array<QWidget*, 4> answerBoxes_{};
    QAbstractScrollArea* chart_ = nullptr;
    QLabel* grade_ = nullptr;

    bool scheduled_ = false;
    bool startPainted_ = false, dialogPainted_ = false, memoPainted_ = false, boxPainted_ = false,
         chartPainted_ = false;
    QString gradePaintedText_;
    bool startReported_ = false, resultReported_ = false;
    const QFileDialog* reportedDialog_ = nullptr;
    std::optional<QString> typed_;
    QString reportedQuestion_;
    std::uint64_t reportedFingerprint_ = 0;
    std::int32_t reportedPick_ = 0;
};

// Lets the event loop run until the condition holds.
void WaitFor(const std::function<bool()>& condition, const char* what) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 60'000)
            Fail(std::string("timed out waiting for ") + what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Answers questions 1 to count - 1 wrong as the pupil's clicks would, and lets the last one be
// shown. The window is repainted only now and then: the pupil would see every question, but
// the figure is about what the result window costs, and a repaint each time would make a run of
// thousands of answers take minutes.
void AnswerAllButLast(TProgram& program, const QString& test, std::int32_t count) {
    constexpr std::int32_t AnswersBetweenRepaints = 100;
    program.Form1()->FileOpen1Accept(test);
    TTestRun& run = program.Run();
    TForm2& form2 = *program.Form2();
    WaitFor([&] { return run.QuestionNo == 1 && form2.isVisible(); }, "question 1");
    while (run.QuestionNo < count) {
        Pick(form2, WrongAnswerOf(run.QuestionNo));
        form2.Button1Click();
        if (run.QuestionNo % AnswersBetweenRepaints == 0)
            QCoreApplication::processEvents();
    }
    if (run.Finished())
        Fail("the test has fewer questions than told");
}

} // namespace

int main(int argc, char* argv[]) {
    std::int32_t answerCount = 0;
    QString answerTest;
    // RunProgram gets the arguments without ours, as the program would.
    std::vector<char*> programArgs = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--answer-all-but-last=", 22) == 0 && i + 1 < argc) {
            answerCount = std::atoi(argv[i] + 22);
            answerTest = QString::fromLocal8Bit(argv[++i]);
        } else {
            programArgs.push_back(argv[i]);
        }
    }
    programArgs.push_back(nullptr);
    int programArgc = static_cast<int>(programArgs.size()) - 1;

    return RunProgram(programArgc, programArgs.data(), [&](TProgram& program) {
        new TScreenProbe(program);
        if (answerCount > 1)
            QTimer::singleShot(0, [&program, &answerTest, answerCount] {
                AnswerAllButLast(program, answerTest, answerCount);
            });
    });
}
