// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test as the pupil will see it: the pupil's own testing window (TForm2, the same controls
// and layout), belonging to no test run, so that answering does nothing. Вперёд and Назад step
// through the questions; the right answer is marked as a pick is. What is shown is read from the
// test's text the way the pupil's program reads it (missing texts, the count as written).

#include "core/format/TestDocument.h"
#include "core/format/TestFormat.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TForm2;

class TPreviewWindow : public QDialog {
public:
    // start is the 0-based question to show first.
    TPreviewWindow(const TTestDocument& document, const QString& testName, const QString& path,
                   int start, QWidget* parent = nullptr);

    void ShowQuestion(int index);
    void Forward() { ShowQuestion(shown_ + 1); }
    void Back() { ShowQuestion(shown_ - 1); }
    int Shown() const { return shown_; }
    int Count() const { return static_cast<int>(test_.Questions.size()); }

    TForm2* Form2;
    QPushButton* BackButton;
    QPushButton* ForwardButton;
    QPushButton* CloseButton;
    QLabel* Position;
    QLabel* Note;

private:
    TShownTest test_;
    int shown_ = -1;
};
