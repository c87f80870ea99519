// SPDX-License-Identifier: GPL-3.0-or-later
// t4t, the teachers' tool: makes a test (.t4t) from a plain text, turns one back, shows a test
// as the pupil will see it, lists the problems a pupil would meet, imports the questions of other
// programs' quizzes and reads the class journal. It reads tests through the program's own cipher
// and INI reader, so what it shows is what the program does. Its command line and help are in
// CommandLine.

#include "core/cipher/KeySetting.h"
#include "core/cipher/TestFile.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/Encoding.h"
#include "core/format/IniFile.h"
#include "core/format/TestDocument.h"
#include "core/format/TestFormat.h"
#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"
#include "tools/t4t/CommandLine.h"
#include "tools/t4t/Console.h"
#if VIRADAVA_HAS_IMPORTER
#include "import/Importer.h"
#endif
#include "tools/t4t/Results.h"
#include "tools/t4t/SourceText.h"
#include "tools/t4t/TestReport.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Print(std::string_view text) {
    Console::Write(stdout, text);
}

void PrintError(std::string_view message) {
    Console::Write(stderr, "t4t: " + std::string(message) + "\n");
}

// A view of the same memory, not a copy: it is good only as long as the bytes behind the span are.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A wrong key gives meaningless bytes without any error, so say so when the result has none of
// the sections a test begins with. A teacher may also hand over the source itself, which then
// reads as a test before decryption.
constexpr const char* UnencryptedNote =
    "не зашифрован: это текст теста, а не тест .t4t; тест из него делает t4t encrypt";

struct TTestMarks {
    bool Decrypted = false; // the decrypted text looks like a test
    bool Raw = false;       // the file's own bytes do
    // The decrypted text has the first say: a file that looks like a test both before and after
    // decryption counts as a proper test.
    bool Unencrypted() const { return !Decrypted && Raw; }
};

// Says nothing when the decrypted text looks like a test. It only warns and does not stop the
// command, so decrypt still writes its text and show still prints; check does not call it and
// reports an unencrypted file as a problem instead.
void WarnIfNoTest(const TTestMarks& marks, const std::string& testName) {
    if (marks.Unencrypted())
        PrintError("предупреждение: «" + testName + "» " + UnencryptedNote);
    else if (!marks.Decrypted)
        PrintError("предупреждение: в «" + testName +
                   "» нет ни раздела [INFO], ни раздела [Question_1]: тест зашифрован другим "
                   "ключом или это не тест");
}

// For bytes held in memory as a whole. Decrypt uses the same finder block by block, in the same
// order: Feed, then Finish, then Found.
bool LooksLikeTest(std::string_view bytes) {
    TIniSectionFinder finder(TestMarkSections());
    finder.Feed(bytes);
    finder.Finish();
    return finder.Found();
}

// The source of encrypt, read from its start at every pass, in blocks.
TSourcePass SourcePasses(TFile& source, const std::string& sourceName) {
    return [&source, sourceName](const TBytesSink& onBytes) {
        if (!source.Rewind())
            throw EFOpenError(FileErrorMessage("прочитать", sourceName, errno));
        source.ReadBlocks(sourceName, MaxTestFileSize, onBytes);
    };
}

// The test is written only once the whole source is known to fit, block by block as it is
// converted and scrambled.
void Encrypt(const std::string& sourceName, const std::string& testName, const TCryptKey& key,
             bool utf8) {
    TFile source = TFile::OpenRegularForReading(sourceName);
    std::optional<TAtomicFile> test;
    TCipherStream cipher(key, true);
    std::vector<std::uint8_t> scrambled;
    MakePlainTest(SourcePasses(source, sourceName), sourceName, utf8, key,
                  [&](std::string_view plain) {
                      if (!test)
                          test.emplace(testName, 0666);
                      scrambled.resize(plain.size());
                      cipher.Process(reinterpret_cast<const std::uint8_t*>(plain.data()),
                                     scrambled.data(), plain.size());
                      test->Write(scrambled.data(), scrambled.size());
                  });
    if (!test)
        test.emplace(testName, 0666); // an empty source makes an empty test
    test->Commit();
}

// Block by block through the cipher into the text file (or the standard output for "-"),
// telling meanwhile whether the test looks like one.
void Decrypt(const std::string& testName, const std::string& textName, const TCryptKey& key,
             bool utf8) {
    TFile source = OpenCryptSource(testName, MaxTestFileSize);
    std::optional<TAtomicFile> text;
    // The plain text holds the right answers: for its owner's eyes only.
    if (textName != "-")
        text.emplace(textName, 0600);
    const auto put = [&](std::string_view bytes) {
        if (text)
            text->Write(bytes.data(), bytes.size());
        else
            Print(bytes);
    };
    TIniSectionFinder decryptedMarks(TestMarkSections());
    TIniSectionFinder rawMarks(TestMarkSections());
    TPlainTestToUtf8 toUtf8;
    std::string converted;
    CryptStream(source, testName, key, false, MaxTestFileSize,
                [&](std::span<const std::uint8_t> read, std::span<const std::uint8_t> turned) {
                    rawMarks.Feed(AsText(read));
                    decryptedMarks.Feed(AsText(turned));
                    if (!utf8) {
                        put(AsText(turned));
                        return;
                    }
                    converted.clear();
                    toUtf8.Feed(AsText(turned), converted);
                    put(converted);
                });
    if (utf8) {
        converted.clear();
        toUtf8.Finish(converted);
        put(converted);
    }
    rawMarks.Finish();
    decryptedMarks.Finish();
    WarnIfNoTest({decryptedMarks.Found(), rawMarks.Found()}, testName);
    if (text)
        text->Commit();
}

// The school's key, as the program takes it; a setting file without a [Key] section (a typing
// slip such as [Kye]) leaves the built-in key in force, which the teacher should hear of.
TCryptKey SchoolKey() {
    const TSchoolSetting school = TSchoolSetting::Load();
    if (const auto section = school.Section("Key"))
        if (const std::optional<TCryptKey> key = KeyFromSetting(section->Ini, section->FileName))
            return *key;
    if (school.SettingFile())
        PrintError("предупреждение: в файле настройки ключа «" + *school.SettingFile() +
                   "» нет раздела [Key]; действует встроенный ключ");
    return BuiltInCryptKey;
}

#if VIRADAVA_HAS_IMPORTER
// A misfit as compilers say theirs, "SOURCE:LINE: what", so that an editor can jump to it.
void PrintImportNote(const std::string& sourceName, const TImportNote& note) {
    std::string text = sourceName + ":";
    if (note.Line > 0)
        text += std::to_string(note.Line) + ":";
    text += " ";
    if (!note.Imported)
        text += (note.Place.empty() ? std::string("вопрос") : note.Place) + " пропущен: ";
    else if (!note.Place.empty())
        text += note.Place + ": ";
    text += note.Reason + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// The questions of another program's quiz made into a test. Nothing is written unless at least
// one question fits and every letter can be written in the test's encoding.
int Import(const TCommandLine& line, const TCryptKey& key) {
    const std::string& sourceName = line.Files[0];
    const std::string& testName = line.Files[1];
    std::optional<TImportFormat> format;
    if (line.Format) {
        format = ImportFormatByName(*line.Format);
        if (!format)
            throw EUsageError("неизвестный формат «" + *line.Format +
                              "»: нужен aiken, gift, moodle-xml или csv");
    }
    std::string bytes = ReadWholeFile(sourceName, MaxImportSize);
    TImportResult result;
    try {
        // The format is guessed once, inside. The source's bytes are let go as soon as they are
        // read, so that a big quiz and the test made of it are not held at once.
        result = ImportQuestions(bytes, format);
        std::string().swap(bytes);
    } catch (const EUnknownImportFormat&) {
        PrintError("«" + sourceName +
                   "»: формат не узнан; укажите его: --format aiken, gift, moodle-xml или csv; "
                   "ничего не записано");
        return 1;
    } catch (const EImportError& error) {
        PrintError("«" + sourceName + "»: " + error.what() + "; ничего не записано");
        return 1;
    }
    for (const TImportNote& note : result.Notes)
        PrintImportNote(sourceName, note);
    const std::string title(ImportFormatTitle(result.Format));
    if (result.Questions.empty()) {
        PrintError("в «" + sourceName + "» (" + title +
                   ") нет ни одного вопроса с четырьмя ответами и одним верным; ничего не "
                   "записано");
        return 1;
    }

    const TTestDocument doc = TTestDocument::FromQuestions(result.Questions);
    // The document holds the questions now.
    const std::size_t imported = result.Questions.size();
    std::vector<TTestQuestion>().swap(result.Questions);
    const bool encrypted = IsEncryptedTestPath(testName);
    if (!line.Utf8) {
        if (const std::optional<TUnfitLetter> unfit = doc.FirstUnfitLetter()) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unfit->CodePoint));
            const std::size_t index = static_cast<std::size_t>(unfit->QuestionNumber - 1);
            const std::string place =
                index < result.QuestionLines.size()
                    ? sourceName + ":" + std::to_string(result.QuestionLines[index])
                    : sourceName;
            PrintError(place + ": символа «" + unfit->Letter + "» (" + code +
                       ") нет в Windows-1251; чтобы записать тест в UTF-8, добавьте --utf8; "
                       "ничего не записано");
            return 1;
        }
    }
    // A plain text with --utf8 comes without a byte-order mark, as decrypt --utf8 writes it.
    const TTextEncoding encoding = !line.Utf8  ? TTextEncoding::Cp1251
                                   : encrypted ? TTextEncoding::Utf8Bom
                                               : TTextEncoding::Utf8;
    SaveTestFile(testName, doc, key, encoding);
    const std::size_t skipped = result.Skipped();
    Print("Импортировано вопросов: " + std::to_string(imported) +
          (skipped > 0 ? ", пропущено: " + std::to_string(skipped) : std::string()) + " (" + title +
          ")\n");
    return skipped > 0 ? 3 : 0;
}
#endif

int Run(const TCommandLine& line) {
    const TCryptKey key = line.Key ? ParseKeyTriple(*line.Key) : SchoolKey();
    const std::string first = line.Files.empty() ? std::string() : line.Files[0];

    if (line.Command == "encrypt") {
        Encrypt(first, line.Files[1], key, line.Utf8);
        return 0;
    }
    if (line.Command == "decrypt") {
        Decrypt(first, line.Files[1], key, line.Utf8);
        return 0;
    }
    if (line.Command == "import") {
#if VIRADAVA_HAS_IMPORTER
        return Import(line, key);
#else
        // A tree configured without the importer (VIRADAVA_BUILD_IMPORTER=OFF).
        throw EViradavaError("этот t4t собран без импорта: t4t import в нём не работает");
#endif
    }
    if (line.Command == "results") {
        TResultsOptions options;
        options.Folder = line.Files.empty() ? std::string() : line.Files[0];
        options.Database = line.Database.value_or("");
        options.Test = line.Test.value_or("");
        options.Class = line.Class.value_or("");
        options.Since = line.Since.value_or("");
        options.Csv = line.Csv.value_or("");
        options.TestsDir = line.TestsDir.value_or("");
        options.Json = line.Json;
        Print(RunResults(options, key));
        return 0;
    }

    // show and check read the whole test, decrypted where it was read.
    TFile source = OpenCryptSource(first, MaxTestFileSize);
    std::string bytes;
    if (!source.ReadAll(bytes, MaxTestFileSize))
        throw EFOpenError(FileErrorMessage("прочитать", first, errno));
    TTestMarks marks;
    marks.Raw = LooksLikeTest(bytes);
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    TCipherStream(key, false).Process(data, data, bytes.size());
    const TIniFile ini = TIniFile::FromBytes(std::move(bytes));
    marks.Decrypted = LooksLikeTest(ini);

    if (line.Command == "show") {
        WarnIfNoTest(marks, first);
        const TShownTest test = ReadShownTest(ini);
        Print(line.Json ? FormatShownTestJson(test)
                        : FormatShownTest(test, ExtractTestName(first)));
        return 0;
    }

    const std::vector<std::string> problems =
        marks.Unencrypted() ? std::vector<std::string>{std::string("файл ") + UnencryptedNote}
                            : CheckTest(ini);
    for (const std::string& problem : problems)
        Print(problem + "\n");
    if (problems.empty()) {
        Print("Проблем не найдено, вопросов: " +
              std::to_string(ini.ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal)) +
              "\n");
        return 0;
    }
    Print("Найдено проблем: " + std::to_string(problems.size()) + "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Console::Prepare();
    // Told to stop (Ctrl+C, kill, a closed terminal or console), the tool first removes the
    // partial file it is writing: it may be a test's plain text.
    Platform::CleanUpWhenStopped(TAtomicFile::RemovePendingFromSignal);
    int status = 2;
    try {
        const TCommandLine line = ParseCommandLine(Console::Arguments(argc, argv));
        if (line.Help) {
            Print(HelpText);
            status = 0;
        } else {
            status = Run(line);
        }
    } catch (const ESourceTextError& error) {
        PrintError(error.what());
        status = 1;
    } catch (const EViradavaError& error) {
        PrintError(error.what());
        status = 2;
    } catch (const std::bad_alloc&) {
        PrintError("не хватает памяти");
        status = 2;
    } catch (const std::exception& error) {
        PrintError(std::string("внутренняя ошибка: ") + error.what());
        status = 2;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        PrintError("не удаётся вывести результат");
        return 2;
    }
    return status;
}
