// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PreviewWindow.h"

#include "core/format/IniFile.h"
#include "core/run/AttemptPlan.h"
#include "core/run/TestRun.h"
#include "ui/Unit2.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The test as one attempt shows it, drawn as the pupil's program draws it: the questions at their
// positions (numbered 1 up), the answers in their places, the right one's place marked.
void FollowPlan(TShownTest& test) {
    // The plan speaks in numbers from 1: QuestionAt turns a position of the attempt into a
    // question number of the test, AnswerAt and PlaceOf do the like for answers.
    const TAttemptPlan plan = MakeAttemptPlan(test.Options, test.Total, RandomPlanSeed());
    std::vector<TShownQuestion> planned;
    for (std::int32_t p = 1; p <= plan.Size(); ++p) {
        const std::int64_t n = plan.QuestionAt(p);
        TShownQuestion q;
        // Stands when no entry of test.Questions covers number n: the position is still shown,
        // with missing texts and no right answer.
        q.Question = MissingText;
        q.Answers = {MissingText, MissingText, MissingText, MissingText};
        q.Right = RightUnreadable;
        for (const TShownQuestion& shown : test.Questions) {
            // One entry can stand for a run of questions, N to Through, so the number is looked up
            // by range and not used as an index.
            if (shown.N <= n && n <= shown.Through) {
                q = shown;
                break;
            }
        }
        // The answers are rearranged in a copy: q must keep its own order while its answers are
        // read out by the plan.
        TShownQuestion at = q;
        // The position replaces the number and closes the range: question 7 planned second is
        // shown as 2.
        at.N = at.Through = p;
        for (int place = 1; place <= 4; ++place)
            at.Answers[static_cast<std::size_t>(place - 1)] =
                q.Answers[static_cast<std::size_t>(plan.AnswerAt(p, place) - 1)];
        // PlaceOf goes the other way from AnswerAt: if answer 3 is put in place 1, Right becomes
        // 1. A value outside 1 to 4 has no place and stays as it is, so ShowQuestion marks
        // nothing.
        if (q.Right >= 1 && q.Right <= 4)
            at.Right = plan.PlaceOf(p, q.Right);
        planned.push_back(std::move(at));
    }
    // Replaced only after the loop, which searches the old list for each position.
    test.Questions = std::move(planned);
    // Otherwise the total stays as the test's text gives it, even if that is not a number.
    if (test.Options.QuestionsPerAttempt > 0)
        test.TotalText = std::to_string(plan.Size());
}

} // namespace

// The document is written out as text and read back, so the preview holds its own snapshot: it
// needs no saved file, and later edits in the editor do not reach it.
TPreviewWindow::TPreviewWindow(const TTestDocument& document, const QString& testName,
                               const QString& path, int start, QWidget* parent)
    : QDialog(parent),
      test_(ReadShownTest(TIniFile::FromBytes(document.ToPlainText(TTextEncoding::Utf8Bom)))) {
    setWindowTitle(QStringLiteral("Просмотр: %1").arg(testName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    Form2 = new TForm2;
    // Qt::Widget makes the form a plain child inside this dialog instead of a window of its own;
    // as its parent the dialog also deletes it.
    Form2->setParent(this, Qt::Widget);
    Form2->setAccessibleName(QStringLiteral("Окно тестирования ученика"));
    // Nothing in it answers; the keys belong to the preview's own buttons.
    Form2->setFocusPolicy(Qt::NoFocus);
    for (QWidget* child : Form2->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
    // With options, one attempt as a pupil gets it; its countdown as it starts.
    if (test_.Options.Reorders())
        FollowPlan(test_);
    // Set after FollowPlan, which may have changed TotalText.
    Form2->SetTestName(testName, path);
    Form2->SetTotal(QString::fromStdString(test_.TotalText));
    // The limit is in minutes and TimeLeftText takes seconds: 40 becomes 2400. It is set once, and
    // no timer here counts it down.
    if (test_.Options.TimeLimitMinutes > 0)
        Form2->SetTimeLeft(QString::fromStdString(
            TTestRun::TimeLeftText(std::int64_t{test_.Options.TimeLimitMinutes} * 60)));
    layout->addWidget(Form2, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 0, 6, 0);
    BackButton = new QPushButton(QStringLiteral("Назад"), this);
    BackButton->setObjectName(QStringLiteral("BackButton"));
    BackButton->setAccessibleName(QStringLiteral("Назад, к предыдущему вопросу"));
    BackButton->setToolTip(QStringLiteral("Предыдущий вопрос (PgUp, ←)"));
    ForwardButton = new QPushButton(QStringLiteral("Вперёд"), this);
    ForwardButton->setObjectName(QStringLiteral("ForwardButton"));
    ForwardButton->setAccessibleName(QStringLiteral("Вперёд, к следующему вопросу"));
    ForwardButton->setToolTip(QStringLiteral("Следующий вопрос (PgDown, →)"));
    // «Вопрос 3 из 10» says what it is: as its own name a screen reader hears the text itself and
    // each new one (a name given to a label would hide its text).
    Position = new QLabel(this);
    Position->setObjectName(QStringLiteral("Position"));
    Note = new QLabel(this);
    Note->setObjectName(QStringLiteral("Note"));
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setAccessibleName(QStringLiteral("Закрыть просмотр"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them.
    for (QPushButton* button : {BackButton, ForwardButton, CloseButton})
        button->setAutoDefault(false);
    bar->addWidget(BackButton);
    bar->addWidget(ForwardButton);
    bar->addWidget(Position);
    bar->addStretch(1);
    bar->addWidget(Note);
    bar->addStretch(1);
    bar->addWidget(CloseButton);
    layout->addLayout(bar);

    connect(BackButton, &QPushButton::clicked, this, &TPreviewWindow::Back);
    connect(ForwardButton, &QPushButton::clicked, this, &TPreviewWindow::Forward);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // As shortcuts of the dialog the arrows turn the questions instead of moving the focus between
    // the buttons.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &TPreviewWindow::Forward);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &TPreviewWindow::Back);

    // The drawn size of the pupil's window, smaller on a small screen (the window scales its
    // layout down to fit).
    const QSize wanted = TForm2::DrawnSize() + QSize(0, bar->sizeHint().height() + 6);
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room =
        screen != nullptr ? screen->availableGeometry().size() - QSize(16, 48) : wanted;
    // Width and height are limited separately; without a screen the room equals the wanted size
    // and nothing is cut.
    resize(wanted.boundedTo(room));
    // A start past the end shows the last question. With no questions the clamp gives 0,
    // ShowQuestion returns at once and shown_ stays -1. After FollowPlan, start is a position in
    // the attempt, which may hold another question than the test has there.
    ShowQuestion(std::clamp(start, 0, std::max(Count() - 1, 0)));
    ForwardButton->setFocus();
}

// An index out of range changes nothing, so Forward and Back can pass shown_ plus or minus 1
// unchecked; the shortcuts still call them at either end, where the button is disabled.
void TPreviewWindow::ShowQuestion(int index) {
    if (Count() == 0 || index < 0 || index >= Count())
        return;
    shown_ = index;
    const TShownQuestion& question = test_.Questions[static_cast<std::size_t>(index)];
    Form2->SetCurrentNumber(QString::number(question.N));
    Form2->SetQuestion(QString::fromStdString(question.Question));
    for (int k = 1; k <= 4; ++k)
        Form2->SetAnswer(k,
                         QString::fromStdString(question.Answers[static_cast<std::size_t>(k - 1)]));
    const bool marked = question.Right >= 1 && question.Right <= 4;
    Form2->MarkAnswer(marked ? question.Right : 0);
    Note->setText(marked ? QStringLiteral("Правильный ответ отмечен зелёным.")
                         : QStringLiteral("У этого вопроса нет правильного ответа."));
    // Counts entries, while the form above shows question.N; the two can differ when an entry
    // covers several questions.
    Position->setText(QStringLiteral("Вопрос %1 из %2").arg(index + 1).arg(Count()));
    BackButton->setEnabled(index > 0);
    ForwardButton->setEnabled(index + 1 < Count());
}
