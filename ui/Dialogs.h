// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one road to the pupil's modal boxes: the message box, the error box and the open
// dialog. The windows ask IDialogs and never QMessageBox or QFileDialog directly, so that tests
// can put a recorder in place and read back what the pupil would have seen.

#include "core/run/HandlerError.h"
#include "ui/PupilNameDialog.h"

#include <QString>

#include <optional>
#include <utility>

class QWidget;

// "Ученик - Viradava": the caption of every message box and the program's name in the taskbar.
QString ApplicationTitle();

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Modal, centred on the screen, the title as caption, no icon, the text and one OK.
    virtual void ShowMessage(const QString& text) = 0;
    // The same with a stop icon, for an error that abandoned a handler.
    virtual void ShowError(const QString& text) = 0;
    // The open dialog for tests; nullopt when the pupil cancels it.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& startDir) = 0;
    // The pupil's name and class for the class journal; nullopt when the pupil goes back.
    virtual std::optional<TPupilName> AskPupilName(QWidget* parent) = 0;
};

// The real boxes, with QMessageBox and QFileDialog.
class TQtDialogs : public IDialogs {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& startDir) override;
    std::optional<TPupilName> AskPupilName(QWidget* parent) override;
};

// The filter of the open dialog.
QString TestFileFilter();

// The smallest width of a box with this caption: room for the whole caption in a window
// manager's title bar, beside the window's icon and its buttons.
int BoxWidthForCaption(const QString& caption);

// The dialogs' error box as the core's handler guard speaks to it.
class TDialogsErrorBox : public IErrorBox {
public:
    explicit TDialogsErrorBox(IDialogs& dialogs) : dialogs_(dialogs) {}
    void ShowError(const char* Text) override;

private:
    IDialogs& dialogs_;
};

// Shows the error box for an error that abandoned a handler. It runs inside a catch block and
// throws nothing: when even the box runs out of memory the handler ends without one, as an
// exception must not cross Qt's event loop.
void ShowHandlerError(IDialogs& dialogs, const char* utf8Text) noexcept;

// Runs one event handler's body through the core's error ladder (core/run/HandlerError.h): an
// error that escapes it is shown in the error box and the handler is abandoned there; nothing
// crosses Qt's event loop, which leaves that undefined.
template <class TBody> void Guarded(IDialogs& dialogs, TBody&& body) {
    TDialogsErrorBox box(dialogs);
    Guarded(static_cast<IErrorBox&>(box), std::forward<TBody>(body));
}
