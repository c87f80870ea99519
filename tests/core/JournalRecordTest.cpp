// SPDX-License-Identifier: GPL-3.0-or-later
// A journal record as bytes: written and read back the same, its HMAC broken by any edit of what
// it says (and not by a change of layout), a damaged or foreign file told apart from a record,
// and the times and the result as the record keeps them; an attempt's log cut at any byte, or with
// a line dropped, moved or edited, and a record written whole before logs were.

#include "core/journal/JournalRecord.h"
#include "core/cipher/KeySetting.h"
#include "core/run/Summary.h"
#include "core/system/Errors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Lowercase, high half of each byte first: 0xDF gives "df", and 32 bytes give 64 characters. The
// case matters, as the result is compared with a pinned lowercase text.
std::string Hex(const std::array<std::uint8_t, 32>& bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += Digits[b >> 4];
        out += Digits[b & 0x0F];
    }
    return out;
}

// The finished attempt that most tests here start from. Its values are tied to other data: the
// pinned log lines hold the same attempt, pupil, times and answers, and the edits below count on
// answers[1] being the wrong one. Change a value here and those must change with it.
TJournalRecord SampleRecord() {
    TJournalRecord r;
    r.Attempt = "0123456789abcdef0123456789abcdef";
    r.ProgramVersion = "1.0.0";
    r.PupilName = "Иванова Мария";
    r.PupilClass = "7а";
    r.Host = "class-pc-03";
    r.Account = "pupil3";
    r.TestFile = "geografiya.t4t";
    r.TestSha256 = std::string(64, 'a');
    r.Started = {1797920100, 180}; // 2026-12-22 06:15:00 UTC, Moscow
    // Question, choice, whether it was right, and the time, here 30, 90 and 150 seconds after the
    // start. The 180 is the offset from UTC in minutes, +03:00.
    r.Answers = {{1, 1, true, {1797920130, 180}},
                 {2, 3, false, {1797920190, 180}},
                 {3, 4, true, {1797920250, 180}}};
    r.State = TJournalState::Finished;
    r.Ended = TJournalTime{1797920250, 180};
    // Total, right answers, grade and error text, all kept as text. Two right of three is about 67
    // %, which gives the grade 4.
    r.Result = TJournalResult{"3", "2", "4", ""};
    return r;
}

// The key the tests sign and check with. The pinned HMACs further down were made with it, so they
// hold only for this key.
const auto Key = JournalKey(BuiltInCryptKey);

TEST(JournalRecordTest, KeyIsDerivedFromTheSchoolsKeyAsDocumented) {
    // Pinned: a change here would make every record written before it read as edited.
    EXPECT_EQ(Hex(JournalKey(BuiltInCryptKey)),
              "dfc26d67ebcfcbf4065630a17e9eb5f53758b42e4d843c6322b6daa41ca0abfe");
    // Another school's numbers must lead to another key, otherwise its records would pass as
    // signed here.
    EXPECT_NE(JournalKey(TCryptKey{52845, 22719, 0x5A3D}), JournalKey(BuiltInCryptKey));
    // The well-known SHA-256 digest of "abc", checked apart from the key so that a fault in the
    // hash can be told from one in the derivation.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Covers three shapes of a record: finished with everything set, in progress without end or
// result, and abandoned with an end but no result, no answers and empty texts.
TEST(JournalRecordTest, WrittenAndReadBackTheSame) {
    TJournalRecord inProgress = SampleRecord();
    inProgress.State = TJournalState::InProgress;
    // An attempt that goes on has neither an end nor a result; both are optional and must come
    // back empty, not as default values.
    inProgress.Ended.reset();
    inProgress.Result.reset();
    inProgress.Answers.resize(1);
    TJournalRecord bare = SampleRecord();
    bare.Answers.clear();
    bare.State = TJournalState::Abandoned;
    bare.Result.reset();
    bare.PupilName = "";
    bare.TestSha256 = "";
    // Minutes west of UTC, -04:30, so that the sign and a part of an hour both have to survive the
    // round trip.
    bare.Started.OffsetMinutes = -270;
    for (const TJournalRecord& record : {SampleRecord(), inProgress, bare}) {
        SCOPED_TRACE(JournalStateName(record.State));
        const std::string bytes = SerializeRecord(record, Key);
        std::string why;
        const auto parsed = ParseRecord(bytes, Key, why);
        // Stops the test if the record was refused, as the lines after it dereference the
        // optional. The reason left in why is printed.
        ASSERT_TRUE(parsed) << why;
        EXPECT_TRUE(parsed->Signed);
        EXPECT_EQ(parsed->Record, record);
        // Under another school's key the same record does not hold.
        const auto foreign = ParseRecord(bytes, JournalKey(TCryptKey{1, 2, 3}), why);
        ASSERT_TRUE(foreign);
        // A wrong key does not make a record unreadable: it is returned with Signed false, and the
        // caller has to look at that flag.
        EXPECT_FALSE(foreign->Signed);
    }
}

TEST(JournalRecordTest, TheFileReadsAsAPersonExpects) {
    // Parsed with the ordered JSON type, which keeps keys as the file has them; the plain type
    // would sort them and the order could not be checked.
    const TJson doc = TJson::parse(SerializeRecord(SampleRecord(), Key));
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"format", "format_version", "attempt", "program_version",
                                        "pupil", "machine", "test", "started", "state", "answers",
                                        "ended", "result", "hmac"}));
    EXPECT_EQ(doc["format"], "viradava-journal");
    EXPECT_EQ(doc["started"]["utc"], "2026-12-22T06:15:00Z");
    EXPECT_EQ(doc["started"]["offset"], "+03:00");
    EXPECT_EQ(doc["state"], "finished");
    // The second answer's time is 1797920190, 90 seconds after the start at 06:15:00, hence
    // 06:16:30.
    EXPECT_EQ(doc["answers"][1], TJson::parse(R"({"question": 2, "chosen": 3, "right": false,
        "at": {"utc": "2026-12-22T06:16:30Z", "offset": "+03:00"}})"));
    // The counts and the grade are JSON texts, not numbers, because the total is kept as the test
    // file writes it.
    EXPECT_EQ(doc["result"],
              TJson::parse(R"({"total": "3", "right": "2", "grade": "4", "grade_error": ""})"));
}

TEST(JournalRecordTest, AnyEditOfWhatItSaysBreaksTheHmacAndNoChangeOfLayoutDoes) {
    // StillSigned is true only for the rows that leave every known value as it was. An unknown
    // field is ignored by the check, so adding one does not break the signature.
    const struct {
        const char* Name;
        std::function<void(TJson&)> Edit;
        bool StillSigned;
    } cases[] = {
        {"nothing", [](TJson&) {}, true},
        {"keys reordered",
         [](TJson& d) {
             // Copied first because erase destroys the value. Setting the key again appends it at
             // the end, which is what changes the order.
             const TJson pupil = d["pupil"];
             d.erase("pupil");
             d["pupil"] = pupil;
         },
         true},
        {"a field we do not know added", [](TJson& d) { d["note"] = "x"; }, true},
        {"the grade", [](TJson& d) { d["result"]["grade"] = "5"; }, false},
        {"the right count", [](TJson& d) { d["result"]["right"] = "3"; }, false},
        {"an answer made right", [](TJson& d) { d["answers"][1]["right"] = true; }, false},
        {"an answer taken out", [](TJson& d) { d["answers"].erase(1); }, false},
        {"the name", [](TJson& d) { d["pupil"]["name"] = "Петров Пётр"; }, false},
        {"the test (a record of another test)",
         [](TJson& d) { d["test"]["sha256"] = std::string(64, 'b'); }, false},
        {"the test's name", [](TJson& d) { d["test"]["file"] = "matematika.t4t"; }, false},
        {"the start time", [](TJson& d) { d["started"]["utc"] = "2026-12-23T06:15:00Z"; }, false},
        {"the attempt", [](TJson& d) { d["attempt"] = std::string(32, 'f'); }, false},
        {"the state", [](TJson& d) { d["state"] = "abandoned"; }, false},
        {"the hmac removed", [](TJson& d) { d.erase("hmac"); }, false},
        {"the hmac not a text", [](TJson& d) { d["hmac"] = 5; }, false},
        {"the hmac in capitals",
         [](TJson& d) {
             // The same number in other letters: the HMAC must match as lowercase text, so
             // capitals count as an edit.
             std::string mac = d["hmac"];
             for (char& c : mac)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             d["hmac"] = mac;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row edits a document of its own, so edits do not add up.
        TJson doc = TJson::parse(SerializeRecord(SampleRecord(), Key));
        c.Edit(doc);
        // An indent of -1 writes everything on one line, 4 spreads it over many. Both must give
        // the same verdict, as the HMAC is over what the record says and not over its bytes.
        for (const int indent : {-1, 4}) {
            std::string why;
            const auto parsed = ParseRecord(doc.dump(indent), Key, why);
            // Even without its hmac field an edited record is still read. Being edited shows in
            // Signed; refusal is for files that cannot be understood.
            ASSERT_TRUE(parsed) << why;
            EXPECT_EQ(parsed->Signed, c.StillSigned) << indent;
        }
    }
}

TEST(JournalRecordTest, DamagedAndForeignFilesAreToldApart) {
    const std::string good = SerializeRecord(SampleRecord(), Key);
    // Edits a fresh copy of the good record and returns it as bytes, leaving the original alone.
    // Its HMAC no longer fits, but these rows expect a refusal with a reason, not an unsigned
    // record.
    const auto edited = [&](const std::function<void(TJson&)>& edit) {
        TJson doc = TJson::parse(good);
        edit(doc);
        return doc.dump();
    };
    // Says is a piece of the expected reason, for a bad field its path, such as answers[0].chosen.
    // Some values are chosen to look harmless if handled carelessly: 4294967297 is 2^32 + 1 and
    // would become question 1 if cut to 32 bits, and 31 February has the right form but is no
    // date. The binary row gives its length because its first byte is NUL.
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Says;
    } cases[] = {
        {"empty", "", "не JSON"},
        {"cut in half", good.substr(0, good.size() / 2), "не JSON"},
        {"binary", std::string("\x00\x01\xFF\xFE", 4), "не JSON"},
        {"ill-formed UTF-8 in a text", "{\"format\": \"\xC3\x28\"}", "не JSON"},
        {"JSON of something else", R"({"name": "settings"})", "не запись журнала"},
        {"an array", "[1, 2]", "не запись журнала"},
        {"a later version", edited([](TJson& d) { d["format_version"] = 2; }),
         "более новой версии"},
        {"version 0", edited([](TJson& d) { d["format_version"] = 0; }), "format_version"},
        {"no attempt", edited([](TJson& d) { d.erase("attempt"); }), "attempt"},
        {"attempt not hexadecimal",
         edited([](TJson& d) { d["attempt"] = "../../etc/passwd-0123456789abcd"; }), "attempt"},
        {"name a number", edited([](TJson& d) { d["pupil"]["name"] = 5; }), "pupil.name"},
        {"no machine", edited([](TJson& d) { d.erase("machine"); }), "machine"},
        {"an unknown state", edited([](TJson& d) { d["state"] = "done"; }), "state"},
        {"answers not a list", edited([](TJson& d) { d["answers"] = "1,2"; }), "answers"},
        {"an answer out of 1-4", edited([](TJson& d) { d["answers"][0]["chosen"] = 5; }),
         "answers[0].chosen"},
        {"a question number past 32 bits",
         edited([](TJson& d) { d["answers"][2]["question"] = 4294967297ull; }),
         "answers[2].question"},
        {"a negative question", edited([](TJson& d) { d["answers"][0]["question"] = -1; }),
         "answers[0].question"},
        {"right not a boolean", edited([](TJson& d) { d["answers"][0]["right"] = 1; }),
         "answers[0].right"},
        {"a time not ISO", edited([](TJson& d) { d["started"]["utc"] = "22.12.2026 06:15"; }),
         "started.utc"},
        {"31 February", edited([](TJson& d) { d["started"]["utc"] = "2026-02-31T06:15:00Z"; }),
         "started.utc"},
        {"an offset without a sign", edited([](TJson& d) { d["ended"]["offset"] = "03:00"; }),
         "ended.offset"},
        {"a result without its grade", edited([](TJson& d) { d["result"].erase("grade"); }),
         "result.grade"},
        {"a hash too short", edited([](TJson& d) { d["test"]["sha256"] = "abc"; }), "test.sha256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string why;
        EXPECT_FALSE(ParseRecord(c.Bytes, Key, why));
        // Looks for the piece only, so the wording around it may change without touching this
        // table.
        EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    }
}

// A file that no record can be by its shape is refused before it is parsed (one of 15 MB of "["
// cost the parser 1.1 GB), whatever brackets and commas the texts of a real record hold.
TEST(JournalRecordTest, NestingAndValuesBeyondARecordsAreRefusedBeforeParsing) {
    // Stays below the size limit of 16 MB, so it has to be the nesting that gets it refused.
    const std::string deep(15 * 1024 * 1024, '[');
    // One level past the limit and, on the next line, exactly at it, so that an error of one in
    // either direction shows.
    std::string nested33 = std::string(33, '[') + std::string(33, ']');
    std::string nested32 = std::string(32, '[') + std::string(32, ']');
    // The loop adds as many zeros as the limit allows and the closing part adds one more, so the
    // array is a single value over.
    std::string manyValues = "[";
    for (std::size_t i = 0; i < MaxJournalRecordValues; ++i)
        manyValues += "0,";
    manyValues += "0]";
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Says;
    } refused[] = {
        {"15 MB of [", deep, "вложенность глубже 32 уровней"},
        {"objects 33 deep", std::string(33, '{') + std::string(33, '}'), "вложенность глубже 32"},
        {"arrays 33 deep", nested33, "вложенность глубже 32"},
        {"more values than a record holds", manyValues, "значений больше 500000"},
        {"larger than a record is", std::string(MaxJournalRecordSize + 1, ' '), "больше 16 МБ"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        std::string why;
        EXPECT_FALSE(ParseRecord(c.Bytes, Key, why));
        // "Not JSON" is the parser's verdict. The unclosed brackets would earn it too, so its
        // absence shows that the shape was judged before the parser ran.
        EXPECT_EQ(why.find("не JSON"), std::string::npos) << why;
        EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    }
    std::string why;
    // 32 levels pass the check of the shape and the bytes are valid JSON, so the refusal comes
    // from the next stage: it is not a record.
    EXPECT_FALSE(ParseRecord(nested32, Key, why));
    EXPECT_NE(why.find("не запись журнала «Ученика»"), std::string::npos) << why;

    // Brackets, braces, commas and escaped quotes in a pupil's name are text, not nesting.
    TJournalRecord r = SampleRecord();
    // Contains a backslash followed by a quote, and brackets that do not pair up. A scan that took
    // the escaped quote for the end of the text would count the 100 braces after it as nesting and
    // refuse a good record.
    r.PupilName =
        std::string(100, '[') + "\\\"" + std::string(100, '{') + ",,," + std::string(100, ']');
    // A single backslash, written in JSON as two before the closing quote. The quote does end the
    // text here, although a backslash stands right before it.
    r.PupilClass = "\\";
    // Fills up with copies of the first answer. Each counts as 7 values: the answer, its question,
    // chosen, right and at, and the utc and offset inside at.
    r.Answers.resize(3000, r.Answers[0]); // 21,000 values: a long test
    const auto parsed = ParseRecord(SerializeRecord(r, Key), Key, why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(parsed->Signed);
    EXPECT_EQ(parsed->Record, r);
}

// Each row is checked in both directions, from number to text and back. The local text adds the
// offset to UTC: 20:06:40 with +05:30 is 01:36:40 on the next day, so the date has to move as
// well.
TEST(JournalRecordTest, TimesAsTheRecordAndTheSpreadsheetWriteThem) {
    const struct {
        std::int64_t Seconds;
        std::int32_t Offset;
        const char* Utc;
        const char* OffsetText;
        const char* Local;
    } cases[] = {
        {0, 0, "1970-01-01T00:00:00Z", "+00:00", "1970-01-01 00:00:00"},
        {1797920100, 180, "2026-12-22T06:15:00Z", "+03:00", "2026-12-22 09:15:00"},
        {1797920100, -300, "2026-12-22T06:15:00Z", "-05:00", "2026-12-22 01:15:00"},
        {1797970000, 330, "2026-12-22T20:06:40Z", "+05:30", "2026-12-23 01:36:40"},
        {1709164800, 0, "2024-02-29T00:00:00Z", "+00:00", "2024-02-29 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Utc);
        EXPECT_EQ(FormatUtc(c.Seconds), c.Utc);
        EXPECT_EQ(ParseUtc(c.Utc), c.Seconds);
        EXPECT_EQ(FormatOffset(c.Offset), c.OffsetText);
        EXPECT_EQ(ParseOffset(c.OffsetText), c.Offset);
        EXPECT_EQ(FormatLocal({c.Seconds, c.Offset}), c.Local);
    }
    // In order: no Z, a space for the T, month 13, hour 24, a time before 1970, and a letter among
    // the digits.
    for (const char* bad : {"2026-12-22T06:15:00", "2026-12-22 06:15:00Z", "2026-13-01T00:00:00Z",
                            "2026-12-22T24:00:00Z", "1969-12-31T23:59:59Z", "2026-1a-22T06:15:00Z"})
        EXPECT_EQ(ParseUtc(bad), std::nullopt) << bad;
    // In order: one digit for the hour, 60 minutes, 24 hours, no sign, and no colon.
    for (const char* bad : {"+3:00", "+03:60", "+24:00", "03:00", "+0300"})
        EXPECT_EQ(ParseOffset(bad), std::nullopt) << bad;
}

TEST(JournalRecordTest, TheResultIsWhatTheResultWindowShows) {
    // Gets the expected message from ComputeGrade itself, so the table need not repeat its
    // wording. If nothing is raised the text "no error" is returned, which the rows would then
    // report as a mismatch. Mind the order of arguments: right before total here, total before
    // right in ResultAsShown.
    const auto errorOf = [](const std::string& right, const std::string& total) {
        try {
            ComputeGrade(right, total);
        } catch (const EViradavaError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // The total is shown as the test file has it, so 0x02 stays 0x02 although it counts as 2 for
    // the grade. Where no grade can be computed, the result is a 2 together with the error's text.
    const struct {
        const char* Name;
        std::string Total;
        std::int32_t Right;
        TJournalResult Want;
    } cases[] = {
        {"all right", "3", 3, {"3", "3", "5", ""}},
        {"half is a 2", "4", 2, {"4", "2", "2", ""}},
        {"over 64 % is a 4", "3", 2, {"3", "2", "4", ""}},
        {"hexadecimal count as shown", "0x02", 2, {"0x02", "2", "5", ""}},
        {"no count in the test", "Ошибка", 1, {"Ошибка", "1", "2", errorOf("1", "Ошибка")}},
        {"count 0, nothing right", "0", 0, {"0", "0", "2", errorOf("0", "0")}},
        {"count 0, one right", "0", 1, {"0", "1", "2", errorOf("1", "0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ResultAsShown(c.Total, c.Right), c.Want);
    }
    // One right of zero and none right of zero raise different errors. Were they the same, the two
    // count 0 rows could not show that the right one was kept.
    EXPECT_NE(errorOf("1", "0"), errorOf("0", "0"));
}

// A log as the program writes it while an attempt goes on (pinned: a change here would make the
// logs written before it unreadable): the header, three answers, each line's end left off here.
const std::string LogLines[] = {
    R"({"format":"viradava-journal-log","format_version":1,"attempt":"0123456789abcdef0123456789abcdef","program_version":"1.0.0","pupil":{"name":"Иванова Мария","class":"7а"},"machine":{"host":"class-pc-03","account":"pupil3"},"test":{"file":"geografiya.t4t","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},"started":{"utc":"2026-12-22T06:15:00Z","offset":"+03:00"},"state":"in-progress","answers":[],"hmac":"2ec63eaaa2c51d9c513f9cb188052c955cd41cd1395bc4921ca34a178ce49ddb"})",
    R"({"answer":{"question":1,"chosen":1,"right":true,"at":{"utc":"2026-12-22T06:15:30Z","offset":"+03:00"}},"hmac":"2dbab824d4ec1854e2cfd36c747c158afba16e80f27b98fd88d30818b0bee3f3"})",
    R"({"answer":{"question":2,"chosen":3,"right":false,"at":{"utc":"2026-12-22T06:16:30Z","offset":"+03:00"}},"hmac":"7a6662b8a24aa1b1f61ccc075616d2ec117c89223c4aa796d4a5f37134e47480"})",
    R"({"answer":{"question":3,"chosen":4,"right":true,"at":{"utc":"2026-12-22T06:17:30Z","offset":"+03:00"}},"hmac":"3dd531bcfd2006f1fff17bb4dd5b6910d0802933547d99a19046a530c548e7f0"})",
};
// The first line and one answer of another attempt's log, under the same key.
const std::string OtherLogLines[] = {
    R"({"format":"viradava-journal-log","format_version":1,"attempt":"fedcba9876543210fedcba9876543210","program_version":"1.0.0","pupil":{"name":"Иванова Мария","class":"7а"},"machine":{"host":"class-pc-03","account":"pupil3"},"test":{"file":"geografiya.t4t","sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},"started":{"utc":"2026-12-22T06:15:00Z","offset":"+03:00"},"state":"in-progress","answers":[],"hmac":"019482fcfdb6f35ff177de427eaa65bef45ca9dd7b1ad9770afd71045dbdce06"})",
    R"({"answer":{"question":1,"chosen":2,"right":false,"at":{"utc":"2026-12-22T06:15:30Z","offset":"+03:00"}},"hmac":"6dedeb21c0ff9b69eee150e2914f933ee2e2d61be0433e11e687e406d4228978"})",
};

// Ends every line, the last one included, with the newline that the constants leave out. A line
// counts as whole only with its newline, so without it the last answer would be lost.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Returns a new copy, so the edits below can change lines without touching the pinned ones.
std::vector<std::string> Log() {
    return {std::begin(LogLines), std::end(LogLines)};
}

// What the pinned log says: the sample's three answers, but still in progress, as a log has no end
// or result.
TJournalRecord LoggedRecord() {
    TJournalRecord r = SampleRecord();
    r.State = TJournalState::InProgress;
    r.Ended.reset();
    r.Result.reset();
    return r;
}

TEST(JournalRecordTest, ALogIsReadAsTheRecordItHolds) {
    std::string why;
    const auto parsed = ParseRecord(Joined(Log()), Key, why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(parsed->Signed);
    EXPECT_EQ(parsed->Record, LoggedRecord());
    // Under another school's key it reads, as edited.
    const auto other = ParseRecord(Joined(Log()), JournalKey(TCryptKey{52845, 22719, 0x5A3D}), why);
    ASSERT_TRUE(other) << why;
    // As with a whole record, a wrong key gives a readable record with Signed false.
    EXPECT_FALSE(other->Signed);
}

// A kill or a power cut in the middle of a line leaves the lines before it: the file cut at any
// byte reads as the answers whose lines are whole, signed, and a file cut inside its first line
// is no record at all.
TEST(JournalRecordTest, ALogCutAtAnyByteReadsAsItsWholeLines) {
    const std::string bytes = Joined(Log());
    // The added 1 is the header's newline. A cut just before it leaves complete JSON but no whole
    // line, and is expected to be refused.
    const std::size_t headerSize = LogLines[0].size() + 1;
    const TJournalRecord whole = LoggedRecord();
    // Runs up to and including the full size, so the uncut log is among the cases.
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        std::string why;
        const auto parsed = ParseRecord(bytes.substr(0, size), Key, why);
        if (size < headerSize) {
            EXPECT_FALSE(parsed);
            EXPECT_NE(why, "");
            continue;
        }
        ASSERT_TRUE(parsed) << why;
        // A cut end is not an edit: the answers that are left must still count as signed. The next
        // test expects the opposite of a broken line with others after it.
        EXPECT_TRUE(parsed->Signed);
        // Counts the newlines after the header within the cut, and so the whole answers. With only
        // the last byte missing the third answer is complete but for its newline, and 2 are
        // expected.
        std::size_t lines = 0;
        for (std::size_t i = headerSize; i < size; ++i)
            lines += bytes[i] == '\n' ? 1 : 0;
        TJournalRecord expected = whole;
        expected.Answers.resize(lines);
        EXPECT_EQ(parsed->Record, expected);
    }
}

TEST(JournalRecordTest, ALineOfALogDroppedMovedOrEditedIsSeen) {
    // Changes the first occurrence. A text that is not found is reported and the line returned as
    // it was, because replace would throw at npos.
    const auto replaced = [](std::string line, const std::string& from, const std::string& to) {
        const std::size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    };
    // In each row l[0] is the header and l[1] to l[3] are the answers. The lines keep the HMACs
    // they had, so many of them are untouched in themselves and wrong only in their place. All
    // rows expect the log to be read but not to count as signed.
    const struct {
        const char* Name;
        std::function<std::vector<std::string>(std::vector<std::string>)> Edit;
    } cases[] = {
        {"the middle answer dropped",
         [](auto l) {
             // The third answer is left just as it was written, yet it no longer follows the line
             // it was chained to.
             l.erase(l.begin() + 2);
             return l;
         }},
        {"the first answer dropped",
         [](auto l) {
             l.erase(l.begin() + 1);
             return l;
         }},
        {"two answers swapped",
         [](auto l) {
             std::swap(l[1], l[2]);
             return l;
         }},
        {"an answer twice",
         [](auto l) {
             // Puts a second copy of the first answer right behind it, both with a genuine HMAC.
             l.insert(l.begin() + 2, l[1]);
             return l;
         }},
        {"an answer changed",
         [&](auto l) {
             l[2] = replaced(l[2], "\"chosen\":3", "\"chosen\":2");
             return l;
         }},
        {"a wrong answer made right",
         [&](auto l) {
             l[2] = replaced(l[2], "\"right\":false", "\"right\":true");
             return l;
         }},
        {"the time of an answer changed",
         [&](auto l) {
             l[1] = replaced(l[1], "06:15:30Z", "06:15:31Z");
             return l;
         }},
        {"the last line given the HMAC of the one before",
         [&](auto l) {
             // Keeps the last answer's own text up to its hmac field and takes the rest from the
             // line before, so a real HMAC of this log stands in the wrong line.
             l[3] = l[3].substr(0, l[3].find("\"hmac\"")) + l[2].substr(l[2].find("\"hmac\""));
             return l;
         }},
        {"the pupil's name changed",
         [&](auto l) {
             l[0] = replaced(l[0], "Иванова", "Петрова");
             return l;
         }},
        {"another attempt's answer put in",
         [](auto l) {
             // This line was made under the same key, so the key cannot give it away; only its tie
             // to another attempt's header can.
             l.insert(l.begin() + 2, OtherLogLines[1]);
             return l;
         }},
        {"another attempt's first line put over this one's",
         [](auto l) {
             // The new header is correctly signed by itself. It is the answers behind it that do
             // not belong to it.
             l[0] = OtherLogLines[0];
             return l;
         }},
        {"a line that is no answer in the middle",
         [](auto l) {
             l.insert(l.begin() + 2, "{\"note\":1}");
             return l;
         }},
        {"a broken line in the middle",
         [](auto l) {
             // Joined gives this piece a newline and more lines follow, so it cannot pass for the
             // end of a log cut short.
             l.insert(l.begin() + 2, "{\"answ");
             return l;
         }},
        {"two lines joined",
         [](auto l) {
             // No newline goes between the two, which makes one line of two JSON objects.
             l[1] += l[2];
             l.erase(l.begin() + 2);
             return l;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string why;
        const auto parsed = ParseRecord(Joined(c.Edit(Log())), Key, why);
        // None of these edits may lead to a refusal: the teacher should still get a record, marked
        // as edited.
        ASSERT_TRUE(parsed) << why;
        EXPECT_FALSE(parsed->Signed);
    }
}

TEST(JournalRecordTest, ALogThatIsNoLogOfOursIsRefused) {
    // Edits the header alone. The text looked for must occur in it, since replace throws at npos.
    // The header's HMAC goes stale as well, but these faults must be refused with a reason instead
    // of being read as an edited log.
    const auto withHeader = [](const std::string& from, const std::string& to) {
        std::vector<std::string> lines = Log();
        lines[0].replace(lines[0].find(from), from.size(), to);
        return Joined(lines);
    };
    // The first line of a log has to be an attempt in progress with an empty list of answers;
    // anything else there is reported as damage. Why is a piece of the message, as in the tables
    // above.
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Why;
    } cases[] = {
        {"a later version", withHeader("\"format_version\":1", "\"format_version\":2"),
         "более новой версии"},
        {"answers in its first line", withHeader("\"answers\":[]", "\"answers\":[1]"),
         "повреждена"},
        {"ended in its first line", withHeader("\"in-progress\"", "\"finished\""), "повреждена"},
        {"a field missing", withHeader("\"attempt\":", "\"attempts\":"), "attempt"},
        {"its first line not JSON", withHeader("\"pupil\":{", "\"pupil\":{{"), "не JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string why;
        EXPECT_FALSE(ParseRecord(c.Bytes, Key, why));
        EXPECT_NE(why.find(c.Why), std::string::npos) << why;
    }
}

// A record written whole, as every record was before logs (and as the end of an attempt is
// still written), reads as it always has.
const char* const WholeRecord = R"({
  "format": "viradava-journal",
  "format_version": 1,
  "attempt": "00112233445566778899aabbccddeeff",
  "program_version": "1.0.0",
  "pupil": {
    "name": "Петров Иван",
    "class": "7а"
  },
  "machine": {
    "host": "class-pc-04",
    "account": "pupil4"
  },
  "test": {
    "file": "geografiya.t4t",
    "sha256": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  },
  "started": {
    "utc": "2026-12-22T06:15:00Z",
    "offset": "+03:00"
  },
  "state": "abandoned",
  "answers": [
    {
      "question": 1,
      "chosen": 2,
      "right": true,
      "at": {
        "utc": "2026-12-22T06:15:30Z",
        "offset": "+03:00"
      }
    }
  ],
  "ended": {
    "utc": "2026-12-22T06:16:40Z",
    "offset": "+03:00"
  },
  "hmac": "d6268ce2ef4aec7b2195c976adb33ae1e3ab2a2422a9065dcc76a878274bd80f"
}
)";

TEST(JournalRecordTest, ARecordWrittenWholeReadsAsBefore) {
    std::string why;
    const auto parsed = ParseRecord(WholeRecord, Key, why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(parsed->Signed);
    EXPECT_EQ(parsed->Record.Attempt, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(parsed->Record.PupilName, "Петров Иван");
    EXPECT_EQ(parsed->Record.State, TJournalState::Abandoned);
    ASSERT_EQ(parsed->Record.Answers.size(), 1u);
    EXPECT_EQ(parsed->Record.Answers[0], (TJournalAnswer{1, 2, true, {1797920130, 180}}));
    // 06:16:40 is 100 seconds after the start at 1797920100.
    EXPECT_EQ(parsed->Record.Ended, (TJournalTime{1797920200, 180}));
    // Compares byte for byte. Reading tolerates another layout, writing does not: a changed
    // indent, key order or final newline fails here. The record has no result, and none may be
    // written for it.
    EXPECT_EQ(SerializeRecord(parsed->Record, Key), WholeRecord);
}

TEST(JournalRecordTest, ALogIsWrittenLineByLineAsPinned) {
    // Carries the state from one line to the next. The header must be made first and the answers
    // after it in their order, all with the same chain.
    TRecordLogChain chain;
    const TJournalRecord record = LoggedRecord();
    // Whatever the record holds besides, the first line is the attempt alone.
    TJournalRecord ended = SampleRecord();
    // A finished record gives the same first line as one in progress: its state, answers, end and
    // result are left out.
    EXPECT_EQ(RecordLogHeader(ended, Key, chain), LogLines[0] + "\n");
    // Uses the chain a second time. A header has to start it afresh, or the lines made from here
    // on would differ from the pinned ones.
    std::string bytes = RecordLogHeader(record, Key, chain);
    for (const TJournalAnswer& answer : record.Answers)
        bytes += RecordLogLine(answer, chain);
    EXPECT_EQ(bytes, Joined(Log()));
}

// A log holds all a whole record holds while the attempt goes on: the attempt's plan in its first
// line, each answer as shown beside the test's numbers in its line.
TEST(JournalRecordTest, ALogKeepsThePlanAndTheAnswersAsShown) {
    TJournalRecord r = LoggedRecord();
    // The number needs 57 bits, more than a double holds exactly, so it returns unchanged only if
    // it is kept as a 64-bit integer all the way.
    r.Plan = TJournalPlan{0x0123456789ABCDEFu, {3, 1, 2}, {}};
    // The last two numbers of each answer are the question and the choice as shown, and differ
    // from the test's own: question 3 with choice 2 was shown as question 1 with choice 4.
    r.Answers = {{3, 2, false, {1797920130, 180}, 1, 4}, {1, 1, true, {1797920190, 180}, 2, 1}};
    TRecordLogChain chain;
    std::string bytes = RecordLogHeader(r, Key, chain);
    for (const TJournalAnswer& answer : r.Answers)
        bytes += RecordLogLine(answer, chain);
    std::string why;
    const auto parsed = ParseRecord(bytes, Key, why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(parsed->Signed);
    EXPECT_EQ(parsed->Record, r);
    // The place shown is signed as the rest is.
    const std::size_t shown = bytes.find("\"chosen\":4");
    ASSERT_NE(shown, std::string::npos);
    // The text replaced is 10 characters long, quotes and colon included, and the new one has the
    // same length. This changes bytes itself, so it has to come after the check of the intact log.
    const auto edited = ParseRecord(bytes.replace(shown, 10, "\"chosen\":3"), Key, why);
    ASSERT_TRUE(edited) << why;
    EXPECT_FALSE(edited->Signed);
}

} // namespace
