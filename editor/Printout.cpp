// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Printout.h"

#include <QPrinter>
#include <QTextDocument>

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

QString TestSheetHtml(const TTestDocument& document, const QString& testName) {
    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(testName.toHtmlEscaped());
    html += QStringLiteral("<p>Фамилия, имя: ________________________________________</p>");
    for (std::size_t i = 0; i < document.QuestionCount(); ++i) {
        const TTestQuestion& question = document.Question(i);
        html += QStringLiteral("<p style=\"margin-top:12px\"><b>%1. %2</b></p>")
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

bool PrintTest(QPrinter& printer, const TTestDocument& document, const QString& testName,
               bool answerKey) {
    QTextDocument text;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(12);
    text.setDefaultFont(font);
    text.setHtml(answerKey ? AnswerKeyHtml(document, testName) : TestSheetHtml(document, testName));
    text.print(&printer);
    // QTextDocument::print says nothing when the printer could not start; the printer's state does.
    return printer.printerState() != QPrinter::Error;
}
