#include "Program.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit31.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <filesystem>

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/icons/viradava-%1.png").arg(size), QSize(size, size));
    return icon;
}

TProgram::TProgram(IDialogs& dialogs, TTestRun::TKeySource keySource,
                   std::function<void()> endProgram)
    : dialogs_(dialogs), run_(*this, std::move(keySource)), endProgram_(std::move(endProgram)) {
    if (!endProgram_)
        endProgram_ = [] { QCoreApplication::exit(0); };
    form1_ = std::make_unique<TForm1>(*this);
    form2_ = std::make_unique<TForm2>(*this);
    form31_ = std::make_unique<TForm31>(*this);
    // Told to go in the middle of a test, the program wipes the copy as a close would.
    terminationWatcher_ = std::make_unique<TTerminationWatcher>([this] {
        WipeLeftoverCopy();
        EndProgram();
    });
}

TProgram::~TProgram() = default;

void TProgram::Start() {
    form1_->ShowCentred();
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
