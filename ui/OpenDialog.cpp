// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OpenDialog.h"

#include "ui/Dialogs.h"

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <algorithm>
#include <iterator>

namespace {

// The columns of Qt's file model.
constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
constexpr int DateColumn = 3;

// Qt's file model writes sizes and dates in the system's locale, which is the account's and may
// be English or plain C; the dialog shows them in the program's, as on a Russian account.
class TRussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr ||
            (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == DateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no size to show.
        if (files->isDir(source))
            return QIdentityProxyModel::data(index, role);
        return RussianFileSize(files->size(source));
    }
};

// The width a cell of the view needs for this text, as its delegate measures it.
int CellWidth(const QAbstractItemView& view, const QString& text) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(view.font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

// The widest texts a column shows: sizes just below each unit, a date with two-digit day and
// month, the types a test file and a folder are shown with.
QStringList SampleTexts(int column, const QFileDialog& dialog) {
    const QLocale locale;
    switch (column) {
    case SizeColumn: {
        QStringList sizes;
        for (qint64 size = 1023; size < (qint64{1} << 50); size = size * 1024 + 1023)
            sizes << RussianFileSize(size);
        return sizes;
    }
    case TypeColumn: {
        // What a test file is shown as: a test where the program's file type is installed,
        // otherwise taken by its bytes for a scrambled file, a plain text that was never
        // scrambled, an empty file.
        QStringList types;
        const QMimeDatabase mimeTypes;
        for (const char* name : {"application/x-viradava-test", "application/octet-stream",
                                 "text/plain", "application/x-zerosize"})
            types << mimeTypes.mimeTypeForName(QString::fromLatin1(name)).comment();
        if (const QAbstractFileIconProvider* icons = dialog.iconProvider())
            types << icons->type(QFileInfo(dialog.directory().absolutePath()));
        return types;
    }
    case DateColumn:
        return {
            locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat)};
    default:
        return {};
    }
}

// Qt sizes the columns for English samples ("128.88 GB", "10/29/81 02:02PM"), which cuts the
// Russian texts: each column grows to its widest text. The dialog grows to match when it is
// shown (FitColumns).
void WidenColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    QHeaderView* header = view->header();
    for (const int column : {SizeColumn, TypeColumn, DateColumn}) {
        if (column >= header->count() || header->isSectionHidden(column))
            continue;
        int needed = header->sectionSizeHint(column);
        for (const QString& text : SampleTexts(column, dialog))
            needed = std::max(needed, CellWidth(*view, text));
        if (needed > header->sectionSize(column))
            header->resizeSection(column, needed);
    }
}

// Makes the dialog as much wider, evenly to both sides, as the columns need beyond the view's
// width, so that none is hidden behind a scroll bar, also when a list too long for the view
// brings up the upright one.
void FitColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    int missing = view->header()->length() - view->viewport()->width();
    if (!view->verticalScrollBar()->isVisible())
        missing += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    if (missing > 0)
        dialog.setGeometry(dialog.geometry().adjusted(-missing / 2, 0, missing - missing / 2, 0));
}

} // namespace

QString RussianFileSize(qint64 bytes) {
    // The units as a Russian desktop writes them; Qt writes «KiB» in Latin letters and «байты»
    // for a few bytes, in every number.
    static constexpr const char16_t* Units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ", u"ПБ", u"ЭБ"};
    const QLocale locale;
    if (bytes < 1024)
        return locale.toString(bytes) + QStringLiteral(" байт");
    int unit = 0;
    double value = static_cast<double>(bytes) / 1024;
    while (value >= 1024 && unit + 1 < static_cast<int>(std::size(Units))) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', 2) + u' ' + QString::fromUtf16(Units[unit]);
}

TOpenDialog::TOpenDialog(QWidget* parent, const QString& startDir)
    : QFileDialog(parent, QString(), startDir, TestFileFilter()) {
    // Qt's own dialog rather than the desktop's, which would speak the account's language and
    // leave the columns to its own taste.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Any name, not only one that exists: Qt would answer a missing name with a box of its own
    // and keep the dialog open, and the pupil would never read the program's message.
    setFileMode(QFileDialog::AnyFile);
    setProxyModel(new TRussianFileColumns(this));
    WidenColumns(*this);
}

void TOpenDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    // Only now, laid out and not yet on the screen, do the view and its columns know their
    // widths: the columns the pupil widened last time come back with the dialog's settings,
    // the dialog's own size does not.
    FitColumns(*this);
}

void TOpenDialog::accept() {
    const QStringList chosen = selectedFiles();
    QFileDialog::accept();
    // Taking any name, Qt opens a folder typed into the name field but leaves its name there,
    // where the next name typed would be added to it; the field is emptied, as Qt does when it
    // takes existing files only.
    if (isVisible() && chosen.size() == 1 && QFileInfo(chosen.constFirst()).isDir()) {
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
    }
}

std::optional<QString> ExecOpenDialog(QWidget* parent, const QString& startDir) {
    // One dialog for the window's life, hidden between uses: a file dialog saves its settings
    // when it is destroyed and waits for the disk to take them, which would fall right between
    // the pupil's choice and the first question. Each use starts as a new dialog would.
    static QPointer<TOpenDialog> kept;
    if (kept.isNull() || kept->parentWidget() != parent) {
        kept = new TOpenDialog(parent, startDir);
    } else {
        kept->setDirectory(startDir);
        if (auto* edit = kept->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
    }
    TOpenDialog& dialog = *kept;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString fileName = dialog.selectedFiles().value(0);
    if (fileName.isEmpty())
        return std::nullopt;
    return fileName;
}
