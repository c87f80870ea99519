// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers the real modal windows of a test as the pupil would, from a timer that keeps coming
// round inside their event loops: the open dialog goes to the test's own handler each time it is
// found up, and a message box is noted and closed with its OK. The driver stops when it goes.

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

class TModalDriver : public QObject {
public:
    // onDialog gets the dialog and how many times it has been found up, 1 the first time.
    explicit TModalDriver(std::function<void(QFileDialog&, int)> onDialog)
        : onDialog_(std::move(onDialog)) {
        Next();
    }

    // "caption: text" of each message box, in the order they came.
    QStringList Boxes;

private:
    void Next() {
        QTimer::singleShot(5, this, [this] { Step(); });
    }

    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        // Before anything that may run a modal loop of its own, so that the driver goes on in it.
        Next();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A handler that waits for the dialog to fill is not to be called again meanwhile.
        if (dialog == nullptr || inHandler_)
            return;
        if (dialog != dialog_) {
            dialog_ = dialog;
            seen_ = 0;
        }
        inHandler_ = true;
        onDialog_(*dialog, ++seen_);
        inHandler_ = false;
    }

    std::function<void(QFileDialog&, int)> onDialog_;
    QPointer<QFileDialog> dialog_;
    int seen_ = 0;
    bool inHandler_ = false;
};
