// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Dialogs.h"

#include "ui/BoxCentring.h"
#include "ui/OpenDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>

#include <optional>

QString ApplicationTitle() {
    return QStringLiteral("Ученик - Viradava");
}

QString TestFileFilter() {
    return QStringLiteral("Файлы тестов (*.t4t)");
}

void TDialogsErrorBox::ShowError(const char* Text) {
    // The short text as a literal: showing it needs no memory of its own.
    dialogs_.ShowError(Text == OutOfMemoryText ? QStringLiteral("Не хватает памяти.")
                                               : QString::fromUtf8(Text));
}

void ShowHandlerError(IDialogs& dialogs, const char* utf8Text) noexcept {
    TDialogsErrorBox box(dialogs);
    ShowHandlerError(static_cast<IErrorBox&>(box), utf8Text);
}

int BoxWidthForCaption(const QString& caption) {
    // The window manager draws the caption in a title font of its own, which no program can ask
    // for: a bold one a little larger than ours is a safe guess (window managers use 8 to 11
    // points). Beside it the bar holds the window's icon and three buttons, each about as wide
    // as the bar is high.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (font.pointSizeF() > 0 && font.pointSizeF() < 11)
        font.setPointSizeF(11);
    const QFontMetrics metrics(font);
    const int barHeight = metrics.height() + 8;
    return metrics.horizontalAdvance(caption) + 4 * barHeight + 2 * metrics.height();
}

namespace {

// A box of the program: centred on the screen with its frame, and wide enough for its caption.
// Qt would place a box without a parent by a guess of the frame (40 pixels of caption when it
// knows none, which puts the box 50 pixels above the middle without a window manager) and make
// room for a short title bar only.
class TProgramBox : public QMessageBox {
public:
    TProgramBox(Icon icon, const QString& text)
        : QMessageBox(icon, ApplicationTitle(), text, QMessageBox::Ok) {
        // It stays on top because the result window does, and a box hidden beneath it would
        // block the program unseen.
        setWindowFlag(Qt::WindowStaysOnTopHint);
        setWindowModality(Qt::ApplicationModal);
        // A row across the whole grid holds the box at the caption's width. QMessageBox builds
        // its grid anew only when its icon or texts change, which they do not after this.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            const QMargins margins = grid->contentsMargins();
            const int width = BoxWidthForCaption(windowTitle()) - margins.left() - margins.right();
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        centring_.Prepare();
    }

protected:
    void showEvent(QShowEvent* event) override {
        // QMessageBox gives the box its final size here.
        QMessageBox::showEvent(event);
        centring_.Shown();
    }
    void moveEvent(QMoveEvent* event) override {
        QMessageBox::moveEvent(event);
        centring_.MovedOrResized();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        centring_.MovedOrResized();
    }
    bool event(QEvent* event) override {
        centring_.Event(event);
        return QMessageBox::event(event);
    }

private:
    TScreenCentring centring_{*this};
};

void ShowBox(QMessageBox::Icon icon, const QString& text) {
    TProgramBox box(icon, text);
    box.exec();
}

} // namespace

void TQtDialogs::ShowMessage(const QString& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void TQtDialogs::ShowError(const QString& text) {
    ShowBox(QMessageBox::Critical, text);
}

std::optional<QString> TQtDialogs::GetOpenFileName(QWidget* parent, const QString& startDir) {
    return ExecOpenDialog(parent, startDir);
}

std::optional<TPupilName> TQtDialogs::AskPupilName(QWidget* parent) {
    return ExecPupilNameDialog(parent);
}
