// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces the editor window is made of: the list of questions over the open test, which moves
// a question when the teacher drags it, and the one-line text box of a question, which wraps its
// text but takes no line break (a value of a test is one line).

#include "core/format/TestDocument.h"

#include <QAbstractListModel>
#include <QPlainTextEdit>

#include <functional>

// The list's line of question `index` (0-based): its number and the start of its text.
QString QuestionListLine(const TTestDocument& document, std::size_t index);

class TQuestionListModel : public QAbstractListModel {
public:
    // onMove(from, to) is asked to move a dragged question so that it stands at `to`; the model
    // itself changes nothing, the window does the move as an edit it can undo.
    TQuestionListModel(const TTestDocument& document, std::function<void(int, int)> onMove,
                       QObject* parent);

    // The test changed its questions: every line is read afresh.
    void Reset();
    // One question changed its text.
    void RowChanged(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    const TTestDocument& document_;
    std::function<void(int, int)> onMove_;
};

// A wrapping text box for one line: Enter goes on to the next field, and a line break pasted in
// becomes a blank. Its own undo is off: the window undoes every edit.
class TOneLineTextEdit : public QPlainTextEdit {
public:
    explicit TOneLineTextEdit(QWidget* parent);

    // What a paste or a drop puts in.
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A value of a test holds no line break: each break (CR, LF, CRLF, and the others Unicode knows)
// becomes one blank.
QString OneLine(const QString& text);
