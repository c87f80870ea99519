// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the editor's tests share: a recorder in place of the editor's boxes that answers them
// from queues, tests written to files with any key, and a fixture holding one editor window.

#include "core/cipher/KeySetting.h"
#include "core/cipher/TestFile.h"
#include "core/cipher/ZIVaziz.h"
#include "core/format/Encoding.h"
#include "core/format/TestDocument.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorWidgets.h"
#include "editor/EditorWindow.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

class TRecordingEditorDialogs : public IEditorDialogs {
public:
    TSaveChoice AskSaveChanges(QWidget*, const QString& documentName) override {
        SaveQuestions << SaveChangesText(documentName);
        return Take(SaveChoices, TSaveChoice::Cancel);
    }
    bool AskYesNo(QWidget*, const QString& text, const QString& yes, const QString& no) override {
        YesNoQuestions << text;
        YesNoButtons << yes + QStringLiteral(" | ") + no;
        return Take(YesNoAnswers, true); // Enter takes the default
    }
    void ShowMessage(QWidget*, const QString& text) override { Messages << text; }
    void ShowError(QWidget*, const QString& text) override { Errors << text; }
    std::optional<QString> GetOpenFileName(QWidget*, TFileKind, const QString& startDir) override {
        OpenFolders << startDir;
        return Take(OpenNames, std::optional<QString>());
    }
    std::optional<QString> GetSaveFileName(QWidget*, TFileKind, const QString& suggested) override {
        ++SaveDialogs;
        SaveSuggestions << suggested;
        return Take(SaveNames, std::optional<QString>());
    }
    std::optional<TCryptKey> AskKey(QWidget*) override {
        return Take(Keys, std::optional<TCryptKey>());
    }
    bool SetUpPrinter(QWidget*, QPrinter&) override { return false; }
    void ShowList(QWidget*, const QString& heading, const QStringList& lines) override {
        Lists << heading + QStringLiteral(": ") + lines.join(QStringLiteral(" | "));
    }

    QStringList SaveQuestions;
    QStringList YesNoQuestions;
    QStringList YesNoButtons; // "yes | no", the default first
    QStringList Messages;
    QStringList Errors;
    QStringList Lists;
    int SaveDialogs = 0;
    QStringList OpenFolders;     // where each open dialog started
    QStringList SaveSuggestions; // the path each save dialog suggested
    std::deque<TSaveChoice> SaveChoices;
    std::deque<bool> YesNoAnswers;
    std::deque<std::optional<QString>> OpenNames;
    std::deque<std::optional<QString>> SaveNames;
    std::deque<std::optional<TCryptKey>> Keys;

private:
// GCC 12 optimising takes the copy of a std::optional<QString> below for one it may not have set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    template <class T, class U> static U Take(std::deque<T>& queue, U fallback) {
        if (queue.empty())
            return fallback;
        U next = queue.front();
        queue.pop_front();
        return next;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const TTestQuestion& question, std::ostream* out) {
    *out << "{" << question.Question;
    for (const std::string& answer : question.Answers)
        *out << " | " << answer;
    *out << " | Right=" << question.Right << "}";
}

// Scrambles plain bytes with a key into a file, as t4t encrypt does.
inline void WriteTestFile(const std::string& path, const std::string& plain, const TCryptKey& key) {
    std::string scrambled(plain.size(), '\0');
    ASSERT_TRUE(EncryptBlock(reinterpret_cast<const std::uint8_t*>(plain.data()),
                             static_cast<std::uint32_t>(plain.size()),
                             reinterpret_cast<std::uint8_t*>(scrambled.data()),
                             static_cast<std::uint32_t>(scrambled.size()), key));
    WriteBytes(path, scrambled);
}

inline std::string DecryptBytes(const std::string& scrambled, const TCryptKey& key) {
    std::string plain(scrambled.size(), '\0');
    EXPECT_TRUE(DecryptBlock(reinterpret_cast<const std::uint8_t*>(scrambled.data()),
                             static_cast<std::uint32_t>(scrambled.size()),
                             reinterpret_cast<std::uint8_t*>(plain.data()),
                             static_cast<std::uint32_t>(plain.size()), key));
    return plain;
}

// Windows-1251 bytes of a UTF-8 text, as classic tests are written.
inline std::string Cp1251(const std::string& utf8) {
    std::size_t bad = 0;
    return Utf8ToCp1251(utf8, bad).value();
}

// Three questions with every value filled: "Первый" (right б), "Второй" (right в), "Третий"
// (right г); the answers are "<question> k".
inline std::string ThreeQuestions() {
    std::string text = "[INFO]\r\nNumberOfQuestions=3\r\n";
    const char* names[] = {"Первый", "Второй", "Третий"};
    for (int n = 1; n <= 3; ++n) {
        text += "[Question_" + std::to_string(n) + "]\r\nQuestion=" + names[n - 1] + "\r\n";
        for (int k = 1; k <= 4; ++k)
            text += "Answer_" + std::to_string(k) + "=" + names[n - 1] + " " + std::to_string(k) +
                    "\r\n";
        text += "Right=" + std::to_string(n + 1) + "\r\n";
    }
    return text;
}

// Types text into a field key by key, as the teacher does; any letters, not only ASCII.
inline void TypeText(QWidget* field, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The same at the end of the field's text.
inline void TypeAtEnd(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    TypeText(field, text);
}

class TEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<TEditorWindow>(dialogs_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override { window_.reset(); }

    // A plain test in Windows-1251 at dir/name, or a .t4t of it with the key.
    std::string MakeTest(const std::string& name, const std::string& utf8,
                         const TCryptKey& key = BuiltInCryptKey) {
        const std::string path = dir_ / name;
        if (IsEncryptedTestPath(path))
            WriteTestFile(path, Cp1251(utf8), key);
        else
            WriteBytes(path, Cp1251(utf8));
        return path;
    }
    // Opens a test of ThreeQuestions and checks that it opened.
    std::string OpenThree(const std::string& name = "Физика.t4t") {
        const std::string path = MakeTest(name, ThreeQuestions());
        EXPECT_TRUE(window_->OpenFile(QString::fromStdString(path)));
        return path;
    }
    std::vector<TTestQuestion> Questions() const {
        std::vector<TTestQuestion> all;
        const TTestDocument& document = window_->Document();
        for (std::size_t i = 0; i < document.QuestionCount(); ++i)
            all.push_back(document.Question(i));
        return all;
    }

    TTempDir dir_;
    TRecordingEditorDialogs dialogs_;
    std::unique_ptr<TEditorWindow> window_;
};
