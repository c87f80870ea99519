// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window tests share: a recorder in place of the pupil's boxes, test files made with
// the core's cipher, and a fixture holding one whole program with its three windows.

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/Encoding.h"
#include "core/system/Errors.h"
#include "core/system/Policy.h"
#include "tests/support/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/Program.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit31.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// The policy file of the window tests: none, whatever the machine has in /etc (set in UiTestMain).
inline std::string NoPolicyFile() {
    return "/nonexistent/viradava-test/policy.conf";
}

// Records what the pupil would have seen and answers the open dialog from a queue.
class TRecordingDialogs : public IDialogs {
public:
    void ShowMessage(const QString& text) override { Messages << text; }
    void ShowError(const QString& text) override { Errors << text; }
    std::optional<QString> GetOpenFileName(QWidget*, const QString& startDir) override {
        OpenDialogStarts << startDir;
        if (NextFileNames.empty())
            return std::nullopt;
        QString next = NextFileNames.front();
        NextFileNames.pop_front();
        return next;
    }
    // Answers the name box from NextPupilNames; a pupil who goes back when it is empty.
    std::optional<TPupilName> AskPupilName(QWidget*) override {
        ++PupilNameAsks;
        if (NextPupilNames.empty())
            return std::nullopt;
        TPupilName next = NextPupilNames.front();
        NextPupilNames.pop_front();
        return next;
    }

    QStringList Messages;
    QStringList Errors;
    QStringList OpenDialogStarts;
    std::deque<QString> NextFileNames;
    int PupilNameAsks = 0;
    std::deque<TPupilName> NextPupilNames;
};

// Lets GoogleTest print texts readably.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Encrypts a plain test, given as UTF-8 and stored in Windows-1251 as classic tests are, into
// dir/name with the built-in key.
inline std::string MakeTestFile(const TTempDir& dir, const std::string& name,
                                const std::string& plain) {
    const std::string plainName = dir / (name + ".txt");
    const std::string testName = dir / name;
    std::size_t badOffset = 0;
    const std::optional<std::string> cp1251 = Utf8ToCp1251(plain, badOffset);
    EXPECT_TRUE(cp1251.has_value());
    WriteBytes(plainName, cp1251.value_or(plain));
    EXPECT_TRUE(CryptFile(plainName, testName, BuiltInCryptKey, true));
    std::filesystem::remove(plainName);
    return testName;
}

// A question section: the text, four answers and the right answer's number.
inline std::string QuestionSection(int n, const std::string& question, int right) {
    std::string text = "[Question_" + std::to_string(n) + "]\nQuestion=" + question + "\n";
    for (int k = 1; k <= 4; ++k)
        text +=
            "Answer_" + std::to_string(k) + "=" + question + ", ответ " + std::to_string(k) + "\n";
    return text + "Right=" + std::to_string(right) + "\n";
}

// A test of two questions, "Первый" (right answer а) and "Второй" (right answer secondRight).
inline std::string TwoQuestions(int secondRight) {
    return "[INFO]\nNumberOfQuestions=2\n" + QuestionSection(1, "Первый", 1) +
           QuestionSection(2, "Второй", secondRight);
}

inline QColor ColorOf(const QWidget* widget, QPalette::ColorRole role,
                      QPalette::ColorGroup group = QPalette::Active) {
    return widget->palette().color(group, role);
}

class TProgramTest : public ::testing::Test {
protected:
    void SetUp() override { MakeProgram(); }
    void TearDown() override { program_.reset(); }

    void MakeProgram(TTestRun::TKeySource keySource = [] { return BuiltInCryptKey; }) {
        program_.reset();
        program_ = std::make_unique<TProgram>(dialogs_, std::move(keySource), [this] { ++ended_; });
        form1_ = program_->Form1();
        form2_ = program_->Form2();
        form31_ = program_->Form31();
    }

    // Opens the test as the start window does after the open dialog and waits until the
    // testing window has started the run.
    bool Open(const std::string& path) {
        program_->Start();
        form1_->FileOpen1Accept(QString::fromStdString(path));
        return QTest::qWaitFor([this] { return program_->Run().QuestionNo >= 1; });
    }

    // Waits until the result window has filled its summary.
    bool WaitForResult() {
        return QTest::qWaitFor([this] { return !form31_->Label7->text().isEmpty(); });
    }

    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    void Answer(int k) {
        Click(form2_->AnswerBoxes[k - 1]);
        Click(form2_->Button1);
    }

    bool WorkingCopyExists() const {
        const std::string& name = program_->Run().WorkFileName;
        return !name.empty() && QFileInfo::exists(QString::fromStdString(name));
    }

    TTempDir dir_;
    TRecordingDialogs dialogs_;
    int ended_ = 0;
    std::unique_ptr<TProgram> program_;
    TForm1* form1_ = nullptr;
    TForm2* form2_ = nullptr;
    TForm31* form31_ = nullptr;
};
