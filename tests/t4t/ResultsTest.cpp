// SPDX-License-Identifier: GPL-3.0-or-later
// t4t results on folders of generated journal records: what the table lists and marks, in which
// order and under which filters, the questions missed most, the files passed over, and the CSV
// read back as a spreadsheet reads it (by libcsv here, and by LibreOffice where it is installed).

#include "core/cipher/KeySetting.h"
#include "core/journal/Journal.h"
#include "core/journal/JournalRecord.h"
#include "core/run/TestRun.h"
#include "core/system/Platform.h"
#include "tests/support/RecordingView.h"
#include "tests/t4t/T4tFixture.h"

#include <gtest/gtest.h>
#ifndef _WIN32
// No libcsv for MinGW: the CSV is read back on Linux only.
#include <csv.h>
#include <sys/inotify.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace t4ttest;

// Records are signed with this key. It comes from the key the tool falls back on without --key, so
// that a plain run finds the signatures in order.
const auto SchoolKey = JournalKey(BuiltInCryptKey);
// The offset is in minutes: 180 is three hours ahead of UTC.
constexpr std::int32_t Moscow = 180;

// The account this test runs as, named as the pupil's program names it in a record, so that
// the records' files are owned by the account they name.
std::string ThisAccount() {
    return Platform::AccountName();
}

// Whether text holds a character that a terminal acts on or that turns the text around it: a
// C0 control other than the line end, DEL, a C1 control, a mark or override of direction.
bool HoldsControl(const std::string& text, bool lineEndsToo = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && !(lineEndsToo && c == '\r')) || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
        // U+200E, U+200F, U+202A..U+202E, U+2066..U+2069
        if (c == 0xE2 && i + 2 < text.size()) {
            const auto b = static_cast<unsigned char>(text[i + 1]);
            const auto d = static_cast<unsigned char>(text[i + 2]);
            if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) ||
                (b == 0x81 && d >= 0xA6 && d <= 0xA9))
                return true;
        }
    }
    return false;
}

// One attempt in brief: answers as "RWR" (right, wrong, right), the start as the pupil's
// machine showed it.
struct TAttempt {
    std::string Class;
    std::string Name;
    std::string TestFile;
    std::string Sha;
    std::string Started; // "2026-12-22 09:15:00", local time at Moscow's offset
    TJournalState State;
    std::string Answers;
    // Left empty for attempts that were not finished. The reports then have neither a total nor a
    // grade to show.
    std::optional<TJournalResult> Result;
};

TJournalRecord MakeRecord(const TAttempt& a, int number) {
    char attempt[40];
    std::snprintf(attempt, sizeof attempt, "%032x", number);
    std::string iso = a.Started;
    iso[10] = 'T';
    TJournalRecord r;
    r.Attempt = attempt;
    r.ProgramVersion = "1.0.0";
    r.PupilName = a.Name;
    r.PupilClass = a.Class;
    r.Host = "pc-" + std::to_string(number);
    r.Account = ThisAccount();
    r.TestFile = a.TestFile;
    r.TestSha256 = a.Sha;
    r.Started = {*ParseUtc(iso + "Z") - Moscow * 60, Moscow};
    for (std::size_t i = 0; i < a.Answers.size(); ++i) {
        const bool right = a.Answers[i] == 'R';
        r.Answers.push_back(
            {static_cast<std::int32_t>(i + 1),
             right ? 1 : 2,
             right,
             {r.Started.UnixSeconds + 30 * static_cast<std::int64_t>(i + 1), Moscow}});
    }
    r.State = a.State;
    if (a.State != TJournalState::InProgress)
        r.Ended = r.Answers.empty() ? r.Started : r.Answers.back().At;
    r.Result = a.Result;
    return r;
}

// The digits are hexadecimal, so number 10 would end in "a". Tests name files through this
// function instead of spelling them out.
std::string FileOf(int number) {
    char name[40];
    std::snprintf(name, sizeof name, "%032x.json", number);
    return name;
}

// A result row as the tests compare it: "class|name|test|state|marks".
std::vector<std::string> Rows(const TJson& report) {
    // Several marks are joined with "; ", and a row without marks ends in a bare "|".
    std::vector<std::string> rows;
    for (const TJson& a : report["attempts"]) {
        std::string marks;
        for (const TJson& mark : a["marks"])
            marks += (marks.empty() ? "" : "; ") + mark.get<std::string>();
        rows.push_back(a["class"].get<std::string>() + "|" + a["name"].get<std::string>() + "|" +
                       a["test"].get<std::string>() + "|" + a["state"].get<std::string>() + "|" +
                       marks);
    }
    return rows;
}

#ifndef _WIN32
// A CSV file read back with libcsv, ";" between fields, as a spreadsheet would.
std::vector<std::vector<std::string>> ReadCsv(const std::string& bytes) {
    // Row gathers the fields of the row being read; the end of the row moves it into Rows.
    struct TState {
        std::vector<std::vector<std::string>> Rows;
        std::vector<std::string> Row;
    } state;
    csv_parser parser;
    // The strict flags turn a misplaced quote into an error, and also a quoted field still open at
    // the end. Without them libcsv would accept such text and hide a fault in the writer.
    EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL), 0);
    csv_set_delim(&parser, ';');
    // libcsv takes plain function pointers, so the lambdas cannot capture anything and get at the
    // state through the data pointer.
    const auto onField = [](void* field, std::size_t size, void* data) {
        static_cast<TState*>(data)->Row.emplace_back(static_cast<const char*>(field), size);
    };
    const auto onRow = [](int, void* data) {
        auto* s = static_cast<TState*>(data);
        s->Rows.push_back(std::move(s->Row));
        // A vector that has been moved from may hold anything, so it is emptied before the next
        // row.
        s->Row.clear();
    };
    // The return value is the number of bytes taken in; fewer than given means that parsing
    // stopped at an error.
    EXPECT_EQ(csv_parse(&parser, bytes.data(), bytes.size(), onField, onRow, &state), bytes.size())
        << csv_strerror(csv_error(&parser));
    // Hands over a last row that has no line break after it, so it must come before the rows are
    // returned.
    EXPECT_EQ(csv_fini(&parser, onField, onRow, &state), 0);
    csv_free(&parser);
    return state.Rows;
}
#endif

// Each test starts with a journal folder that holds one test file and no records. It writes the
// records it needs first, through WriteAttempts or WriteClassWithForgeries, and then runs the tool
// on the folder.
class ResultsTest : public TT4tFixture {
protected:
    std::string Journal() { return dir_ / "journal"; }

    void SetUp() override {
        fs::create_directory(Journal());
        // The tests the records are of: one beside the records, one elsewhere (for --tests).
        geografiya_ = MakeTest("geografiya", "[INFO]\nNumberOfQuestions=3\n"
                                             "[Question_1]\nQuestion=Самое глубокое озеро?\n"
                                             "[Question_2]\nQuestion=Самая длинная река?\n"
                                             "[Question_3]\nQuestion=Самая высокая гора?\n");
        fs::rename(geografiya_, Journal() + "/geografiya.t4t");
        geografiya_ = Journal() + "/geografiya.t4t";
        matematika_ = MakeTest("matematika", "[INFO]\nNumberOfQuestions=2\n"
                                             "[Question_1]\nQuestion=Дважды два?\n"
                                             "[Question_2]\nQuestion=Трижды три?\n");
        // The digests are taken from the files themselves, so the records made from them refer to
        // the very bytes on disk.
        geoSha_ = Sha256Hex(ReadBytes(geografiya_));
        mathSha_ = Sha256Hex(ReadBytes(matematika_));
    }

    // Writes the attempts as signed records, the n-th named after its number n.
    void WriteAttempts(const std::vector<TAttempt>& attempts) {
        // Numbers start at 1 and go into both the file name and the record: attempts[0] becomes
        // record 1 in FileOf(1).
        for (std::size_t i = 0; i < attempts.size(); ++i)
            WriteBytes(
                Journal() + "/" + FileOf(static_cast<int>(i + 1)),
                SerializeRecord(MakeRecord(attempts[i], static_cast<int>(i + 1)), SchoolKey));
    }

    // The class of a year in brief.
    std::vector<TAttempt> Class() const {
        // The fields are the total, the number right, the grade and the reason why no grade could
        // be worked out, in this order. All are texts, since a total may be something like
        // «Ошибка».
        const TJournalResult four{"3", "2", "4", ""};
        // The order is deliberately not that of the reports, so the sorting has work to do. Tests
        // pick entries by index and files by number, so a new attempt belongs at the end: Сидоров
        // is index 5 here and FileOf(6) on disk.
        return {
            {"7а", "Иванова Мария", "geografiya.t4t", geoSha_, "2026-12-22 09:15:00",
             TJournalState::Finished, "RWR", four},
            {"7а", "Иванова Мария", "geografiya.t4t", geoSha_, "2026-12-23 10:00:00",
             TJournalState::Finished, "RRR", TJournalResult{"3", "3", "5", ""}},
            {"7а", "Абрамов Олег", "geografiya.t4t", geoSha_, "2026-12-22 09:16:00",
             TJournalState::Abandoned, "W", std::nullopt},
            {"10б", "Петров Пётр", "matematika.t4t", mathSha_, "2026-12-21 12:00:00",
             TJournalState::InProgress, "R", std::nullopt},
            {"7б", "Ким Анна", "bez-chisla.t4t", std::string(64, 'c'), "2026-12-22 11:00:00",
             TJournalState::Finished, "R",
             TJournalResult{"Ошибка", "1", "2", "«Ошибка» не является целым числом"}},
            {"7а", "Сидоров Иван", "geografiya.t4t", geoSha_, "2026-12-22 09:20:00",
             TJournalState::Finished, "WWR", TJournalResult{"3", "1", "2", ""}},
        };
    }

    // The class, with Сидоров's record given a better grade by hand and Иванова's first one
    // copied under another name.
    void WriteClassWithForgeries() {
        WriteAttempts(Class());
        const std::string sidorov = Journal() + "/" + FileOf(6);
        TJson doc = TJson::parse(ReadBytes(sidorov));
        // The grade changes from 2 to 5 while the old signature stays in the record, so the two no
        // longer match.
        doc["result"]["grade"] = "5";
        WriteBytes(sidorov, doc.dump(2));
        // The copy is byte for byte the same, so its signature still holds; it can only be told by
        // repeating the attempt of another file.
        fs::copy_file(Journal() + "/" + FileOf(1), Journal() + "/copy-of-ivanova.json");
    }

    // Runs the tool with --json on the journal folder, followed by the given filters. It checks
    // with EXPECT because ASSERT cannot be used in a function that returns a value; after output
    // that is not JSON it returns an empty object.
    TJson Report(std::vector<std::string> args) {
        args.insert(args.begin(), {"results", Journal(), "--json"});
        const TRunResult r = Run(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        const std::optional<TJson> json = ParseJson(r.Out);
        EXPECT_TRUE(json) << r.Out;
        return json.value_or(TJson::object());
    }

    std::string geografiya_, matematika_, geoSha_, mathSha_;
};

TEST_F(ResultsTest, ListsAttemptsByClassNameAndTimeWithTheirMarksAndFilters) {
    WriteClassWithForgeries();
    const std::string ivanova1 = "7а|Иванова Мария|geografiya.t4t|finished|";
    const std::string copy = "7а|Иванова Мария|geografiya.t4t|finished|изменён вручную; повтор "
                             "(попытка 2)";
    const std::string ivanova2 = "7а|Иванова Мария|geografiya.t4t|finished|повтор (попытка 3)";
    const std::string abramov = "7а|Абрамов Олег|geografiya.t4t|abandoned|";
    const std::string sidorov = "7а|Сидоров Иван|geografiya.t4t|finished|изменён вручную";
    const std::string kim = "7б|Ким Анна|bez-chisla.t4t|finished|отметка не вычислена: «Ошибка» "
                            "не является целым числом";
    const std::string petrov = "10б|Петров Пётр|matematika.t4t|in-progress|";
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<std::string> Rows;
    } cases[] = {
        {"everything", {}, {abramov, ivanova1, copy, ivanova2, sidorov, kim, petrov}},
        {"one class", {"--class", "7а"}, {abramov, ivanova1, copy, ivanova2, sidorov}},
        {"a class with nobody", {"--class", "7в"}, {}},
        {"one test by its name", {"--test", "matematika"}, {petrov}},
        {"one test by its file name", {"--test=bez-chisla.t4t"}, {kim}},
        {"since a day: a retake stays a retake", {"--since", "2026-12-23"}, {ivanova2}},
        {"filters together",
         {"--since", "2026-12-22", "--class", "7а", "--test", "geografiya"},
         {abramov, ivanova1, copy, ivanova2, sidorov}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJson report = Report(c.Args);
        EXPECT_EQ(Rows(report), c.Rows);
    }

    // The copy is named as such, and sits at the same moment as its original.
    const TJson all = Report({});
    ASSERT_EQ(all["attempts"].size(), 7u);
    EXPECT_EQ(all["attempts"][1]["file"], FileOf(1));
    EXPECT_EQ(all["attempts"][2]["file"], "copy-of-ivanova.json");
    EXPECT_EQ(all["attempts"][2]["edited_why"], "копия записи " + FileOf(1));
    EXPECT_EQ(all["attempts"][1]["started"], "2026-12-22 09:15:00");
    EXPECT_EQ(all["attempts"][1]["started_utc"], "2026-12-22T06:15:00Z");
    EXPECT_EQ(all["attempts"][4]["grade"], 5); // as edited, and marked so

    // Numbers where the result window showed numbers, its texts beside them; none where it
    // showed none, or a text that is not one.
    const struct {
        std::size_t Row;
        TJson Right, Total, Grade;
        const char *RightText, *TotalText, *GradeText;
    } numbers[] = {
        {1, 2, 3, 4, "2", "3", "4"},
        {0, 0, nullptr, nullptr, "0", "", ""},  // abandoned: answers counted
        {5, 1, nullptr, 2, "1", "Ошибка", "2"}, // a count that is no number
        {6, 1, nullptr, nullptr, "1", "", ""},  // in progress
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.Row);
        const TJson& a = all["attempts"][n.Row];
        EXPECT_EQ(a["right"], n.Right);
        EXPECT_EQ(a["total"], n.Total);
        EXPECT_EQ(a["grade"], n.Grade);
        EXPECT_EQ(a["right_text"], n.RightText);
        EXPECT_EQ(a["total_text"], n.TotalText);
        EXPECT_EQ(a["grade_text"], n.GradeText);
        EXPECT_EQ(a["answered"].type(), TJson::value_t::number_unsigned);
    }
}

TEST_F(ResultsTest, ClassAndTestFiltersIgnoreCaseInCyrillicAndLatin) {
    const TJournalResult five{"1", "1", "5", ""};
    WriteAttempts({
        {"7а", "Иванова Мария", "Ёлка.t4t", "", "2026-12-22 09:15:00", TJournalState::Finished, "R",
         five},
        {"7А", "Абрамов Олег", "Geografiya.t4t", "", "2026-12-22 09:16:00", TJournalState::Finished,
         "R", five},
        {"7a", "Latin Anna", "geografiya.t4t", "", "2026-12-22 09:17:00", TJournalState::Finished,
         "R", five},
        {"ЁЖ-1", "Ёлкин Пётр", "ёлка.t4t", "", "2026-12-22 09:18:00", TJournalState::Finished, "R",
         five},
    });
    const std::string ivanova = "7а|Иванова Мария|Ёлка.t4t|finished|";
    const std::string abramov = "7А|Абрамов Олег|Geografiya.t4t|finished|";
    const std::string latin = "7a|Latin Anna|geografiya.t4t|finished|";
    const std::string yolkin = "ЁЖ-1|Ёлкин Пётр|ёлка.t4t|finished|";
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Rows;
    } cases[] = {
        {{"--class", "7а"}, {abramov, ivanova}},
        {{"--class", "7А"}, {abramov, ivanova}},
        {{"--class", "7A"}, {latin}}, // a Latin A is no Cyrillic А
        {{"--class", "ёж-1"}, {yolkin}},
        {{"--class", "Ёж-1"}, {yolkin}},
        {{"--test", "ЁЛКА"}, {ivanova, yolkin}},
        {{"--test", "ёлка.T4T"}, {ivanova, yolkin}},
        {{"--test", "GEOGRAFIYA"}, {latin, abramov}},
        {{"--test", "елка"}, {}}, // е is not ё
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        EXPECT_EQ(Rows(Report(c.Args)), c.Rows);
    }
}

TEST_F(ResultsTest, ControlCharactersReachNoTerminalAndNoSpreadsheet) {
    // A pupil's record that would rewrite another row on the screen, ring the bell, turn the
    // text around, and a grade text with an escape in it.
    std::vector<TAttempt> attempts = {Class()[0], Class()[5]};
    attempts[1].Name = "Сидоров\x1b[2A\r7а     Иванова Мария  3 из 3 5\x07";
    attempts[1].Class = "7а\xE2\x80\xAE";
    attempts[1].TestFile = "geo\x1b]0;title\x07.t4t";
    attempts[1].Result = TJournalResult{"3\x1b[K", "1", "2\xC2\x9B", "\x1b[31m"};
    WriteAttempts(attempts);
#ifndef _WIN32
    // A file whose name clears the screen, passed over by name.
    WriteBytes(Journal() + "/x \x1b[2J \x1b[H", "не запись");
#endif

    const TRunResult text = Run({"results", Journal()});
    ASSERT_EQ(text.Status, 0) << text.Err;
    EXPECT_FALSE(HoldsControl(text.Out)) << text.Out;
    EXPECT_NE(text.Out.find("Сидоров\\x1b[2A\\x0d7а     Иванова Мария  3 из 3 5\\x07"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("7а\\u202e"), std::string::npos);
    EXPECT_NE(text.Out.find("geo\\x1b]0;title\\x07.t4t"), std::string::npos);
    EXPECT_NE(text.Out.find("1 из 3\\x1b[K"), std::string::npos);
    EXPECT_NE(text.Out.find("2\\u009b"), std::string::npos);
    EXPECT_NE(text.Out.find("отметка не вычислена: \\x1b[31m"), std::string::npos);
#ifndef _WIN32
    EXPECT_NE(text.Out.find("\n  x \\x1b[2J \\x1b[H: не JSON"), std::string::npos) << text.Out;
#endif

    // The JSON keeps what the record says, every control character escaped by JSON's own rule.
    const TRunResult json = Run({"results", Journal(), "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(json.Out.find('\x1b'), std::string::npos);
    const std::optional<TJson> report = ParseJson(json.Out);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["attempts"][1]["name"], attempts[1].Name);

    // Nor does the CSV carry one.
    const std::string csv = dir_ / "class.csv";
    ASSERT_EQ(Run({"results", Journal(), "--csv", csv}).Status, 0);
    const std::string bytes = ReadBytes(csv);
    EXPECT_FALSE(HoldsControl(bytes, true)) << bytes;
    EXPECT_NE(bytes.find("Сидоров\\x1b[2A\\x0d7а"), std::string::npos) << bytes;
}

TEST_F(ResultsTest, ARecordInAnotherAccountsFileIsMarked) {
    std::vector<TAttempt> attempts = {Class()[0], Class()[5]};
    WriteAttempts(attempts);
    // Сидоров's record, signed as the pupil's program signs it, names another account than the
    // one that owns its file: someone else wrote it, or copied it in.
    TJournalRecord other = MakeRecord(attempts[1], 2);
    other.Account = "pupil-of-7b";
    WriteBytes(Journal() + "/" + FileOf(2), SerializeRecord(other, SchoolKey));

    const TJson report = Report({});
    ASSERT_EQ(report["attempts"].size(), 2u);
    const TJson& own = report["attempts"][0];
    const TJson& foreign = report["attempts"][1];
    EXPECT_EQ(own["name"], "Иванова Мария");
    EXPECT_EQ(own["other_owner"], false);
    EXPECT_EQ(own["file_owner"], ThisAccount());
    EXPECT_EQ(own["marks"], TJson::array());
    EXPECT_EQ(foreign["name"], "Сидоров Иван");
    EXPECT_EQ(foreign["other_owner"], true);
    EXPECT_EQ(foreign["file_owner"], ThisAccount());
    EXPECT_EQ(foreign["marks"],
              TJson::array({"файл другой учётной записи (" + ThisAccount() + ")"}));

    const TRunResult text = Run({"results", Journal()});
    EXPECT_NE(text.Out.find("  файл другой учётной записи (" + ThisAccount() + ")\n"),
              std::string::npos)
        << text.Out;
}

TEST_F(ResultsTest, TheTextTableAndTheQuestionsMissedMost) {
    WriteClassWithForgeries();
    // The folder given with --tests holds matematika.t4t, while geografiya.t4t lies with the
    // records. bez-chisla.t4t is in neither, so its questions are listed without their texts.
    const TRunResult r = Run({"results", Journal(), "--tests", dir_.Path().string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // Seven attempts are the six of the class and the copy, by five different pupils. Where a
    // record has no result, the row counts right answers out of those given and shows a dash for
    // the grade.
    const std::string table =
        "Попыток: 7, учеников: 5\n"
        "\n"
        "Класс  Ученик         Тест            Начат                Верно              Отметка  "
        "Состояние    Пометки\n"
        "7а     Абрамов Олег   geografiya.t4t  2026-12-22 09:16:00  0 из 1 отвеченных  —        "
        "брошен\n"
        "7а     Иванова Мария  geografiya.t4t  2026-12-22 09:15:00  2 из 3             4        "
        "закончен\n"
        "7а     Иванова Мария  geografiya.t4t  2026-12-22 09:15:00  2 из 3             4        "
        "закончен     изменён вручную; повтор (попытка 2)\n"
        "7а     Иванова Мария  geografiya.t4t  2026-12-23 10:00:00  3 из 3             5        "
        "закончен     повтор (попытка 3)\n"
        "7а     Сидоров Иван   geografiya.t4t  2026-12-22 09:20:00  1 из 3             5        "
        "закончен     изменён вручную\n"
        "7б     Ким Анна       bez-chisla.t4t  2026-12-22 11:00:00  1 из Ошибка        2        "
        "закончен     отметка не вычислена: «Ошибка» не является целым числом\n"
        "10б    Петров Пётр    matematika.t4t  2026-12-21 12:00:00  1 из 1 отвеченных  —        "
        "не закончен\n";
    EXPECT_EQ(r.Out.substr(0, table.size()), table);
    // Each pupil's first attempt, edited records left out: Иванова's first and Абрамов's.
    const std::string questions =
        "\nТест «bez-chisla.t4t»: учеников 1 (по первой попытке каждого, без изменённых "
        "записей)\n"
        "  (текстов вопросов нет: файл теста не найден ни рядом с записями, ни в --tests)\n"
        "  вопрос 1: ошиблись 0 из 1 (0 %)\n"
        "\nТест «geografiya.t4t»: учеников 2 (по первой попытке каждого, без изменённых "
        "записей)\n"
        "  вопрос 2: ошиблись 1 из 1 (100 %) — Самая длинная река?\n"
        "  вопрос 1: ошиблись 1 из 2 (50 %) — Самое глубокое озеро?\n"
        "  вопрос 3: ошиблись 0 из 1 (0 %) — Самая высокая гора?\n"
        "\nТест «matematika.t4t»: учеников 1 (по первой попытке каждого, без изменённых "
        "записей)\n"
        "  вопрос 1: ошиблись 0 из 1 (0 %) — Дважды два?\n"
        "\nИзменены вручную:\n"
        "  copy-of-ivanova.json: копия записи " +
        FileOf(1) +
        "\n"
        "  " +
        FileOf(6) +
        ": проверочная подпись (hmac) не сходится: запись изменена вручную или сделана с "
        "другим ключом\n";
    // For geografiya only Иванова's "RWR" and Абрамов's "W" count. Question 1 was missed by one of
    // two, question 2 by the one pupil who reached it, question 3 by nobody, and the worst share
    // comes first. Сидоров's "WWR" is left out as edited. The min keeps substr from throwing if
    // the output is shorter than the table.
    EXPECT_EQ(r.Out.substr(std::min(table.size(), r.Out.size())), questions);

    // Without --tests, the test elsewhere gives no texts.
    const TRunResult bare = Run({"results", Journal(), "--test", "matematika"});
    // The records lie in the journal folder but this test file does not, so the tool must say that
    // the texts are lacking and still give the counts.
    EXPECT_NE(bare.Out.find("Тест «matematika.t4t»: учеников 1 (по первой попытке каждого, без "
                            "изменённых записей)\n  (текстов вопросов нет"),
              std::string::npos)
        << bare.Out;
}

TEST_F(ResultsTest, ShuffledAttemptsCountEachQuestionByTheTestsNumberAndTimedOutOnesAreMarked) {
    // Four questions, question n's right answer its answer n; each pupil gets its own order of
    // questions and answers, 3 of the 4, and misses question 2 wherever it comes. The third
    // pupil's time runs out after the first answer: its other two questions count as missed.
    std::string source = "[INFO]\nNumberOfQuestions=4\nShuffleQuestions=1\nShuffleAnswers=1\n"
                         "QuestionsPerAttempt=3\nTimeLimit=5\n";
    for (int n = 1; n <= 4; ++n) {
        source += "[Question_" + std::to_string(n) + "]\nQuestion=Q" + std::to_string(n) + "\n";
        for (int k = 1; k <= 4; ++k)
            source += "Answer_" + std::to_string(k) + "=A" + std::to_string(k) + "\n";
        source += "Right=" + std::to_string(n) + "\n";
    }
    const std::string test = MakeTest("shuffled", source);
    fs::rename(test, Journal() + "/shuffled.t4t");
    struct TPupil {
        const char* Name;
        std::uint64_t Seed;
        int Answered;
    };
    const TPupil pupils[] = {{"Аникин", 1, 3}, {"Борисова", 2, 3}, {"Васин", 3, 1}};
    std::map<int, std::pair<int, int>> expected; // question: asked, wrong
    for (const TPupil& pupil : pupils) {
        SCOPED_TRACE(pupil.Name);
        TRecordingView view;
        TTestRun run(view);
        run.SeedSource = [&pupil] { return pupil.Seed; };
        std::chrono::steady_clock::time_point now{};
        run.Clock = [&now] { return now; };
        run.CryptKey = BuiltInCryptKey;
        run.StartTestRun(TIniFile::FromBytes(source), Journal() + "/shuffled.t4t");
        TJournal journal(TJournalSetting{Journal(), false});
        journal.SetPupil(pupil.Name, "8в");
        journal.Begin(run);
        const TAttemptPlan plan = *run.Plan();
        for (int p = 1; p <= pupil.Answered; ++p) {
            const int n = plan.QuestionAt(p);
            const int rightPlace = plan.PlaceOf(p, n);
            journal.Answered(run.ProcessAnswer(n == 2 ? rightPlace % 4 + 1 : rightPlace));
            ++expected[n].first;
            expected[n].second += n == 2 ? 1 : 0;
        }
        if (pupil.Answered < 3) {
            now += std::chrono::minutes(5);
            journal.Answered(run.EndOnTime());
            // The questions the time left unanswered are wrong in the result, and so here.
            for (int p = pupil.Answered + 1; p <= 3; ++p) {
                ++expected[plan.QuestionAt(p)].first;
                ++expected[plan.QuestionAt(p)].second;
            }
        }
        ASSERT_EQ(journal.Status().Place, TJournalPlace::Folder);
    }
    const TJson report = Report({"--test", "shuffled"});
    ASSERT_EQ(report["attempts"].size(), 3u);
    EXPECT_EQ(Rows(report),
              (std::vector<std::string>{"8в|Аникин|shuffled.t4t|finished|",
                                        "8в|Борисова|shuffled.t4t|finished|",
                                        "8в|Васин|shuffled.t4t|timed-out|время вышло"}));
    EXPECT_EQ(report["attempts"][2]["total"], 3);
    ASSERT_EQ(report["tests"].size(), 1u);
    std::map<int, std::pair<int, int>> counted;
    for (const TJson& q : report["tests"][0]["questions"]) {
        counted[q["n"].get<int>()] = {q["asked"].get<int>(), q["wrong"].get<int>()};
        EXPECT_EQ(q["text"], "Q" + std::to_string(q["n"].get<int>()));
    }
    EXPECT_EQ(counted, expected);
    ASSERT_TRUE(counted.count(2));
    EXPECT_EQ(counted[2].second, counted[2].first); // always missed
}

TEST_F(ResultsTest, RecordsUnderAnotherKeyReadAsEdited) {
    WriteAttempts({Class()[0]});
    const TJson builtIn = Report({});
    EXPECT_EQ(builtIn["attempts"][0]["edited"], false);
    // The record on disk is the same as in the run before; only the key used for checking its
    // signature differs.
    const TJson other = Report({"--key", "1,2,3"});
    EXPECT_EQ(other["attempts"][0]["edited"], true);
}

// Attempts still going on are logs (a first line, then a line an answer, the last perhaps cut
// short by a kill); those that ended are records written whole, as every record was before. A
// folder of both lists each as it is, and a log edited by hand as edited.
TEST_F(ResultsTest, AFolderOfLogsAndWholeRecordsListsEveryAttempt) {
    const std::vector<TAttempt> attempts = Class();
    const auto writeLog = [&](int number, std::size_t cutFromEnd) {
        const TJournalRecord record = MakeRecord(attempts[number - 1], number);
        TRecordLogChain chain;
        std::string bytes = RecordLogHeader(record, SchoolKey, chain);
        for (const TJournalAnswer& answer : record.Answers)
            bytes += RecordLogLine(answer, chain);
        bytes.resize(bytes.size() - cutFromEnd);
        WriteBytes(Journal() + "/" + FileOf(number), bytes);
        return bytes;
    };
    for (const int whole : {1, 2, 5})
        WriteBytes(Journal() + "/" + FileOf(whole),
                   SerializeRecord(MakeRecord(attempts[whole - 1], whole), SchoolKey));
    writeLog(3, 0);  // Абрамов, "W", in progress now
    writeLog(4, 10); // Петров, "R", its one answer's line cut short
    const std::string sidorov = writeLog(6, 0);
    // Сидоров's wrong first answer made right by hand.
    std::string edited = sidorov;
    const std::size_t wrong = edited.find("\"right\":false");
    ASSERT_NE(wrong, std::string::npos);
    edited.replace(wrong, 13, "\"right\":true");
    WriteBytes(Journal() + "/" + FileOf(6), edited);

    const TJson report = Report({});
    EXPECT_EQ(report["skipped"].size(), 0u) << report["skipped"].dump();
    EXPECT_EQ(Rows(report), (std::vector<std::string>{
                                "7а|Абрамов Олег|geografiya.t4t|in-progress|",
                                "7а|Иванова Мария|geografiya.t4t|finished|",
                                "7а|Иванова Мария|geografiya.t4t|finished|повтор (попытка 2)",
                                "7а|Сидоров Иван|geografiya.t4t|in-progress|изменён вручную",
                                "7б|Ким Анна|bez-chisla.t4t|finished|отметка не вычислена: "
                                "«Ошибка» не является целым числом",
                                "10б|Петров Пётр|matematika.t4t|in-progress|",
                            }));
    std::map<std::string, std::size_t> answered;
    for (const TJson& a : report["attempts"])
        answered[a["file"]] = a["answered"];
    EXPECT_EQ(answered[FileOf(1)], 3u);
    EXPECT_EQ(answered[FileOf(3)], 1u);
    EXPECT_EQ(answered[FileOf(4)], 0u);
    EXPECT_EQ(answered[FileOf(6)], 3u);
}

TEST_F(ResultsTest, DamagedHalfWrittenAndForeignFilesAreSkippedWithTheirReasons) {
    WriteAttempts({Class()[0], Class()[3]});
    const std::string good = ReadBytes(Journal() + "/" + FileOf(1));
    const struct {
        std::string File;
        std::string Bytes; // empty: a folder
        std::string Reason;
    } cases[] = {
        {"notes.txt", "Контрольная в четверг", "не JSON"},
        {"half.json", good.substr(0, good.size() / 2), "не JSON"},
        {"empty.json", "\n", "не JSON"},
        {"settings.json", R"({"theme": "dark"})", "не запись журнала"},
        {"newer.json", std::string(R"({"format": "viradava-journal", "format_version": 7})"),
         "более новой версии"},
        {"broken.json", R"({"format": "viradava-journal", "format_version": 1})", "поле «attempt»"},
        {"." + FileOf(9) + ".Xy12Zw", good.substr(0, 100), "недописанная запись"},
        {"." + FileOf(8) + ".viradava-0123456789ab", "{", "недописанная запись"},
        {"old-tests", "", "это каталог"},
    };
    for (const auto& c : cases) {
        if (c.Bytes.empty())
            fs::create_directory(Journal() + "/" + c.File);
        else
            WriteBytes(Journal() + "/" + c.File, c.Bytes);
    }
#ifndef _WIN32
    // A named pipe must not hang the reader.
    ASSERT_EQ(::mkfifo((Journal() + "/pipe.json").c_str(), 0600), 0);
    const std::size_t pipes = 1;
#else
    const std::size_t pipes = 0;
#endif

    const TJson report = Report({});
    EXPECT_EQ(report["attempts"].size(), 2u);
    std::map<std::string, std::string> skipped;
    for (const TJson& s : report["skipped"])
        skipped[s["file"]] = s["reason"];
    EXPECT_EQ(skipped.size(), std::size(cases) + pipes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        ASSERT_EQ(skipped.count(c.File), 1u);
        EXPECT_NE(skipped[c.File].find(c.Reason), std::string::npos) << skipped[c.File];
    }
    if (pipes > 0) {
        EXPECT_NE(skipped["pipe.json"].find("это не обычный файл"), std::string::npos);
    }

    const TRunResult text = Run({"results", Journal()});
    EXPECT_EQ(text.Status, 0);
    EXPECT_NE(
        text.Out.find("\nПропущено файлов: " + std::to_string(std::size(cases) + pipes) + "\n"),
        std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("\n  half.json: не JSON (файл повреждён или недописан)\n"),
              std::string::npos);
}

TEST_F(ResultsTest, AFolderThatCannotBeReadIsOneErrorLine) {
    const TRunResult missing = Run({"results", dir_ / "no-such-folder"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Out, "");
    EXPECT_TRUE(IsOneErrorLine(missing.Err));
    EXPECT_NE(missing.Err.find("no-such-folder"), std::string::npos);

    const TRunResult empty = Run({"results", Journal()});
    EXPECT_EQ(empty.Status, 0);
    EXPECT_EQ(empty.Out, "Попыток нет.\n");
}

#ifndef _WIN32
TEST_F(ResultsTest, ASymlinkInTheFolderIsNotFollowed) {
    // A pupil's links: to a record kept elsewhere, and to a test elsewhere named as one here.
    WriteAttempts({Class()[0]});
    const std::string elsewhere = dir_ / "elsewhere.json";
    fs::rename(Journal() + "/" + FileOf(1), elsewhere);
    fs::create_symlink(elsewhere, Journal() + "/" + FileOf(1));
    const TJson report = Report({});
    EXPECT_EQ(report["attempts"], TJson::array());
    ASSERT_EQ(report["skipped"].size(), 1u);
    EXPECT_EQ(report["skipped"][0]["file"], FileOf(1));
    EXPECT_EQ(report["skipped"][0]["reason"],
              "это символьная ссылка; записи читаются только из самой папки");
}

// 200 sparse files of 2 GB named as tests made the report read 64 MB of each: now their sizes
// say at once that none is a test, and not a byte of them is read (inotify sees every read).
TEST_F(ResultsTest, FilesTooLargeForATestAreNotRead) {
    std::vector<TAttempt> attempts = Class();
    WriteAttempts(attempts); // Ким's test is nowhere: every file named as a test is looked at
    for (int i = 0; i < 3; ++i) {
        const std::string name = Journal() + "/a" + std::to_string(i) + ".t4t";
        WriteBytes(name, "");
        fs::resize_file(name, 2ull * 1024 * 1024 * 1024);
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, Journal().c_str(), IN_ACCESS), 0);
    const TRunResult r = Run({"results", Journal()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find(" — Самая длинная река?\n"), std::string::npos) << r.Out;
    std::set<std::string> read;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                read.insert(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(read.count("geografiya.t4t"), 1u); // the watch sees reads
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read.count("a" + std::to_string(i) + ".t4t"), 0u) << i;
}

// Files that may be tests by their size are read smallest first, and 256 MB of them at most: the
// real test is found before them, and five of 60 MB cost four.
TEST_F(ResultsTest, FilesNamedAsTestsAreReadSmallestFirstAndNotWithoutEnd) {
    WriteAttempts(Class()); // Ким's test is nowhere
    for (int i = 0; i < 5; ++i) {
        const std::string name = Journal() + "/b" + std::to_string(i) + ".t4t";
        WriteBytes(name, "");
        fs::resize_file(name, 60ull * 1024 * 1024);
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, Journal().c_str(), IN_ACCESS), 0);
    const TRunResult r = Run({"results", Journal()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find(" — Самая длинная река?\n"), std::string::npos) << r.Out;
    std::set<std::string> read;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && fs::path(event->name).extension() == ".t4t")
                read.insert(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(read,
              (std::set<std::string>{"b0.t4t", "b1.t4t", "b2.t4t", "b3.t4t", "geografiya.t4t"}));
}

// Files of "[[[[" cost the parser about 70 bytes of memory for each byte: under a memory limit
// one made the whole report fail. Now each is passed over with its reason before it is parsed.
TEST_F(ResultsTest, DeepJsonIsPassedOverAndTheRestListedUnderAMemoryLimit) {
    WriteAttempts(Class());
    const std::string deep(15 * 1024 * 1024, '[');
    for (int i = 0; i < 4; ++i)
        WriteBytes(Journal() + "/deep" + std::to_string(i) + ".json", deep);
    std::string wide = "[";
    for (int i = 0; i < 600000; ++i)
        wide += "0,";
    wide += "0]";
    WriteBytes(Journal() + "/wide.json", wide);
    const std::string out = io_ / "limited.json";
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves terabytes of address space for its shadow: no limit there.
    const std::string limit;
#else
    const std::string limit = "ulimit -v 1500000 && ";
#endif
    const std::string command = limit + "exec '" + std::string(T4T_PATH) + "' results '" +
                                Journal() + "' --json > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(out);
    const std::optional<TJson> report = ParseJson(ReadBytes(out));
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)["attempts"].size(), 6u);
    std::map<std::string, std::string> skipped;
    for (const TJson& s : (*report)["skipped"])
        skipped[s["file"]] = s["reason"];
    ASSERT_EQ(skipped.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(skipped["deep" + std::to_string(i) + ".json"],
                  "не запись журнала: вложенность глубже 32 уровней");
    EXPECT_EQ(skipped["wide.json"], "не запись журнала: значений больше 500000");
}

TEST_F(ResultsTest, TheCsvReadsBackAsTheTable) {
    std::vector<TAttempt> attempts = Class();
    attempts[2].Name = "Абрамов \"Олег\"; младший";
    attempts[3].Name = "=HYPERLINK(\"http://x\")";
    attempts[3].Class = " 10б ";
    WriteAttempts(attempts);
    const std::string csv = dir_ / "class.csv";
    const TRunResult r = Run({"results", Journal(), "--csv", csv});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string bytes = ReadBytes(csv);
    ASSERT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(fs::status(csv).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const auto rows = ReadCsv(bytes.substr(3));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Класс", "Ученик", "Тест", "Дата и время", "Верно",
                                                 "Всего", "Отметка", "Состояние", "Пометки",
                                                 "Компьютер", "Учётная запись", "Файл"}));
    // " 10б " sorts as "10б", after every 7: the blanks are kept, but do not move it.
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"7а", "Абрамов \"Олег\"; младший", "geografiya.t4t",
                                        "2026-12-22 09:16:00", "0", "", "", "брошен", "", "pc-3",
                                        ThisAccount(), FileOf(3)}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"7а", "Иванова Мария", "geografiya.t4t",
                                                 "2026-12-22 09:15:00", "2", "3", "4", "закончен",
                                                 "", "pc-1", ThisAccount(), FileOf(1)}));
    EXPECT_EQ(rows[3][8], "повтор (попытка 2)");
    EXPECT_EQ(rows[5][0], "7б");
    EXPECT_EQ(rows[5][5], "Ошибка");
    EXPECT_EQ(rows[6][0], " 10б ");
    // A name that a spreadsheet would run as a formula stays a text.
    EXPECT_EQ(rows[6][1], "'=HYPERLINK(\"http://x\")");

    // The same rows as the table, under the same filters.
    const TRunResult filtered = Run({"results", Journal(), "--class", "7б", "--csv", csv});
    ASSERT_EQ(filtered.Status, 0) << filtered.Err;
    EXPECT_EQ(ReadCsv(ReadBytes(csv).substr(3)).size(), 2u);
}

// Every cell of every row of a sheet Calc wrote as flat ODF: its type and its text.
std::vector<std::vector<std::string>> Cells(const std::string& sheet) {
    std::vector<std::vector<std::string>> cells;
    const std::regex row("<table:table-row[^>]*>([\\s\\S]*?)</table:table-row>");
    const std::regex cell("<table:table-cell([^>]*?)(?:/>|>([\\s\\S]*?)</table:table-cell>)");
    const std::regex type("office:value-type=\"([a-z]+)\"");
    const std::regex date("office:date-value=\"([^\"]+)\"");
    const std::regex repeated("table:number-columns-repeated=\"([0-9]+)\"");
    for (std::sregex_iterator r(sheet.begin(), sheet.end(), row), end; r != end; ++r) {
        const std::string rowText = (*r)[1];
        std::vector<std::string> line;
        for (std::sregex_iterator c(rowText.begin(), rowText.end(), cell); c != end; ++c) {
            const std::string attributes = (*c)[1];
            std::smatch m;
            std::string value = std::regex_search(attributes, m, type) ? m[1].str() : "empty";
            if (std::regex_search(attributes, m, date))
                value += " " + m[1].str();
            std::string text = std::regex_replace((*c)[2].str(), std::regex("<[^>]+>"), "");
            text = std::regex_replace(text, std::regex("&quot;"), "\"");
            text = std::regex_replace(text, std::regex("^\\s+|\\s+$"), "");
            // Calc writes equal neighbours once, with their count.
            const int times =
                std::regex_search(attributes, m, repeated) ? std::stoi(m[1].str()) : 1;
            for (int i = 0; i < std::min(times, 20); ++i)
                line.push_back(value + ":" + text);
        }
        cells.push_back(line);
    }
    return cells;
}

// The one test that needs LibreOffice: the CSV opened by Calc with what its import dialog is set
// to (";", UTF-8), in an English and a Russian locale, keeps every text and takes the dates for
// dates and the counts for numbers; a class or a name that looks like a number or a date to a
// spreadsheet ("1/2" a date in English, "3,5" a number in Russian) stays the text it is.
TEST_F(ResultsTest, TheCsvOpensInLibreOfficeCalc) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: apt-get install "
                        "libreoffice-calc-nogui";
    std::vector<TAttempt> attempts = Class();
    attempts[5].Name = "Сидоров; \"Иван\"";
    WriteAttempts(attempts);
    const std::string csv = dir_ / "class.csv";
    ASSERT_EQ(Run({"results", Journal(), "--csv", csv, "--class", "7а"}).Status, 0);
    // In the order of the table: classes by their numbers.
    const std::vector<std::string> lookAlikes{"1/2", "3,5", "7.1", "0012", "12:30", "TRUE"};
    for (std::size_t i = 0; i < lookAlikes.size(); ++i) {
        const int number = 101 + static_cast<int>(i);
        WriteBytes(Journal() + "/" + FileOf(number),
                   SerializeRecord(MakeRecord({lookAlikes[i], lookAlikes[i], "drobi.t4t", "",
                                               "2026-12-22 09:15:00", TJournalState::Finished, "R",
                                               TJournalResult{"1", "1", "5", ""}},
                                              number),
                                   SchoolKey));
    }
    const std::string lookAlikesCsv = dir_ / "drobi.csv";
    ASSERT_EQ(Run({"results", Journal(), "--csv", lookAlikesCsv, "--test", "drobi"}).Status, 0);
    // Which language Calc reads in: "3,5" is a number in Russian only.
    const std::string languageCsv = Write("language.csv", "3,5\r\n");

    for (const char* language : {"1033", "1049"}) {
        SCOPED_TRACE(language);
        const std::string out = dir_ / ("calc-" + std::string(language));
        // The language is the sixth of the options, after the column formats.
        const std::string command = "HOME=" + (io_ / "home") +
                                    " soffice -env:UserInstallation=file://" + (io_ / "profile") +
                                    " --headless --infilter='CSV:59,34,76,1,," + language +
                                    "' --convert-to fods --outdir '" + out + "' '" + csv + "' '" +
                                    lookAlikesCsv + "' '" + languageCsv + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(Cells(ReadBytes(out + "/language.fods")).at(0).at(0),
                  std::string(language) == "1049" ? "float:3.5" : "string:3,5");
        const std::vector<std::vector<std::string>> cells = Cells(ReadBytes(out + "/class.fods"));
        ASSERT_EQ(cells.size(), 5u);
        ASSERT_GE(cells[0].size(), 12u);
        EXPECT_EQ(cells[0][1], "string:Ученик");
        EXPECT_EQ(cells[0][3], "string:Дата и время");
        ASSERT_GE(cells[2].size(), 9u);
        EXPECT_EQ(cells[2][0], "string:7а");
        EXPECT_EQ(cells[2][1], "string:Иванова Мария");
        EXPECT_EQ(cells[2][3], "date 2026-12-22T09:15:00:2026-12-22 09:15:00");
        EXPECT_EQ(cells[2][4], "float:2");
        EXPECT_EQ(cells[2][5], "float:3");
        EXPECT_EQ(cells[2][6], "float:4");
        EXPECT_EQ(cells[2][7], "string:закончен");
        ASSERT_GE(cells[4].size(), 9u);
        EXPECT_EQ(cells[4][1], "string:Сидоров; \"Иван\"");
        EXPECT_EQ(cells[4][3], "date 2026-12-22T09:20:00:2026-12-22 09:20:00");
        EXPECT_EQ(cells[4][4], "float:1");
        EXPECT_EQ(cells[4][6], "float:2");

        const std::vector<std::vector<std::string>> looks = Cells(ReadBytes(out + "/drobi.fods"));
        ASSERT_EQ(looks.size(), lookAlikes.size() + 1);
        for (std::size_t i = 0; i < lookAlikes.size(); ++i) {
            SCOPED_TRACE(lookAlikes[i]);
            ASSERT_GE(looks[i + 1].size(), 7u);
            EXPECT_EQ(looks[i + 1][0], "string:" + lookAlikes[i]);
            EXPECT_EQ(looks[i + 1][1], "string:" + lookAlikes[i]);
            EXPECT_EQ(looks[i + 1][4], "float:1");
            EXPECT_EQ(looks[i + 1][6], "float:5");
        }
    }
}

#endif

} // namespace
