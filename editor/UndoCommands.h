// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's steps on its undo stack: a question changed, a question added, the whole test put
// back (a question deleted, an import) and a question moved. Each does and undoes its step
// through the window's Apply functions, which change the test and show the change.

#include "core/format/TestDocument.h"

#include <QString>
#include <QUndoCommand>

class TEditorWindow;

// One question changed: typing in one of its fields (one step per run of typing in that field,
// as a text editor undoes it), or its right answer.
class TSetQuestionCommand : public QUndoCommand {
public:
    static constexpr int TypingId = 1;

    TSetQuestionCommand(TEditorWindow& window, int index, TTestQuestion before, TTestQuestion after,
                        const QString& text, int typingRun = -1);

    void redo() override;
    void undo() override;
    int id() const override { return typingRun_ >= 0 ? TypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    TEditorWindow& window_;
    int index_;
    TTestQuestion before_;
    TTestQuestion after_;
    int typingRun_;
};

// A question added, or a copy of one put after it.
class TInsertQuestionCommand : public QUndoCommand {
public:
    TInsertQuestionCommand(TEditorWindow& window, int index, TTestQuestion question,
                           const QString& text);
    void redo() override;
    void undo() override;

private:
    TEditorWindow& window_;
    int index_;
    TTestQuestion question_;
};

// A step that is undone by putting the whole test back as it was: a question deleted (with any
// lines of its section the editor does not show) and an import.
class TWholeTestCommand : public QUndoCommand {
public:
    TWholeTestCommand(TEditorWindow& window, TTestDocument before, TTestDocument after,
                      int selectBefore, int selectAfter, const QString& text);
    void redo() override;
    void undo() override;

private:
    TEditorWindow& window_;
    TTestDocument before_;
    TTestDocument after_;
    int selectBefore_;
    int selectAfter_;
};

class TMoveQuestionCommand : public QUndoCommand {
public:
    TMoveQuestionCommand(TEditorWindow& window, int from, int to);
    void redo() override;
    void undo() override;

private:
    TEditorWindow& window_;
    int from_;
    int to_;
};
