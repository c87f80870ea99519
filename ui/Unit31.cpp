// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Unit31.h"

#include "core/run/Summary.h"
#include "layout/Chart.h"
#include "ui/FirstActivation.h"
#include "ui/LayoutTables.h"
#include "ui/Program.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>

#include <QtMath>

#include <algorithm>

namespace {

// The slice's name for the legend; its label is the percentage mark.
const char* const SliceNameProperty = "SliceName";

// How Qt Charts draws a mark outside its slice: an arm from just outside the slice's edge (a gap
// of 5 pixels) along the slice's middle angle, then the mark on a line to the right of the arm's
// end on the right half of the pie and to its left on the left half. Angles are clockwise from
// twelve o'clock; an arm pointing nearly straight down is bent to 10 degrees from it.
constexpr qreal MarkGap = 5;

QPointF Towards(qreal angle, qreal length) {
    const qreal radians = qDegreesToRadians(angle);
    return {std::sin(radians) * length, -std::cos(radians) * length};
}

// The mark's box at the end of an arm of this length.
QRectF MarkBox(QPointF sliceCentre, qreal radius, qreal angle, qreal armLength, QSizeF mark) {
    const qreal armAngle = Layout::ChartArmAngle(angle);
    const QPointF armEnd =
        sliceCentre + Towards(angle, radius + MarkGap) + Towards(armAngle, armLength);
    QRectF box(QPointF(), mark);
    if (armAngle < 180)
        box.moveBottomLeft(armEnd);
    else
        box.moveBottomRight(armEnd);
    return box;
}

bool ClearOfDisc(const QRectF& box, QPointF centre, qreal radius) {
    const QPointF nearest(std::clamp(centre.x(), box.left(), box.right()),
                          std::clamp(centre.y(), box.top(), box.bottom()));
    const QPointF away = nearest - centre;
    return QPointF::dotProduct(away, away) > radius * radius;
}

} // namespace

TForm31::TForm31(TProgram& program) : QWidget(nullptr), program_(program) {
    SetUpWindow();
    CreateControls();
    SetUpChart();
    ConnectHandlers();
}

void TForm31::SetUpWindow() {
    setObjectName(QStringLiteral("Form31"));
    setWindowTitle(QString::fromUtf8(Form31Window.Caption));
    // A tool window: thin caption with the close button only, above the other windows.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(Form31Window.Client);
    setAutoFillBackground(true);
    SetColor(this, QPalette::Window, QColor::fromRgba(Colors::White));
    setFont(ArialPx(Form31Window.FontPx));
}

void TForm31::CreateControls() {
    controls_ = BuildControls(this, Form31Layout(), font());
    Label1 = ControlNamed<QLabel>(controls_, "Label1");
    Label2 = ControlNamed<QLabel>(controls_, "Label2");
    Label3 = ControlNamed<QLabel>(controls_, "Label3");
    Label4 = ControlNamed<QLabel>(controls_, "Label4");
    Label5 = ControlNamed<QLabel>(controls_, "Label5");
    Label6 = ControlNamed<QLabel>(controls_, "Label6");
    Label7 = ControlNamed<QLabel>(controls_, "Label7");
    Label8 = ControlNamed<QLabel>(controls_, "Label8");
    Label9 = ControlNamed<QLabel>(controls_, "Label9");
    Label10 = ControlNamed<QLabel>(controls_, "Label10");
    Label11 = ControlNamed<QLabel>(controls_, "Label11");
    Bevel1 = ControlNamed<TBevel>(controls_, "Bevel1");
    Bevel2 = ControlNamed<TBevel>(controls_, "Bevel2");
    Bevel3 = ControlNamed<TBevel>(controls_, "Bevel3");
    Bevel4 = ControlNamed<TBevel>(controls_, "Bevel4");
    Bevel5 = ControlNamed<TBevel>(controls_, "Bevel5");
    Bevel6 = ControlNamed<TBevel>(controls_, "Bevel6");
    Chart1 = ControlNamed<QChartView>(controls_, "Chart1");
    Memo1 = ControlNamed<QPlainTextEdit>(controls_, "Memo1");
}

void TForm31::ConnectHandlers() {
    firstActivation_ = new TFirstActivation(this, [this] { FormActivate(); });
}

void TForm31::SetUpChart() {
    chart_ = new QChart;
    chart_->setObjectName(QStringLiteral("Chart1Chart"));
    chart_->setTitle(QString());
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setBackgroundRoundness(0);
    chart_->setDropShadowEnabled(false);
    chart_->setBackgroundBrush(QColor::fromRgba(Colors::White));
    chart_->setBackgroundPen(Qt::NoPen);
    chart_->setPlotAreaBackgroundBrush(QColor::fromRgba(Colors::Cream));
    chart_->setPlotAreaBackgroundPen(Qt::NoPen);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setMargins(QMargins(1, 1, 1, 1));

    QLegend* legend = chart_->legend();
    legend->setVisible(true);
    legend->setAlignment(Qt::AlignRight);
    legend->setFont(ArialPx(16));
    legend->setLabelColor(Qt::black);
    legend->setBackgroundVisible(false);
    legend->setShowToolTips(false);

    Series1 = new QPieSeries;
    Series1->setObjectName(QStringLiteral("Series1"));
    // Slices go clockwise from 30 degrees; the series always makes a full circle.
    Series1->setPieStartAngle(30);
    Series1->setPieEndAngle(390);
    // Small enough that the marks outside the pie stay inside the chart.
    Series1->setPieSize(0.62);
    chart_->addSeries(Series1);
    // The pie's radius in pixels comes with the chart's layout.
    connect(chart_, &QChart::plotAreaChanged, this, &TForm31::KeepMarksOffThePie);

    // The view comes with a chart of its own, which setChart lets go of rather than deletes.
    QChart* defaultChart = Chart1->chart();
    Chart1->setChart(chart_);
    delete defaultChart;
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setRubberBand(QChartView::NoRubberBand);
    Chart1->setFrameShape(QFrame::NoFrame);
    Chart1->setInteractive(false);
    Chart1->setBackgroundBrush(QColor::fromRgba(Colors::White));
    Chart1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Chart1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TForm31::ClearChart() {
    Series1->clear();
}

void TForm31::AddChartSlice(double value, const QString& name, QColor color) {
    // Qt Charts would draw the size of a negative value; a count below zero is drawn as none.
    auto* slice = new QPieSlice(QString(), std::max(0.0, value));
    slice->setProperty(SliceNameProperty, name);
    Series1->append(slice);
    // After append: the chart's theme dresses a new slice, and ours is the look that holds.
    slice->setBrush(color);
    slice->setLabelFont(ArialPx(16));
    slice->setLabelColor(Qt::black);
    slice->setLabelPosition(QPieSlice::LabelOutside);
    slice->setLabelArmLengthFactor(0);
    slice->setExplodeDistanceFactor(0.10);
    ArrangeSlices();
}

void TForm31::ArrangeSlices() {
    // Ascending order of value; slices of equal value keep the order they came in.
    QList<QPieSlice*> slices = Series1->slices();
    QList<QPieSlice*> sorted = slices;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QPieSlice* a, const QPieSlice* b) {
        return a->value() < b->value();
    });
    if (sorted != slices) {
        for (QPieSlice* slice : sorted)
            Series1->take(slice);
        Series1->append(sorted);
    }

    const double sum = Series1->sum();
    QPieSlice* biggest = nullptr;
    for (QPieSlice* slice : sorted) {
        if (biggest == nullptr || slice->value() > biggest->value())
            biggest = slice;
    }
    for (QPieSlice* slice : sorted) {
        const bool drawn = slice->value() > 0 && sum > 0;
        slice->setLabel(drawn ? PercentText(slice->value() / sum * 100) : QString());
        slice->setLabelVisible(drawn);
        slice->setExploded(slice == biggest && drawn);
        // An empty slice, or one that is the whole pie, would draw an edge from the centre.
        const bool edged = drawn && slice->value() < sum;
        slice->setPen(edged ? QPen(Qt::black, 1) : QPen(Qt::NoPen));
    }
    // The legend names the slices; left alone it would repeat their marks.
    for (QLegendMarker* marker : chart_->legend()->markers(Series1)) {
        if (auto* pieMarker = qobject_cast<QPieLegendMarker*>(marker))
            pieMarker->setLabel(pieMarker->slice()->property(SliceNameProperty).toString());
    }
    KeepMarksOffThePie();
}

void TForm31::KeepMarksOffThePie() {
    // A mark sits on its arm's end and rises from it; where the arm leaves the pie's lower half
    // the mark would rise into the pie, worst for a slice that is the whole pie (100 %), whose
    // arm points down to the left. Each arm is made just long enough that the mark's box keeps
    // off every slice, the pulled-out one included.
    const QRectF plot = chart_->plotArea();
    if (plot.isEmpty())
        return;
    const qreal radius = std::min(plot.width(), plot.height()) / 2 * Series1->pieSize();
    const QPointF centre(plot.left() + plot.width() * Series1->horizontalPosition(),
                         plot.top() + plot.height() * Series1->verticalPosition());
    QPointF pulledOut = centre;
    for (const QPieSlice* slice : Series1->slices()) {
        if (slice->isExploded())
            pulledOut += Towards(slice->startAngle() + slice->angleSpan() / 2,
                                 radius * slice->explodeDistanceFactor());
    }
    // The mark's box with its text's margins, and a pixel or two for the slices' edges.
    constexpr qreal Clearance = 3;
    for (QPieSlice* slice : Series1->slices()) {
        if (!slice->isLabelVisible() || radius <= 0)
            continue;
        const QFontMetricsF metrics(slice->labelFont());
        const QSizeF mark(metrics.horizontalAdvance(slice->label()) + 4, metrics.height() + 4);
        const qreal angle = slice->startAngle() + slice->angleSpan() / 2;
        const QPointF sliceCentre = slice->isExploded() ? pulledOut : centre;
        qreal armLength = 0;
        for (; armLength < radius; armLength += 1) {
            const QRectF box = MarkBox(sliceCentre, radius, angle, armLength, mark);
            if (ClearOfDisc(box, centre, radius + Clearance) &&
                ClearOfDisc(box, pulledOut, radius + Clearance))
                break;
        }
        slice->setLabelArmLengthFactor(armLength / radius);
    }
}

QString TForm31::PercentText(double percent) {
    return QString::fromStdString(Layout::ChartMarkText(percent));
}

void TForm31::ShowFromTestRun() {
    if (!shownBefore_) {
        shownBefore_ = true;
        const QPoint centre = program_.Form1()->frameGeometry().center();
        const QRect frame = frameGeometry();
        placedAt_ = centre - QPoint(frame.width() / 2, frame.height() / 2);
        move(placedAt_);
    }
    // The window shrinks before it is shown, not when it first becomes active: a change of
    // height while the window manager is still framing the window came out now one way, now
    // another (the frame left out of the height, or the window put at the screen's corner).
    FitHeightToLog();
    AddJournalLine();
    firstActivation_->Arm();
    show();
    raise();
    activateWindow();
}

void TForm31::FitHeightToLog() {
    if (!program_.Flow().ResultLogHidden())
        return;
    Memo1->hide();
    outerHeight_ = ShrunkResultWindowHeight;
    ApplyOuterHeight();
}

void TForm31::AddJournalLine() {
    if (!timeOutLine_.isEmpty() && TimeOutLine == nullptr)
        TimeOutLine = AddLine(QStringLiteral("TimeOutLine"), timeOutLine_, 16,
                              QColor::fromRgba(Colors::Maroon));
    if (!journalLine_.isEmpty() && JournalLine == nullptr)
        JournalLine = AddLine(QStringLiteral("JournalLine"), journalLine_, 13, Qt::darkGray);
}

QLabel* TForm31::AddLine(const QString& name, const QString& text, int fontPx, QColor color) {
    // Below everything else, the window taller by it: every control stays where it was drawn.
    auto* line = new QLabel(text, this);
    line->setObjectName(name);
    line->setFont(ArialPx(fontPx));
    SetColor(line, QPalette::WindowText, color);
    const int lineHeight = line->sizeHint().height() + 4;
    // Not yet shown, the log is visible unless hidden for want of wrong answers.
    const QWidget* above = TimeOutLine != nullptr ? static_cast<QWidget*>(TimeOutLine)
                           : !Memo1->isHidden()   ? static_cast<QWidget*>(Memo1)
                                                  : static_cast<QWidget*>(Bevel6);
    line->setGeometry(12, above->geometry().bottom() + 3, width() - 24, lineHeight);
    if (outerHeight_ != 0) {
        outerHeight_ += lineHeight;
        ApplyOuterHeight();
    } else {
        setFixedSize(width(), height() + lineHeight);
    }
    line->show();
    return line;
}

QMargins TForm31::Frame() const {
    // Until the window is framed, the frame that the window manager gave the start window is the
    // best guess; without a window manager there is none.
    return FrameOf(this).value_or(FrameOf(program_.Form1()).value_or(QMargins()));
}

void TForm31::FormActivate() {
    // Once, when the window is shown: an error box over it activates it again.
    if (!firstActivation_->TakeArmed())
        return;
    Guarded(program_.Dialogs(), [this] { ShowSummary(); });
}

void TForm31::ShowSummary() {
    TForm2* form2 = program_.Form2();
    TTestRun& run = program_.Run();
    const TSummary summary =
        MakeSummary(form2->Label11->text().toStdString(), form2->Label9->text().toStdString(),
                    run.RightCount, run.WrongList);
    Label11->setText(QString::fromStdString(summary.TestName));
    Label6->setText(QString::fromStdString(summary.Total));
    FitLabelToText(Label6);
    Label7->setText(QString::fromStdString(summary.RightAnswers));
    FitLabelToText(Label7);
    Label5->setText(QString::fromStdString(summary.WrongList));
    // The log was written line by line; the pupil reads it from its first wrong answer.
    Memo1->moveCursor(QTextCursor::Start);
    Memo1->ensureCursorVisible();
    // Without a wrong answer the log went, and the window shrank, before it was shown.
    Label9->setText(QString::fromStdString(summary.Grade));
    FitLabelToText(Label9);
    // A total that is not a number, or 0, leaves the grade at "2" and shows the error.
    Guarded(program_.Dialogs(), [this] {
        Label9->setText(QString::fromStdString(
            ComputeGrade(Label7->text().toStdString(), Label6->text().toStdString())));
        FitLabelToText(Label9);
    });
}

void TForm31::ApplyOuterHeight() {
    if (outerHeight_ == 0)
        return;
    // The frame is whatever the window manager gives; without one the client is the window.
    const QMargins frame = Frame();
    const int clientHeight = outerHeight_ - frame.top() - frame.bottom();
    if (height() != clientHeight)
        setFixedSize(width(), clientHeight);
}

void TForm31::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager frames the window once it is shown. Should its frame differ from the
    // start window's, the height is put right then, once, with the frame where it was placed;
    // the pupil's own moves keep the height and are left alone.
    // What Qt reports while the window is being framed may be no frame at all: wait for one.
    if (outerHeight_ == 0 || !isVisible() || !FrameOf(this))
        return;
    const QMargins frame = Frame();
    if (height() + frame.top() + frame.bottom() == outerHeight_)
        return;
    ApplyOuterHeight();
    move(placedAt_);
}

void TForm31::closeEvent(QCloseEvent* event) {
    event->accept();
    FormClose();
}

void TForm31::FormClose() {
    program_.Flow().ResultWindowClosed();
}
