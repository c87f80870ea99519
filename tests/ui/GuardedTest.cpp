// SPDX-License-Identifier: GPL-3.0-or-later
// The guard every handler runs through: each kind of error that escapes a handler reaches the
// pupil as one sentence in the error box, running out of memory too, and nothing escapes the
// guard, not even when the box itself runs out of memory.

#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <new>
#include <stdexcept>

namespace {

// A recorder whose boxes run out of memory the first failures times they are asked for.
class TFailingDialogs : public TRecordingDialogs {
public:
    void ShowMessage(const QString& text) override {
        if (failures > 0) {
            --failures;
            throw std::bad_alloc();
        }
        TRecordingDialogs::ShowMessage(text);
    }
    void ShowError(const QString& text) override {
        if (failures > 0) {
            --failures;
            throw std::bad_alloc();
        }
        TRecordingDialogs::ShowError(text);
    }

    int failures = 0;
};

// A whole program whose boxes are those of a TFailingDialogs.
class TOutOfMemoryTest : public TProgramTest {
protected:
    void SetUp() override {
        program_ = std::make_unique<TProgram>(
            failing_, [] { return BuiltInCryptKey; }, [] {});
        form1_ = program_->Form1();
        form2_ = program_->Form2();
        form31_ = program_->Form31();
    }

    TFailingDialogs failing_;
};

} // namespace

TEST(Guarded, ShowsEachErrorAsOneSentence) {
    struct TCase {
        const char* Name;
        std::function<void()> Body;
        int BoxFailures; // how often the error box itself runs out of memory
        QStringList Errors;
    };
    const TCase cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, 0, {"Не хватает памяти."}},
        {"an array too long for memory",
         [] { throw std::bad_array_new_length(); },
         0,
         {"Не хватает памяти."}},
        {"a file error keeps its message",
         [] { throw EFOpenError("Не удаётся открыть файл «x»"); },
         0,
         {"Не удаётся открыть файл «x»"}},
        {"a standard error keeps its message",
         [] { throw std::runtime_error("Сбой."); },
         0,
         {"Сбой."}},
        {"something unknown", [] { throw 42; }, 0, {"Неизвестная ошибка."}},
        {"nothing wrong", [] {}, 0, {}},
        {"the error box runs out of memory: the short box instead",
         [] { throw EFOpenError("Не удаётся открыть файл «x»"); },
         1,
         {"Не хватает памяти."}},
        {"not even the short box can be shown: nothing escapes",
         [] { throw std::bad_alloc(); },
         2,
         {}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TFailingDialogs dialogs;
        dialogs.failures = row.BoxFailures;
        EXPECT_NO_THROW(Guarded(dialogs, row.Body));
        EXPECT_EQ(dialogs.Errors, row.Errors);
        EXPECT_TRUE(dialogs.Messages.isEmpty());
    }
}

TEST(Guarded, OutOfMemoryInTheRealErrorBox) {
    QString seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    TQtDialogs dialogs;
    Guarded(dialogs, [] { throw std::bad_alloc(); });
    EXPECT_EQ(seen, "Не хватает памяти.");
}

TEST_F(TOutOfMemoryTest, AHandlerThatRunsOutOfMemoryShowsItInRussian) {
    // The testing window's confirm, whose «Выбери ответ.» box runs out of memory.
    ASSERT_TRUE(Open(MakeTestFile(dir_, "t.t4t", TwoQuestions(1))));
    failing_.failures = 1;
    Click(form2_->Button1);
    EXPECT_EQ(failing_.Errors, QStringList{"Не хватает памяти."});
    // The program goes on: the next confirm asks for an answer as ever.
    Click(form2_->Button1);
    EXPECT_EQ(failing_.Messages, QStringList{"Выбери ответ."});
}
