// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LessonBox.h"

#include "ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Lets the pupil choose a lesson and type its code, and then shows a box to wait in. TLessonBox
// keeps its own copy of the lessons beside the list widget, row for row, so that Chosen can turn
// the current row into a lesson. A change of row or code runs UpdateOkButton, which allows joining
// only with a lesson chosen and a complete code. TLessonWaitBox shows texts and a cancel button,
// and its owner learns of the cancel from the dialog's rejected signal. Both boxes call
// centring_.Prepare() last in the constructor and then pass their events on to centring_.
QString LessonLine(const TFoundLesson& lesson) {
    const QString title = lesson.Title.isEmpty() ? QStringLiteral("Урок") : lesson.Title;
    const QString computer =
        lesson.Computer.isEmpty() ? QString::fromStdString(lesson.Address.Text()) : lesson.Computer;
    return title + QStringLiteral(" — ") + computer;
}

} // namespace

TLessonBox::TLessonBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LessonBox"));
    setWindowTitle(ApplicationTitle());
    setWindowModality(Qt::ApplicationModal);
    setAccessibleName(QStringLiteral("Урок"));

    LessonList = new QListWidget(this);
    LessonList->setObjectName(QStringLiteral("LessonList"));
    LessonList->setAccessibleName(QStringLiteral("Уроки"));
    // Width and height are counted in characters and lines of the list's font, so they follow its
    // size; a list longer than about six lines scrolls.
    LessonList->setMinimumWidth(LessonList->fontMetrics().averageCharWidth() * 48);
    LessonList->setMaximumHeight(LessonList->fontMetrics().height() * 6);
    auto* listLabel = new QLabel(QStringLiteral("&Урок:"), this);
    listLabel->setBuddy(LessonList);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    StatusLabel->setVisible(false);

    CodeEdit = new QLineEdit(this);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    CodeEdit->setAccessibleName(QStringLiteral("Код урока"));
    CodeEdit->setMaxLength(6);
    // The pattern takes zero to six digits, so that a half-typed code is accepted as input. Code
    // is what insists on all six.
    CodeEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}")), CodeEdit));
    CodeEdit->setInputMethodHints(Qt::ImhDigitsOnly);
    CodeEdit->setMaximumWidth(CodeEdit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 12);
    auto* codeLabel = new QLabel(QStringLiteral("&Код урока:"), this);
    codeLabel->setBuddy(CodeEdit);

    OkButton = new QPushButton(QStringLiteral("Войти"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Enter in the list or the code field presses this button, as long as it is enabled.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Buttons in a dialog are auto-default unless told otherwise: with the focus on it, this one
    // would take over as the default button. Switched off, the default stays with OkButton.
    CancelButton->setAutoDefault(false);

    auto* code = new QHBoxLayout;
    code->addWidget(codeLabel);
    code->addWidget(CodeEdit);
    code->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(LessonList);
    layout->addWidget(StatusLabel);
    layout->addLayout(code);
    layout->addLayout(buttons);
    // The dialog always takes the size its layout asks for, so it grows and shrinks as the status
    // line appears and goes, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CodeEdit, &QLineEdit::textChanged, this, &TLessonBox::UpdateOkButton);
    connect(LessonList, &QListWidget::currentRowChanged, this, &TLessonBox::UpdateOkButton);
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (OkButton->isEnabled())
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(LessonList, CodeEdit);
    setTabOrder(CodeEdit, OkButton);
    setTabOrder(OkButton, CancelButton);
    // The code is what the pupil types first; the arrows still reach the list through Tab.
    CodeEdit->setFocus();
    // The signals connected above have not reported anything yet, so the disabled state at the
    // start has to be set here.
    UpdateOkButton();
    centring_.Prepare();
}

void TLessonBox::SetLessons(const std::vector<TFoundLesson>& lessons) {
    // Read before clear(), which loses the current row.
    const int row = LessonList->currentRow();
    // Replaced before the list changes, because a row signal during the refill runs Chosen, which
    // reads lessons_.
    lessons_ = lessons;
    LessonList->clear();
    for (const TFoundLesson& lesson : lessons_) {
        auto* item = new QListWidgetItem(LessonLine(lesson), LessonList);
        item->setData(Qt::AccessibleTextRole, LessonLine(lesson));
    }
    // The choice is kept by row number, not by lesson. With row 2 chosen, a new list of three or
    // more keeps row 2 and a list of two falls back to row 0. On the first fill the row is -1,
    // which gives 0 too.
    if (!lessons_.empty())
        LessonList->setCurrentRow(row >= 0 && row < static_cast<int>(lessons_.size()) ? row : 0);
    // Needed also when the new list is empty and no row is set above: the button must then go off.
    UpdateOkButton();
}

void TLessonBox::SetStatus(const QString& text) {
    StatusLabel->setText(text);
    // A hidden label takes no room in the layout, so an empty status leaves no gap.
    StatusLabel->setVisible(!text.isEmpty());
}

// The pointer leads into lessons_ and holds only until the next SetLessons. A caller that lets
// events run in between must copy the lesson first.
const TFoundLesson* TLessonBox::Chosen() const {
    const int row = LessonList->currentRow();
    if (row < 0 || row >= static_cast<int>(lessons_.size()))
        return nullptr;
    return &lessons_[static_cast<std::size_t>(row)];
}

// The code stays text, so leading zeros survive: "001234" comes back whole, while "1234" gives an
// empty string.
QString TLessonBox::Code() const {
    const QString code = CodeEdit->text();
    return code.size() == 6 ? code : QString();
}

void TLessonBox::UpdateOkButton() {
    OkButton->setEnabled(Chosen() != nullptr && !Code().isEmpty());
}

void TLessonBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centring_.Shown();
}

void TLessonBox::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    centring_.MovedOrResized();
}

void TLessonBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centring_.MovedOrResized();
}

bool TLessonBox::event(QEvent* event) {
    // event() is where Qt hands out the show, move and resize events, so centring_ sees each one
    // here before the handlers above do. The result is the base class's, so centring_ cannot
    // swallow an event.
    centring_.Event(event);
    return QDialog::event(event);
}

TLessonWaitBox::TLessonWaitBox(const QString& title, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LessonWaitBox"));
    setWindowTitle(ApplicationTitle());
    setWindowModality(Qt::ApplicationModal);
    setAccessibleName(QString::fromUtf8(WaitForStartText));

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    titleLabel->setAlignment(Qt::AlignCenter);
    WaitLabel = new QLabel(QString::fromUtf8(WaitForStartText), this);
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));
    WaitLabel->setAlignment(Qt::AlignCenter);
    QuietLabel = new QLabel(this);
    QuietLabel->setObjectName(QStringLiteral("QuietLabel"));
    QuietLabel->setWordWrap(true);
    // Hidden until SetQuietLine brings a text, so the box opens without a gap above the button.
    QuietLabel->setVisible(false);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(WaitLabel);
    layout->addWidget(QuietLabel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    // Escape ends in reject() as well, so the owner has a single signal to handle for both.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    CancelButton->setFocus();
    centring_.Prepare();
}

void TLessonWaitBox::SetQuietLine(const QString& text) {
    QuietLabel->setText(text);
    // The fixed-size layout resizes the box when this line comes or goes, which reaches centring_
    // through resizeEvent.
    QuietLabel->setVisible(!text.isEmpty());
}

void TLessonWaitBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centring_.Shown();
}

void TLessonWaitBox::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    centring_.MovedOrResized();
}

void TLessonWaitBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centring_.MovedOrResized();
}

bool TLessonWaitBox::event(QEvent* event) {
    centring_.Event(event);
    return QDialog::event(event);
}
