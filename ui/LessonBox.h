// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small boxes of a lesson, in the place of the open dialog when the school's setting (or
// --urok) names a lesson's server: the box of lessons (those found, each with its test's title
// and the teacher's computer, and the lesson's code of 6 digits), and the box that waits for the
// teacher to start the lesson. Both are keyboard-driven: the list and the code take the arrows
// and the digits, Enter joins, Escape goes back.

#include "lesson/client/LessonReplies.h"
#include "ui/BoxCentring.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// One lesson in the list.
struct TFoundLesson {
    TLessonAddress Address;
    QString Title;    // the test's title, empty while not known
    QString Computer; // the teacher's computer
};

class TLessonBox : public QDialog {
    Q_OBJECT
public:
    explicit TLessonBox(QWidget* parent = nullptr);

    // The lessons to choose from; the first is chosen when none was.
    void SetLessons(const std::vector<TFoundLesson>& lessons);
    // A quiet line under the list: what is being looked for, or why nothing was found.
    void SetStatus(const QString& text);

    // The lesson chosen, nullptr for none.
    const TFoundLesson* Chosen() const;
    // The 6 digits typed, empty until all six are.
    QString Code() const;

    QListWidget* LessonList;
    QLabel* StatusLabel;
    QLineEdit* CodeEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void UpdateOkButton();

    std::vector<TFoundLesson> lessons_;
    TScreenCentring centring_{*this};
};

// «Ждём начала урока»: shown after the join until the teacher starts the lesson; «Отмена» goes
// back to the start window (the attempt stays, and «Открыть тест» joins it again).
class TLessonWaitBox : public QDialog {
    Q_OBJECT
public:
    explicit TLessonWaitBox(const QString& title, QWidget* parent = nullptr);

    // The quiet line of a lost connection; empty hides it.
    void SetQuietLine(const QString& text);

    QLabel* WaitLabel;
    QLabel* QuietLabel;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    TScreenCentring centring_{*this};
};

// The texts of the boxes.
inline constexpr const char* WaitForStartText = "Ждём начала урока…";
