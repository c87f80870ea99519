// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Program.h"

#include "core/system/Process.h"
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
#include <string>
#include <vector>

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
    : dialogs_(dialogs), flow_(*this, *this, &journal_, std::move(keySource)),
      endProgram_(std::move(endProgram)) {
    if (!endProgram_)
        endProgram_ = [] { QCoreApplication::exit(0); };
    form1_ = std::make_unique<TForm1>(*this);
    form2_ = std::make_unique<TForm2>(*this);
    form31_ = std::make_unique<TForm31>(*this);
    lesson_ = std::make_unique<TLessonMode>(*this);
    // A session manager that goes is no end of the test; the handlers are the process's, also
    // set before the application object opened the connection (RunProgram).
    KeepGoingWithoutTheSessionManager();
    // Told to go in the middle of a test, the program wipes the copy as a close would.
    terminationWatcher_ = std::make_unique<TTerminationWatcher>([this] {
        flow_.ToldToGo();
        EndProgram();
    });
}

TProgram::~TProgram() = default;

void TProgram::Start(const QStringList& arguments) {
    std::vector<std::string> utf8;
    for (const QString& argument : arguments)
        utf8.push_back(argument.toStdString());
    flow_.Start(utf8);
    if (!flow_.Ending())
        lesson_->Configure(flow_.LessonServer());
}

void TProgram::EndProgram() {
    endProgram_();
}

void TProgram::WipeLeftoverCopy() {
    // No Qt here: this also runs from an exit handler, when Qt may be half gone.
    flow_.WipeLeftoverCopy();
}

void TProgram::ShowError(const char* Text) {
    TDialogsErrorBox(dialogs_).ShowError(Text);
}

void TProgram::ShowStartWindow() {
    form1_->ShowCentred();
}

void TProgram::SayOnStandardError(const std::string& Line) {
    std::fputs(Line.c_str(), stderr);
}

std::optional<TPupil> TProgram::AskPupilName() {
    const std::optional<TPupilName> pupil = dialogs_.AskPupilName(form1_.get());
    if (!pupil)
        return std::nullopt;
    return TPupil{pupil->Name.toStdString(), pupil->ClassName.toStdString()};
}

void TProgram::OpenTestingWindow() {
    form2_->OpenFromStartWindow();
    form1_->hide();
}

void TProgram::RefuseAnswers() {
    form2_->RefuseAnswers();
}

void TProgram::ShowAnswerColors(int Picked) {
    form2_->MarkAnswer(Picked);
}

void TProgram::SetTimeOutLine(const std::string& Line) {
    form31_->SetTimeOutLine(QString::fromStdString(Line));
}

void TProgram::SetTimeLeft(const std::string& Text) {
    form2_->SetTimeLeft(QString::fromStdString(Text));
}

void TProgram::AnnounceTimeLeft(const std::string& Text) {
    form2_->AnnounceTimeLeft(QString::fromStdString(Text));
}

void TProgram::SetJournalLine(const std::string& Line) {
    form31_->SetJournalLine(QString::fromStdString(Line));
}

void TProgram::CloseStartWindow() {
    form1_->close();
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
