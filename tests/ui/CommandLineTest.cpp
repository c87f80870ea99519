// SPDX-License-Identifier: GPL-3.0-or-later
// A test named on the command line opens as if the pupil had chosen it in the start window; a
// command line the program cannot follow is said on standard error and in the message box, and
// the start window waits as usual.

#include "tests/ui/UiTestSupport.h"

namespace {

struct TCommandLineCase {
    const char* Name;
    // "$TEST" stands for an existing test, "$MISSING" for a file that is not there;
    // "-тире.t4t" is a test in the current folder.
    std::vector<std::string> Arguments;
    bool RunStarts;
    // The one message box's text, with the same stand-ins; empty for none.
    std::string Message;
    // Whether the message is about the command line itself, and so on standard error as well;
    // one about the chosen file is the start window's, as from its dialog.
    bool OnStandardError = false;
};

const TCommandLineCase commandLineCases[] = {
    {"None", {}, false, ""},
    {"OneExistingTest", {"$TEST"}, true, ""},
    {"AfterTheEndOfOptions", {"--", "-тире.t4t"}, true, ""},
    {"MissingFile", {"$MISSING"}, false, "Файл $MISSING не существует!"},
    {"TwoPaths",
     {"$TEST", "$MISSING"},
     false,
     "Можно открыть только один тест, а в командной строке их 2: $TEST, $MISSING\n"
     "Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]",
     true},
    {"UnknownOption",
     {"--fullscreen", "$TEST"},
     false,
     "Неизвестный параметр командной строки: --fullscreen\n"
     "Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]",
     true},
    {"LoneDash",
     {"-"},
     false,
     "Неизвестный параметр командной строки: -\nЗапуск: viradava-uchenik [ФАЙЛ_ТЕСТА]",
     true},
};

TEST_F(TProgramTest, ATestOnTheCommandLineOpensAsIfChosen) {
    const std::string test = MakeTestFile(dir_, "Команда.t4t", TwoQuestions(2));
    MakeTestFile(dir_, "-тире.t4t", TwoQuestions(2));
    const std::string missing = dir_ / "Нет такого.t4t";
    const auto fill = [&](std::string text) {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"$TEST", test}, {"$MISSING", missing}}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), value);
        }
        return QString::fromStdString(text);
    };
    // "-тире.t4t" after "--" names the test in the current folder, not an option.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    for (const TCommandLineCase& row : commandLineCases) {
        SCOPED_TRACE(row.Name);
        MakeProgram();
        dialogs_.Messages.clear();
        QStringList arguments;
        for (const std::string& argument : row.Arguments)
            arguments << fill(argument);

        testing::internal::CaptureStderr();
        program_->Start(arguments);
        const std::string errorOutput = testing::internal::GetCapturedStderr();

        if (row.RunStarts) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return program_->Run().QuestionNo >= 1; }));
            EXPECT_TRUE(form2_->isVisible());
            EXPECT_FALSE(form1_->isVisible());
            EXPECT_EQ(form2_->Memo1->Text(), "Первый");
        } else {
            EXPECT_TRUE(form1_->isVisible());
            EXPECT_FALSE(form2_->isVisible());
            EXPECT_EQ(program_->Run().QuestionNo, 0);
        }
        const QStringList expected =
            row.Message.empty() ? QStringList() : QStringList{fill(row.Message)};
        EXPECT_EQ(dialogs_.Messages, expected);
        if (row.OnStandardError)
            EXPECT_EQ(errorOutput, "viradava-uchenik: " + fill(row.Message).toStdString() + "\n");
        else
            EXPECT_EQ(errorOutput, "");
        EXPECT_TRUE(dialogs_.Errors.isEmpty());
        form2_->hide();
    }
    std::filesystem::current_path(before);
}

} // namespace
