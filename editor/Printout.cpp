// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Printout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <optional>

namespace {

QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

const char* const Letters[] = {"а", "б", "в", "г"};

} // namespace

QString RightLetter(std::int32_t right) {
    if (right < 1 || right > 4)
        return QStringLiteral("—");
    return QString::fromUtf8(Letters[right - 1]);
}

QString TestSheetHtml(const TTestDocument& document, const QString& testName,
                      const std::set<std::size_t>& newPageBefore) {
    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(testName.toHtmlEscaped());
    html += QStringLiteral("<p>Фамилия, имя: ________________________________________</p>");
    for (std::size_t i = 0; i < document.QuestionCount(); ++i) {
        const TTestQuestion& question = document.Question(i);
        html += QStringLiteral("<p style=\"margin-top:12px%1\"><b>%2. %3</b></p>")
                    .arg(newPageBefore.count(i) ? QStringLiteral("; page-break-before:always")
                                                : QString())
                    .arg(i + 1)
                    .arg(Escaped(question.Question));
        html += QStringLiteral("<p style=\"margin-left:24px\">");
        for (int k = 0; k < 4; ++k) {
            if (k > 0)
                html += QStringLiteral("<br>");
            html += QStringLiteral("%1) %2").arg(QString::fromUtf8(Letters[k]),
                                                 Escaped(question.Answers[k]));
        }
        html += QStringLiteral("</p>");
    }
    return html + QStringLiteral("</body></html>");
}

QString AnswerKeyHtml(const TTestDocument& document, const QString& testName) {
    QString html = QStringLiteral("<html><body>");
    html +=
        QStringLiteral("<h2 align=\"center\">Ключ ответов: %1</h2>").arg(testName.toHtmlEscaped());
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
                           "<tr><th>Вопрос</th><th>Ответ</th></tr>");
    for (std::size_t i = 0; i < document.QuestionCount(); ++i)
        html += QStringLiteral("<tr><td align=\"right\">%1</td><td align=\"center\">%2</td></tr>")
                    .arg(i + 1)
                    .arg(RightLetter(document.Question(i).Right));
    return html + QStringLiteral("</table></body></html>");
}

namespace {

// The sheet's blocks: its heading, the line for the pupil's name, then for each question its
// text and the block of its four answers (one block, their lines broken by <br>).
constexpr int HeadBlocks = 2;

// Where a block's text begins and ends, from the top of the whole laid-out document.
qreal LinesTop(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    return layout->position().y() + layout->lineAt(0).rect().top();
}
qreal LinesBottom(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    return layout->position().y() + layout->lineAt(layout->lineCount() - 1).rect().bottom();
}

// The first question from the index from on that begins on one page and ends on the next,
// nullopt when there is none. A question taller than a page does not count: it splits anyway.
std::optional<std::size_t> FirstSplitQuestion(const QTextDocument& text, std::size_t questions,
                                              std::size_t from) {
    if (static_cast<std::size_t>(text.blockCount()) != HeadBlocks + 2 * questions)
        return std::nullopt;
    const qreal pageHeight = text.pageSize().height();
    // Qt puts a block moved to a new page a hair's breadth above the page's edge: 1 device
    // pixel of leeway on either end.
    const auto pageAt = [&](qreal y) { return std::floor(y / pageHeight); };
    QTextBlock block = text.findBlockByNumber(HeadBlocks + 2 * static_cast<int>(from));
    for (std::size_t i = from; i < questions; ++i) {
        const QTextBlock question = block;
        const QTextBlock answers = question.next();
        block = answers.next();
        text.documentLayout()->blockBoundingRect(answers); // lays out as far as the answers
        if (question.layout()->lineCount() == 0 || answers.layout()->lineCount() == 0)
            continue;
        const qreal top = LinesTop(question);
        const qreal bottom = LinesBottom(answers);
        if (bottom - top <= pageHeight && pageAt(top + 1) != pageAt(bottom - 1))
            return i;
    }
    return std::nullopt;
}

} // namespace

bool PrintTest(QPrinter& printer, const TTestDocument& document, const QString& testName,
               bool answerKey) {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(12);
    // Each page has 2 cm of white on every side of the printer's printable area; the page
    // number stands in the white below the text, at its right edge.
    const qreal margin = 2 / 2.54 * printer.logicalDpiY();
    const QSizeF body(printer.width() - 2 * margin, printer.height() - 2 * margin);
    // A question split over two pages goes to the top of the next one, and the sheet is laid
    // out afresh (Qt's layout, mended after a change, can leave what follows where it stood)
    // until no question splits; each round moves one question, so the rounds are few.
    std::set<std::size_t> newPageBefore;
    std::unique_ptr<QTextDocument> sheet;
    for (;;) {
        sheet = std::make_unique<QTextDocument>();
        sheet->documentLayout()->setPaintDevice(&printer);
        sheet->setDefaultFont(font);
        sheet->setDocumentMargin(0);
        sheet->setPageSize(body);
        sheet->setHtml(answerKey ? AnswerKeyHtml(document, testName)
                                 : TestSheetHtml(document, testName, newPageBefore));
        if (answerKey)
            break;
        const auto split = FirstSplitQuestion(*sheet, document.QuestionCount(),
                                              newPageBefore.empty() ? 0 : *newPageBefore.rbegin());
        if (!split || newPageBefore.count(*split))
            break;
        newPageBefore.insert(*split);
    }
    QTextDocument& text = *sheet;
    const QFontMetricsF metrics(font, &printer);
    const int pages = text.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage())
            return false;
        painter.save();
        painter.translate(margin, margin - page * body.height());
        // A line Qt moved to the top of the next page may end a hair's breadth below this one's
        // edge; kept out of the view, it is not written (clipped, yet in the file) here too.
        text.drawContents(&painter,
                          QRectF(0, page * body.height() + 1, body.width(), body.height() - 2));
        painter.restore();
        const QString number = QString::number(page + 1);
        painter.setFont(QFont(font, &printer));
        painter.drawText(
            QPointF(margin + body.width() - metrics.horizontalAdvance(number),
                    margin + body.height() + metrics.ascent() + 5.0 * printer.logicalDpiY() / 72),
            number);
    }
    painter.end();
    return printer.printerState() != QPrinter::Error;
}
