// SPDX-License-Identifier: GPL-3.0-or-later
// The editable test on any bytes: no crash; a test that opens gives back its bytes unchanged and
// reads its questions as the pupil's reader does; and after every edit, drawn from the input's
// last bytes, the text it writes reads back (through a new document and through the reader) as
// the questions it holds, with NumberOfQuestions kept and the problems as the reader finds them.

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/TestDocument.h"
#include "core/format/TestFormat.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

TTestQuestion ReadBack(const TIniFile& ini, std::size_t index) {
    const std::string section = QuestionSection(static_cast<std::int64_t>(index) + 1);
    TTestQuestion q;
    q.Question = ini.ReadString(section, QuestionKey, "");
    for (std::size_t k = 0; k < AnswerKeys.size(); ++k)
        q.Answers[k] = ini.ReadString(section, AnswerKeys[k], "");
    q.Right = ini.ReadInteger(section, RightKey, 0);
    return q;
}

// The reader's view of the document's text agrees with the document.
void Agrees(const TTestDocument& doc) {
    const std::string bytes = doc.ToPlainText(TTextEncoding::Utf8Bom);
    const TIniFile ini = TIniFile::FromBytes(bytes);
    for (std::size_t i = 0; i < doc.QuestionCount(); ++i)
        Require(ReadBack(ini, i) == doc.Question(i));
    const TTestDocument again = TTestDocument::FromPlainText(bytes);
    Require(again.QuestionCount() == doc.QuestionCount());
    for (std::size_t i = 0; i < doc.QuestionCount(); ++i)
        Require(again.Question(i) == doc.Question(i));
    Require(doc.Problems() ==
            CheckTestProblems(doc.FitsCp1251()
                                  ? TIniFile::FromBytes(doc.ToPlainText(TTextEncoding::Cp1251))
                                  : TIniFile::FromBytes(bytes)));
}

// Texts that the reader would change if written as they stand.
const std::string HardTexts[] = {"",      " a", "b ", "\"q\"", "'q'",      "\"",  "a\r\nb", "\n",
                                 "x\0y"s, "\t", "Ж",  "\xFF",  "\xD2\x9A", "[S]", "k=v"};

std::string Slice(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t n) {
    if (from >= size)
        return {};
    return std::string(reinterpret_cast<const char*>(data) + from, std::min(n, size - from));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::optional<TTestDocument> opened;
    try {
        opened = TTestDocument::FromPlainText(bytes);
    } catch (const ETestDocumentError&) {
        return 0;
    }
    TTestDocument& doc = *opened;
    Require(doc.ToPlainText(doc.SourceEncoding()) == bytes);
    {
        const TIniFile ini = TIniFile::FromBytes(bytes);
        for (std::size_t i = 0; i < doc.QuestionCount() && i < 200; ++i)
            Require(ReadBack(ini, i) == doc.Question(i));
    }
    if (doc.QuestionCount() > 1000)
        return 0;

    // The last eight bytes drive up to eight edits.
    const std::size_t edits = std::min<std::size_t>(8, size);
    std::size_t lastCount = doc.QuestionCount();
    for (std::size_t e = 0; e < edits; ++e) {
        const std::uint8_t b = data[size - 1 - e];
        const std::size_t count = doc.QuestionCount();
        const std::size_t at = count == 0 ? 0 : (b >> 3) % count;
        TTestQuestion q;
        q.Question = HardTexts[b % std::size(HardTexts)];
        q.Answers[0] = Slice(data, size, b, 12);
        q.Answers[1] = HardTexts[(b / 3) % std::size(HardTexts)];
        q.Right = static_cast<std::int32_t>(b % 6);
        switch (b & 7) {
        case 0:
        case 1:
            if (count > 0)
                doc.SetQuestion(at, q);
            break;
        case 2:
            doc.InsertQuestion(count == 0 ? 0 : at % (count + 1), q);
            break;
        case 3:
            if (count > 0)
                doc.RemoveQuestion(at);
            break;
        case 4:
        case 5:
            if (count > 0)
                doc.MoveQuestion(at, (b >> 1) % count);
            break;
        default:
            if (count > 0) {
                q = doc.Question(at); // set back as it is: nothing changes
                const std::string before = doc.ToPlainText(TTextEncoding::Utf8Bom);
                doc.SetQuestion(at, q);
                Require(doc.ToPlainText(TTextEncoding::Utf8Bom) == before);
            }
        }
        Agrees(doc);
        if (doc.QuestionCount() != lastCount) {
            const TIniFile ini = TIniFile::FromBytes(doc.ToPlainText(TTextEncoding::Utf8Bom));
            Require(ini.ReadString(InfoSection, NumberOfQuestionsKey, "") ==
                    std::to_string(doc.QuestionCount()));
            lastCount = doc.QuestionCount();
        }
    }
    return 0;
}
