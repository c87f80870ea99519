// SPDX-License-Identifier: GPL-3.0-or-later
// Moodle XML: <quiz> with one <question type="..."> each. A test takes the multiple-choice
// question with one right answer (<single>true</single>); its texts are HTML in <text> (often in
// CDATA), reduced to plain text, and the answer with fraction="100" is the right one. Category
// entries are skipped; every other question is named with its number and name.

#include "import/Formats.h"
#include "import/ImportText.h"

#include <pugixml.hpp>

#include <charconv>
#include <optional>

namespace {

// The text of an element: its character data and CDATA sections, joined.
std::string ElementText(const pugi::xml_node& node) {
    // A null node has no children, so a missing <text>, <name> or <single> reads as an empty
    // string and callers need no check of their own. Text inside nested elements is not gathered,
    // only the direct children's.
    std::string text;
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

// The text of a <questiontext> or <answer>: <text> in the element's format.
std::string FormattedText(const pugi::xml_node& holder, TQuestionDraft& draft) {
    const std::string raw = ElementText(holder.child("text"));
    if (holder.child("file"))
        draft.Image = true;
    // An element without a format attribute is taken as HTML.
    const std::string format = AsciiLower(holder.attribute("format").as_string("html"));
    // These two formats skip the HTML reduction, so a "<" in them stays a character of the text.
    if (format == "plain_text" || format == "markdown")
        return std::string(TrimSpaces(raw));
    THtmlText html = ReduceHtml(raw);
    // One draft goes through here for the question and then for each answer, so the flags are only
    // ever raised: an answer without a picture must not clear the mark left by a question that had
    // one.
    draft.Image = draft.Image || html.Image;
    draft.Formula = draft.Formula || html.Formula;
    // The move is written out because a member of a local object is not moved on return by itself.
    return std::move(html.Text);
}

// Accepts a number only when it fills the whole text: "+33.5" gives 33.5, while "50 %" and an
// empty string give nullopt. std::from_chars always reads a point as the decimal sign whatever the
// locale, but refuses a leading plus, which is why that is cut off first.
std::optional<double> Fraction(std::string_view text) {
    text = TrimSpaces(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A type from the table gives its Russian name with the Moodle one after it, "essay" becoming
// «эссе» (essay); one outside the table is quoted as it stands.
std::string TypeName(std::string_view type) {
    static constexpr std::pair<std::string_view, const char*> Names[] = {
        {"truefalse", "«верно или неверно»"},  {"shortanswer", "«короткий ответ»"},
        {"numerical", "«числовой ответ»"},     {"essay", "«эссе»"},
        {"matching", "«на соответствие»"},     {"description", "«описание»"},
        {"multianswer", "«вложенные ответы»"}, {"calculated", "«вычисляемый»"},
    };
    for (const auto& [name, russian] : Names)
        if (type == name)
            return std::string(russian) + " (" + std::string(type) + ")";
    return "«" + std::string(type) + "»";
}

std::string XmlProblem(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_no_document_element:
        return "в нём нет ни одного элемента";
    case pugi::status_end_element_mismatch:
        return "закрывающий тег не совпадает с открывающим";
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_start_element:
    case pugi::status_bad_end_element:
        return "тег записан неверно";
    case pugi::status_bad_attribute:
        return "атрибут записан неверно";
    case pugi::status_bad_cdata:
        return "раздел CDATA не закрыт";
    case pugi::status_bad_comment:
        return "комментарий не закрыт";
    case pugi::status_out_of_memory:
        return "не хватает памяти";
    default:
        return "разметка XML нарушена";
    }
}

} // namespace

void ReadMoodleXml(std::string_view text, TImportResult& result) {
    pugi::xml_document doc;
    // Line ends stay as they are, so that offsets count lines as the source has them.
    const pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default & ~pugi::parse_eol, pugi::encoding_utf8);
    // Built over the same UTF-8 bytes the parser was given, so the parser's byte offsets can be
    // looked up in it directly.
    const TLineIndex lines(text);
    if (!parsed)
        throw EImportError("файл не читается как XML: " + XmlProblem(parsed.status) + " (строка " +
                           std::to_string(lines.LineAt(static_cast<std::size_t>(parsed.offset))) +
                           ")");
    const pugi::xml_node quiz = doc.child("quiz");
    if (!quiz)
        throw EImportError("это XML, но не вопросы Moodle: в нём нет элемента <quiz>");

    std::int64_t number = 0;
    for (const pugi::xml_node& question : quiz.children("question")) {
        const std::string type = question.attribute("type").as_string();
        // Skipped before the number is raised, so a category does not take one: after category,
        // essay, multichoice the last is question 2. A rejected question does keep its number.
        if (type == "category")
            continue;
        TQuestionDraft draft;
        draft.Line = lines.LineAt(static_cast<std::size_t>(question.offset_debug()));
        draft.Place = "вопрос " + std::to_string(++number);
        const std::string name =
            std::string(TrimSpaces(ElementText(question.child("name").child("text"))));
        if (!name.empty())
            draft.Place += " «" + name + "»";

        if (type != "multichoice") {
            draft.Reject(result, "вопрос типа " + TypeName(type) +
                                     ", а в тест идёт только выбор одного ответа из нескольких");
            continue;
        }
        // A question without <single> gives an empty string here and goes on as one with a single
        // right answer.
        const std::string single = AsciiLower(TrimSpaces(ElementText(question.child("single"))));
        if (single == "false" || single == "0") {
            draft.Reject(result, "вопрос с несколькими верными ответами (single false)");
            continue;
        }
        draft.Question = FormattedText(question.child("questiontext"), draft);
        bool weights = false;
        std::string oddFraction;
        for (const pugi::xml_node& answer : question.children("answer")) {
            const std::string fractionText = answer.attribute("fraction").as_string("0");
            const std::optional<double> fraction = Fraction(fractionText);
            // The index is taken before the answer is appended below, so Answers.size() is the
            // place this answer is about to get. "100" and "100.00000" both compare equal, as 100
            // is exact in a double.
            if (fraction && *fraction == 100)
                draft.Rights.push_back(draft.Answers.size());
            else if (!fraction || *fraction != 0) {
                // Reached by a partial weight, a negative one such as -50, and a fraction that is
                // not a number. The first of them is kept for the message.
                weights = true;
                if (oddFraction.empty())
                    oddFraction = fractionText;
            }
            draft.Answers.push_back(FormattedText(answer, draft));
        }
        if (weights) {
            draft.Reject(result, "у ответа доля балла " + oddFraction +
                                     " %, а в тесте ответ либо верный (100), либо нет (0)");
            continue;
        }
        // Neither the number of answers nor the number of right ones has been checked up to this
        // point: two answers at 100 arrive here as two entries in Rights.
        draft.Finish(result);
    }
}
