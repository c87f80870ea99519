// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorWidgets.h"

#include <QKeyEvent>
#include <QMimeData>

namespace {

// Shows the questions of a test as a flat list and takes the one-line text of a question. The list
// model reads the document through a reference and keeps no copy, so whoever changes the document
// must call Reset or RowChanged afterwards. A drag carries the row number under this MIME type;
// dropMimeData works out the target place and hands both to onMove_, leaving the change to the
// owner. The text box turns pasted line breaks into blanks through OneLine.
const QString QuestionRowMime = QStringLiteral("application/x-viradava-question-row");

// How much of a question the list shows.
constexpr int ListTextLength = 60;

} // namespace

QString OneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The CR of a pair is skipped and its LF gives the blank, so "а\r\nб" becomes "а б"; a
        // lone CR falls through and gives its own blank.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue; // CRLF is one break
        const bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
                               c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) ||
                               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        line += lineBreak ? QLatin1Char(' ') : c;
    }
    return line;
}

QString QuestionListLine(const TTestDocument& document, std::size_t index) {
    const QString text = QString::fromStdString(document.Question(index).Question).simplified();
    QString shown = text.isEmpty() ? QStringLiteral("(нет текста)") : text;
    if (shown.size() > ListTextLength)
        shown = shown.left(ListTextLength - 1) + QChar(0x2026);
    // The text goes in last, so a "%1" inside a question is not taken for a placeholder.
    return QStringLiteral("%1. %2").arg(index + 1).arg(shown);
}

TQuestionListModel::TQuestionListModel(const TTestDocument& document,
                                       std::function<void(int, int)> onMove, QObject* parent)
    : QAbstractListModel(parent), document_(document), onMove_(std::move(onMove)) {}

// A reset also drops the view's current line, so the caller has to select a question again.
void TQuestionListModel::Reset() {
    beginResetModel();
    endResetModel();
}

void TQuestionListModel::RowChanged(int row) {
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int TQuestionListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a line has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(document_.QuestionCount());
}

QVariant TQuestionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QuestionListLine(document_, row);
    // The tooltip and the screen reader get the full text that the line may cut short.
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return QString::fromStdString(document_.Question(row).Question);
    default:
        return {};
    }
}

Qt::ItemFlags TQuestionListModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Between the lines (an invalid index) a dragged question can be dropped too.
    return index.isValid() ? flags | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                           : flags | Qt::ItemIsDropEnabled;
}

Qt::DropActions TQuestionListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QStringList TQuestionListModel::mimeTypes() const {
    return {QuestionRowMime};
}

QMimeData* TQuestionListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // The row travels as decimal text, which dropMimeData parses back. The view selects single
    // lines, so the front index is the dragged one.
    data->setData(QuestionRowMime, QByteArray::number(indexes.front().row()));
    return data;
}

bool TQuestionListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                         const QModelIndex&) const {
    // Looks at the format alone; the row number inside is checked when the drop happens.
    return data != nullptr && action == Qt::MoveAction && data->hasFormat(QuestionRowMime);
}

bool TQuestionListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                      const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, 0, parent))
        return false;
    bool ok = false;
    const int from = data->data(QuestionRowMime).toInt(&ok);
    const int count = rowCount();
    if (!ok || from < 0 || from >= count)
        return false;
    int to = 0;
    if (parent.isValid()) {
        // Dropped onto a line: the question takes that line's place.
        to = parent.row();
    } else {
        // Between lines: row is the place counted before the drag took the question out; -1
        // past the end.
        const int before = row < 0 || row > count ? count : row;
        // Taking the question out shifts the later ones up by one. Dragging row 1 to the gap
        // before row 4 gives 3; dragging row 3 to the gap before row 1 gives 1.
        to = before > from ? before - 1 : before;
    }
    if (to != from)
        onMove_(from, to);
    // Never true: the view would then take the dragged line out itself.
    return false;
}

TOneLineTextEdit::TOneLineTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab leaves the field instead of putting a tab character into the value.
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void TOneLineTextEdit::keyPressEvent(QKeyEvent* event) {
    // Shift+Enter moves on as well, since only Ctrl and Alt are let through to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        focusNextChild();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool TOneLineTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    // Only text is taken, so a drag of a question row, which carries no text, is refused here.
    return source->hasText();
}

void TOneLineTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasText())
        insertPlainText(OneLine(source->text()));
}
