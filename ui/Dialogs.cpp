// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Dialogs.h"

#include "ui/Look.h"
#include "ui/OpenDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>

#include <optional>

QString ApplicationTitle() {
    return QStringLiteral("Ученик - Viradava");
}

QString OutOfMemoryText() {
    // A literal: showing it needs no memory of its own.
    return QStringLiteral("Не хватает памяти.");
}

QString TestFileFilter() {
    return QStringLiteral("Файлы тестов (*.t4t)");
}

void ShowHandlerError(IDialogs& dialogs, const QString& text) noexcept {
    try {
        dialogs.ShowError(text);
    } catch (const std::bad_alloc&) {
        try {
            dialogs.ShowError(OutOfMemoryText());
        } catch (...) {
            // Not even the short box could be shown; the handler ends all the same.
        }
    } catch (...) {
        // The box itself failed: there is nowhere left to report it.
    }
}

void ShowHandlerError(IDialogs& dialogs, const char* utf8Text) noexcept {
    try {
        ShowHandlerError(dialogs, QString::fromUtf8(utf8Text));
    } catch (...) {
        // Only the text's own copy can fail here, for want of memory.
        ShowHandlerError(dialogs, OutOfMemoryText());
    }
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

// The frame that the window manager puts round a top-level window, as far as it is known before
// the box is framed itself: that of another window of the program that the window manager has
// framed, a visible one first. A maximised window is the last choice, as window managers take
// the borders off it. None without a window manager.
QMargins FrameOfOtherWindows(const QWidget* box) {
    std::optional<QMargins> maximised;
    std::optional<QMargins> hidden;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const std::optional<QMargins> margins = window != box ? FrameOf(window) : std::nullopt;
        if (!margins)
            continue;
        if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            maximised = maximised.value_or(*margins);
        else if (!window->isVisible())
            hidden = hidden.value_or(*margins);
        else
            return *margins;
    }
    return hidden.value_or(maximised.value_or(QMargins()));
}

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
        // A place of the box's own before it is shown: Qt then places it, not its frame, from
        // the start (a frame's place given before the frame is known comes out differently on
        // different window managers), and QDialog does not guess a place of its own. Centre
        // gives the real one.
        setGeometry(geometry());
    }

protected:
    void showEvent(QShowEvent* event) override {
        // QMessageBox gives the box its final size here.
        QMessageBox::showEvent(event);
        Centre(FrameOfOtherWindows(this));
    }
    void moveEvent(QMoveEvent* event) override {
        QMessageBox::moveEvent(event);
        CentreAgainWhenFramed();
    }
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        CentreAgainWhenFramed();
    }
    bool event(QEvent* event) override {
        // Active, the box has been framed; its own frame is known now at the latest.
        if (event->type() == QEvent::WindowActivate)
            CentreAgainWhenFramed();
        return QMessageBox::event(event);
    }

private:
    // Places the box so that, with this frame round it, the frame's middle is the screen's. It
    // places the box itself inside the frame rather than the frame: before the window manager
    // has framed the box, Qt cannot place a frame it does not know, and window managers differ
    // in what they make of such a place (Openbox keeps the box there and puts the frame round it).
    void Centre(const QMargins& frame) {
        const QScreen* screen = QApplication::activeWindow() != nullptr
                                    ? QApplication::activeWindow()->screen()
                                    : this->screen();
        const QRect area = screen->availableGeometry();
        const QSize outer = size().grownBy(frame);
        centredOuter_ = outer;
        const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                                  area.y() + (area.height() - outer.height()) / 2);
        setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
    }

    // Once the window manager has framed the box, its frame is known; a guess that was wrong
    // is put right. Until then the box has no frame of its own to go by (and while it is being
    // framed, what Qt reports may be no frame at all). The pupil's own moves change no size and
    // are left alone.
    void CentreAgainWhenFramed() {
        if (!isVisible() || centredOuter_.isEmpty())
            return;
        const std::optional<QMargins> frame = FrameOf(this);
        if (frame && size().grownBy(*frame) != centredOuter_)
            Centre(*frame);
    }

    QSize centredOuter_;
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
