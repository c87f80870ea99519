// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/JournalRecord.h"

#include "core/format/Encoding.h"
#include "core/run/Summary.h"
#include "core/system/Digest.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

namespace {

using TKey = std::array<std::uint8_t, 32>;

// Writes two digits a byte, the high half first, so 0xA7 gives "a7". The digits are lowercase
// because IsLowerHex takes no others and SameHex compares the text as it stands.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += Digits[bytes[i] >> 4];
        out += Digits[bytes[i] & 0x0F];
    }
    return out;
}

// The length must match exactly, so an empty text passes only when 0 is asked for; ReadFields
// therefore tests separately for a test hash that is left empty.
bool IsLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The key goes in with its explicit size, so a zero byte inside it does not cut it short.
TKey Hmac(const TKey& key, std::string_view data) {
    return HmacSha256({reinterpret_cast<const char*>(key.data()), key.size()}, data);
}

// Gives -1 at the first character that is no digit, which cannot be mistaken for a value since the
// values are not negative: "07" gives 7, "0x" gives -1. The caller must have checked that text
// reaches from + count, as no bounds are tested here.
int Digits(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The record's fields in the order a person reading the file meets them; J is ordered_json for
// the file, json (keys sorted) for the bytes the HMAC covers.
template <class J> J TimeJson(const TJournalTime& time) {
    J out;
    out["utc"] = FormatUtc(time.UnixSeconds);
    out["offset"] = FormatOffset(time.OffsetMinutes);
    return out;
}

// The question and the answer as shown, in an attempt with a plan.
template <class J> void AddShownJson(J& answer, const TJournalAnswer& a) {
    // Leaving the member out, rather than writing zeros, matches ReadShown, which leaves both
    // fields at 0 when "shown" is absent. The answer read back then gives the same JSON, and so
    // the same HMAC.
    if (a.Position == 0)
        return;
    answer["shown"]["question"] = a.Position;
    answer["shown"]["chosen"] = a.Place;
}

// One answer, as the record's "answers" hold it and as a log's line does.
template <class J> J AnswerJson(const TJournalAnswer& a) {
    J answer;
    answer["question"] = a.Question;
    answer["chosen"] = a.Chosen;
    answer["right"] = a.Right;
    answer["at"] = TimeJson<J>(a.At);
    AddShownJson(answer, a);
    return answer;
}

// Both the file's text and the signed bytes come from here, and ParseRecord checks a signature by
// building this JSON again from the fields it has read. A field added here must therefore be read
// back by ReadFields with the same value, or an untouched record will come out unsigned.
template <class J> J RecordJson(const TJournalRecord& r) {
    J out;
    out["format"] = JournalFormatName;
    out["format_version"] = r.FormatVersion;
    out["attempt"] = r.Attempt;
    // dump() in its default mode throws on a string that is not valid UTF-8, so texts that come
    // from outside the program pass through SanitizeUtf8 before they are stored.
    out["program_version"] = SanitizeUtf8(r.ProgramVersion);
    out["pupil"]["name"] = SanitizeUtf8(r.PupilName);
    out["pupil"]["class"] = SanitizeUtf8(r.PupilClass);
    out["machine"]["host"] = SanitizeUtf8(r.Host);
    out["machine"]["account"] = SanitizeUtf8(r.Account);
    out["test"]["file"] = SanitizeUtf8(r.TestFile);
    out["test"]["sha256"] = r.TestSha256;
    out["started"] = TimeJson<J>(r.Started);
    if (r.Plan) {
        // The seed in hexadecimal: a 64-bit number is more than a JSON reader's double holds.
        char seed[17];
        // Sixteen digits and the terminator fill the buffer exactly. The padding with zeros
        // matters, as ReadPlan takes a seed of exactly 16 digits: 255 is written as
        // "00000000000000ff".
        std::snprintf(seed, sizeof seed, "%016llx", static_cast<unsigned long long>(r.Plan->Seed));
        out["plan"]["seed"] = seed;
        out["plan"]["questions"] = r.Plan->Questions;
        // Made an array from the start: a J that nothing was added to would be written as null,
        // which ReadPlan refuses, while a plan without orders of its own has to come out as [].
        J orders = J::array();
        for (const auto& order : r.Plan->Answers)
            orders.push_back(order);
        out["plan"]["answers"] = std::move(orders);
    }
    out["state"] = JournalStateName(r.State);
    // An array even with no answers, for the same reason: ReadFields refuses a null here.
    J answers = J::array();
    for (const TJournalAnswer& a : r.Answers)
        answers.push_back(AnswerJson<J>(a));
    out["answers"] = std::move(answers);
    if (r.Ended)
        out["ended"] = TimeJson<J>(*r.Ended);
    if (r.Result) {
        out["result"]["total"] = SanitizeUtf8(r.Result->Total);
        out["result"]["right"] = SanitizeUtf8(r.Result->Right);
        out["result"]["grade"] = SanitizeUtf8(r.Result->Grade);
        out["result"]["grade_error"] = SanitizeUtf8(r.Result->GradeError);
    }
    return out;
}

// The bytes the HMAC covers: the record's fields as compact JSON with sorted keys, so that the
// layout of the file (blanks, the order of keys) does not count, only what it says.
std::string SignedBytes(const TJournalRecord& record) {
    return RecordJson<nlohmann::json>(record).dump();
}

// Reading: each accessor raises this with the field's name when it is missing or of another
// type; ParseRecord turns it into its "why".
struct TFieldError {
    // The path to the field from the top of the document, such as "answers[3].at.utc"; it is put
    // into the message the reader is shown.
    std::string Field;
};

// find gives end() also when the value is not an object, so that case is reported as a missing
// field too. The reference returned points into the parsed document, which must outlive it.
const nlohmann::json& Member(const nlohmann::json& object, const char* key,
                             const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end())
        throw TFieldError{path + key};
    return *found;
}

const nlohmann::json& Object(const nlohmann::json& object, const char* key,
                             const std::string& path) {
    const nlohmann::json& value = Member(object, key, path);
    if (!value.is_object())
        throw TFieldError{path + key};
    return value;
}

std::string String(const nlohmann::json& object, const char* key, const std::string& path) {
    const nlohmann::json& value = Member(object, key, path);
    if (!value.is_string())
        throw TFieldError{path + key};
    return value.get<std::string>();
}

// The parser keeps non-negative integers as unsigned and negative ones as signed, hence the two
// branches. A fraction, even 1.0, matches neither and is refused. max must not be negative, since
// it is converted to unsigned for the comparison.
std::int64_t Integer(const nlohmann::json& object, const char* key, const std::string& path,
                     std::int64_t min, std::int64_t max) {
    const nlohmann::json& value = Member(object, key, path);
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // The upper bound is tested before the conversion to signed: 18446744073709551615 would
        // otherwise turn into -1 and be judged as that.
        if (n <= static_cast<std::uint64_t>(max) && static_cast<std::int64_t>(n) >= min)
            return static_cast<std::int64_t>(n);
    } else if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= min && n <= max)
            return n;
    }
    throw TFieldError{path + key};
}

bool Boolean(const nlohmann::json& object, const char* key, const std::string& path) {
    const nlohmann::json& value = Member(object, key, path);
    if (!value.is_boolean())
        throw TFieldError{path + key};
    return value.get<bool>();
}

TJournalTime Time(const nlohmann::json& object, const char* key, const std::string& path) {
    const nlohmann::json& time = Object(object, key, path);
    // The prefix for the names of the fields inside: for "at" in the answer "answers[3]." it
    // becomes "answers[3].at.".
    const std::string at = path + key + ".";
    TJournalTime out;
    const auto utc = ParseUtc(String(time, "utc", at));
    if (!utc)
        throw TFieldError{at + "utc"};
    const auto offset = ParseOffset(String(time, "offset", at));
    if (!offset)
        throw TFieldError{at + "offset"};
    out.UnixSeconds = *utc;
    out.OffsetMinutes = *offset;
    return out;
}

void ReadShown(const nlohmann::json& a, const std::string& at, TJournalAnswer& answer) {
    // The member is optional, and without it Position and Place keep their 0. Once it is there,
    // both of its fields are required and start from 1, so 0 remains free to mean that there was
    // no plan.
    if (!a.contains("shown"))
        return;
    const nlohmann::json& shown = Object(a, "shown", at);
    const std::string path = at + "shown.";
    answer.Position = static_cast<std::int32_t>(Integer(shown, "question", path, 1, INT32_MAX));
    answer.Place = static_cast<std::int32_t>(Integer(shown, "chosen", path, 1, 4));
}

TJournalPlan ReadPlan(const nlohmann::json& doc) {
    const nlohmann::json& plan = Object(doc, "plan", "");
    TJournalPlan out;
    const std::string seed = String(plan, "seed", "plan.");
    // Tested before std::stoull, which would accept a sign or a "0x" prefix, stop quietly at a
    // stray character, and throw exceptions of its own that ParseRecord does not catch. Sixteen
    // hexadecimal digits fit 64 bits exactly, so the conversion cannot overflow.
    if (!IsLowerHex(seed, 16))
        throw TFieldError{"plan.seed"};
    out.Seed = std::stoull(seed, nullptr, 16);
    const nlohmann::json& questions = Member(plan, "questions", "plan.");
    if (!questions.is_array())
        throw TFieldError{"plan.questions"};
    for (const nlohmann::json& n : questions) {
        // is_number_integer holds for unsigned values as well. One above the signed range wraps to
        // a negative number in get, for example 2^63 to the lowest std::int64_t, and so fails the
        // test against 1.
        if (!n.is_number_integer() || n.get<std::int64_t>() < 1 ||
            n.get<std::int64_t>() > INT32_MAX)
            throw TFieldError{"plan.questions"};
        out.Questions.push_back(static_cast<std::int32_t>(n.get<std::int64_t>()));
    }
    const nlohmann::json& answers = Member(plan, "answers", "plan.");
    // Either no orders at all, or exactly one for each question: with 20 questions, an array of 0
    // or 20 passes and one of 19 does not.
    if (!answers.is_array() || (!answers.empty() && answers.size() != questions.size()))
        throw TFieldError{"plan.answers"};
    for (const nlohmann::json& order : answers) {
        std::array<std::int32_t, 4> places{};
        if (!order.is_array() || order.size() != 4)
            throw TFieldError{"plan.answers"};
        for (std::size_t k = 0; k < 4; ++k) {
            if (!order[k].is_number_integer() || order[k].get<std::int64_t>() < 1 ||
                order[k].get<std::int64_t>() > 4)
                throw TFieldError{"plan.answers"};
            places[k] = static_cast<std::int32_t>(order[k].get<std::int64_t>());
        }
        out.Answers.push_back(places);
    }
    return out;
}

TJournalAnswer ReadAnswer(const nlohmann::json& a, const std::string& path) {
    if (!a.is_object())
        throw TFieldError{path};
    // The path arrives without its dot, so that an answer that is no object is named "answers[3]"
    // and its fields "answers[3].chosen".
    const std::string at = path + ".";
    TJournalAnswer answer;
    answer.Question = static_cast<std::int32_t>(Integer(a, "question", at, 1, INT32_MAX));
    answer.Chosen = static_cast<std::int32_t>(Integer(a, "chosen", at, 1, 4));
    answer.Right = Boolean(a, "right", at);
    answer.At = Time(a, "at", at);
    ReadShown(a, at, answer);
    return answer;
}

// Reads the fields in the order RecordJson writes them and stops at the first wrong one by
// throwing TFieldError, so a caller gets a full record or none. The "format" and "hmac" members
// are left to the callers, which treat them differently for a log and a whole record.
TJournalRecord ReadFields(const nlohmann::json& doc) {
    TJournalRecord r;
    // Later versions have been turned away by LaterVersion before this point, with a message of
    // their own. The range is written out here and does not follow JournalFormatVersion, so a new
    // version needs a change in both places.
    r.FormatVersion = static_cast<std::int32_t>(Integer(doc, "format_version", "", 1, 1));
    r.Attempt = String(doc, "attempt", "");
    if (!IsLowerHex(r.Attempt, 32))
        throw TFieldError{"attempt"};
    r.ProgramVersion = String(doc, "program_version", "");
    const nlohmann::json& pupil = Object(doc, "pupil", "");
    r.PupilName = String(pupil, "name", "pupil.");
    r.PupilClass = String(pupil, "class", "pupil.");
    const nlohmann::json& machine = Object(doc, "machine", "");
    r.Host = String(machine, "host", "machine.");
    r.Account = String(machine, "account", "machine.");
    const nlohmann::json& test = Object(doc, "test", "");
    r.TestFile = String(test, "file", "test.");
    r.TestSha256 = String(test, "sha256", "test.");
    // An empty hash is let through as it stands; any other must be 64 lowercase digits.
    if (!r.TestSha256.empty() && !IsLowerHex(r.TestSha256, 64))
        throw TFieldError{"test.sha256"};
    r.Started = Time(doc, "started", "");
    if (doc.contains("plan"))
        r.Plan = ReadPlan(doc);
    const std::string state = String(doc, "state", "");
    // Compared with the very names the writer uses, so the two sides cannot drift apart. An
    // unknown name is an error here, although JournalStateName itself falls back to "in-progress".
    if (state == JournalStateName(TJournalState::InProgress))
        r.State = TJournalState::InProgress;
    else if (state == JournalStateName(TJournalState::Finished))
        r.State = TJournalState::Finished;
    else if (state == JournalStateName(TJournalState::Abandoned))
        r.State = TJournalState::Abandoned;
    else if (state == JournalStateName(TJournalState::TimedOut))
        r.State = TJournalState::TimedOut;
    else
        throw TFieldError{"state"};
    const nlohmann::json& answers = Member(doc, "answers", "");
    if (!answers.is_array())
        throw TFieldError{"answers"};
    r.Answers.reserve(answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i)
        r.Answers.push_back(ReadAnswer(answers[i], "answers[" + std::to_string(i) + "]"));
    // Absent members leave the optionals empty, and RecordJson then omits them again, which keeps
    // the rebuilt signed bytes equal to those of the writer.
    if (doc.contains("ended"))
        r.Ended = Time(doc, "ended", "");
    if (doc.contains("result")) {
        const nlohmann::json& result = Object(doc, "result", "");
        r.Result = TJournalResult{
            String(result, "total", "result."), String(result, "right", "result."),
            String(result, "grade", "result."), String(result, "grade_error", "result.")};
    }
    return r;
}

// A log's header: the record's fields with no answers, in progress, under the log's format name.
template <class J> J LogHeaderJson(const TJournalRecord& record) {
    // Works on a copy with the answers and the end cleared, so a record that already has some
    // gives the same header as a fresh one. The writer and ParseLog both go through here and so
    // sign the same bytes.
    TJournalRecord header = record;
    header.Answers.clear();
    header.State = TJournalState::InProgress;
    header.Ended.reset();
    header.Result.reset();
    J doc = RecordJson<J>(header);
    // Assigning to a key that exists keeps its place in ordered_json, so "format" stays the first
    // member, where ParseRecord looks for it to recognise a log. The name is part of the signed
    // bytes too, so a log header's HMAC differs from that of a whole record with the same fields.
    doc["format"] = JournalLogFormatName;
    return doc;
}

// What a log line's HMAC covers: the line before's HMAC in hexadecimal, then the answer as compact
// JSON with sorted keys.
std::string LogLineSignedBytes(const TKey& before, const TJournalAnswer& answer) {
    nlohmann::json line;
    line["answer"] = AnswerJson<nlohmann::json>(answer);
    // The HMAC in front has a fixed length of 64 digits, so where it ends and the JSON begins is
    // not in doubt.
    return Hex(before.data(), before.size()) + line.dump();
}

bool SameHex(const nlohmann::json& given, const TKey& mac) {
    if (!given.is_string())
        return false;
    const std::string& text = given.get_ref<const std::string&>();
    const std::string wanted = Hex(mac.data(), mac.size());
    // The sizes are compared first because SameBytes is given the length of wanted for both texts;
    // a shorter given text would be read past its end.
    return text.size() == wanted.size() && SameBytes(text.data(), wanted.data(), wanted.size());
}

std::optional<TParsedRecord> Refused(std::string& why, std::string text) {
    why = std::move(text);
    return std::nullopt;
}

// A version later than ours, said as such.
bool LaterVersion(const nlohmann::json& doc, std::string& why) {
    // Run before ReadFields, so that a newer file is reported as newer and not as damaged. A
    // version that is missing, negative or not a number returns false and is left for ReadFields
    // to refuse.
    const auto version = doc.find("format_version");
    if (version != doc.end() && version->is_number_unsigned() &&
        version->get<std::uint64_t>() > static_cast<std::uint64_t>(JournalFormatVersion)) {
        why = "запись более новой версии программы (формат " + version->dump() +
              "); нужен более новый t4t";
        return true;
    }
    return false;
}

// Faults in the first line refuse the whole log; faults after it only clear Signed, and the
// answers read so far are returned. The caller must therefore look at Signed as well as at whether
// there is a result.
std::optional<TParsedRecord> ParseLog(std::string_view bytes, const TKey& key, std::string& why) {
    const std::size_t headerEnd = bytes.find('\n');
    if (headerEnd == std::string_view::npos)
        return Refused(why, "недописанная запись: первая строка журнала попытки не дописана");
    // With the last argument false the parser does not throw; text that is not JSON gives a
    // discarded value, tested next.
    const nlohmann::json header = nlohmann::json::parse(bytes.substr(0, headerEnd), nullptr, false);
    if (header.is_discarded() || !header.is_object())
        return Refused(why, "не JSON (файл повреждён или недописан)");
    if (LaterVersion(header, why))
        return std::nullopt;
    TParsedRecord parsed;
    try {
        parsed.Record = ReadFields(header);
    } catch (const TFieldError& error) {
        return Refused(why,
                       "запись повреждена: поле «" + error.Field + "» отсутствует или неверно");
    }
    const TJournalRecord& r = parsed.Record;
    // LogHeaderJson drops these fields before the HMAC is taken, so a header that carried them
    // could still match its signature. They have to be refused here, before the chain is begun.
    if (!r.Answers.empty() || r.State != TJournalState::InProgress || r.Ended || r.Result)
        return Refused(why, "запись повреждена: в первой строке журнала попытки есть ответы или "
                            "её конец");
    // The chain goes on from the HMAC the header should have, whatever it says.
    TKey chain = Hmac(key, LogHeaderJson<nlohmann::json>(r).dump());
    const auto mac = header.find("hmac");
    parsed.Signed = mac != header.end() && SameHex(*mac, chain);
    std::size_t at = headerEnd + 1;
    for (;;) {
        // After the last whole line at equals the size of bytes; find then gives npos and the loop
        // ends as it does for an unfinished line.
        const std::size_t end = bytes.find('\n', at);
        // No line end: the end of the file, or a last line a kill cut short.
        if (end == std::string_view::npos)
            break;
        const nlohmann::json line =
            nlohmann::json::parse(bytes.substr(at, end - at), nullptr, false);
        at = end + 1;
        TJournalAnswer answer;
        try {
            if (line.is_discarded() || !line.is_object())
                throw TFieldError{"answer"};
            answer = ReadAnswer(Member(line, "answer", ""), "answer");
        } catch (const TFieldError&) {
            // A line that is no answer: the record is not as written, and what follows is not
            // read.
            parsed.Signed = false;
            break;
        }
        chain = Hmac(key, LogLineSignedBytes(chain, answer));
        const auto lineMac = line.find("hmac");
        if (lineMac == line.end() || !SameHex(*lineMac, chain))
            parsed.Signed = false;
        // Kept even when its HMAC did not match: the answers stay readable, and Signed, once
        // false, is not set back.
        parsed.Record.Answers.push_back(answer);
    }
    return parsed;
}

} // namespace

// The depth, the count and the position inside a text live in the object, so a text or an escape
// split between two blocks is followed correctly. One object serves one file, its blocks in order;
// after a refusal, further calls return false without looking at the block. Going byte by byte is
// sound for UTF-8, whose multi-byte characters contain no ASCII bytes.
bool TRecordShapeCheck::Take(std::string_view block) {
    if (!why_.empty())
        return false;
    for (const char c : block) {
        if (inString_) {
            // A backslash hides just the character after it, so the quote in \" does not end the
            // text, while in \\" the second backslash is the hidden one and the quote does end it.
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                inString_ = false;
            continue;
        }
        switch (c) {
        case '"':
            inString_ = true;
            break;
        case '[':
        case '{':
            // Tested after counting, so 32 open levels pass and the 33rd is refused.
            if (++depth_ > MaxJournalRecordDepth) {
                why_ = "не запись журнала: вложенность глубже " +
                       std::to_string(MaxJournalRecordDepth) + " уровней";
                return false;
            }
            [[fallthrough]];
        case ',':
            // An opening bracket stands for the first value inside and a comma for each further
            // one. {"a":1,"b":[2,3]} has two openings and two commas, which makes 4: two members
            // and two elements. An empty array or object also counts as one.
            if (++values_ > MaxJournalRecordValues) {
                why_ =
                    "не запись журнала: значений больше " + std::to_string(MaxJournalRecordValues);
                return false;
            }
            break;
        case ']':
        case '}':
            // Whether a closing bracket fits the one that was opened is not looked at; this only
            // bounds the work, and the JSON parser judges the syntax.
            --depth_;
            break;
        default:
            break;
        }
    }
    return true;
}

// The offset is asked for the same instant that is stored, so the pair stays consistent across a
// change to or from summer time.
TJournalTime JournalNow() {
    const std::time_t now = std::time(nullptr);
    return {static_cast<std::int64_t>(now), Platform::LocalOffsetMinutes(now)};
}

std::string FormatUtc(std::int64_t unixSeconds) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    const std::tm utc = Platform::UtcCalendar(t);
    // Large enough for six int values of 11 characters each with the separators and the
    // terminator, 73 in all, so even an absurd year is not cut off.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string FormatOffset(std::int32_t offsetMinutes) {
    // The sign is taken from the whole offset and the division done on its magnitude. Dividing
    // -270 directly would give -4 and -30; this way it reads "-04:30", and -30 keeps its sign as
    // "-00:30".
    const std::int32_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return text;
}

std::string FormatLocal(const TJournalTime& time) {
    // Shifting the seconds and then asking for the UTC calendar gives the pupil's clock whatever
    // the time zone of the machine that reads the record: 06:15 UTC with +180 becomes 09:15.
    const auto t = static_cast<std::time_t>(time.UnixSeconds + time.OffsetMinutes * 60);
    const std::tm local = Platform::UtcCalendar(t);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::optional<std::int64_t> ParseUtc(std::string_view text) {
    // Exactly what FormatUtc writes: "YYYY-MM-DDTHH:MM:SSZ".
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2),
              second = Digits(text, 17, 2);
    // The lower bounds also catch the -1 that Digits gives for a character that is no digit, so no
    // separate test is needed.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const std::time_t t = Platform::TimeOfUtc(utc);
    // timegm carries 31 February into March; such a date is no date.
    if (utc.tm_mday != day || utc.tm_mon != month - 1)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// The inverse of FormatOffset for offsets of less than a day. The length is tested first, as the
// indexing and Digits rely on it.
std::optional<std::int32_t> ParseOffset(std::string_view text) {
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return std::nullopt;
    const int hours = Digits(text, 1, 2), minutes = Digits(text, 4, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    // The sign is applied to the sum, not to the hours, so "-00:30" gives -30 and not 30.
    const std::int32_t total = hours * 60 + minutes;
    return text[0] == '-' ? -total : total;
}

// These names are stored in the files and matched by ReadFields, so changing one would make
// existing records with that state unreadable. A new state needs a name here and a branch there.
const char* JournalStateName(TJournalState state) {
    switch (state) {
    case TJournalState::InProgress:
        return "in-progress";
    case TJournalState::Finished:
        return "finished";
    case TJournalState::Abandoned:
        return "abandoned";
    case TJournalState::TimedOut:
        return "timed-out";
    }
    return "in-progress";
}

TJournalResult ResultAsShown(const std::string& totalText, std::int32_t rightCount) {
    // As the result window: the summary's texts, then the grade from the two labels; an error
    // leaves the grade at the summary's "2" and is shown in a box.
    const TSummary summary = MakeSummary("", totalText, rightCount, "");
    TJournalResult result{summary.Total, summary.RightAnswers, summary.Grade, ""};
    try {
        // If ComputeGrade throws, the assignment does not take place and the grade set above
        // stays.
        result.Grade = ComputeGrade(summary.RightAnswers, summary.Total);
    } catch (const EViradavaError& error) {
        result.GradeError = error.what();
    }
    return result;
}

// The bytes are laid out by shifts, high byte first, so the key does not depend on the machine's
// byte order: 0x1234 goes in as 12 34. Their order and the label are part of the format; with
// either changed, records already written would read as unsigned.
std::array<std::uint8_t, 32> JournalKey(const TCryptKey& schoolKey) {
    static constexpr std::string_view Label = "Viradava class journal record key, version 1";
    // The label is the HMAC's key and the school's key its message: a fixed-length, fixed-label
    // derivation, the extract step of HKDF.
    const std::uint8_t words[6] = {
        static_cast<std::uint8_t>(schoolKey.Multiplier >> 8),
        static_cast<std::uint8_t>(schoolKey.Multiplier & 0xFF),
        static_cast<std::uint8_t>(schoolKey.Increment >> 8),
        static_cast<std::uint8_t>(schoolKey.Increment & 0xFF),
        static_cast<std::uint8_t>(schoolKey.StartKey >> 8),
        static_cast<std::uint8_t>(schoolKey.StartKey & 0xFF),
    };
    return HmacSha256(Label, {reinterpret_cast<const char*>(words), sizeof words});
}

std::string SerializeRecord(const TJournalRecord& record, const std::array<std::uint8_t, 32>& key) {
    // Taken before "hmac" is added, since the signature cannot cover itself; the reader also
    // leaves that member out when it rebuilds the bytes.
    const TKey mac = Hmac(key, SignedBytes(record));
    nlohmann::ordered_json doc = RecordJson<nlohmann::ordered_json>(record);
    doc["hmac"] = Hex(mac.data(), mac.size());
    // The indentation puts a line end straight after the first brace, which is what keeps a whole
    // record from matching the start of a log in ParseRecord.
    return doc.dump(2) + "\n";
}

std::string RecordLogHeader(const TJournalRecord& record, const std::array<std::uint8_t, 32>& key,
                            TRecordLogChain& chain) {
    chain.Key = key;
    chain.Last = Hmac(key, LogHeaderJson<nlohmann::json>(record).dump());
    nlohmann::ordered_json doc = LogHeaderJson<nlohmann::ordered_json>(record);
    doc["hmac"] = Hex(chain.Last.data(), chain.Last.size());
    // Compact JSON holds no line ends, and those inside texts are escaped as \n, so the one added
    // here is the only one and the reader can split the log at line ends.
    return doc.dump() + "\n";
}

std::string RecordLogLine(const TJournalAnswer& answer, TRecordLogChain& chain) {
    // Uses the previous HMAC and replaces it in one step, so this must be called once per answer,
    // in the order the lines are written. A line that is made but not written leaves a gap in the
    // chain, and the lines after it will not verify.
    chain.Last = Hmac(chain.Key, LogLineSignedBytes(chain.Last, answer));
    nlohmann::ordered_json line;
    line["answer"] = AnswerJson<nlohmann::ordered_json>(answer);
    line["hmac"] = Hex(chain.Last.data(), chain.Last.size());
    return line.dump() + "\n";
}

std::optional<TParsedRecord>
ParseRecord(std::string_view bytes, const std::array<std::uint8_t, 32>& key, std::string& why) {
    // The cheap bounds come first: the size, then the shape, and only then the parser.
    if (bytes.size() > MaxJournalRecordSize) {
        why = "больше " + std::to_string(MaxJournalRecordSize / (1024 * 1024)) +
              " МБ, записи такими не бывают";
        return std::nullopt;
    }
    if (TRecordShapeCheck shape; !shape.Take(bytes)) {
        why = shape.Why();
        return std::nullopt;
    }
    // A log says so at its very start, as its writer puts it; a whole record starts "{" and a
    // line end.
    const std::string logStart = std::string("{\"format\":\"") + JournalLogFormatName + "\"";
    if (bytes.substr(0, logStart.size()) == logStart)
        return ParseLog(bytes, key, why);
    nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded()) {
        why = "не JSON (файл повреждён или недописан)";
        return std::nullopt;
    }
    // The order of the tests matters: doc is not const, and doc["format"] on a missing key would
    // add a null member.
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != JournalFormatName) {
        why = "не запись журнала «Ученика»";
        return std::nullopt;
    }
    if (LaterVersion(doc, why))
        return std::nullopt;
    TParsedRecord parsed;
    try {
        parsed.Record = ReadFields(doc);
    } catch (const TFieldError& error) {
        why = "запись повреждена: поле «" + error.Field + "» отсутствует или неверно";
        return std::nullopt;
    }
    const auto mac = doc.find("hmac");
    if (mac != doc.end() && mac->is_string()) {
        // The HMAC is taken over the fields as read, not over the file's text. A missing or wrong
        // one does not refuse the record; it is returned with Signed false.
        const TKey expected = Hmac(key, SignedBytes(parsed.Record));
        const std::string& given = mac->get_ref<const std::string&>();
        const std::string wanted = Hex(expected.data(), expected.size());
        parsed.Signed =
            given.size() == wanted.size() && SameBytes(given.data(), wanted.data(), wanted.size());
    }
    return parsed;
}

// Sixteen bytes give the 32 lowercase digits that ReadFields demands of an attempt.
std::string NewAttemptId() {
    std::uint8_t bytes[16];
    if (!RandomBytes(bytes, sizeof bytes)) {
        // A system without entropy is next to impossible; a journal record needs uniqueness,
        // not secrecy, so the system's generator serves then.
        std::random_device device;
        // Each call gives an unsigned int, of which the low eight bits are kept.
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(device());
    }
    return Hex(bytes, sizeof bytes);
}

std::string Sha256Hex(std::string_view bytes) {
    const TDigest digest = Sha256(bytes);
    return Hex(digest.data(), digest.size());
}

std::string FileSha256Hex(const std::string& fileName, std::uint64_t maxSize) {
    TFile file = TFile::OpenRegularForReading(fileName);
    TSha256 hash;
    // SHA-256 fed block by block gives the same digest as over the whole at once, so the file need
    // not be held in memory and the result can be compared with that of Sha256Hex.
    file.ReadBlocks(fileName, maxSize, [&](std::string_view block) { hash.Update(block); });
    const TDigest digest = hash.Final();
    return Hex(digest.data(), digest.size());
}
