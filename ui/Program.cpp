// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Program.h"

#include "core/system/Process.h"
#include "ui/CommandLine.h"
#include "ui/SessionConnection.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit31.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/icons/viradava-%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace {

// Texts of Qt's open dialog that qtbase_ru leaves in English: the type of a folder and a few like
// it. Asked after Qt's own catalogue, so that a later one that has them wins.
class TQtGapsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override {
        struct TText {
            const char* Context;
            const char* Source;
            const char* Russian;
        };
        static constexpr TText texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "Shortcut", "Ссылка"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
        };
        if (context == nullptr || sourceText == nullptr)
            return {};
        for (const TText& text : texts) {
            if (std::strcmp(context, text.Context) == 0 &&
                std::strcmp(sourceText, text.Source) == 0)
                return QString::fromUtf8(text.Russian);
        }
        return {};
    }
    // It holds texts, though it loaded no file.
    bool isEmpty() const override { return false; }
};

} // namespace

void UseRussianLanguage() {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Dates and numbers that Qt writes for the program, and the language of the file types.
    QLocale::setDefault(russian);

    QCoreApplication* application = QCoreApplication::instance();
    const QString name = QStringLiteral("QtRussian");
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    QCoreApplication::installTranslator(new TQtGapsTranslator(application));
    // The open dialog and the boxes' buttons, when Qt's own translations are installed
    // (qt6-translations-l10n).
    auto* qtTranslator = new QTranslator(application);
    qtTranslator->setObjectName(name);
    if (qtTranslator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);
}

TProgram::TProgram(IDialogs& dialogs, TTestRun::TKeySource keySource,
                   std::function<void()> endProgram)
    : dialogs_(dialogs), run_(*this, std::move(keySource)), endProgram_(std::move(endProgram)) {
    if (!endProgram_)
        endProgram_ = [] { QCoreApplication::exit(0); };
    form1_ = std::make_unique<TForm1>(*this);
    form2_ = std::make_unique<TForm2>(*this);
    form31_ = std::make_unique<TForm31>(*this);
    // A session manager that goes is no end of the test; the handlers are the process's, also
    // set before the application object opened the connection (RunProgram).
    KeepGoingWithoutTheSessionManager();
    // Told to go in the middle of a test, the program wipes the copy as a close would.
    terminationWatcher_ = std::make_unique<TTerminationWatcher>([this] {
        ending_ = true;
        // The copy before the record, whose write may wait for a share.
        WipeLeftoverCopy();
        journal_.Abandon();
        EndProgram();
    });
}

TProgram::~TProgram() = default;

void TProgram::Start(const QStringList& arguments) {
    // A copy left in plain text by a program that was killed, lost its power or crashed stays
    // until somebody wipes it; the first program to come by does, unless another one holds the
    // run lock and is answering from that copy.
    WipeLeftoverWorkingCopy();
    form1_->ShowCentred();
    StartJournal();
    // A signal to go that came while the journal's box was up ended its loop only: nothing more
    // is shown, and the program does not wait in an event loop of its own.
    if (ending_)
        return;
    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (!commandLine.Error.isEmpty()) {
        // A classroom tool that started us wrongly leaves its trace in a log; the pupil, who
        // sees no terminal, reads the same in the box.
        std::fprintf(stderr, "viradava-uchenik: %s\n", qPrintable(commandLine.Error));
        dialogs_.ShowMessage(commandLine.Error);
    } else if (commandLine.TestPath) {
        form1_->FileOpen1Accept(*commandLine.TestPath);
    }
}

void TProgram::StartJournal() {
    try {
        journal_ = TJournal::FromSchoolSetting();
    } catch (const EJournalSettingError& error) {
        // The school's journal is broken, not the pupil's test: said as a broken key is, and the
        // test goes on without a record.
        ShowHandlerError(dialogs_, error.what());
        journal_ = TJournal();
    } catch (const EKeySettingError& error) {
        // A setting file that cannot be read (the policy's or the one in force) leaves the
        // school's journal unknown: said at once, not only when a test is opened and the key
        // cannot be read either.
        ShowHandlerError(dialogs_, error.what());
        journal_ = TJournal();
    } catch (const std::exception& error) {
        ShowHandlerError(dialogs_, error.what());
        journal_ = TJournal();
    }
    if (ending_)
        return;
    // Records that could not be moved into the folder, named with their reasons, for the log of
    // the session; the pupil sees the quiet line only.
    if (const std::string& stayed = journal_.DeliverKept().Problem; !stayed.empty())
        std::fprintf(stderr, "viradava-uchenik: журнал: %s\n", stayed.c_str());
}

bool TProgram::AskPupilName() {
    if (!journal_.AskName())
        return true;
    const std::optional<TPupilName> pupil = dialogs_.AskPupilName(form1_.get());
    if (!pupil)
        return false;
    journal_.SetPupil(pupil->Name.toStdString(), pupil->ClassName.toStdString());
    return true;
}

void TProgram::ProcessAnswer(int answerNo) {
    TAnswerStep step;
    try {
        step = run_.ProcessAnswer(answerNo);
    } catch (...) {
        // A run that failed after its end still shows its result.
        ShowDueResultWindow();
        throw;
    }
    journal_.Answered(step);
    form31_->SetJournalLine(QString::fromStdString(journal_.Status().Line()));
    ShowDueResultWindow();
}

void TProgram::ShowDueResultWindow() {
    if (!resultWindowDue_)
        return;
    resultWindowDue_ = false;
    form31_->ShowFromTestRun();
}

void TProgram::EndProgram() {
    endProgram_();
}

void TProgram::WipeLeftoverCopy() {
    // No Qt here: this also runs from an exit handler, when Qt may be half gone.
    std::error_code error;
    if (run_.WorkFileName.empty() || !std::filesystem::exists(run_.WorkFileName, error))
        return;
    try {
        run_.WipeWorkingCopy();
    } catch (...) {
        // Nothing is left to report to once the windows are gone.
    }
}

void TProgram::ShowMessage(const std::string& Text) {
    dialogs_.ShowMessage(QString::fromStdString(Text));
}

void TProgram::SetTestName(const std::string& Name, const std::string& Hint) {
    // File names are bytes in the file system's encoding, not necessarily UTF-8.
    form2_->SetTestName(QFile::decodeName(QByteArray::fromStdString(Name)),
                        QFile::decodeName(QByteArray::fromStdString(Hint)));
}

void TProgram::SetTotal(const std::string& Text) {
    form2_->SetTotal(QString::fromStdString(Text));
}

void TProgram::SetCurrentNumber(const std::string& Text) {
    form2_->SetCurrentNumber(QString::fromStdString(Text));
}

void TProgram::SetQuestion(const std::string& Text) {
    form2_->SetQuestion(QString::fromStdString(Text));
}

void TProgram::SetAnswer(int K, const std::string& Text) {
    form2_->SetAnswer(K, QString::fromStdString(Text));
}

void TProgram::HideTestingWindow() {
    form2_->hide();
}

void TProgram::ShowResultWindow() {
    // The journal writes the end after the run has taken the last answer; the window waits for
    // its line, so that it is shown once, at its final size.
    if (journal_.Enabled()) {
        resultWindowDue_ = true;
        return;
    }
    form31_->ShowFromTestRun();
}

void TProgram::SetWrongList(const std::string& Text) {
    form31_->Label5->setText(QString::fromStdString(Text));
}

void TProgram::AppendLogLine(const std::string& Line) {
    form31_->Memo1->appendPlainText(QString::fromStdString(Line));
}

void TProgram::ClearChart() {
    form31_->ClearChart();
}

void TProgram::AddChartSlice(double Value, const std::string& Label, TColorRgb Color) {
    form31_->AddChartSlice(Value, QString::fromStdString(Label), QColor::fromRgb(Color));
}

namespace {

// The program whose copy an exit handler must wipe: Qt ends the process with exit() when the
// display connection breaks, which skips the wipe after the event loop.
TProgram* runningProgram = nullptr;

} // namespace

int RunProgram(int argc, char* argv[], const std::function<void(TProgram&)>& started) {
    // Before anything is read: the memory of a test holds its text and every right answer, which
    // neither a core dump nor a debugger of the pupil's own account may take.
    if (!Platform::ForbidDumpsAndDebugging())
        std::fprintf(stderr, "viradava-uchenik: не удалось запретить дамп памяти программы\n");
    // Qt connects to the session manager as the application object is made.
    KeepGoingWithoutTheSessionManager();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("viradava"));
    // The desktop shows the name of the .desktop entry, "Ученик - Viradava", in its task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral("viradava"));
    QApplication::setWindowIcon(ApplicationIcon());
    // The start window is hidden during a test; the program ends when it is closed, not when
    // the last visible window goes.
    QApplication::setQuitOnLastWindowClosed(false);

    UseRussianLanguage();

    TQtDialogs dialogs;
    TProgram program(dialogs);
    runningProgram = &program;
    std::atexit([] {
        if (runningProgram != nullptr)
            runningProgram->WipeLeftoverCopy();
    });
    // Qt has taken its own options out of the arguments by now.
    program.Start(QApplication::arguments().mid(1));
    if (started)
        started(program);
    // Told to go while a box of the start was up, the program has wiped what it had and left
    // that box's loop; the event loop would wait for nothing now.
    if (!program.Ending())
        QApplication::exec();
    program.WipeLeftoverCopy();
    runningProgram = nullptr;
    return 0;
}
