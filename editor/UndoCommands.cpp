// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/UndoCommands.h"

#include "editor/EditorWindow.h"

#include <utility>

// Makes edits of the test undoable: each command's redo and undo hand the change to an Apply
// method of the window. The state before is taken in the constructor, from the window or the
// caller, so a command must be built before its edit is applied; QUndoStack::push then calls redo.
// Changing one question keeps just its saved lines, or a copy of the whole test when
// SaveQuestionLines gives none. The window is held by reference and must outlive the commands.
TSetQuestionCommand::TSetQuestionCommand(TEditorWindow& window, int index, TTestQuestion after,
                                         const QString& text, int typingRun)
    : QUndoCommand(text), window_(window), index_(index),
      beforeLines_(window.Document().SaveQuestionLines(static_cast<std::size_t>(index))),
      after_(std::move(after)), typingRun_(typingRun) {
    if (!beforeLines_)
        beforeTest_ = window.Document();
}

void TSetQuestionCommand::redo() {
    window_.ApplySetQuestion(index_, after_);
}

void TSetQuestionCommand::undo() {
    if (beforeLines_)
        window_.ApplyQuestionLines(index_, *beforeLines_);
    else
        window_.ApplyDocument(*beforeTest_, index_);
}

// The cast relies on QUndoStack offering only commands with the same id. Three keys typed in one
// question within one typingRun end as one command, undone in one step.
bool TSetQuestionCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const TSetQuestionCommand*>(other);
    if (next->index_ != index_ || next->typingRun_ != typingRun_)
        return false;
    after_ = next->after_; // the lines before stay those before the first key
    return true;
}

TInsertQuestionCommand::TInsertQuestionCommand(TEditorWindow& window, int index,
                                               TTestQuestion question, const QString& text)
    : QUndoCommand(text), window_(window), index_(index), question_(std::move(question)),
      before_(window.Document()), selectBefore_(window.CurrentQuestion()) {}

void TInsertQuestionCommand::redo() {
    window_.ApplyInsert(index_, question_);
}

// A negative selectBefore_ means no question was selected, so index_ is passed instead.
void TInsertQuestionCommand::undo() {
    window_.ApplyDocument(before_, selectBefore_ >= 0 ? selectBefore_ : index_);
}

TWholeTestCommand::TWholeTestCommand(TEditorWindow& window, TTestDocument before,
                                     TTestDocument after, int selectBefore, int selectAfter,
                                     const QString& text)
    : QUndoCommand(text), window_(window), before_(std::move(before)), after_(std::move(after)),
      selectBefore_(selectBefore), selectAfter_(selectAfter) {}

void TWholeTestCommand::redo() {
    window_.ApplyDocument(after_, selectAfter_);
}

void TWholeTestCommand::undo() {
    window_.ApplyDocument(before_, selectBefore_);
}

TMoveQuestionCommand::TMoveQuestionCommand(TEditorWindow& window, int from, int to)
    : QUndoCommand(QStringLiteral("перемещение вопроса")), window_(window), from_(from), to_(to),
      before_(window.Document()) {}

void TMoveQuestionCommand::redo() {
    window_.ApplyMove(from_, to_);
}

// Puts back the copy taken before the move instead of moving from to_ to from_, and selects the
// question at its old index.
void TMoveQuestionCommand::undo() {
    window_.ApplyDocument(before_, from_);
}
