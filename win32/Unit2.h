// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The testing window: the test's name, the current question with its four answers, the number and
// the total, the answer boxes а, б, в, г and the confirm button. Its handlers forward to the
// pupil's flow: the first activation starts the run, a box or a key picks, the button or Enter
// confirms, closing ends the program and wipes the working copy. On a screen smaller than the
// drawn layout the whole layout is scaled down to fit.

#include "win32/Forms.h"

#include <string>

class TWinProgram;

class TWinForm2 : public TWinForm {
public:
    explicit TWinForm2(TWinProgram& program);
    // Shows the window maximised; the test run starts when it first becomes active.
    void OpenFromStartWindow();

    // Handlers.
    void FormActivate();
    void StaticTextClick(int k);
    void Button1Click();
    void FormClose();

    // The answer (1 to 4) a key of the keyboard picks, 0 for none: the digits of the main row
    // and the keypad, by key or by the key's place whatever the layout, and the letters а, б, в,
    // г, as the pupil's flow reads a key.
    static int AnswerForKey(UINT message, WPARAM wParam, LPARAM lParam);
    // The keys of the testing window, taken before the focused button sees them.
    bool PreTranslate(const MSG& message);

    // The fields the flow and the run write.
    void SetAnswer(int k, const std::wstring& text);
    void ShowAnswerColors(int picked);
    // After a failed start: the boxes and the button take no answer.
    void RefuseAnswers();
    // A timed test's countdown: the label made and the window's timer started the first time.
    void SetTimeLeft(const std::wstring& text);
    // Told to a screen reader at once (5 minutes and 1 minute left).
    void AnnounceTimeLeft(const std::wstring& text);
    // A lesson's quiet line at the window's foot, grey (empty: gone), as the Qt window's.
    void SetQuietLine(const std::wstring& text);

    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ScaleLayout();
    void PlaceQuietLine();

    TWinProgram& program_;
    bool armed_ = false;
    bool timed_ = false;
    HWND quietLine_ = nullptr;
    HFONT quietFont_ = nullptr;
};
