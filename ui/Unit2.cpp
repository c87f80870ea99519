#include "ui/Unit2.h"

#include "ui/FirstActivation.h"
#include "ui/LayoutTables.h"
#include "ui/Program.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

TForm2::TForm2(TProgram& program) : QWidget(nullptr), program_(&program) {
    SetUpWindow();
    CreateControls();
    ConnectHandlers();
}

TForm2::TForm2() : QWidget(nullptr), ownDialogs_(std::make_unique<TQtDialogs>()) {
    SetUpWindow();
    CreateControls();
    ConnectHandlers();
}

TForm2::~TForm2() = default;

IDialogs& TForm2::Dialogs() {
    return program_ != nullptr ? program_->Dialogs() : *ownDialogs_;
}

void TForm2::SetUpWindow() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString::fromUtf8(Form2Window.Caption));
    // Sizeable, with the system menu (and its close item) but no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    SetColor(this, QPalette::Window, QColor::fromRgba(Colors::White));
    setFont(ArialPx(Form2Window.FontPx));
}

void TForm2::CreateControls() {
    controls_ = BuildControls(this, Form2Layout(), font());
    Label11 = ControlNamed<QLabel>(controls_, "Label11");
    GroupBox1 = ControlNamed<QFrame>(controls_, "GroupBox1");
    Memo1 = ControlNamed<TMemoText>(controls_, "Memo1");
    GroupBox2 = ControlNamed<QFrame>(controls_, "GroupBox2");
    Label1 = ControlNamed<QLabel>(controls_, "Label1");
    Label2 = ControlNamed<QLabel>(controls_, "Label2");
    Label3 = ControlNamed<QLabel>(controls_, "Label3");
    Label4 = ControlNamed<QLabel>(controls_, "Label4");
    Memo2 = ControlNamed<TMemoText>(controls_, "Memo2");
    Memo3 = ControlNamed<TMemoText>(controls_, "Memo3");
    Memo4 = ControlNamed<TMemoText>(controls_, "Memo4");
    Memo5 = ControlNamed<TMemoText>(controls_, "Memo5");
    Bevel1 = ControlNamed<TBevel>(controls_, "Bevel1");
    Bevel3 = ControlNamed<TBevel>(controls_, "Bevel3");
    Bevel4 = ControlNamed<TBevel>(controls_, "Bevel4");
    GroupBox3 = ControlNamed<QFrame>(controls_, "GroupBox3");
    Label7 = ControlNamed<QLabel>(controls_, "Label7");
    Label9 = ControlNamed<QLabel>(controls_, "Label9");
    StaticText1 = ControlNamed<TStaticText>(controls_, "StaticText1");
    StaticText2 = ControlNamed<TStaticText>(controls_, "StaticText2");
    StaticText3 = ControlNamed<TStaticText>(controls_, "StaticText3");
    StaticText4 = ControlNamed<TStaticText>(controls_, "StaticText4");
    Button1 = ControlNamed<QPushButton>(controls_, "Button1");
    AnswerBoxes = {StaticText1, StaticText2, StaticText3, StaticText4};
    AnswerMemos = {Memo2, Memo3, Memo4, Memo5};

    // The question and the answers are for reading only: their frames take no input. The
    // controls inside keep their normal colours, which BuildControls set for every state.
    GroupBox1->setEnabled(false);
    GroupBox2->setEnabled(false);
    Label11->setToolTipDuration(-1);
}

void TForm2::ConnectHandlers() {
    firstActivation_ = new TFirstActivation(this, [this] { FormActivate(); });
    connect(StaticText1, &TStaticText::Clicked, this, &TForm2::StaticText1Click);
    connect(StaticText2, &TStaticText::Clicked, this, &TForm2::StaticText2Click);
    connect(StaticText3, &TStaticText::Clicked, this, &TForm2::StaticText3Click);
    connect(StaticText4, &TStaticText::Clicked, this, &TForm2::StaticText4Click);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    // The button holds the focus, so the answer keys reach the window through it.
    Button1->installEventFilter(this);
}

QSize TForm2::DrawnSize() {
    return LayoutExtent(Form2Layout());
}

void TForm2::OpenFromStartWindow() {
    // When restored, the outer frame is the drawn one; the frame's own width is taken from the
    // start window, which the window manager has framed already.
    if (program_ == nullptr)
        return;
    const QWidget* form1 = program_->Form1();
    const QRect frame = form1->frameGeometry();
    const QRect client = form1->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    setGeometry(Form2RestoredFrame.marginsRemoved(margins));
    firstActivation_->Arm();
    showMaximized();
    activateWindow();
}

void TForm2::FormActivate() {
    // Only the first activation after the start window opened us starts the run; coming back
    // from a message box changes nothing.
    if (!firstActivation_->TakeArmed() || program_ == nullptr)
        return;
    program_->Flow().TestingWindowActivated();
}

void TForm2::RefuseAnswers() {
    for (TStaticText* box : AnswerBoxes)
        box->setEnabled(false);
    Button1->setEnabled(false);
}

namespace {

// The countdown's row, made right under GroupBox3.
constexpr Layout::TControlRow TimeLeftRows[] = {[] {
    Layout::TControlRow row = Layout::Form2TimeLeft[0];
    row.Parent = nullptr;
    return row;
}()};

} // namespace

void TForm2::SetTimeLeft(const QString& text) {
    if (TimeLeft == nullptr) {
        timeControls_ = BuildControls(GroupBox3, TimeLeftRows, font());
        TimeLeft = ControlNamed<QLabel>(timeControls_, "TimeLeft");
        if (scale_ != 1.0)
            ApplyLayout(timeControls_, TimeLeftRows, ArialPx(Form2Window.FontPx), scale_);
        TimeLeft->show();
        // A few times a second, so that the shown second turns when it does; a window of no
        // test run (the editor's preview) shows the time and counts nothing down.
        if (program_ != nullptr) {
            clock_ = new QTimer(this);
            clock_->setInterval(250);
            connect(clock_, &QTimer::timeout, this, [this] { program_->Flow().ClockTick(); });
            clock_->start();
        }
    }
    TimeLeft->setText(text);
    // Read on demand, without an event each second; the warnings come through AnnounceTimeLeft.
    TimeLeft->setAccessibleDescription(text);
}

void TForm2::AnnounceTimeLeft(const QString& text) {
    if (TimeLeft == nullptr)
        return;
    TimeLeft->setAccessibleDescription(text);
    QAccessibleEvent changed(TimeLeft, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(TimeLeft, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void TForm2::StaticTextClick(int k) {
    if (program_ != nullptr)
        program_->Flow().AnswerPicked(k);
}

void TForm2::ShowAnswerColors(int picked) {
    for (int k = 1; k <= 4; ++k) {
        const bool isPicked = k == picked;
        SetColor(AnswerBoxes[k - 1], QPalette::Window,
                 QColor::fromRgba(isPicked ? Colors::Lime : Colors::SkyBlue));
        AnswerMemos[k - 1]->SetTextColor(QColor::fromRgba(isPicked ? Colors::Blue : Colors::Black));
    }
}

void TForm2::Button1Click() {
    if (program_ != nullptr)
        program_->Flow().AnswerConfirmed();
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->accept();
    FormClose();
}

void TForm2::FormClose() {
    if (program_ != nullptr)
        program_->Flow().TestingWindowClosed();
}

void TForm2::SetTestName(const QString& name, const QString& hint) {
    Label11->setText(name);
    Label11->setToolTip(hint);
    AnnounceLabelText(Label11);
}

void TForm2::SetTotal(const QString& text) {
    Label9->setText(text);
    FitLabelToText(Label9);
    AnnounceLabelText(Label9);
}

void TForm2::SetCurrentNumber(const QString& text) {
    Label7->setText(text);
    FitLabelToText(Label7);
    AnnounceLabelText(Label7);
}

void TForm2::SetQuestion(const QString& text) {
    Memo1->SetText(text);
    // A screen reader cannot find the new question by focus, as the frame takes no input:
    // tell it the question changed.
    Memo1->setAccessibleDescription(text);
    QAccessibleEvent changed(Memo1, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(Memo1, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void TForm2::SetAnswer(int k, const QString& text) {
    if (k < 1 || k > 4)
        return;
    AnswerMemos[k - 1]->SetText(text);
    AnswerMemos[k - 1]->setAccessibleDescription(text);
}

double TForm2::ScaleLayout(QSize clientSize) {
    const QSize drawn = DrawnSize();
    const double factor = std::min({1.0, static_cast<double>(clientSize.width()) / drawn.width(),
                                    static_cast<double>(clientSize.height()) / drawn.height()});
    if (factor > 0 && factor != scale_) {
        scale_ = factor;
        ApplyLayout(controls_, Form2Layout(), ArialPx(Form2Window.FontPx), scale_);
        if (TimeLeft != nullptr)
            ApplyLayout(timeControls_, TimeLeftRows, ArialPx(Form2Window.FontPx), scale_);
    }
    return scale_;
}

void TForm2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Laying every control out again takes memory, which may run out here as in any handler.
    Guarded(Dialogs(), [this] {
        ScaleLayout(size());
        PlaceQuietLine();
    });
}

void TForm2::SetQuietLine(const QString& text) {
    if (QuietLine == nullptr) {
        if (text.isEmpty())
            return;
        QuietLine = new QLabel(this);
        QuietLine->setObjectName(QStringLiteral("QuietLine"));
        QuietLine->setFont(ArialPx(16));
        SetColor(QuietLine, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    }
    QuietLine->setText(text);
    QuietLine->setVisible(!text.isEmpty());
    PlaceQuietLine();
}

void TForm2::PlaceQuietLine() {
    if (QuietLine == nullptr)
        return;
    const int height = QuietLine->sizeHint().height();
    QuietLine->setGeometry(8, this->height() - height - 4, width() - 16, height);
    QuietLine->raise();
}

int TForm2::AnswerForKey(const QKeyEvent& event) {
    TAnswerKey key;
    key.Modified =
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_4)
        key.Character = static_cast<char32_t>(U'1' + (event.key() - Qt::Key_1));
    else if (const QString text = event.text(); text.size() == 1)
        key.Character = text.front().unicode();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // X key codes of the keys 1 to 4 of the main row and of the keypad, which give other
        // characters in some layouts (AZERTY) or with Num Lock off.
        constexpr std::array<quint32, 4> mainRow{10, 11, 12, 13};
        constexpr std::array<quint32, 4> keypad{87, 88, 89, 83};
        for (int k = 0; k < 4; ++k) {
            if (event.nativeScanCode() == mainRow[k])
                key.MainRowPlace = k + 1;
            if (event.nativeScanCode() == keypad[k])
                key.KeypadPlace = k + 1;
        }
    }
    return ::AnswerForKey(key);
}

bool TForm2::HandleKey(QKeyEvent& event) {
    if (const int k = AnswerForKey(event)) {
        StaticTextClick(k);
        return true;
    }
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key would answer one question after another.
        if (!event.isAutoRepeat())
            Button1->click();
        return true;
    default:
        return false;
    }
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(*event))
        QWidget::keyPressEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && HandleKey(*static_cast<QKeyEvent*>(event)))
        return true;
    // The button clicks itself on the release of Space; that release must not click it again.
    if (event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        return true;
    return QWidget::eventFilter(watched, event);
}
