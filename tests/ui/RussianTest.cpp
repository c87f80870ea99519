// SPDX-License-Identifier: GPL-3.0-or-later
// The program is Russian whatever the account's locale: Qt's own texts, dates and numbers, and
// the open dialog with its sizes, types and dates in columns wide enough for them. CTest also
// runs these in the C locale with an English language list (tests/ui/CMakeLists.txt).

#include "tests/ui/ModalDriver.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/OpenDialog.h"

#include <QDateTime>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <limits>
#include <map>

namespace {

const QLocale Russian(QLocale::Russian, QLocale::Russia);

struct TCell {
    QString Text;
    int Needed = 0; // the width the view's delegate asks for the text
    int Width = 0;  // the column's
};

// What the dialog's detail view shows: the cells of each row by name, column 1 to 3.
struct TDialogView {
    QString Caption;
    std::map<QString, std::array<TCell, 3>> Rows;
    std::array<int, 3> HeaderNeeded{};
    std::array<int, 3> HeaderWidth{};
    int HeaderLength = 0;
    int ViewportWidth = 0;
    bool ScrollsSideways = false;
};

// Reads the view once the folder's rows are all there with their dates.
TDialogView ReadDialogView(QFileDialog& dialog, int rows) {
    TDialogView seen;
    seen.Caption = dialog.windowTitle();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) {
        ADD_FAILURE() << "no detail view";
        return seen;
    }
    const QAbstractItemModel* model = view->model();
    // The file model reads the folder, and then each file's details, in a thread of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (model->rowCount(view->rootIndex()) != rows)
            return false;
        for (int row = 0; row < rows; ++row) {
            if (model->index(row, 3, view->rootIndex()).data().toString().isEmpty())
                return false;
        }
        return true;
    }));
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    QHeaderView* header = view->header();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex name = model->index(row, 0, view->rootIndex());
        auto& cells = seen.Rows[name.data().toString()];
        for (int column = 1; column <= 3; ++column) {
            const QModelIndex index = name.siblingAtColumn(column);
            TCell& cell = cells[static_cast<std::size_t>(column - 1)];
            cell.Text = index.data().toString();
            cell.Needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
            cell.Width = header->sectionSize(column);
        }
    }
    for (int column = 1; column <= 3; ++column) {
        seen.HeaderNeeded[static_cast<std::size_t>(column - 1)] = header->sectionSizeHint(column);
        seen.HeaderWidth[static_cast<std::size_t>(column - 1)] = header->sectionSize(column);
    }
    seen.HeaderLength = header->length();
    seen.ViewportWidth = view->viewport()->width();
    seen.ScrollsSideways = view->horizontalScrollBar()->isVisible();
    return seen;
}

// What the pupil should read in the dialog's view of the folder made below.
void ExpectRussianInFull(const TDialogView& seen, const TTempDir& dir) {
    EXPECT_EQ(seen.Caption, "Открыть");
    ASSERT_EQ(seen.Rows.size(), 4u);
    const auto lastModified = [&](const char* name) {
        return Russian.toString(QFileInfo(QString::fromStdString(dir / name)).lastModified(),
                                QLocale::ShortFormat);
    };
    struct TExpected {
        const char* Name;
        QString Size;
        QString Type;
        QString Date;
    };
    // Where the program is installed, its file type names every test; elsewhere a test is
    // taken by its bytes.
    const bool installed = QMimeDatabase().mimeTypeForName("application/x-viradava-test").isValid();
    const QString testType = installed ? "Тест Viradava" : "Неизвестно";
    const QString textType = installed ? "Тест Viradava" : "Текстовый документ";
    const TExpected expected[] = {
        {"Папка", "", "Папка", lastModified("Папка")},
        {"маленький.t4t", QString::fromUtf16(u"1\u00A0023 байт"), testType,
         lastModified("маленький.t4t")},
        {"большой.t4t", QString::fromUtf16(u"1\u00A0024,00 КБ"), testType,
         lastModified("большой.t4t")},
        {"текст.t4t", RussianFileSize(static_cast<qint64>(TwoQuestions(2).size())), textType,
         lastModified("текст.t4t")},
    };
    for (const TExpected& row : expected) {
        SCOPED_TRACE(row.Name);
        const auto found = seen.Rows.find(QString::fromUtf8(row.Name));
        ASSERT_NE(found, seen.Rows.end());
        const auto& cells = found->second;
        EXPECT_EQ(cells[0].Text, row.Size);
        EXPECT_EQ(cells[1].Text, row.Type);
        EXPECT_EQ(cells[2].Text, row.Date);
        for (const TCell& cell : cells) {
            SCOPED_TRACE(cell.Text.toStdString());
            EXPECT_LE(cell.Needed, cell.Width);
        }
    }
    for (std::size_t column = 0; column < 3; ++column)
        EXPECT_LE(seen.HeaderNeeded[column], seen.HeaderWidth[column]) << column + 1;
    // The columns fit the view side by side: nothing of them hides beyond its edge.
    EXPECT_LE(seen.HeaderLength, seen.ViewportWidth);
    EXPECT_FALSE(seen.ScrollsSideways);
}

} // namespace

TEST(RussianLanguage, QtsTextsDatesAndNumbersAreRussian) {
    UseRussianLanguage();
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    EXPECT_EQ(QLocale().toString(2.5), "2,5");
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 22), QLocale::ShortFormat), "22.12.2026");
    // Qt's own catalogue: the open dialog's caption and the boxes' buttons.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "Открыть");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
    // And what it lacks: the type of a folder.
    EXPECT_EQ(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        "Папка");
}

TEST(RussianLanguage, TheOpenDialogShowsSizesTypesAndDatesInRussianAndInFull) {
    UseRussianLanguage();
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / "Папка");
    std::string scrambled(1023, '\0');
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(i * 37);
    WriteBytes(dir / "маленький.t4t", scrambled);
    // A test never scrambled is taken for a text document, a longer type.
    WriteBytes(dir / "текст.t4t", TwoQuestions(2));
    // The widest size of all: just below a mebibyte, «1 024,00 КБ».
    WriteBytes(dir / "большой.t4t", "");
    std::filesystem::resize_file(dir / "большой.t4t", 1024 * 1024 - 1);

    // The second time the dialog brings back the columns of the first from its settings.
    for (const char* time : {"first", "second"}) {
        SCOPED_TRACE(time);
        TDialogView seen;
        TModalDriver driver([&](QFileDialog& dialog, int) {
            seen = ReadDialogView(dialog, 4);
            dialog.reject();
        });
        TQtDialogs dialogs;
        EXPECT_FALSE(dialogs.GetOpenFileName(nullptr, QString::fromStdString(dir.Path().string())));
        ExpectRussianInFull(seen, dir);
    }
}

TEST(RussianLanguage, FileSizesAreWrittenWithRussianUnits) {
    UseRussianLanguage();
    // Russian groups digits with a no-break space and writes a decimal comma.
    const struct {
        qint64 Bytes;
        const char16_t* Text;
    } cases[] = {
        {0, u"0 байт"},
        {1, u"1 байт"},
        {1023, u"1\u00A0023 байт"},
        {1024, u"1,00 КБ"},
        {2970, u"2,90 КБ"},
        {1024 * 1024 - 1, u"1\u00A0024,00 КБ"},
        {1024 * 1024, u"1,00 МБ"},
        {qint64{5} << 30, u"5,00 ГБ"},
        {qint64{3} << 40, u"3,00 ТБ"},
        {qint64{1} << 50, u"1,00 ПБ"},
        {std::numeric_limits<qint64>::max(), u"8,00 ЭБ"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(RussianFileSize(row.Bytes), QString::fromUtf16(row.Text)) << row.Bytes;
}
