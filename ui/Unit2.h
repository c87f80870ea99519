// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The testing window: the test's name, the current question with its four answers, the number
// and the total, the answer boxes а, б, в, г and the confirm button. Opening it from the start
// window starts the test run; after a failed start the boxes and the button take no answer.
// Closing it ends the program and wipes the working copy. On a screen smaller than the drawn
// layout the whole layout is scaled down to fit. A window made without a program belongs to no
// test run: it shows what it is given and takes no answer (the teachers' editor previews a test
// in it).

#include "ui/Controls.h"
#include "ui/LayoutTables.h"

#include <QFrame>
#include <QWidget>

#include <array>
#include <memory>

class QKeyEvent;
class QTimer;
class QPushButton;
class TFirstActivation;
class IDialogs;
class TProgram;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(TProgram& program);
    // A window of no test run: picking a box or confirming does nothing, closing it ends nothing.
    TForm2();
    ~TForm2() override;

    // Shows the window maximised; the test run starts when it first becomes active.
    void OpenFromStartWindow();

    // Handlers.
    void FormActivate();
    void StaticText1Click() { StaticTextClick(1); }
    void StaticText2Click() { StaticTextClick(2); }
    void StaticText3Click() { StaticTextClick(3); }
    void StaticText4Click() { StaticTextClick(4); }
    void Button1Click();
    void FormClose();

    // The fields the test run writes.
    void SetTestName(const QString& name, const QString& hint);
    void SetTotal(const QString& text);
    void SetCurrentNumber(const QString& text);
    void SetQuestion(const QString& text);
    void SetAnswer(int k, const QString& text);

    // Fits the layout into a client area of this size: unscaled when the drawn layout fits,
    // otherwise scaled down uniformly. Returns the factor used.
    double ScaleLayout(QSize clientSize);
    // The size the drawn layout needs.
    static QSize DrawnSize();
    // The answer (1 to 4) a key picks, 0 for none: the digits of the main row and the keypad,
    // by key or, on X11, by the key's place whatever the layout, and the letters а, б, в, г.
    static int AnswerForKey(const QKeyEvent& event);
    // Colours answer k (1 to 4) as the pupil's pick is coloured, 0 for none: in a window of no
    // test run it marks the right answer.
    void MarkAnswer(int k) { ShowAnswerColors(k); }
    // After a failed start: the boxes and the button take no answer.
    void RefuseAnswers();
    // A lesson's quiet line at the foot of the window (a lost connection); empty hides it. The
    // label is made the first time there is a line.
    void SetQuietLine(const QString& text);
    QLabel* QuietLine = nullptr;
    // A timed test's countdown: the label made and the window's clock started the first time.
    void SetTimeLeft(const QString& text);
    // Told to a screen reader at once (5 minutes and 1 minute left).
    void AnnounceTimeLeft(const QString& text);

    QLabel* Label11;
    QFrame* GroupBox1;
    TMemoText* Memo1;
    QFrame* GroupBox2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    TMemoText* Memo2;
    TMemoText* Memo3;
    TMemoText* Memo4;
    TMemoText* Memo5;
    TBevel* Bevel1;
    TBevel* Bevel3;
    TBevel* Bevel4;
    QFrame* GroupBox3;
    QLabel* Label7;
    QLabel* Label9;
    TStaticText* StaticText1;
    TStaticText* StaticText2;
    TStaticText* StaticText3;
    TStaticText* StaticText4;
    QPushButton* Button1;
    std::array<TStaticText*, 4> AnswerBoxes;
    std::array<TMemoText*, 4> AnswerMemos;
    QLabel* TimeLeft = nullptr; // only in a timed test

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpWindow();
    void CreateControls();
    void ConnectHandlers();
    void StaticTextClick(int k);
    void ShowAnswerColors(int picked);
    void PlaceQuietLine();
    bool HandleKey(QKeyEvent& event);
    IDialogs& Dialogs();

    TProgram* program_ = nullptr;          // none in a window of no test run
    std::unique_ptr<IDialogs> ownDialogs_; // the error box of a window of no test run
    TControls controls_;
    TControls timeControls_;                      // TimeLeft, in GroupBox3
    QTimer* clock_ = nullptr;                     // ticks for a timed test only
    TFirstActivation* firstActivation_ = nullptr; // owned by the window
    double scale_ = 1.0;
};
