// SPDX-License-Identifier: GPL-3.0-or-later
// Moodle XML: <quiz> with one <question type="..."> each. A test takes the multiple-choice
// question with one right answer (<single>true</single>); its texts are HTML in <text> (often in
// CDATA), reduced to plain text, and the answer with fraction="100" is the right one. Category
// entries are skipped; every other question is named with its number and name.

#include "import/Formats.h"
#include "import/ImportText.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <pugixml.hpp>

#include <climits>
#include <cstring>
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

// Why libxml2 found the source not well-formed, in a teacher's words where the fault is a
// common one, else in the parser's own.
std::string WellFormedProblem(int code, std::string_view message) {
    switch (code) {
    case XML_ERR_DOCUMENT_EMPTY:
        return "в нём нет ни одного элемента";
    case XML_ERR_TAG_NAME_MISMATCH:
    case XML_ERR_LTSLASH_REQUIRED:
        return "закрывающий тег не совпадает с открывающим";
    case XML_ERR_TAG_NOT_FINISHED:
        return "тег не закрыт до конца файла";
    case XML_ERR_GT_REQUIRED:
    case XML_ERR_LT_REQUIRED:
        return "тег записан неверно";
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
        return "после закрывающего тега корневого элемента есть ещё текст";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        return "после ссылки на знак (&…) нет «;»: «&» в тексте пишется &amp;, «<» — &lt;";
    case XML_ERR_UNDECLARED_ENTITY:
        return "ссылка на неизвестный знак (&…;): «&» в тексте пишется &amp;";
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF:
        return "ссылка на знак по номеру (&#…;) неверна";
    case XML_ERR_INVALID_CHAR:
        return "в тексте знак, которого в XML быть не может";
    case XML_ERR_LT_IN_ATTRIBUTE:
        return "в значении атрибута знак «<»: он пишется &lt;";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED:
    case XML_ERR_EQUAL_REQUIRED:
        return "атрибут записан неверно";
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return "атрибут повторён в одном теге";
    case XML_ERR_COMMENT_NOT_FINISHED:
        return "комментарий не закрыт";
    case XML_ERR_CDATA_NOT_FINISHED:
        return "раздел CDATA не закрыт";
    case XML_ERR_NAME_REQUIRED:
        if (message.find("EntityRef") != std::string_view::npos)
            return "знак «&» не начинает ссылку на знак: в тексте он пишется &amp;";
        return "после «<» нет имени тега: в тексте «<» пишется &lt;";
    default:
        break;
    }
    std::string said(TrimSpaces(message));
    return "разметка XML нарушена" + (said.empty() ? std::string() : " (" + said + ")");
}

struct TWellFormedness {
    bool Broken = false;
    int Code = 0;
    std::string Message;
    std::optional<std::size_t> Offset; // where the parser stood, in the text
    int Line = 0;                      // as the parser counts them
};

void OnXmlError(void* data, xmlErrorPtr error) {
    auto& state = *static_cast<TWellFormedness*>(data);
    if (state.Broken || error == nullptr || error->level != XML_ERR_FATAL)
        return;
    state.Broken = true;
    state.Code = error->code;
    state.Message = error->message != nullptr ? error->message : "";
    state.Line = error->line;
    const auto* ctxt = static_cast<const xmlParserCtxt*>(error->ctxt);
    // The document's own input is the only one, since nothing else is ever loaded; what it has
    // shrunk away is counted in consumed.
    if (ctxt != nullptr && ctxt->inputNr == 1 && ctxt->input != nullptr &&
        ctxt->input->base != nullptr && ctxt->input->cur >= ctxt->input->base)
        state.Offset = static_cast<std::size_t>(ctxt->input->consumed) +
                       static_cast<std::size_t>(ctxt->input->cur - ctxt->input->base);
}

// pugixml, which reads the questions, lets through what XML does not allow ("a &lt b & c", a
// lone "<"), and would take it for text. libxml2 checks the whole source first, through a
// handler that builds nothing and knows no entity: a DTD's entities are never expanded, no
// external one is loaded, and the network is never asked. Raises EImportError with
// the line and the reason of the first fault.
void CheckWellFormed(std::string_view text, const TLineIndex& lines) {
    if (text.size() > INT_MAX)
        throw EImportError("файл не читается как XML: он слишком велик");
    // libxml2 makes no parser for an empty text.
    if (text.empty())
        throw EImportError("файл не читается как XML: " +
                           WellFormedProblem(XML_ERR_DOCUMENT_EMPTY, {}) + " (строка 1)");
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (ctxt == nullptr)
        throw std::bad_alloc();
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                XML_PARSE_IGNORE_ENC);
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.serror = OnXmlError;
    TWellFormedness state;
    xmlSAXHandlerPtr own = ctxt->sax;
    ctxt->sax = &handler;
    ctxt->userData = &state;
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    ctxt->sax = own;
    ctxt->userData = ctxt;
    // A DTD's entities are kept, for expat's sake, in a document of the parser's own, which its
    // context does not free (nothing refers to them: a reference to one is refused above).
    if (ctxt->myDoc != nullptr) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    if (wellFormed && !state.Broken)
        return;
    const std::int64_t line =
        state.Offset ? lines.LineAt(*state.Offset) : std::max<std::int64_t>(state.Line, 1);
    throw EImportError("файл не читается как XML: " + WellFormedProblem(state.Code, state.Message) +
                       " (строка " + std::to_string(line) + ")");
}

} // namespace

void ReadMoodleXml(std::string_view text, TImportResult& result) {
    const TLineIndex lines(text);
    CheckWellFormed(text, lines);
    pugi::xml_document doc;
    // Line ends stay as they are, so that offsets count lines as the source has them.
    const pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default & ~pugi::parse_eol, pugi::encoding_utf8);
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
        const std::string single = AsciiLower(TrimSpaces(ElementText(question.child("single"))));
        if (single == "false" || single == "0") {
            draft.Reject(result, "вопрос с несколькими верными ответами (single false)");
            continue;
        }
        draft.Question = FormattedText(question.child("questiontext"), draft);
        // An answer at 100 is the right one, one at zero or below a wrong one (a negative
        // fraction takes marks off in Moodle; the test gives nothing for it).
        bool weights = false;
        std::string oddFraction;
        for (const pugi::xml_node& answer : question.children("answer")) {
            const std::string fractionText = answer.attribute("fraction").as_string("0");
            const std::optional<double> fraction = ShareOfMarks(fractionText);
            if (fraction && *fraction == 100)
                draft.Rights.push_back(draft.Answers.size());
            else if (!fraction || !(*fraction <= 0)) {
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
        draft.Finish(result);
    }
}
