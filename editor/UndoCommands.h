// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's steps on its undo stack: a question changed, a question added, the whole test put
// back (a question deleted, an import) and a question moved. Each does and undoes its step
// through the window's Apply functions, which change the test and show the change.

#include "core/format/TestDocument.h"

#include <QString>
#include <QUndoCommand>

#include <optional>

class TEditorWindow;

// One question changed: typing in one of its fields (one step per run of typing in that field,
// as a text editor undoes it), or its right answer. Undo gives back the very lines of the
// question's section, not a question written again: values in quotes, a Right of 0x03, keys the
// file lacked and ill-formed bytes come back as they were.
class TSetQuestionCommand : public QUndoCommand {
public:
    static constexpr int TypingId = 1;

    // Taken before the change: the test is the window's as it is now.
    TSetQuestionCommand(TEditorWindow& window, int index, TTestQuestion after, const QString& text,
                        int typingRun = -1);

    void redo() override;
    void undo() override;
    int id() const override { return typingRun_ >= 0 ? TypingId : -1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    TEditorWindow& window_;
    int index_;
    // The lines of the question's section; the whole test for a question that had none.
    std::optional<TTestDocument::TQuestionLines> beforeLines_;
    std::optional<TTestDocument> beforeTest_;
    TTestQuestion after_;
    int typingRun_;
};

// A question added, or a copy of one put after it; undone by putting back the test as it was,
// since the numbers of the questions after it and [INFO] changed too.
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
    TTestDocument before_;
    int selectBefore_;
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

// A question moved; undone by putting back the test as it was, since moving it back would gather
// the later sections of its name beside it.
class TMoveQuestionCommand : public QUndoCommand {
public:
    TMoveQuestionCommand(TEditorWindow& window, int from, int to);
    void redo() override;
    void undo() override;

private:
    TEditorWindow& window_;
    int from_;
    int to_;
    TTestDocument before_;
};
