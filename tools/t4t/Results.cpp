// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/t4t/Results.h"

#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/TestFormat.h"
#include "core/system/Errors.h"
#include "core/system/File.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A text that is a whole number in decimal, as the result window shows one; nullopt otherwise.
std::optional<std::int64_t> WholeNumber(std::string_view text);

constexpr const char* EditedMark = "изменён вручную";
constexpr const char* RetakeMark = "повтор";
constexpr const char* TimedOutMark = "время вышло";
constexpr const char* OtherOwnerMark = "файл другой учётной записи";
constexpr std::size_t MaxShownQuestionText = 80;

// Entry points into TJournalFolder::Entries, so a row is usable only while that folder lives and
// its entries stay where they are. The counts are kept as text because a finished test's result
// supplies them that way.
struct TRow {
    const TJournalEntry* Entry = nullptr;
    std::string Started; // local time of the pupil's machine
    std::string Right;
    std::string Total; // empty while the test is not finished
    std::string Grade;
    std::string State;
    std::vector<std::string> Marks;
    int AttemptNo = 1; // of this pupil at this test
};

const TJournalRecord& RecordOf(const TRow& row) {
    return row.Entry->Record;
}

// The code point at text[i] of valid UTF-8, and how many bytes it takes.
char32_t CodePointAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80 || i + 1 >= text.size()) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return (char32_t{lead & 0x1Fu} << 6) | (byte(1) & 0x3Fu);
    }
    if (lead < 0xF0 && i + 2 < text.size()) {
        length = 3;
        return (char32_t{lead & 0x0Fu} << 12) | (char32_t{byte(1) & 0x3Fu} << 6) |
               (byte(2) & 0x3Fu);
    }
    if (i + 3 < text.size()) {
        length = 4;
        return (char32_t{lead & 0x07u} << 18) | (char32_t{byte(1) & 0x3Fu} << 12) |
               (char32_t{byte(2) & 0x3Fu} << 6) | (byte(3) & 0x3Fu);
    }
    length = 1;
    return lead;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character that a terminal or a spreadsheet acts on, or that hides or turns the text around it,
// rather than one that is seen: the C0 and C1 controls, DEL, the marks and overrides of the
// direction of writing, the invisible separators and joiners, the byte-order mark, the tags.
bool IsControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

// text as UTF-8 (what is not becomes U+FFFD), every control character written out as its code:
// "\x1b" for ESC, "\u202e" for the right-to-left override. What a pupil typed or a file is
// named reaches the teacher's terminal and spreadsheet this way, seen and harmless.
std::string Visible(std::string_view text) {
    const std::string valid = SanitizeUtf8(text);
    std::string out;
    out.reserve(valid.size());
    static constexpr char Digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < valid.size();) {
        std::size_t length = 1;
        const char32_t c = CodePointAt(valid, i, length);
        if (!IsControlCharacter(c)) {
            out.append(valid, i, length);
        } else if (c < 0x80) {
            out += "\\x";
            out += Digits[c >> 4];
            out += Digits[c & 0xF];
        } else {
            out += "\\u";
            const int digits = c > 0xFFFF ? 6 : 4;
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
                out += Digits[(c >> shift) & 0xF];
        }
        i += length;
    }
    return out;
}

// The letter in lower case, for Latin and Cyrillic (Ё and the other letters before А included).
char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    if (c >= 0x0410 && c <= 0x042F) // А..Я
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) // Ѐ..Џ, Ё among them
        return c + 0x50;
    return c;
}

// text in lower case, blanks at its ends left out: how --class and --test compare names.
std::string Folded(std::string_view text) {
    const std::string valid = SanitizeUtf8(text);
    std::string out;
    for (std::size_t i = 0; i < valid.size();) {
        std::size_t length = 1;
        AppendUtf8(out, FoldCase(CodePointAt(valid, i, length)));
        i += length;
    }
    std::string_view trimmed = out;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.remove_suffix(1);
    return std::string(trimmed);
}

// A test is the same test when its bytes are; a record without the hash goes by the file name.
std::string TestIdentity(const TJournalRecord& r) {
    // The "file:" prefix keeps names and hashes from meeting in one key space. Records of one test
    // with and without the hash therefore count as two tests.
    return r.TestSha256.empty() ? "file:" + r.TestFile : r.TestSha256;
}

std::string PupilIdentity(const TJournalRecord& r) {
    // The line break marks where the class ends: class "7" with name "1A" gives a different key
    // from class "71" with name "A", which plain joining would merge.
    return r.PupilClass + '\n' + r.PupilName;
}

std::string StateText(TJournalState state) {
    switch (state) {
    case TJournalState::Finished:
        return "закончен";
    case TJournalState::InProgress:
        return "не закончен";
    case TJournalState::Abandoned:
        return "брошен";
    case TJournalState::TimedOut:
        // With a result, as a test ended by its last answer.
        return "закончен";
    }
    return {};
}

// "7а" before "10б": runs of digits compare as numbers, everything else byte by byte.
bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        // Only when both sides stand at a digit are whole runs compared; a digit against a letter
        // falls through to the byte comparison below.
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // Zeros in front must go before the lengths are compared, since length stands for
            // magnitude only without them. One digit is kept so that "0" does not become empty.
            while (na.size() > 1 && na[0] == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb[0] == '0')
                nb.remove_prefix(1);
            // With no leading zeros the longer run is the larger number: "10" has two digits and
            // "7" one, so 7 comes first. Nothing is converted to an integer, so a run of digits of
            // any length cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            // Equal numbers may have taken a different count of digits on each side, so the two
            // positions move on separately.
            i = ei;
            j = ej;
            continue;
        }
        // Bytes of UTF-8 Cyrillic are 0x80 and above; where char is signed they would be negative
        // and sort before ASCII without the casts.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one text has run out here. The one with nothing left is less, so "7" comes before
    // "7а"; when both have run out the answer is false, as a strict ordering needs.
    return a.size() - i < b.size() - j;
}

// Strips spaces and tabs only. The result is a view into the argument's storage, so it must not be
// taken from a temporary that dies before the view is used.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The name is compared without regard to case, Cyrillic as Latin: "Geografiya" finds
// "geografiya.t4t", "7А" finds "7а".
bool SameTestName(const std::string& file, const std::string& wanted) {
    const std::string foldedFile = Folded(file), foldedWanted = Folded(wanted);
    return foldedFile == foldedWanted || foldedFile == foldedWanted + ".t4t";
}

bool SameClass(const std::string& pupilClass, const std::string& wanted) {
    return Folded(pupilClass) == Folded(wanted);
}

std::vector<TRow> MakeRows(const TJournalFolder& journal, const TResultsOptions& options) {
    // Retakes are counted over the whole journal, so that a filter by date still marks the
    // second attempt of a pupil whose first came before it.
    std::vector<const TJournalEntry*> byTime;
    for (const TJournalEntry& entry : journal.Entries)
        byTime.push_back(&entry);
    std::stable_sort(byTime.begin(), byTime.end(), [](const auto* a, const auto* b) {
        return a->Record.Started.UnixSeconds < b->Record.Started.UnixSeconds;
    });
    std::map<std::string, int> attempts;
    std::vector<TRow> rows;
    for (const TJournalEntry* entry : byTime) {
        const TJournalRecord& r = entry->Record;
        TRow row;
        row.Entry = entry;
        row.AttemptNo = ++attempts[PupilIdentity(r) + '\n' + TestIdentity(r)];
        row.Started = FormatLocal(r.Started);
        if (!options.Test.empty() && !SameTestName(r.TestFile, options.Test))
            continue;
        if (!options.Class.empty() && !SameClass(r.PupilClass, options.Class))
            continue;
        if (!options.Since.empty() && row.Started.substr(0, 10) < options.Since)
            continue;
        if (r.Result) {
            row.Right = r.Result->Right;
            row.Total = r.Result->Total;
            row.Grade = r.Result->Grade;
        } else {
            row.Right = std::to_string(std::count_if(r.Answers.begin(), r.Answers.end(),
                                                     [](const auto& a) { return a.Right; }));
        }
        row.State = StateText(r.State);
        if (entry->Edited)
            row.Marks.push_back(EditedMark);
        if (entry->OtherOwner)
            row.Marks.push_back(std::string(OtherOwnerMark) + " (" + entry->FileOwner + ")");
        if (row.AttemptNo > 1)
            row.Marks.push_back(std::string(RetakeMark) + " (попытка " +
                                std::to_string(row.AttemptNo) + ")");
        if (r.State == TJournalState::TimedOut)
            row.Marks.push_back(TimedOutMark);
        if (r.Result && !r.Result->GradeError.empty())
            row.Marks.push_back("отметка не вычислена: " + r.Result->GradeError);
        rows.push_back(std::move(row));
    }
    // Blanks a pupil typed around a name do not move it in the list.
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        const TJournalRecord &ra = RecordOf(a), &rb = RecordOf(b);
        const std::string_view classA = Trimmed(ra.PupilClass), classB = Trimmed(rb.PupilClass);
        if (classA != classB)
            return NaturalLess(classA, classB);
        const std::string_view nameA = Trimmed(ra.PupilName), nameB = Trimmed(rb.PupilName);
        if (nameA != nameB)
            return NaturalLess(nameA, nameB);
        return ra.Started.UnixSeconds < rb.Started.UnixSeconds;
    });
    return rows;
}

// A finished test reads "7 из 10". An unfinished one is measured against the answers given so far,
// as in "3 из 4 отвеченных", because its full number of questions is not in the row.
std::string RightOfTotal(const TRow& row) {
    if (!row.Total.empty())
        return row.Right + " из " + row.Total;
    return row.Right + " из " + std::to_string(RecordOf(row).Answers.size()) + " отвеченных";
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& part : parts) {
        // The test is on the output, not on the position, so empty parts at the front bring no
        // separator with them.
        if (!out.empty())
            out += between;
        out += part;
    }
    return out;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "—" : text;
}

// The statistics of one test: for each question the pupils asked it, and those who got it
// wrong, by each pupil's first attempt (a retake after seeing the mistakes says less about what
// the class knows). Edited records do not count.
struct TQuestionShare {
    std::int32_t Question = 0;
    // Counts the pupils whose record holds an answer to this question, so it can be below the
    // test's Pupils: of 5 pupils, 3 may have reached it before stopping. It is at least 1, as an
    // entry is created only when an answer is met.
    int Asked = 0;
    int Wrong = 0;
    std::string Text;
};

struct TTestShares {
    std::string Identity;
    std::string TestFile;
    std::string Sha256;
    int Pupils = 0;
    // Tells a test that was not found from one whose question has no text; both reports check it
    // before showing Text.
    bool TextsFound = false;
    std::vector<TQuestionShare> Questions; // worst first
};

// A file that may be one of the tests: its path, and whether it lies in the journal folder, where
// a pupil may have put it (a link there is not followed).
struct TTestCandidate {
    std::string Path;
    bool InJournal = false;
};

// All the files named as tests are read together up to this much: a few dozen of the largest
// tests there are (10,000 questions make 11 MB), far below what files dropped in to stall the
// report would cost.
constexpr std::uint64_t TestsReadBudget = 4 * MaxTestFileSize;

// The tests beside the records and in --tests, read with the key through the core's reader,
// by the hash of their bytes. The files' sizes are looked at before a byte of them is read: one
// larger than a test can be is passed over, the smallest are read first (a test is small, what a
// pupil might drop in to stall the report large), and no more than TestsReadBudget in all.
std::map<std::string, TIniFile> FindTests(const std::set<std::string>& wanted,
                                          const std::vector<TTestCandidate>& candidates,
                                          const TCryptKey& key) {
    const auto open = [](const TTestCandidate& candidate, TFileStatus& status) {
        return TFile::OpenRegular(candidate.Path, O_RDONLY | (candidate.InJournal ? O_NOFOLLOW : 0),
                                  0, &status);
    };
    std::vector<std::pair<std::uint64_t, std::size_t>> bySize;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        TFileStatus status;
        if (open(candidates[i], status) && status.Size <= MaxTestFileSize)
            bySize.push_back({status.Size, i});
    }
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::map<std::string, TIniFile> found;
    std::uint64_t spent = 0;
    for (const auto& [size, i] : bySize) {
        if (found.size() == wanted.size() || spent + size > TestsReadBudget)
            break;
        try {
            TFileStatus status;
            TFile file = open(candidates[i], status);
            if (!file || status.Size > MaxTestFileSize)
                continue;
            std::string bytes;
            const bool read = file.ReadAll(bytes, MaxTestFileSize);
            spent += bytes.size();
            if (!read)
                continue;
            file.Close();
            const std::string sha = Sha256Hex(bytes);
            if (wanted.count(sha) == 0 || found.count(sha) != 0)
                continue;
            auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
            TCipherStream(key, false).Process(data, data, bytes.size());
            found.emplace(sha, TIniFile::FromBytes(std::move(bytes)));
        } catch (const EViradavaError&) {
            // A test that cannot be read only leaves its questions without their texts.
        } catch (const std::bad_alloc&) {
            // Nor one too large for the memory there is.
        }
    }
    return found;
}

std::vector<TTestShares> Shares(const std::vector<TRow>& rows, const TResultsOptions& options,
                                const std::vector<std::string>& besideRecords,
                                const TCryptKey& key) {
    std::map<std::string, TTestShares> tests;
    std::vector<std::string> order;
    std::map<std::string, std::map<std::int32_t, TQuestionShare>> questions;
    std::set<std::string> counted;
    std::vector<const TRow*> byTime;
    for (const TRow& row : rows)
        byTime.push_back(&row);
    std::stable_sort(byTime.begin(), byTime.end(), [](const TRow* a, const TRow* b) {
        return RecordOf(*a).Started.UnixSeconds < RecordOf(*b).Started.UnixSeconds;
    });
    for (const TRow* row : byTime) {
        const TJournalRecord& r = RecordOf(*row);
        if (row->Entry->Edited)
            continue;
        const std::string identity = TestIdentity(r);
        if (!counted.insert(identity + '\n' + PupilIdentity(r)).second)
            continue;
        auto [test, isNew] = tests.try_emplace(identity);
        if (isNew) {
            test->second.Identity = identity;
            test->second.TestFile = r.TestFile;
            test->second.Sha256 = r.TestSha256;
            order.push_back(identity);
        }
        ++test->second.Pupils;
        // A question answered twice in one record (it cannot be, but a record is data) counts once.
        std::set<std::int32_t> seen;
        for (const TJournalAnswer& answer : r.Answers) {
            if (!seen.insert(answer.Question).second)
                continue;
            TQuestionShare& share = questions[identity][answer.Question];
            share.Question = answer.Question;
            ++share.Asked;
            if (!answer.Right)
                ++share.Wrong;
        }
        // The questions a timed-out attempt left unanswered count as wrong in its result, and so
        // here: those of its plan, or those up to its count.
        if (r.State == TJournalState::TimedOut) {
            std::vector<std::int32_t> asked;
            if (r.Plan) {
                asked = r.Plan->Questions;
            } else if (r.Result) {
                const std::optional<std::int64_t> total = WholeNumber(r.Result->Total);
                for (std::int64_t n = 1; total && n <= std::min<std::int64_t>(*total, 100000); ++n)
                    asked.push_back(static_cast<std::int32_t>(n));
            }
            for (const std::int32_t n : asked) {
                if (!seen.insert(n).second)
                    continue;
                TQuestionShare& share = questions[identity][n];
                share.Question = n;
                ++share.Asked;
                ++share.Wrong;
            }
        }
    }

    std::set<std::string> wanted;
    for (const auto& [identity, test] : tests)
        if (!test.Sha256.empty())
            wanted.insert(test.Sha256);
    std::vector<TTestCandidate> candidates;
    for (const std::string& path : besideRecords)
        candidates.push_back({path, true});
    if (!options.TestsDir.empty())
        for (const std::string& path : TestFilesIn(options.TestsDir))
            candidates.push_back({path, false});
    const std::map<std::string, TIniFile> found =
        wanted.empty() ? std::map<std::string, TIniFile>{} : FindTests(wanted, candidates, key);

    std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        return std::tie(tests[a].TestFile, a) < std::tie(tests[b].TestFile, b);
    });
    std::vector<TTestShares> out;
    for (const std::string& identity : order) {
        TTestShares test = tests[identity];
        const auto ini = found.find(test.Sha256);
        test.TextsFound = ini != found.end();
        for (auto& [n, share] : questions[identity]) {
            if (test.TextsFound)
                share.Text = SanitizeUtf8(ReadQuestionTexts(ini->second, n, MissingText).Question);
            test.Questions.push_back(share);
        }
        std::stable_sort(test.Questions.begin(), test.Questions.end(),
                         [](const TQuestionShare& a, const TQuestionShare& b) {
                             // a.Wrong / a.Asked > b.Wrong / b.Asked, in integers
                             const std::int64_t left = std::int64_t{a.Wrong} * b.Asked;
                             const std::int64_t right = std::int64_t{b.Wrong} * a.Asked;
                             if (left != right)
                                 return left > right;
                             if (a.Wrong != b.Wrong)
                                 return a.Wrong > b.Wrong;
                             return a.Question < b.Question;
                         });
        out.push_back(std::move(test));
    }
    return out;
}

int Percent(int part, int whole) {
    // Adding half the divisor before dividing rounds to the nearest whole: 2 of 3 is (400 + 3) / 6
    // = 67, and 1 of 8 is (200 + 8) / 16 = 13. An empty whole gives 0 instead of a division by
    // zero.
    return whole == 0 ? 0 : (part * 200 + whole) / (2 * whole);
}

std::string Cut(const std::string& text, std::size_t length) {
    if (Utf8Length(text) <= length)
        return text;
    // The ellipsis takes one of the permitted characters: for a limit of 80, a prefix of 79 is
    // asked for. The limit must be at least 1, as the subtraction is unsigned.
    return std::string(Utf8Prefix(text, length - 1)) + "…";
}

// A text table, each column as wide as its widest cell in characters.
std::string Table(const std::vector<std::vector<std::string>>& lines) {
    std::vector<std::size_t> widths;
    for (const auto& line : lines)
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Lines may differ in their number of cells; the list only grows, and new columns
            // start at width zero.
            widths.resize(std::max(widths.size(), line.size()));
            widths[i] = std::max(widths[i], Utf8Length(line[i]));
        }
    std::string out;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            // Two spaces part the columns. The subtraction cannot go below zero, because the first
            // pass measured the same cells with the same function. Padding counts characters, not
            // bytes, or Cyrillic cells would push the columns out of line.
            if (i + 1 < line.size())
                text += std::string(widths[i] - Utf8Length(line[i]) + 2, ' ');
        }
        // An empty last cell, such as a row without marks, would otherwise leave the padding of
        // the column before it at the line's end.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + "\n";
    }
    return out;
}

std::string Shown(const std::string& text) {
    // Names typed by pupils and names of files may hold anything: a table line holds no line
    // break and no control character, each shown as its code.
    return Visible(text);
}

std::string TextReport(const std::vector<TRow>& rows, const std::vector<TTestShares>& shares,
                       const TJournalFolder& journal) {
    std::string out;
    if (rows.empty()) {
        out += "Попыток нет.\n";
    } else {
        std::set<std::string> pupils;
        for (const TRow& row : rows)
            pupils.insert(PupilIdentity(RecordOf(row)));
        out += "Попыток: " + std::to_string(rows.size()) +
               ", учеников: " + std::to_string(pupils.size()) + "\n\n";
        std::vector<std::vector<std::string>> lines{
            {"Класс", "Ученик", "Тест", "Начат", "Верно", "Отметка", "Состояние", "Пометки"}};
        for (const TRow& row : rows) {
            const TJournalRecord& r = RecordOf(row);
            lines.push_back({OrDash(Shown(r.PupilClass)), OrDash(Shown(r.PupilName)),
                             Shown(r.TestFile), row.Started, Shown(RightOfTotal(row)),
                             OrDash(Shown(row.Grade)), row.State, Shown(Joined(row.Marks, "; "))});
        }
        out += Table(lines);
    }
    for (const TTestShares& test : shares) {
        out += "\nТест «" + Shown(test.TestFile) + "»: учеников " + std::to_string(test.Pupils) +
               " (по первой попытке каждого, без изменённых записей)\n";
        if (!test.TextsFound)
            out += "  (текстов вопросов нет: файл теста не найден ни рядом с записями, ни в "
                   "--tests)\n";
        for (const TQuestionShare& q : test.Questions) {
            out += "  вопрос " + std::to_string(q.Question) + ": ошиблись " +
                   std::to_string(q.Wrong) + " из " + std::to_string(q.Asked) + " (" +
                   std::to_string(Percent(q.Wrong, q.Asked)) + " %)";
            if (test.TextsFound)
                out += " — " + Shown(Cut(q.Text, MaxShownQuestionText));
            out += "\n";
        }
    }
    std::string edited;
    for (const TRow& row : rows)
        if (row.Entry->Edited)
            edited += "  " + Shown(row.Entry->FileName) + ": " + Shown(row.Entry->EditedWhy) + "\n";
    if (!edited.empty())
        out += std::string("\n") + "Изменены вручную:\n" + edited;
    if (!journal.Skipped.empty()) {
        out += "\nПропущено файлов: " + std::to_string(journal.Skipped.size()) + "\n";
        for (const TJournalSkipped& skipped : journal.Skipped)
            out += "  " + Shown(skipped.FileName) + ": " + Shown(skipped.Reason) + "\n";
    }
    return out;
}

// A count or a grade as a number, when its text is one ("3", "-1"); null when it is another
// text ("Ошибка") or none.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return digits.size() == text.size() ? value : -value;
}

template <class J> J NumberOrNull(std::string_view text) {
    const std::optional<std::int64_t> number = WholeNumber(text);
    return number ? J(*number) : J(nullptr);
}

std::string JsonReport(const std::vector<TRow>& rows, const std::vector<TTestShares>& shares,
                       const TJournalFolder& journal) {
    using TJson = nlohmann::ordered_json;
    TJson attempts = TJson::array();
    for (const TRow& row : rows) {
        const TJournalRecord& r = RecordOf(row);
        TJson a;
        a["file"] = SanitizeUtf8(row.Entry->FileName);
        a["attempt"] = r.Attempt;
        a["class"] = SanitizeUtf8(r.PupilClass);
        a["name"] = SanitizeUtf8(r.PupilName);
        a["test"] = SanitizeUtf8(r.TestFile);
        a["test_sha256"] = r.TestSha256;
        a["started"] = row.Started;
        a["started_utc"] = FormatUtc(r.Started.UnixSeconds);
        a["offset"] = FormatOffset(r.Started.OffsetMinutes);
        a["state"] = JournalStateName(r.State);
        a["answered"] = r.Answers.size();
        // Numbers where the result window showed a number; its text beside, as it showed it.
        a["right"] = NumberOrNull<TJson>(row.Right);
        a["total"] = NumberOrNull<TJson>(row.Total);
        a["grade"] = NumberOrNull<TJson>(row.Grade);
        a["right_text"] = SanitizeUtf8(row.Right);
        a["total_text"] = SanitizeUtf8(row.Total);
        a["grade_text"] = SanitizeUtf8(row.Grade);
        a["grade_error"] = r.Result ? SanitizeUtf8(r.Result->GradeError) : "";
        a["attempt_no"] = row.AttemptNo;
        a["edited"] = row.Entry->Edited;
        a["edited_why"] = row.Entry->EditedWhy;
        a["host"] = SanitizeUtf8(r.Host);
        a["account"] = SanitizeUtf8(r.Account);
        a["file_owner"] = row.Entry->FileOwner.empty() ? TJson(nullptr)
                                                       : TJson(SanitizeUtf8(row.Entry->FileOwner));
        a["other_owner"] = row.Entry->OtherOwner;
        TJson marks = TJson::array();
        for (const std::string& mark : row.Marks)
            marks.push_back(SanitizeUtf8(mark));
        a["marks"] = std::move(marks);
        attempts.push_back(std::move(a));
    }
    TJson tests = TJson::array();
    for (const TTestShares& test : shares) {
        TJson t;
        t["test"] = SanitizeUtf8(test.TestFile);
        t["test_sha256"] = test.Sha256;
        t["pupils"] = test.Pupils;
        t["texts_found"] = test.TextsFound;
        TJson questions = TJson::array();
        for (const TQuestionShare& q : test.Questions) {
            TJson entry;
            entry["n"] = q.Question;
            entry["asked"] = q.Asked;
            entry["wrong"] = q.Wrong;
            entry["percent_wrong"] = Percent(q.Wrong, q.Asked);
            if (test.TextsFound)
                entry["text"] = q.Text;
            questions.push_back(std::move(entry));
        }
        t["questions"] = std::move(questions);
        tests.push_back(std::move(t));
    }
    TJson skipped = TJson::array();
    for (const TJournalSkipped& s : journal.Skipped)
        skipped.push_back(TJson{{"file", SanitizeUtf8(s.FileName)}, {"reason", s.Reason}});
    TJson out;
    out["attempts"] = std::move(attempts);
    out["tests"] = std::move(tests);
    out["skipped"] = std::move(skipped);
    return out.dump(2) + "\n";
}

std::string CsvOf(const std::vector<TRow>& rows) {
    // UTF-8 with its mark, ";" between fields and CRLF line ends: what a spreadsheet in a Russian
    // locale takes for a CSV file without asking, and LibreOffice Calc as well.
    std::string out(Utf8Bom);
    // The counts, the grade and the date come as they are, for the spreadsheet to take as
    // numbers and dates; every other field is a text and stays one.
    const auto line = [&](const std::vector<std::string>& fields) {
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ';';
            text += CsvField(fields[i], i >= 3 && i <= 6 ? TCsvKind::Value : TCsvKind::Text);
        }
        out += text + "\r\n";
    };
    line({"Класс", "Ученик", "Тест", "Дата и время", "Верно", "Всего", "Отметка", "Состояние",
          "Пометки", "Компьютер", "Учётная запись", "Файл"});
    for (const TRow& row : rows) {
        const TJournalRecord& r = RecordOf(row);
        line({r.PupilClass, r.PupilName, r.TestFile, row.Started, row.Right, row.Total, row.Grade,
              row.State, Joined(row.Marks, "; "), r.Host, r.Account, row.Entry->FileName});
    }
    return out;
}

void WriteCsv(const std::string& fileName, const std::vector<TRow>& rows) {
    const std::string out = CsvOf(rows);
    // Pupils' names and grades: for the teacher's eyes.
    TAtomicFile file(fileName, 0600);
    file.Write(out.data(), out.size());
    file.Commit();
}

} // namespace

bool IsResultsDate(std::string_view text) {
    // The length is checked first, which makes the fixed positions used below valid.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9'))
            return false;
    // All eight positions are known to be digits by now, so the arithmetic stays within 0 to 99:
    // "2024-13-01" gives month 13 and is refused.
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

namespace {

// Whether a spreadsheet would take the text for a number, a date, a time, a fraction, a
// percentage or a truth value rather than a text: "1/2", "7.1", "3,5", "0012", "12:30", "1e5",
// "TRUE", "ИСТИНА".
bool ReadsAsValue(std::string_view text) {
    const std::string folded = Folded(text);
    if (folded == "true" || folded == "false" || folded == "истина" || folded == "ложь")
        return true;
    bool digit = false;
    for (const char c : folded) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view(" .,/:-+%()e$").find(c) == std::string_view::npos)
            return false;
    }
    return digit;
}

} // namespace

std::string CsvField(std::string_view text, TCsvKind kind) {
    std::string value = Visible(text);
    if (kind == TCsvKind::Text && ReadsAsValue(value)) {
        // A formula that gives the text back, which LibreOffice Calc and Excel both keep as the
        // text itself; the text holds digits and signs only, nothing to run.
        value = "=\"" + value + "\"";
    } else if (!value.empty() && std::string_view("=+-@").find(value[0]) != std::string_view::npos)
        value.insert(0, "'");
    const bool quoted = value.find_first_of(";\"\r\n") != std::string::npos ||
                        (!value.empty() && (value.front() == ' ' || value.back() == ' ' ||
                                            value.front() == '\t' || value.back() == '\t'));
    if (!quoted)
        return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

TJournalFolder JournalOfRecords(const std::vector<TNamedRecord>& records,
                                const std::array<std::uint8_t, 32>& key) {
    TJournalFolder journal;
    for (const TNamedRecord& named : records) {
        const std::string fileName = named.Attempt + JournalRecordExtension;
        std::string why;
        std::optional<TParsedRecord> parsed = ParseRecord(named.Bytes, key, why);
        if (!parsed) {
            journal.Skipped.push_back({fileName, why});
            continue;
        }
        TJournalEntry entry;
        entry.FileName = fileName;
        entry.Record = std::move(parsed->Record);
        if (!parsed->Signed) {
            entry.Edited = true;
            entry.EditedWhy = "подпись записи не сходится";
        } else if (entry.Record.Attempt != named.Attempt) {
            entry.Edited = true;
            entry.EditedWhy = "запись другой попытки";
        }
        journal.Entries.push_back(std::move(entry));
    }
    return journal;
}

std::string ResultsCsv(const TJournalFolder& journal, const TResultsOptions& options) {
    return CsvOf(MakeRows(journal, options));
}

std::string RunResults(const TResultsOptions& options, const TCryptKey& key) {
#if VIRADAVA_HAS_LESSON_DB
    const TJournalFolder journal = options.Database.empty() ? ReadJournalFolder(options.Folder, key)
                                                            : ReadLessonDatabase(options.Database);
#else
    if (!options.Database.empty())
        throw EViradavaError("эта сборка t4t не читает базу уроков");
    const TJournalFolder journal = ReadJournalFolder(options.Folder, key);
#endif
    const std::vector<TRow> rows = MakeRows(journal, options);
    if (options.Csv == "-")
        return CsvOf(rows);
    const std::vector<TTestShares> shares = Shares(rows, options, journal.TestFiles, key);
    if (!options.Csv.empty())
        WriteCsv(options.Csv, rows);
    return options.Json ? JsonReport(rows, shares, journal) : TextReport(rows, shares, journal);
}
