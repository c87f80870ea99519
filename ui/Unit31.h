// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result window: the summary and the grade on the left, the pie chart of right against
// wrong answers on the right, the log of the wrong answers below. The test run fills the wrong
// list, the log and the chart while the window is still hidden; the summary and the grade are
// computed by the core when the window appears. Closing it ends the program.

#include "ui/Controls.h"
#include "ui/LayoutTables.h"

#include <QWidget>

class QChart;
class QChartView;
class QPieSeries;
class QPlainTextEdit;
class TFirstActivation;
class TProgram;

class TForm31 : public QWidget {
    Q_OBJECT
public:
    explicit TForm31(TProgram& program);

    // The hand-over after the last answer: centred on the main window the first time, on top,
    // already at its final height (shrunk when the log is hidden).
    void ShowFromTestRun();
    // The class journal's quiet line, shown below the layout by ShowFromTestRun; empty for none.
    void SetJournalLine(const QString& line) { journalLine_ = line; }
    // The line that the time ran out, shown above the journal's; empty for none.
    void SetTimeOutLine(const QString& line) { timeOutLine_ = line; }

    // Handlers.
    void FormActivate();
    void FormClose();
    void ShowSummary();

    // The chart data the test run sends after each answer.
    void ClearChart();
    void AddChartSlice(double value, const QString& name, QColor color);

    // A slice's mark: its share of the whole in the form "##0.## %" with a decimal comma.
    static QString PercentText(double percent);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    TBevel* Bevel1;
    TBevel* Bevel2;
    TBevel* Bevel3;
    TBevel* Bevel4;
    TBevel* Bevel5;
    TBevel* Bevel6;
    QChartView* Chart1;
    QPieSeries* Series1;
    QPlainTextEdit* Memo1;
    QLabel* JournalLine = nullptr; // only when there is a line
    QLabel* TimeOutLine = nullptr; // only when the time ran out

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void SetUpWindow();
    void CreateControls();
    void SetUpChart();
    void ConnectHandlers();
    void ArrangeSlices();
    void KeepMarksOffThePie();
    void FitHeightToLog();
    QMargins Frame() const;
    void ApplyOuterHeight();
    void AddJournalLine();
    QLabel* AddLine(const QString& name, const QString& text, int fontPx, QColor color);

    TProgram& program_;
    TControls controls_;
    QChart* chart_ = nullptr;
    TFirstActivation* firstActivation_ = nullptr; // owned by the window
    bool shownBefore_ = false;
    int outerHeight_ = 0; // 0: as designed
    QPoint placedAt_;     // where ShowFromTestRun put the frame's top left corner
    QString journalLine_;
    QString timeOutLine_;
};
