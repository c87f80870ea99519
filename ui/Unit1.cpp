// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Unit1.h"

#include "ui/LayoutTables.h"
#include "ui/Program.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TForm1::TForm1(TProgram& program) : QWidget(nullptr), program_(program) {
    SetUpWindow();
    CreateControls();
    CreateActions();
    ConnectHandlers();
}

void TForm1::SetUpWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(Form1Window.Caption));
    // Single border, not resizable; the system menu (with its close item) and minimise only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Form1Window.Client);
    setAutoFillBackground(true);
    SetColor(this, QPalette::Window, QColor::fromRgba(Colors::White));
    setFont(ArialPx(Form1Window.FontPx));
}

void TForm1::CreateControls() {
    controls_ = BuildControls(this, Form1Layout(), font());
    Label1 = ControlNamed<QLabel>(controls_, "Label1");
    Button1 = ControlNamed<QPushButton>(controls_, "Button1");
}

// The open command as an action, so that the button and Ctrl+O run the same code.
void TForm1::CreateActions() {
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    FileOpen1 = new QAction(QStringLiteral("Открыть тест"), ActionList1);
    FileOpen1->setObjectName(QStringLiteral("FileOpen1"));
    FileOpen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    FileOpen1->setShortcutContext(Qt::WindowShortcut);
    addAction(FileOpen1);
}

void TForm1::ConnectHandlers() {
    connect(FileOpen1, &QAction::triggered, this, &TForm1::FileOpen1Execute);
    connect(Button1, &QPushButton::clicked, FileOpen1, &QAction::trigger);
}

void TForm1::ShowCentred() {
    const QRect desktop = screen()->availableGeometry();
    move(desktop.center() - QPoint(width() / 2, height() / 2));
    show();
    // Ctrl+O works at once, also where no window manager hands out the focus.
    activateWindow();
}

void TForm1::FileOpen1Execute() {
    Guarded(program_.Dialogs(), [this] {
        // A lesson's test is the server's: its box in the place of the file dialog.
        if (program_.Lesson().On()) {
            program_.Lesson().Open(this);
            return;
        }
        if (auto fileName = program_.Dialogs().GetOpenFileName(this, QDir::currentPath()))
            FileOpen1Accept(*fileName);
    });
}

void TForm1::FileOpen1Accept(const QString& fileName) {
    program_.Flow().TestChosen(QFile::encodeName(fileName).toStdString());
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    program_.EndProgram();
}
