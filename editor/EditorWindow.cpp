// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorWindow.h"

#include "core/cipher/KeySetting.h"
#include "core/cipher/TestFile.h"
#include "core/format/Encoding.h"
#include "editor/EditorWidgets.h"
#include "editor/PreviewWindow.h"
#include "editor/Printout.h"
#include "editor/ProblemWording.h"
#include "editor/UndoCommands.h"
#include "import/Importer.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cstdio>
#include <new>

namespace {

// The letters of the answers as the pupil sees them.
const std::array<QString, 4> Letters{QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"),
                                     QStringLiteral("г")};

// Returns a reference into the given question, not a copy, so that FieldEdited can write the typed
// text through it. The question must outlive the reference. The return after the switch catches a
// value outside the enum.
std::string& FieldOf(TTestQuestion& question, TQuestionField field) {
    switch (field) {
    case TQuestionField::Question:
        return question.Question;
    case TQuestionField::Answer1:
        return question.Answers[0];
    case TQuestionField::Answer2:
        return question.Answers[1];
    case TQuestionField::Answer3:
        return question.Answers[2];
    case TQuestionField::Answer4:
        return question.Answers[3];
    }
    return question.Question;
}

} // namespace

// The text for false names both sources at once, because CurrentKey then leaves the choice to
// LoadCryptKey and the window does not learn which of them it was.
QString KeyStatusText(bool sessionKey) {
    return sessionKey ? QStringLiteral("Ключ: введённый ключ школы")
                      : QStringLiteral("Ключ: из настройки школы или встроенный");
}

// The steps depend on each other: menus and buttons take the actions, so CreateActions comes
// first, and SelectQuestion relies on the list's currentChanged connection, so ConnectControls
// comes before it. After that an edit takes one road: a handler such as FieldEdited pushes an undo
// command instead of writing document_ itself, and the Apply methods are where a change is written
// and then shown in the list, the problems and the fields. The window starts with one empty
// question, not with an empty test.
TEditorWindow::TEditorWindow(IEditorDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs),
      document_(TTestDocument::FromQuestions({TTestQuestion{}})) {
    setObjectName(QStringLiteral("EditorWindow"));
    undoStack_ = new QUndoStack(this);
    problemsTimer_ = new QTimer(this);
    problemsTimer_->setSingleShot(true);
    problemsTimer_->setInterval(CheckPauseMs);
    connect(problemsTimer_, &QTimer::timeout, this,
            [this] { Guarded([this] { RefreshProblems(); }); });
    CreateActions();
    CreateMenus();
    CreateControls();
    ConnectControls();
    // A netbook's screen is smaller than the window would like to be.
    QSize size(1000, 720);
    // Example: with 1024 by 600 available, the bound is 1008 by 552, and the window opens at 1000
    // by 552. With no screen reported, the wished size stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    listModel_->Reset();
    SelectQuestion(0);
    RefreshProblems();
    UpdateTitle();
}

// Left to itself the stack, a child object, would be deleted by the base class, after the window's
// own members are gone.
TEditorWindow::~TEditorWindow() {
    // The stack's commands hold the window; they go first.
    undoStack_->clear();
}

// Runs a body and turns whatever it throws into an error box, since an exception must not travel
// out through Qt's event loop. The body runs before Guarded returns, so it may capture by
// reference. Nothing is handed back: a caller that needs the outcome sets a bool once the work is
// done, and it stays false after an earlier throw. bad_alloc is caught before std::exception, its
// base, or its own message would not be reached.
template <class TBody> void TEditorWindow::Guarded(TBody&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        dialogs_.ShowError(this, QStringLiteral("Не хватает памяти."));
    } catch (const std::exception& error) {
        dialogs_.ShowError(this, QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs_.ShowError(this, QStringLiteral("Неизвестная ошибка."));
    }
}

void TEditorWindow::CreateActions() {
    // Each action is also added to the window itself, so its shortcut does not depend on a menu or
    // button. An empty key, as for KeyAction, leaves the action without a shortcut.
    auto make = [this](const QString& text, const QKeySequence& key, const char* name) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            action->setShortcut(key);
        addAction(action);
        return action;
    };
    NewAction = make(QStringLiteral("&Новый тест"), QKeySequence::New, "NewAction");
    OpenAction = make(QStringLiteral("&Открыть…"), QKeySequence::Open, "OpenAction");
    SaveAction = make(QStringLiteral("&Сохранить"), QKeySequence::Save, "SaveAction");
    SaveAsAction = make(QStringLiteral("Сохранить &как…"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+S")), "SaveAsAction");
    KeyAction = make(QStringLiteral("&Ключ школы…"), {}, "KeyAction");
    PrintSheetAction =
        make(QStringLiteral("&Печать листа теста…"), QKeySequence::Print, "PrintSheetAction");
    PrintKeyAction = make(QStringLiteral("Печать к&люча ответов…"),
                          QKeySequence(QStringLiteral("Ctrl+Shift+P")), "PrintKeyAction");
    SheetPdfAction = make(QStringLiteral("Лист теста в PDF…"), {}, "SheetPdfAction");
    KeyPdfAction = make(QStringLiteral("Ключ ответов в PDF…"), {}, "KeyPdfAction");
    ImportAction = make(QStringLiteral("&Импорт вопросов…"), QKeySequence(QStringLiteral("Ctrl+I")),
                        "ImportAction");
    ImportNewAction = make(QStringLiteral("Импорт в &новый тест…"),
                           QKeySequence(QStringLiteral("Ctrl+Shift+I")), "ImportNewAction");
    QuitAction =
        make(QStringLiteral("В&ыход"), QKeySequence(QStringLiteral("Ctrl+Q")), "QuitAction");

    // The stack enables and disables these two actions and adds the text of the command to the
    // given word: where that text is «ввод текста», the menu reads «Отменить ввод текста». New
    // command texts should be worded to follow it.
    UndoAction = undoStack_->createUndoAction(this, QStringLiteral("&Отменить"));
    UndoAction->setObjectName(QStringLiteral("UndoAction"));
    UndoAction->setShortcuts(QKeySequence::Undo);
    addAction(UndoAction);
    RedoAction = undoStack_->createRedoAction(this, QStringLiteral("&Повторить"));
    RedoAction->setObjectName(QStringLiteral("RedoAction"));
    RedoAction->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    addAction(RedoAction);

    AddAction = make(QStringLiteral("&Добавить вопрос"),
                     QKeySequence(QStringLiteral("Ctrl+Shift+N")), "AddAction");
    DeleteAction = make(QStringLiteral("&Удалить вопрос"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+Del")), "DeleteAction");
    DuplicateAction = make(QStringLiteral("&Копия вопроса"), QKeySequence(QStringLiteral("Ctrl+D")),
                           "DuplicateAction");
    UpAction =
        make(QStringLiteral("Вопрос в&верх"), QKeySequence(QStringLiteral("Alt+Up")), "UpAction");
    DownAction = make(QStringLiteral("Вопрос в&низ"), QKeySequence(QStringLiteral("Alt+Down")),
                      "DownAction");
    PreviousAction = make(QStringLiteral("П&редыдущий вопрос"),
                          QKeySequence(QStringLiteral("Ctrl+PgUp")), "PreviousAction");
    NextAction = make(QStringLiteral("С&ледующий вопрос"),
                      QKeySequence(QStringLiteral("Ctrl+PgDown")), "NextAction");
    // The three parts of the window, for the keyboard.
    GoToListAction = make(QStringLiteral("К списку вопросов"),
                          QKeySequence(QStringLiteral("Alt+1")), "GoToListAction");
    GoToQuestionAction = make(QStringLiteral("К тексту вопроса"),
                              QKeySequence(QStringLiteral("Alt+2")), "GoToQuestionAction");
    GoToProblemsAction = make(QStringLiteral("К проблемам"), QKeySequence(QStringLiteral("Alt+3")),
                              "GoToProblemsAction");
    PreviewAction =
        make(QStringLiteral("&Просмотр как у ученика"), QKeySequence(Qt::Key_F5), "PreviewAction");
}

void TEditorWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addActions({NewAction, OpenAction, SaveAction, SaveAsAction});
    file->addSeparator();
    file->addAction(KeyAction);
    file->addSeparator();
    file->addActions({ImportAction, ImportNewAction});
    file->addSeparator();
    file->addActions({PrintSheetAction, PrintKeyAction, SheetPdfAction, KeyPdfAction});
    file->addSeparator();
    file->addAction(QuitAction);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Правка"));
    edit->addActions({UndoAction, RedoAction});
    edit->addSeparator();
    edit->addActions({AddAction, DuplicateAction, DeleteAction, UpAction, DownAction});
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->addActions({PreviousAction, NextAction});
    view->addSeparator();
    view->addActions({GoToListAction, GoToQuestionAction, GoToProblemsAction});
    view->addSeparator();
    view->addAction(PreviewAction);
}

void TEditorWindow::CreateControls() {
    auto* central = new QSplitter(Qt::Vertical, this);
    auto* top = new QSplitter(Qt::Horizontal, central);
    QWidget* left = CreateQuestionList(top);
    QWidget* right = CreateQuestionFields(top);
    QWidget* bottom = CreateProblemList(central);

    top->addWidget(left);
    top->addWidget(right);
    top->setStretchFactor(0, 2);
    top->setStretchFactor(1, 3);
    central->addWidget(top);
    central->addWidget(bottom);
    central->setStretchFactor(0, 4);
    central->setStretchFactor(1, 1);
    setCentralWidget(central);
    CreateKeyStatus();
}

// The list of questions with its buttons.
QWidget* TEditorWindow::CreateQuestionList(QWidget* top) {
    auto* left = new QWidget(top);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(6, 6, 6, 6);
    auto* listLabel = new QLabel(QStringLiteral("Воп&росы:"), left);
    QuestionList = new QListView(left);
    QuestionList->setObjectName(QStringLiteral("QuestionList"));
    QuestionList->setAccessibleName(QStringLiteral("Список вопросов"));
    listLabel->setBuddy(QuestionList);
    // The model keeps a reference to document_, so a loaded or new test is assigned into that same
    // object and Reset is called after it. A drop goes to MoveQuestion, which makes it an undo
    // step just as the buttons do.
    listModel_ = new TQuestionListModel(
        document_, [this](int from, int to) { MoveQuestion(from, to); }, this);
    QuestionList->setModel(listModel_);
    QuestionList->setSelectionMode(QAbstractItemView::SingleSelection);
    QuestionList->setDragEnabled(true);
    QuestionList->setAcceptDrops(true);
    QuestionList->setDropIndicatorShown(true);
    QuestionList->setDragDropMode(QAbstractItemView::DragDrop);
    QuestionList->setDefaultDropAction(Qt::MoveAction);
    QuestionList->installEventFilter(this);
    QuestionList->setTextElideMode(Qt::ElideRight);
    QuestionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuestionList->setUniformItemSizes(true);
    leftLayout->addWidget(listLabel);
    leftLayout->addWidget(QuestionList, 1);
    auto* buttons = new QGridLayout;
    auto button = [left](const QString& text, const QString& accessible, const char* name,
                         QAction* action) {
        auto* b = new QPushButton(text, left);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(accessible);
        // Reads the action's shortcut for the tip, for example «Добавить вопрос (Ctrl+Shift+N)»,
        // so the actions have to exist with their keys by now.
        b->setToolTip(accessible + QStringLiteral(" (") +
                      action->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(")"));
        QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    AddButton = button(QStringLiteral("Добавить"), QStringLiteral("Добавить вопрос"), "AddButton",
                       AddAction);
    DuplicateButton = button(QStringLiteral("Копия"), QStringLiteral("Копия вопроса"),
                             "DuplicateButton", DuplicateAction);
    DeleteButton = button(QStringLiteral("Удалить"), QStringLiteral("Удалить вопрос"),
                          "DeleteButton", DeleteAction);
    UpButton =
        button(QStringLiteral("Вверх"), QStringLiteral("Вопрос вверх"), "UpButton", UpAction);
    DownButton =
        button(QStringLiteral("Вниз"), QStringLiteral("Вопрос вниз"), "DownButton", DownAction);
    buttons->addWidget(AddButton, 0, 0);
    buttons->addWidget(DuplicateButton, 0, 1);
    buttons->addWidget(DeleteButton, 0, 2);
    buttons->addWidget(UpButton, 1, 0);
    buttons->addWidget(DownButton, 1, 1);
    leftLayout->addLayout(buttons);
    return left;
}

// The question on the right.
QWidget* TEditorWindow::CreateQuestionFields(QWidget* top) {
    auto* right = new QWidget(top);
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(6, 6, 6, 6);
    QuestionLabel = new QLabel(QStringLiteral("&Вопрос:"), right);
    QuestionLabel->setObjectName(QStringLiteral("QuestionLabel"));
    QuestionEdit = new TOneLineTextEdit(right);
    QuestionEdit->setObjectName(QStringLiteral("QuestionEdit"));
    QuestionEdit->setAccessibleName(QStringLiteral("Текст вопроса"));
    QuestionEdit->installEventFilter(this);
    // Room for a long question of a few lines; the answers stay near it.
    QuestionEdit->setMinimumHeight(QuestionEdit->fontMetrics().lineSpacing() * 3 + 12);
    QuestionEdit->setMaximumHeight(QuestionEdit->fontMetrics().lineSpacing() * 6 + 12);
    QuestionLabel->setBuddy(QuestionEdit);
    grid->addWidget(QuestionLabel, 0, 0, 1, 2);
    grid->addWidget(QuestionEdit, 1, 0, 1, 2);
    auto* answersLabel = new QLabel(QStringLiteral("Ответы (кружок — правильный ответ):"), right);
    grid->addWidget(answersLabel, 2, 0, 1, 2);
    rightGroup_ = new QButtonGroup(this);
    for (int k = 0; k < 4; ++k) {
        RightButtons[k] = new QRadioButton(Letters[k] + QStringLiteral(")"), right);
        RightButtons[k]->setObjectName(QStringLiteral("Right%1").arg(k + 1));
        RightButtons[k]->setAccessibleName(QStringLiteral("Правильный ответ %1)").arg(Letters[k]));
        // The ids run from 1 to 4 to equal the question's Right: SetRight stores the id as it
        // comes, and ShowCurrentQuestion compares Right with k + 1. Numbering from 0 would shift
        // the mark by one against the answers.
        rightGroup_->addButton(RightButtons[k], k + 1);
        AnswerEdits[k] = new QLineEdit(right);
        AnswerEdits[k]->setObjectName(QStringLiteral("Answer%1").arg(k + 1));
        AnswerEdits[k]->setAccessibleName(QStringLiteral("Ответ %1)").arg(Letters[k]));
        AnswerEdits[k]->installEventFilter(this);
        grid->addWidget(RightButtons[k], 3 + k, 0);
        grid->addWidget(AnswerEdits[k], 3 + k, 1);
        grid->setRowMinimumHeight(3 + k, AnswerEdits[k]->sizeHint().height());
    }
    // Tab goes from the question through the four answers, then to the round buttons, which Qt
    // takes as one stop, the arrows moving within. Between the answers, the buttons would be
    // stops only now and then, as the choice stands, and typing would land in another field
    // than the teacher meant.
    setTabOrder(QuestionEdit, AnswerEdits[0]);
    for (int k = 1; k < 4; ++k)
        setTabOrder(AnswerEdits[k - 1], AnswerEdits[k]);
    setTabOrder(AnswerEdits[3], RightButtons[0]);
    for (int k = 1; k < 4; ++k)
        setTabOrder(RightButtons[k - 1], RightButtons[k]);
    grid->addWidget(CreateOptionsBox(right), 7, 0, 1, 2);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    return right;
}

// «Параметры теста»: the four options, within their bounds as they are set.
QWidget* TEditorWindow::CreateOptionsBox(QWidget* parent) {
    OptionsBox = new QGroupBox(QStringLiteral("Параметры теста"), parent);
    OptionsBox->setObjectName(QStringLiteral("OptionsBox"));
    auto* grid = new QGridLayout(OptionsBox);
    const auto check = [this](const QString& text, const char* name) {
        auto* box = new QCheckBox(text, OptionsBox);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto spin = [this](int low, int high, const QString& suffix, const QString& accessible,
                             const char* name) {
        auto* box = new QSpinBox(OptionsBox);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        box->setSuffix(suffix);
        box->setAccessibleName(accessible);
        // The keys reach the field inside, which a screen reader names on its own.
        if (auto* field = box->findChild<QLineEdit*>())
            field->setAccessibleName(accessible);
        // With tracking off, valueChanged comes when the number is finished, not at each digit:
        // typing 12 is one edit and one undo step instead of a 1 and then a 12.
        box->setKeyboardTracking(false);
        return box;
    };
    ShuffleQuestionsBox = check(QStringLiteral("Перемешивать вопросы"), "ShuffleQuestionsBox");
    ShuffleAnswersBox = check(QStringLiteral("Перемешивать ответы"), "ShuffleAnswersBox");
    DrawBox = check(QStringLiteral("Задавать не все вопросы, а"), "DrawBox");
    DrawCount = spin(1, 1, QString(), QStringLiteral("Вопросов в попытке"), "DrawCount");
    TimeLimitBox = check(QStringLiteral("Ограничить время:"), "TimeLimitBox");
    TimeLimitMinutes = spin(MinTimeLimit, MaxTimeLimit, QStringLiteral(" мин"),
                            QStringLiteral("Время на тест, минут"), "TimeLimitMinutes");
    grid->addWidget(ShuffleQuestionsBox, 0, 0, 1, 2);
    grid->addWidget(ShuffleAnswersBox, 1, 0, 1, 2);
    grid->addWidget(DrawBox, 2, 0);
    grid->addWidget(DrawCount, 2, 1);
    grid->addWidget(TimeLimitBox, 3, 0);
    grid->addWidget(TimeLimitMinutes, 3, 1);
    grid->setColumnStretch(2, 1);
    for (QCheckBox* box : {ShuffleQuestionsBox, ShuffleAnswersBox, DrawBox, TimeLimitBox})
        connect(box, &QCheckBox::toggled, this, [this] { OptionsEdited(); });
    for (QSpinBox* box : {DrawCount, TimeLimitMinutes})
        connect(box, &QSpinBox::valueChanged, this, [this] { OptionsEdited(); });
    return OptionsBox;
}

// Fills the options from the test. Changing a box sends the same signal as the teacher's click, so
// showing_ is raised meanwhile and OptionsEdited returns at once; otherwise showing a test would
// be taken for an edit of it. The earlier value of showing_ is put back, not a plain false, so a
// call made while something else is being shown does not lift that guard too soon.
void TEditorWindow::ShowOptions() {
    const bool wasShowing = showing_;
    showing_ = true;
    const TTestOptions options = document_.Options();
    const int count = std::max(static_cast<int>(document_.QuestionCount()), 1);
    ShuffleQuestionsBox->setChecked(options.ShuffleQuestions);
    ShuffleAnswersBox->setChecked(options.ShuffleAnswers);
    // The range has to be set before the value, which a spin box cuts to its range: going from a
    // test of 5 questions to one of 30 with 20 per attempt, the old range would turn 20 into 5.
    DrawCount->setRange(1, count);
    DrawBox->setChecked(options.QuestionsPerAttempt > 0);
    if (options.QuestionsPerAttempt > 0)
        DrawCount->setValue(options.QuestionsPerAttempt);
    DrawCount->setEnabled(options.QuestionsPerAttempt > 0);
    TimeLimitBox->setChecked(options.TimeLimitMinutes > 0);
    if (options.TimeLimitMinutes > 0)
        TimeLimitMinutes->setValue(options.TimeLimitMinutes);
    TimeLimitMinutes->setEnabled(options.TimeLimitMinutes > 0);
    showing_ = wasShowing;
}

// Compares the boxes with the test's options, gathers the differences into a copy and pushes that
// copy as one undo step. document_ itself is not written here; the stack runs a command as soon as
// it is pushed.
void TEditorWindow::OptionsEdited() {
    if (showing_)
        return;
    Guarded([&] {
        // What the box says, written; a value the file had that the box cannot show (out of its
        // range, not a number) is left as it is while its option is not touched.
        TTestDocument after = document_;
        const TTestOptions now = document_.Options();
        bool changed = false;
        const auto flag = [&](std::string_view key, bool was, bool is) {
            if (was == is)
                return;
            after.SetInfoValue(key, is ? std::optional<std::string>("1") : std::nullopt);
            changed = true;
        };
        flag(ShuffleQuestionsKey, now.ShuffleQuestions, ShuffleQuestionsBox->isChecked());
        flag(ShuffleAnswersKey, now.ShuffleAnswers, ShuffleAnswersBox->isChecked());
        const auto number = [&](std::string_view key, std::int32_t was, bool on, int value) {
            // A number option is off when it is 0. Ticking the box with 15 in it gives was 0, is
            // 15, and writes "15"; unticking gives was 15, is 0, and passes nullopt, not the text
            // "0".
            const std::int32_t is = on ? value : 0;
            if (was == is)
                return;
            after.SetInfoValue(key, on ? std::optional<std::string>(std::to_string(value))
                                       : std::nullopt);
            changed = true;
        };
        number(QuestionsPerAttemptKey, now.QuestionsPerAttempt, DrawBox->isChecked(),
               DrawCount->value());
        number(TimeLimitKey, now.TimeLimitMinutes, TimeLimitBox->isChecked(),
               TimeLimitMinutes->value());
        DrawCount->setEnabled(DrawBox->isChecked());
        TimeLimitMinutes->setEnabled(TimeLimitBox->isChecked());
        if (!changed)
            return;
        undoStack_->push(new TWholeTestCommand(*this, document_, std::move(after), current_,
                                               current_, QStringLiteral("параметры теста")));
    });
}

// The problems, live.
QWidget* TEditorWindow::CreateProblemList(QWidget* central) {
    auto* bottom = new QWidget(central);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 0, 6, 6);
    ProblemHeading = new QLabel(bottom);
    ProblemHeading->setObjectName(QStringLiteral("ProblemHeading"));
    ProblemList = new QListWidget(bottom);
    ProblemList->setObjectName(QStringLiteral("ProblemList"));
    ProblemList->setAccessibleName(QStringLiteral("Проблемы теста"));
    ProblemHeading->setBuddy(ProblemList);
    bottomLayout->addWidget(ProblemHeading);
    bottomLayout->addWidget(ProblemList);
    return bottom;
}

void TEditorWindow::CreateKeyStatus() {
    KeyStatus = new QLabel(KeyStatusText(false), this);
    // «Ключ: …» says what it is; without a name of its own a screen reader hears the text.
    KeyStatus->setObjectName(QStringLiteral("KeyStatus"));
    statusBar()->addPermanentWidget(KeyStatus);
}

void TEditorWindow::ConnectControls() {
    connect(NewAction, &QAction::triggered, this, &TEditorWindow::NewFile);
    connect(OpenAction, &QAction::triggered, this, &TEditorWindow::OpenWithDialog);
    connect(SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(SaveAsAction, &QAction::triggered, this, [this] { SaveWithDialog(); });
    connect(KeyAction, &QAction::triggered, this, &TEditorWindow::AskSessionKey);
    connect(PrintSheetAction, &QAction::triggered, this, &TEditorWindow::PrintTestSheet);
    connect(PrintKeyAction, &QAction::triggered, this, &TEditorWindow::PrintAnswerKey);
    connect(SheetPdfAction, &QAction::triggered, this, &TEditorWindow::TestSheetToPdf);
    connect(KeyPdfAction, &QAction::triggered, this, &TEditorWindow::AnswerKeyToPdf);
    // These two need a lambda: triggered carries a checked flag, which a direct connection would
    // pass on as intoNewTest.
    connect(ImportAction, &QAction::triggered, this, [this] { ImportWithDialog(false); });
    connect(ImportNewAction, &QAction::triggered, this, [this] { ImportWithDialog(true); });
    connect(QuitAction, &QAction::triggered, this, &QWidget::close);
    connect(AddAction, &QAction::triggered, this, &TEditorWindow::AddQuestion);
    connect(DeleteAction, &QAction::triggered, this, &TEditorWindow::DeleteQuestion);
    connect(DuplicateAction, &QAction::triggered, this, &TEditorWindow::DuplicateQuestion);
    connect(UpAction, &QAction::triggered, this, &TEditorWindow::MoveQuestionUp);
    connect(DownAction, &QAction::triggered, this, &TEditorWindow::MoveQuestionDown);
    connect(PreviousAction, &QAction::triggered, this, [this] { SelectQuestion(current_ - 1); });
    connect(NextAction, &QAction::triggered, this, [this] { SelectQuestion(current_ + 1); });
    connect(PreviewAction, &QAction::triggered, this, &TEditorWindow::ShowPreview);
    connect(GoToListAction, &QAction::triggered, this, [this] { QuestionList->setFocus(); });
    connect(GoToQuestionAction, &QAction::triggered, this, [this] { QuestionEdit->setFocus(); });
    connect(GoToProblemsAction, &QAction::triggered, this, [this] {
        ProblemList->setFocus();
        if (ProblemList->currentRow() < 0 && ProblemList->count() > 0)
            ProblemList->setCurrentRow(0);
    });

    // A change of question by mouse, keyboard or SelectQuestion ends up here, and current_ is set
    // from the list's line, -1 when there is none. The typing run is closed too, so text typed
    // into another question does not carry the number of what was typed before.
    connect(QuestionList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                current_ = index.isValid() ? index.row() : -1;
                ++typingRun_;
                ShowCurrentQuestion();
                UpdateActions();
            });
    connect(QuestionEdit, &QPlainTextEdit::textChanged, this, [this] {
        FieldEdited(TQuestionField::Question, OneLine(QuestionEdit->toPlainText()));
    });
    for (int k = 0; k < 4; ++k) {
        // The cast relies on Answer1 to Answer4 having the values 1 to 4, in step with k + 1.
        connect(AnswerEdits[k], &QLineEdit::textChanged, this, [this, k](const QString& text) {
            FieldEdited(static_cast<TQuestionField>(k + 1), text);
        });
    }
    // idClicked comes with a click, not with setChecked, so filling the fields does not call
    // SetRight.
    connect(rightGroup_, &QButtonGroup::idClicked, this, &TEditorWindow::SetRight);
    connect(ProblemList, &QListWidget::itemClicked, this, &TEditorWindow::ProblemChosen);
    connect(ProblemList, &QListWidget::itemActivated, this, &TEditorWindow::ProblemChosen);
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] { UpdateTitle(); });
}

QString TEditorWindow::DocumentName() const {
    return path_.isEmpty() ? QStringLiteral("Новый тест") : QFileInfo(path_).fileName();
}

void TEditorWindow::UpdateTitle() {
    // Qt replaces [*] with its change mark while setWindowModified is true and with nothing
    // otherwise, so the mark follows the undo stack and needs no flag of its own.
    setWindowTitle(DocumentName() + QStringLiteral("[*] - ") + EditorTitle());
    setWindowModified(!undoStack_->isClean());
}

// Called from SelectQuestion and from the list's current-line handler, so a change in the number
// of questions has to be followed by one of them. The buttons only trigger the actions and do not
// share their state, which is why they are set by hand. With 3 questions and current_ 2, next and
// down are off, previous and up on.
void TEditorWindow::UpdateActions() {
    const int count = static_cast<int>(document_.QuestionCount());
    const bool any = current_ >= 0 && current_ < count;
    DeleteAction->setEnabled(any);
    DuplicateAction->setEnabled(any);
    UpAction->setEnabled(any && current_ > 0);
    DownAction->setEnabled(any && current_ + 1 < count);
    PreviousAction->setEnabled(any && current_ > 0);
    NextAction->setEnabled(any && current_ + 1 < count);
    DeleteButton->setEnabled(DeleteAction->isEnabled());
    DuplicateButton->setEnabled(DuplicateAction->isEnabled());
    UpButton->setEnabled(UpAction->isEnabled());
    DownButton->setEnabled(DownAction->isEnabled());
}

// Makes a question current after cutting the index to the range of the test: with 10 questions 12
// becomes 9, and -1 becomes 0. An empty test has no line to choose, so current_ becomes -1 and the
// fields are emptied directly.
void TEditorWindow::SelectQuestion(int index) {
    const int count = static_cast<int>(document_.QuestionCount());
    if (count == 0) {
        current_ = -1;
        ShowCurrentQuestion();
        UpdateActions();
        return;
    }
    index = std::clamp(index, 0, count - 1);
    const QModelIndex target = listModel_->index(index);
    // Setting the same index again would send no currentChanged, so the fields are refreshed
    // directly; in the other branch the signal's handler sets current_ and does the same work.
    if (QuestionList->currentIndex() == target) {
        // Already the current line, perhaps with the test changed beneath it.
        current_ = index;
        ShowCurrentQuestion();
        UpdateActions();
    } else {
        QuestionList->setCurrentIndex(target);
    }
    QuestionList->scrollTo(target);
}

// Copies the current question into the fields, or an empty one with the fields disabled when there
// is none. showing_ is up meanwhile, because setPlainText and setText send the signals that lead
// to FieldEdited, and half-filled fields would otherwise be stored as edits.
void TEditorWindow::ShowCurrentQuestion() {
    const bool any = current_ >= 0 && current_ < static_cast<int>(document_.QuestionCount());
    const TTestQuestion question =
        any ? document_.Question(static_cast<std::size_t>(current_)) : TTestQuestion{};
    showing_ = true;
    // A field that already says it keeps its cursor: this is the field being typed in.
    const QString text = QString::fromStdString(question.Question);
    // The box is compared through OneLine, since FieldEdited is given its text in that form;
    // comparing the raw text would reset the box, and its cursor, whenever the two differ only by
    // a line break.
    if (OneLine(QuestionEdit->toPlainText()) != text)
        QuestionEdit->setPlainText(text);
    for (int k = 0; k < 4; ++k) {
        const QString answer = QString::fromStdString(question.Answers[k]);
        if (AnswerEdits[k]->text() != answer)
            AnswerEdits[k]->setText(answer);
        AnswerEdits[k]->setEnabled(any);
        RightButtons[k]->setEnabled(any);
    }
    // An exclusive group does not let its checked button be cleared, so a question whose Right is
    // not 1 to 4 would keep the mark of the one shown before.
    rightGroup_->setExclusive(false);
    for (int k = 0; k < 4; ++k)
        RightButtons[k]->setChecked(question.Right == k + 1);
    rightGroup_->setExclusive(true);
    QuestionEdit->setEnabled(any);
    QuestionLabel->setText(any ? QStringLiteral("&Вопрос %1:").arg(current_ + 1)
                               : QStringLiteral("&Вопрос:"));
    showing_ = false;
}

// Takes one changed field into a copy of the current question and pushes that as an undo command.
// The run number goes with it: it stays the same while the teacher types on in one field and rises
// when the field, the question or the focus changes, which tells the command where one stretch of
// typing ends.
void TEditorWindow::FieldEdited(TQuestionField field, const QString& text) {
    if (showing_ || current_ < 0 || current_ >= static_cast<int>(document_.QuestionCount()))
        return;
    Guarded([&] {
        const TTestQuestion before = document_.Question(static_cast<std::size_t>(current_));
        TTestQuestion after = before;
        FieldOf(after, field) = text.toStdString();
        if (after == before)
            return;
        if (field != lastField_)
            ++typingRun_;
        lastField_ = field;
        undoStack_->push(new TSetQuestionCommand(*this, current_, after,
                                                 QStringLiteral("ввод текста"), typingRun_));
    });
}

// Choosing an answer closes the typing run, so letters typed before and after the choice do not
// carry the same number. Clicking the answer that is already right pushes nothing.
void TEditorWindow::SetRight(int right) {
    if (showing_ || current_ < 0 || current_ >= static_cast<int>(document_.QuestionCount()))
        return;
    Guarded([&] {
        const TTestQuestion before = document_.Question(static_cast<std::size_t>(current_));
        TTestQuestion after = before;
        after.Right = right;
        if (after == before)
            return;
        ++typingRun_;
        undoStack_->push(new TSetQuestionCommand(*this, current_, after,
                                                 QStringLiteral("выбор правильного ответа")));
    });
}

void TEditorWindow::AddQuestion() {
    Guarded([&] {
        // Behind the current question, or at the end when none is current: with current_ 2 the new
        // one gets index 3, in an empty test index 0.
        const int at = current_ < 0 ? static_cast<int>(document_.QuestionCount()) : current_ + 1;
        undoStack_->push(new TInsertQuestionCommand(*this, at, TTestQuestion{},
                                                    QStringLiteral("добавление вопроса")));
        QuestionEdit->setFocus();
    });
}

void TEditorWindow::DuplicateQuestion() {
    if (current_ < 0)
        return;
    Guarded([&] {
        const TTestQuestion copy = document_.Question(static_cast<std::size_t>(current_));
        undoStack_->push(
            new TInsertQuestionCommand(*this, current_ + 1, copy, QStringLiteral("копия вопроса")));
    });
}

void TEditorWindow::DeleteQuestion() {
    if (current_ < 0)
        return;
    Guarded([&] {
        TTestDocument after = document_;
        after.RemoveQuestion(static_cast<std::size_t>(current_));
        // The question that moves up into the gap becomes current, or else the new last one: with
        // 5 questions, deleting index 1 selects 1 and deleting index 4 selects 3. Deleting the
        // only question gives -1, which SelectQuestion handles as an empty test.
        const int select = std::min(current_, static_cast<int>(after.QuestionCount()) - 1);
        undoStack_->push(new TWholeTestCommand(*this, document_, std::move(after), current_, select,
                                               QStringLiteral("удаление вопроса")));
    });
}

void TEditorWindow::MoveQuestionUp() {
    if (current_ > 0)
        MoveQuestion(current_, current_ - 1);
}

void TEditorWindow::MoveQuestionDown() {
    if (current_ >= 0 && current_ + 1 < static_cast<int>(document_.QuestionCount()))
        MoveQuestion(current_, current_ + 1);
}

// Both the buttons and a drop in the list arrive here, and the second index is the place the
// question has afterwards. A move onto itself or outside the test is dropped before a command is
// made, so it leaves no undo step.
void TEditorWindow::MoveQuestion(int from, int to) {
    const int count = static_cast<int>(document_.QuestionCount());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return;
    Guarded([&] { undoStack_->push(new TMoveQuestionCommand(*this, from, to)); });
}

// Writes the question into the test, then brings the views in line: one list line, the problems,
// the selection. Ending in SelectQuestion matters when the edit belongs to another question than
// the one on show: the window goes to it, so the change is seen.
void TEditorWindow::ApplySetQuestion(int index, const TTestQuestion& question) {
    document_.SetQuestion(static_cast<std::size_t>(index), question);
    listModel_->RowChanged(index);
    DocumentChanged();
    SelectQuestion(index);
}

// Puts the question's kept lines back instead of writing them anew from its fields. The index
// serves the list and the selection; the test gets only the lines.
void TEditorWindow::ApplyQuestionLines(int index, const TTestDocument::TQuestionLines& lines) {
    document_.RestoreQuestionLines(lines);
    listModel_->RowChanged(index);
    DocumentChanged();
    SelectQuestion(index);
}

// An insertion shifts the lines behind it, so the whole list is read afresh, and this before
// SelectQuestion, which asks the model for the new line.
void TEditorWindow::ApplyInsert(int index, const TTestQuestion& question) {
    document_.InsertQuestion(static_cast<std::size_t>(index), question);
    listModel_->Reset();
    DocumentChanged();
    SelectQuestion(index);
}

void TEditorWindow::ApplyMove(int from, int to) {
    document_.MoveQuestion(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    listModel_->Reset();
    DocumentChanged();
    SelectQuestion(to);
}

// The test is copied in, so the caller's own stays whole for another undo or redo. The index may
// be -1 or past the end, as SelectQuestion cuts it.
void TEditorWindow::ApplyDocument(const TTestDocument& document, int select) {
    document_ = document;
    listModel_->Reset();
    DocumentChanged();
    SelectQuestion(select);
}

// The choice rests on how long the last check took: a test that has grown past SlowCheckMs moves
// to the delayed check from the next change on, and one that became quick moves back. Starting the
// timer again puts a waiting check off.
void TEditorWindow::DocumentChanged() {
    // A big test takes a while to check; while the teacher types, it is checked once typing
    // pauses, not after every key.
    if (lastCheckMs_ > SlowCheckMs)
        problemsTimer_->start();
    else
        RefreshProblems();
}

void TEditorWindow::RefreshProblems() {
    problemsTimer_->stop();
    // The options' box follows the test: an undo, a question added or deleted (N's bound).
    ShowOptions();
    QElapsedTimer clock;
    clock.start();
    std::vector<TTestProblem> problems = document_.Problems();
    lastCheckMs_ = clock.elapsed();
    // Most keys change no problem: the list then stays as it is, its selection too.
    if (problems != shownProblems_ || ProblemList->count() != static_cast<int>(problems.size())) {
        ProblemList->clear();
        for (const TTestProblem& problem : problems) {
            auto* item = new QListWidgetItem(
                TeacherProblemText(QString::fromStdString(problem.Text)), ProblemList);
            item->setData(Qt::UserRole, static_cast<qlonglong>(problem.FirstQuestion));
        }
        shownProblems_ = std::move(problems);
    }
    const std::vector<TTestProblem>& shown = shownProblems_;
    ProblemHeading->setText(shown.empty() ? QStringLiteral("Про&блемы: нет")
                                          : QStringLiteral("Про&блемы (%1):").arg(shown.size()));
}

void TEditorWindow::ProblemChosen(QListWidgetItem* item) {
    if (item == nullptr)
        return;
    const qlonglong question = item->data(Qt::UserRole).toLongLong();
    // A number outside the test selects nothing; it can be past the end while the list still waits
    // for a delayed check. Numbers count from 1, so number 1 is index 0.
    if (question >= 1 && question <= static_cast<qlonglong>(document_.QuestionCount()))
        SelectQuestion(static_cast<int>(question - 1));
}

// Asks before unsaved edits are lost; true means the caller may go on. After Save the answer is
// that of the saving itself, so a cancelled file dialog, a refused encoding or a write that throws
// stops the closing or opening as well. Discard changes nothing here: the edits stay until the
// caller replaces the test.
bool TEditorWindow::MaybeSave() {
    if (undoStack_->isClean())
        return true;
    switch (dialogs_.AskSaveChanges(this, DocumentName())) {
    case TSaveChoice::Save:
        return Save();
    case TSaveChoice::Discard:
        return true;
    case TSaveChoice::Cancel:
        return false;
    }
    return false;
}

// The key given in this session wins over the one LoadCryptKey finds. It is asked for anew at each
// load and save of an encrypted test, so a test opened before the key was changed is saved with
// the new key.
TCryptKey TEditorWindow::CurrentKey() const {
    return sessionKey_ ? *sessionKey_ : LoadCryptKey();
}

// Picks the encoding for a save, the first rule that fits winning, and returns nullopt when the
// teacher would rather not save. A changed test that was read as UTF-8 with a mark goes to
// Windows-1251 if its letters now fit; the teacher is asked only when they do not.
std::optional<TTextEncoding> TEditorWindow::ChooseEncoding(const QString& path) {
    const TTextEncoding source = document_.SourceEncoding();
    // A teacher's source in UTF-8 without a mark stays so: t4t encrypt reads it as UTF-8. A test
    // never goes without a mark, which the pupil's program would read as Windows-1251.
    const bool plain = !IsEncryptedTestPath(path.toStdString());
    if (plain && source == TTextEncoding::Utf8)
        return source;
    // Unchanged, the file's own bytes go back as they were.
    if (!document_.Modified() && source != TTextEncoding::Utf8)
        return source;
    // Reached by a changed test, or by an unchanged one read as UTF-8 without a mark that now goes
    // to an encrypted path.
    if (document_.FitsCp1251())
        return TTextEncoding::Cp1251;
    // Said without the names of encodings, which a teacher need not know: the classic form of a
    // test has no such letter; saved so that it stays, the test is read by this version of the
    // pupil's program and not by older ones. Saving is the default, as nothing is lost by it.
    const std::optional<TUnfitLetter> letter = document_.FirstUnfitLetter();
    const QString shown =
        letter ? QStringLiteral("«%1»").arg(QString::fromStdString(letter->Letter)) : QString();
    QString where =
        QStringLiteral("В тесте есть буква %1, которой нет в прежней записи тестов.").arg(shown);
    if (letter && letter->QuestionNumber > 0)
        where = QStringLiteral("В вопросе %1 есть буква %2, которой нет в прежней записи тестов.")
                    .arg(letter->QuestionNumber)
                    .arg(shown);
    else if (letter)
        where = QStringLiteral("В строке %1 теста есть буква %2, которой нет в прежней записи "
                               "тестов.")
                    .arg(letter->Line)
                    .arg(shown);
    const QString question =
        where + QStringLiteral(" Чтобы она сохранилась, тест будет записан по-новому: программа "
                               "ученика этой версии прочтёт его, а старые версии покажут вместо "
                               "букв непонятные знаки. Сохранить тест так?");
    if (!dialogs_.AskYesNo(this, question, QStringLiteral("Сохранить"),
                           QStringLiteral("Не сохранять"))) {
        dialogs_.ShowMessage(this, QStringLiteral("Тест не сохранён. Чтобы сохранить его в "
                                                  "прежней записи, замените букву %1.")
                                       .arg(shown));
        return std::nullopt;
    }
    return TTextEncoding::Utf8Bom;
}

// Reads the file in full before the window is touched, so a file that fails leaves the open test,
// its path and its undo steps as they were. MaybeSave is not called here: the callers have to do
// it first, as unsaved edits go with the undo stack.
bool TEditorWindow::LoadFrom(const QString& path) {
    bool loaded = false;
    Guarded([&] {
        const std::string name = path.toStdString();
        const bool encrypted = IsEncryptedTestPath(name);
        const TCryptKey key = encrypted ? CurrentKey() : BuiltInCryptKey;
        std::optional<TTestDocument> read;
        // What is thrown inside a handler is not caught by the handlers beside it, so the text
        // made for ENotATestError goes straight to Guarded and does not get the key hint a second
        // time.
        try {
            read = LoadTestFile(name, key);
        } catch (const ENotATestError& error) {
            // Said without the sections of the file's form, which the teacher need not know.
            const std::string file = "Файл «" + name + "» не открыт: ";
            if (!error.MaybeOtherKey)
                throw ETestDocumentError(file + "в нём нет ни вопросов теста, ни числа вопросов, "
                                                "и это не тест.");
            throw ETestDocumentError(file + "это не тест, или он зашифрован ключом другой школы. "
                                            "Если тест сделан с ключом другой школы, задайте этот "
                                            "ключ в меню «Файл → Ключ школы…».");
        } catch (const ETestDocumentError& error) {
            if (!encrypted)
                throw;
            // The likeliest cause is another school's key: say where to give it.
            throw ETestDocumentError(std::string(error.what()) +
                                     " Если тест сделан с ключом другой школы, задайте этот "
                                     "ключ в меню «Файл → Ключ школы…».");
        }
        TTestDocument document = std::move(*read);
        // The old commands belong to the old test, and an undo after the load would apply them to
        // the new one. Clearing also makes the stack clean, so the loaded test counts as saved.
        undoStack_->clear();
        document_ = std::move(document);
        path_ = path;
        lastFolder_ = QFileInfo(path).absolutePath();
        listModel_->Reset();
        SelectQuestion(0);
        RefreshProblems();
        UpdateTitle();
        loaded = true;
    });
    return loaded;
}

bool TEditorWindow::OpenFile(const QString& path) {
    if (!MaybeSave())
        return false;
    return LoadFrom(path);
}

// Expects the arguments without the program's own name, as a single entry is taken for the file.
// With none, the empty test of the constructor stays. The refusal goes to stderr in the local
// encoding and to a box, to be seen with or without a console.
void TEditorWindow::OpenFromCommandLine(const QStringList& arguments) {
    if (arguments.size() == 1) {
        OpenFile(arguments.front());
    } else if (arguments.size() > 1) {
        const QString text =
            QStringLiteral("Редактору можно назвать только один тест: viradava-redaktor [ФАЙЛ].");
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        dialogs_.ShowMessage(this, text);
    }
}

void TEditorWindow::OpenWithDialog() {
    // Asked before the file dialog, and LoadFrom is called instead of OpenFile, which would ask a
    // second time. If the dialog is cancelled after Discard, the edits are still there and still
    // count as unsaved.
    if (!MaybeSave())
        return;
    const QString dir = path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
    if (const std::optional<QString> path = dialogs_.GetOpenFileName(this, TFileKind::Test, dir))
        LoadFrom(*path);
}

void TEditorWindow::NewFile() {
    if (MaybeSave())
        StartNewTest();
}

// Asks nothing, so a caller has to go through MaybeSave first. The commands go before the test
// they were made for, and the empty path makes the next Save open the file dialog.
void TEditorWindow::StartNewTest() {
    undoStack_->clear();
    document_ = TTestDocument::FromQuestions({TTestQuestion{}});
    path_.clear();
    listModel_->Reset();
    SelectQuestion(0);
    RefreshProblems();
    UpdateTitle();
}

// Path, folder and clean mark change only after SaveTestFile has returned; if it throws, the test
// keeps its old path and its unsaved edits still count as such. UpdateTitle is called as well,
// because saving an unedited test under another name changes the title without a cleanChanged
// signal.
bool TEditorWindow::WriteTo(const QString& path) {
    bool written = false;
    Guarded([&] {
        const std::optional<TTextEncoding> encoding = ChooseEncoding(path);
        if (!encoding)
            return;
        const std::string name = path.toStdString();
        // The target's path, not the source's, decides on the key, so a plain test saved under an
        // encrypted name gets the current key.
        const TCryptKey key = IsEncryptedTestPath(name) ? CurrentKey() : BuiltInCryptKey;
        SaveTestFile(name, document_, key, *encoding);
        path_ = path;
        lastFolder_ = QFileInfo(path).absolutePath();
        undoStack_->setClean();
        UpdateTitle();
        written = true;
    });
    return written;
}

bool TEditorWindow::Save() {
    if (path_.isEmpty())
        return SaveWithDialog();
    return WriteTo(path_);
}

bool TEditorWindow::SaveAs(const QString& path) {
    return WriteTo(path);
}

// Tries the open test's folder, then the last one used for opening, saving or importing, then the
// documents folder; the home folder stands in when the result is empty or not a directory.
QString TEditorWindow::SuggestedPath(const QString& fileName) const {
    QString folder = !path_.isEmpty() ? QFileInfo(path_).absolutePath() : lastFolder_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(fileName);
}

bool TEditorWindow::SaveWithDialog() {
    const QString suggested = path_.isEmpty() ? SuggestedPath(QStringLiteral("Новый тест.t4t"))
                                              : QFileInfo(path_).absoluteFilePath();
    const std::optional<QString> chosen =
        dialogs_.GetSaveFileName(this, TFileKind::Test, suggested);
    if (!chosen)
        return false;
    QString path = *chosen;
    // «Физика» becomes «Физика.t4t», while «Физика.txt» keeps its suffix. The suffix has to be
    // there before WriteTo, which chooses key and encoding by the path.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".t4t");
    return WriteTo(path);
}

void TEditorWindow::AskSessionKey() {
    // Cancelling keeps the key in force. A new one counts from the next load or save; the open
    // test is not read again.
    if (const std::optional<TCryptKey> key = dialogs_.AskKey(this)) {
        sessionKey_ = key;
        KeyStatus->setText(KeyStatusText(true));
    }
}

void TEditorWindow::ShowPreview() {
    Guarded([&] {
        TPreviewWindow preview(document_, DocumentName(), path_, std::max(current_, 0), this);
        preview.exec();
    });
}

// Drops only the last suffix: «Физика.7.t4t» prints as «Физика.7».
QString TEditorWindow::TestNameForPrint() const {
    return path_.isEmpty() ? QStringLiteral("Новый тест") : QFileInfo(path_).completeBaseName();
}

void TEditorWindow::Print(bool answerKey) {
    Guarded([&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(TestNameForPrint());
        if (!dialogs_.SetUpPrinter(this, printer))
            return;
        PrintTest(printer, document_, TestNameForPrint(), answerKey);
    });
}

void TEditorWindow::PrintTestSheet() {
    Print(false);
}

void TEditorWindow::PrintAnswerKey() {
    Print(true);
}

bool TEditorWindow::PrintToPdf(const QString& path, bool answerKey) {
    bool printed = false;
    Guarded([&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setDocName(TestNameForPrint());
        printed = PrintTest(printer, document_, TestNameForPrint(), answerKey) &&
                  QFileInfo(path).size() > 0;
    });
    if (!printed)
        dialogs_.ShowError(this, QStringLiteral("Не удалось записать %1.").arg(path));
    return printed;
}

void TEditorWindow::TestSheetToPdf() {
    const QString suggested = SuggestedPath(TestNameForPrint() + QStringLiteral(".pdf"));
    if (const auto path = dialogs_.GetSaveFileName(this, TFileKind::Pdf, suggested))
        PrintToPdf(*path, false);
}

void TEditorWindow::AnswerKeyToPdf() {
    // The added word keeps the key from being offered under the sheet's name: «Физика.pdf» and
    // «Физика - ключ.pdf».
    const QString suggested = SuggestedPath(TestNameForPrint() + QStringLiteral(" - ключ.pdf"));
    if (const auto path = dialogs_.GetSaveFileName(this, TFileKind::Pdf, suggested))
        PrintToPdf(*path, true);
}

namespace {

// A quiz as bytes, refused unread when it is larger than a test may be.
std::string ReadImportSource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EImportError("Не удалось открыть файл " + path.toStdString() + ".");
    if (static_cast<std::uint64_t>(file.size()) > MaxImportSize)
        throw EImportError("Файл " + path.toStdString() + " слишком велик для теста.");
    // Reads one byte more than allowed, as the size asked for above may be 0 for a source that is
    // not a regular file, or the file may have grown since. Exactly MaxImportSize bytes pass; one
    // more makes bytes.size() exceed the limit and is refused.
    const QByteArray bytes = file.read(static_cast<qint64>(MaxImportSize) + 1);
    if (static_cast<std::uint64_t>(bytes.size()) > MaxImportSize)
        throw EImportError("Файл " + path.toStdString() + " слишком велик для теста.");
    return bytes.toStdString();
}

QString NoteLine(const TImportNote& note) {
    QString line =
        note.Line > 0 ? QStringLiteral("строка %1").arg(note.Line) : QStringLiteral("весь файл");
    if (!note.Place.empty())
        line += QStringLiteral(", ") + QString::fromStdString(note.Place);
    line += QStringLiteral(": ") + QString::fromStdString(note.Reason);
    if (note.Imported && !note.Source)
        line += QStringLiteral(" (вопрос импортирован)");
    return line;
}

} // namespace

// The questions are read before anything is asked or replaced, so a file that cannot be read or
// holds no usable question does not cost the teacher the open test. The result turns true only
// once the command is on the stack; a cancel in MaybeSave gives false.
bool TEditorWindow::ImportFile(const QString& path, bool intoNewTest) {
    bool imported = false;
    Guarded([&] {
        const TImportResult result = ImportQuestions(ReadImportSource(path), std::nullopt);
        const QString format =
            QString::fromUtf8(ImportFormatTitle(result.Format).data(),
                              static_cast<qsizetype>(ImportFormatTitle(result.Format).size()));
        QStringList notes;
        for (const TImportNote& note : result.Notes)
            notes << NoteLine(note);
        const QString name = QFileInfo(path).fileName();
        lastFolder_ = QFileInfo(path).absolutePath();
        if (result.Questions.empty()) {
            dialogs_.ShowList(this,
                              QStringLiteral("В %1 (%2) нет ни одного вопроса, который подходит "
                                             "для теста:")
                                  .arg(name, format),
                              notes);
            return;
        }
        if (intoNewTest) {
            if (!MaybeSave())
                return;
            // Leaves just the state that replaceEmpty tests for below, so the imported questions
            // take the place of the empty one.
            StartNewTest();
        }
        // A new test that is still its one empty question becomes the imported questions.
        const bool replaceEmpty = path_.isEmpty() && undoStack_->isClean() &&
                                  document_.QuestionCount() == 1 &&
                                  document_.Question(0) == TTestQuestion{};
        TTestDocument after =
            replaceEmpty ? TTestDocument::FromQuestions(result.Questions) : document_;
        // The index of the first imported question, which is to be selected afterwards: with 8
        // questions in the test, three imported ones get 8, 9 and 10.
        const int at = replaceEmpty ? 0 : static_cast<int>(document_.QuestionCount());
        if (!replaceEmpty)
            for (std::size_t i = 0; i < result.Questions.size(); ++i)
                after.InsertQuestion(static_cast<std::size_t>(at) + i, result.Questions[i]);
        // One command for the whole import, so one undo takes it back. The test that StartNewTest
        // closed does not return that way, as its commands are gone.
        undoStack_->push(new TWholeTestCommand(*this, document_, std::move(after), current_, at,
                                               QStringLiteral("импорт из %1").arg(name)));
        imported = true;
        const QString done = QStringLiteral("Из %1 (%2) импортировано вопросов: %3.")
                                 .arg(name, format)
                                 .arg(result.Questions.size());
        if (notes.isEmpty())
            dialogs_.ShowMessage(this, done);
        else
            dialogs_.ShowList(this, done + QStringLiteral(" Не вошли или изменены:"), notes);
    });
    return imported;
}

void TEditorWindow::ImportWithDialog(bool intoNewTest) {
    const QString dir = !path_.isEmpty() ? QFileInfo(path_).absolutePath() : lastFolder_;
    if (const std::optional<QString> path = dialogs_.GetOpenFileName(this, TFileKind::Import, dir))
        ImportFile(*path, intoNewTest);
}

// The menu's quit action goes through close() as well, so it too is asked here. Ignoring the event
// keeps the window open, also after a save that failed.
void TEditorWindow::closeEvent(QCloseEvent* event) {
    if (MaybeSave())
        event->accept();
    else
        event->ignore();
}

bool TEditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The text fields would take Ctrl+Z for their own undo; the window undoes every edit.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)) {
            // Returning true keeps the event from the field, and leaving it ignored tells Qt that
            // no widget claims the key, so the window's shortcut runs.
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn && watched != QuestionList)
        ++typingRun_; // typing after the teacher comes back to a field is a new step
    if (watched == QuestionList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Bare Delete and Insert act on questions in the list only; in the text fields they keep
        // their usual meaning. While DeleteAction is disabled, trigger() does nothing.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            DeleteAction->trigger();
            return true;
        }
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            AddAction->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
