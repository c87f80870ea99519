// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The teachers' editor: the list of questions on the left, the question with its four answers
// and the right one on the right, the problems a pupil would meet below, live. Every edit goes
// through the undo stack; the title carries the file's name and the unsaved mark. Files, the
// school's key, the preview in the pupil's testing window and printing hang off the menus. The
// test itself is TTestDocument's business; the window only shows it and asks it to change.

#include "core/format/TestDocument.h"
#include "editor/EditorDialogs.h"

#include <QMainWindow>

#include <array>
#include <optional>

class QAction;
class QIcon;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTimer;
class QUndoStack;
class TOneLineTextEdit;
class TQuestionListModel;

// The parts of a question the teacher types in: its text and the four answers.
enum class TQuestionField { Question, Answer1, Answer2, Answer3, Answer4 };

class TEditorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TEditorWindow(IEditorDialogs& dialogs, QWidget* parent = nullptr);
    ~TEditorWindow() override;

    // Opens a file as the open dialog does, asking first about unsaved changes; false when
    // nothing was opened.
    bool OpenFile(const QString& path);
    // The command line without the program's name: one path is opened as the open dialog does;
    // more than one is said on standard error and in a message, and nothing opens.
    void OpenFromCommandLine(const QStringList& arguments);
    // Saves under the current name (asking for one when the test has none); false when not saved.
    bool Save();
    bool SaveAs(const QString& path);

    const TTestDocument& Document() const { return document_; }
    QString FilePath() const { return path_; }
    QUndoStack* UndoStack() const { return undoStack_; }
    // The question shown on the right, -1 when the test has none.
    int CurrentQuestion() const { return current_; }
    void SelectQuestion(int index);
    // The test's name as the pupil's window shows it, or «Новый тест».
    QString DocumentName() const;
    // The key set in «Ключ школы» for this session, if any.
    const std::optional<TCryptKey>& SessionKey() const { return sessionKey_; }

    // The edits, each one step of the undo stack.
    void AddQuestion();
    void DeleteQuestion();
    void DuplicateQuestion();
    void MoveQuestionUp();
    void MoveQuestionDown();
    void MoveQuestion(int from, int to);
    void SetRight(int right);

    // Menu handlers.
    void NewFile();
    void OpenWithDialog();
    bool SaveWithDialog();
    void AskSessionKey();
    void ShowPreview();
    void PrintTestSheet();
    void PrintAnswerKey();
    void TestSheetToPdf();
    void AnswerKeyToPdf();
    // Imports the questions of a quiz (Aiken, GIFT, Moodle XML, CSV; the format is told from the
    // contents) after the open test's questions, or as a new test, as one step; shows what did
    // not fit. False when nothing was imported.
    bool ImportFile(const QString& path, bool intoNewTest);
    void ImportWithDialog(bool intoNewTest);
    // Prints to a PDF file without asking: the sheet for pupils or the answer key.
    bool PrintToPdf(const QString& path, bool answerKey);

    // Controls, named as their objectName, for tests and screen readers.
    QListView* QuestionList;
    QPushButton* AddButton;
    QPushButton* DeleteButton;
    QPushButton* DuplicateButton;
    QPushButton* UpButton;
    QPushButton* DownButton;
    QLabel* QuestionLabel;
    TOneLineTextEdit* QuestionEdit;
    std::array<QLineEdit*, 4> AnswerEdits;
    std::array<QRadioButton*, 4> RightButtons;
    // «Параметры теста»: the options of [INFO], written as they are set.
    QGroupBox* OptionsBox;
    QCheckBox* ShuffleQuestionsBox;
    QCheckBox* ShuffleAnswersBox;
    QCheckBox* DrawBox;
    QSpinBox* DrawCount;
    QCheckBox* TimeLimitBox;
    QSpinBox* TimeLimitMinutes;
    QListWidget* ProblemList;
    QLabel* ProblemHeading;
    QLabel* KeyStatus;

    QAction* NewAction;
    QAction* OpenAction;
    QAction* SaveAction;
    QAction* SaveAsAction;
    QAction* KeyAction;
    QAction* PrintSheetAction;
    QAction* PrintKeyAction;
    QAction* SheetPdfAction;
    QAction* KeyPdfAction;
    QAction* ImportAction;
    QAction* ImportNewAction;
    QAction* QuitAction;
    QAction* UndoAction;
    QAction* RedoAction;
    QAction* AddAction;
    QAction* DeleteAction;
    QAction* DuplicateAction;
    QAction* UpAction;
    QAction* DownAction;
    QAction* PreviousAction;
    QAction* NextAction;
    QAction* PreviewAction;
    QAction* GoToListAction;
    QAction* GoToQuestionAction;
    QAction* GoToProblemsAction;

    // What the undo commands do, and nothing else calls: each changes the test, shows the change
    // and the question it touched.
    void ApplySetQuestion(int index, const TTestQuestion& question);
    void ApplyQuestionLines(int index, const TTestDocument::TQuestionLines& lines);
    void ApplyInsert(int index, const TTestQuestion& question);
    void ApplyMove(int from, int to);
    void ApplyDocument(const TTestDocument& document, int select);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateControls();
    // The parts of the window, each made under its parent and given back: the list of questions
    // with its buttons, the question with its answers, the problems.
    QWidget* CreateQuestionList(QWidget* top);
    QWidget* CreateQuestionFields(QWidget* top);
    QWidget* CreateProblemList(QWidget* central);
    // The key in force, in the status bar.
    void CreateKeyStatus();
    void ConnectControls();

    void FieldEdited(TQuestionField field, const QString& text);
    void ShowCurrentQuestion();
    QWidget* CreateOptionsBox(QWidget* parent);
    // The box as the test's options stand; the number's bounds those of the test's count.
    void ShowOptions();
    // The teacher changed an option: its key written (nullopt: removed), one step to undo.
    void OptionEdited(std::string_view key, const std::optional<std::string>& value);
    void OptionsEdited();
    void DocumentChanged();
    void RefreshProblems();
    void UpdateTitle();
    void UpdateActions();
    void ProblemChosen(QListWidgetItem* item);
    // Asks about unsaved changes; false when the teacher cancels.
    bool MaybeSave();
    // A new test of one empty question, unchanged, without asking.
    void StartNewTest();
    // The key for a .t4t: this session's or the school's setting (which may raise).
    TCryptKey CurrentKey() const;
    // The encoding to save at path in, asking when a letter does not fit Windows-1251; nullopt
    // when the teacher declines.
    std::optional<TTextEncoding> ChooseEncoding(const QString& path);
    bool LoadFrom(const QString& path);
    bool WriteTo(const QString& path);
    void Print(bool answerKey);
    QString TestNameForPrint() const;
    // A file name for a save or PDF dialog, in the folder beside the test (for a new test, the
    // folder of the last file opened, imported or saved, else the documents folder), never the
    // folder the program happened to start in.
    QString SuggestedPath(const QString& fileName) const;
    // Runs a handler's body; an error that escapes is shown in the error box.
    template <class TBody> void Guarded(TBody&& body);

    IEditorDialogs& dialogs_;
    TTestDocument document_;
    QString path_;
    QString lastFolder_; // of the last file opened, imported or saved
    std::optional<TCryptKey> sessionKey_;
    QUndoStack* undoStack_;
    // The problems are checked at once after an edit while a check is quick, and once typing
    // has paused for CheckPauseMs when the last check took longer than SlowCheckMs.
    static constexpr qint64 SlowCheckMs = 40;
    static constexpr int CheckPauseMs = 300;
    QTimer* problemsTimer_;
    qint64 lastCheckMs_ = 0;
    std::vector<TTestProblem> shownProblems_; // what the problems list shows
    TQuestionListModel* listModel_;
    QButtonGroup* rightGroup_;
    int current_ = -1;
    // Set while the window writes into its own fields, so that this is not taken for typing.
    bool showing_ = false;
    // Grows whenever typing in one field stops being one edit: another field or question.
    int typingRun_ = 0;
    TQuestionField lastField_ = TQuestionField::Question;
};

// The editor's icon: the program's, with a pencil, in 16, 32, 48 and 128 pixels.
QIcon EditorIcon();

// The Russian text the window shows for a key that is in force: never the numbers themselves.
QString KeyStatusText(bool sessionKey);
