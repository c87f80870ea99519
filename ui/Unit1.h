// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start window, the program's main window: it lets the pupil choose a test file, refuses a
// name that is not an existing regular file, saying which of the two it is, and hands the chosen
// path to the testing window. Closing it ends the program, also when another window closes it
// while it is hidden.

#include "ui/LayoutTables.h"

#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class TProgram;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TProgram& program);

    void ShowCentred();

    // The open dialog of FileOpen1, started by Button1 or Ctrl+O.
    void FileOpen1Execute();
    // The pupil confirmed the open dialog with this full file name.
    void FileOpen1Accept(const QString& fileName);

    QLabel* Label1;
    QPushButton* Button1;
    QObject* ActionList1;
    QAction* FileOpen1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpWindow();
    void CreateControls();
    void CreateActions();
    void ConnectHandlers();

    TProgram& program_;
    TControls controls_;
};
