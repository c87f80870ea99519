// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt program in a lesson, offscreen, against the real lesson server (viradava-urok on the
// loopback address): «Открыть тест» opens the box of lessons instead of the open dialog, then the
// name box and «Ждём начала урока…», and the pupil takes the whole test and meets the same
// windows, texts and boxes as with the test's file; a lost server keeps the question and the
// answer, and says so in one quiet line after a few seconds.

#include "tests/ui/UiTestSupport.h"

#include "lesson/client/LessonReplies.h"
#include "ui/LessonBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include "tests/lesson/LessonServerProcess.h"
#endif
#if VIRADAVA_LESSON_DNSSD
#include "lesson/dnssd/DnsSd.h"
#endif

namespace {

// What the pupil sees of a test: each question as shown, the boxes, and the result window.
struct TSeen {
    QStringList Questions; // "number/total: question | answers"
    QStringList Boxes;
    QStringList Result; // the result window's texts
    std::vector<double> Slices;
    bool LogVisible = false;

    friend bool operator==(const TSeen&, const TSeen&) = default;
};

[[maybe_unused]] void PrintTo(const TSeen& seen, std::ostream* out) {
    *out << (seen.Questions + seen.Boxes + seen.Result).join(QStringLiteral(" / ")).toStdString();
}

// Answers modal boxes of the lesson from a timer that keeps coming round in their loops.
class TLessonBoxDriver : public QObject {
public:
    explicit TLessonBoxDriver(std::function<bool(TLessonBox&)> onBox) : onBox_(std::move(onBox)) {
        Next();
    }

private:
    void Next() {
        QTimer::singleShot(10, this, [this] {
            Next();
            if (auto* box = qobject_cast<TLessonBox*>(QApplication::activeModalWidget()))
                if (!done_)
                    done_ = onBox_(*box);
        });
    }
    std::function<bool(TLessonBox&)> onBox_;
    bool done_ = false;
};

const std::string Plain = "[INFO]\nNumberOfQuestions=3\n" + QuestionSection(1, "Первый", 1) +
                          "[Question_2]\nQuestion=Второй\nAnswer_1=а2\nAnswer_2=б2\nAnswer_3=в2\n"
                          "Answer_4=г2\n" +
                          QuestionSection(3, "Третий", 3);

class LessonProgramTest : public TProgramTest {
protected:
    QString QuestionLine() const {
        QStringList answers;
        for (auto* memo : {form2_->Memo2, form2_->Memo3, form2_->Memo4, form2_->Memo5})
            answers << memo->toPlainText();
        return form2_->Label7->text() + "/" + form2_->Label9->text() + ": " +
               form2_->Memo1->toPlainText() + " | " + answers.join(",") + " | " +
               form2_->Label11->text();
    }

    // Answers each question with the key of its answer, as the pupil does, and notes each
    // question as it comes.
    void TakeTest(TSeen& seen, const std::vector<int>& answers) {
        for (int answer : answers) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return form2_->isVisible(); }, 20000));
            seen.Questions << QuestionLine();
            const QString number = form2_->Label7->text();
            QTest::keyClick(form2_, static_cast<Qt::Key>(Qt::Key_0 + answer));
            QTest::keyClick(form2_, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return form2_->Label7->text() != number || form31_->isVisible(); }, 20000));
        }
        ASSERT_TRUE(WaitForResult());
        for (QLabel* label :
             {form31_->Label11, form31_->Label6, form31_->Label7, form31_->Label9, form31_->Label5})
            seen.Result << label->text();
        seen.Result << form31_->Memo1->toPlainText();
        for (QPieSlice* slice : form31_->Series1->slices())
            seen.Slices.push_back(slice->value());
        seen.LogVisible = form31_->Memo1->isVisible();
        seen.Boxes = dialogs_.Messages;
    }
};

TEST_F(LessonProgramTest, WithoutALessonTheOpenDialogIsAsBefore) {
    program_->Start();
    EXPECT_FALSE(program_->Lesson().On());
    form1_->FileOpen1->trigger();
    EXPECT_EQ(dialogs_.OpenDialogStarts.size(), 1);
}

TEST_F(LessonProgramTest, TheBoxOfLessonsTakesTheCodeAndSaysWhenTheServerIsNotThere) {
    // A port nobody listens on.
    program_->Start({QStringLiteral("--urok"), QStringLiteral("127.0.0.1:9")});
    ASSERT_TRUE(program_->Lesson().On());
    QString status;
    QString accessible;
    bool okBefore = true;
    bool okAfter = false;
    TLessonBoxDriver driver([&](TLessonBox& box) {
        if (box.StatusLabel->text() == QStringLiteral("Ищем урок…"))
            return false;
        status = box.StatusLabel->text();
        accessible = box.LessonList->accessibleName() + "," + box.CodeEdit->accessibleName();
        okBefore = box.OkButton->isEnabled();
        QTest::keyClicks(box.CodeEdit, QStringLiteral("12a34567"));
        EXPECT_EQ(box.CodeEdit->text(), QStringLiteral("123456"));
        okAfter = box.OkButton->isEnabled();
        QTest::keyClick(&box, Qt::Key_Escape);
        return true;
    });
    form1_->FileOpen1->trigger();
    EXPECT_TRUE(dialogs_.OpenDialogStarts.isEmpty());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Нет связи с сервером урока 127.0.0.1:9")))
        << status.toStdString();
    EXPECT_EQ(accessible, QStringLiteral("Уроки,Код урока"));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    // Back from the box: the start window as it was, nothing asked.
    EXPECT_EQ(dialogs_.PupilNameAsks, 0);
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
}

// The school's setting turns lessons on, by an address or auto; a broken one is said and files
// open as before.
class LessonSettingProgramTest : public LessonProgramTest {
protected:
    TTempDir configHome_;
    TScopedEnv configEnv_{"XDG_CONFIG_HOME", configHome_.Path().string()};

    void WriteSetting(const std::string& text) {
        std::filesystem::create_directories(configHome_.Path() / "viradava");
        WriteBytes(configHome_ / "viradava/viradava.conf", text);
    }

    // The first line of the box of lessons and its status once it has looked.
    std::pair<QString, QString> BoxSeen() {
        QString line;
        QString status;
        TLessonBoxDriver driver([&](TLessonBox& box) {
            if (box.StatusLabel->text() == QStringLiteral("Ищем урок…"))
                return false;
            line = box.LessonList->count() > 0 ? box.LessonList->item(0)->text() : QString();
            status = box.StatusLabel->text();
            box.reject();
            return true;
        });
        form1_->FileOpen1->trigger();
        return {line, status};
    }
};

TEST_F(LessonSettingProgramTest, AnAddressOrAutoOpensTheBoxOfLessons) {
    WriteSetting("[Key]\nMultiplier=1\nIncrement=2\nStartKey=3\n[Lesson]\nServer=127.0.0.1:9\n");
    program_->Start();
    ASSERT_TRUE(program_->Lesson().On());
    const auto [line, status] = BoxSeen();
    EXPECT_EQ(line, QStringLiteral("Урок — 127.0.0.1:9"));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Нет связи с сервером урока")))
        << status.toStdString();
    EXPECT_TRUE(dialogs_.OpenDialogStarts.isEmpty());

    MakeProgram();
    WriteSetting("[Lesson]\nServer=auto\n");
    program_->Start();
    ASSERT_TRUE(program_->Lesson().On());
    const auto [found, looking] = BoxSeen();
    // This machine announces no lesson: none found, and the box says why or that it looks.
    EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    EXPECT_TRUE(looking == QStringLiteral("Ищем уроки в сети…") ||
                looking.startsWith(QStringLiteral("Уроки в сети не ищутся: ")))
        << looking.toStdString();
    EXPECT_TRUE(dialogs_.OpenDialogStarts.isEmpty());
}

TEST_F(LessonSettingProgramTest, ABrokenServerIsSaidAndFilesOpenAsBefore) {
    WriteSetting("[Lesson]\nServer=kabinet 12\n");
    program_->Start();
    EXPECT_FALSE(program_->Lesson().On());
    ASSERT_EQ(dialogs_.Messages.size(), 1);
    EXPECT_TRUE(dialogs_.Messages.front().contains(QStringLiteral("[Lesson] Server")))
        << dialogs_.Messages.front().toStdString();
    form1_->FileOpen1->trigger();
    EXPECT_EQ(dialogs_.OpenDialogStarts.size(), 1);
}

#if !defined(_WIN32) && VIRADAVA_LESSON_DNSSD
// Under tests/dnssd/Avahi.sh (CTest ui.LessonBoxAvahi): a real avahi-daemon in a network of the
// test's own, which the test starts; a lesson announced there is in the box with Server=auto,
// under its title and the teacher's computer, at the address it was announced from.
class DnsSdAvahi : public LessonSettingProgramTest {};

TEST_F(DnsSdAvahi, TheBoxListsTheLessonsAnnounced) {
    const char* start = std::getenv("VIRADAVA_AVAHI_START");
    if (start == nullptr)
        GTEST_SKIP() << "runs under tests/dnssd/Avahi.sh, with a daemon of its own";
    ASSERT_EQ(std::system(start), 0);
    DnsSd::TAnnouncer announcer(
        DnsSd::TAnnouncement{8741, "География, 7 класс", "geografiya.t4t", "kabinet-12"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return announcer.State() == DnsSd::TState::Running; }, 20000));
    WriteSetting("[Lesson]\nServer=auto\n");
    program_->Start();
    ASSERT_TRUE(program_->Lesson().On());
    QString line;
    std::string address;
    TLessonBoxDriver driver([&](TLessonBox& box) {
        if (box.LessonList->count() == 0)
            return false;
        line = box.LessonList->item(0)->text();
        address = box.Chosen()->Address.Text();
        box.reject();
        return true;
    });
    QTimer::singleShot(20000, [] {
        if (auto* box = qobject_cast<TLessonBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    form1_->FileOpen1->trigger();
    EXPECT_EQ(line, QStringLiteral("География, 7 класс — kabinet-12"));
    EXPECT_EQ(address, std::string(std::getenv("VIRADAVA_AVAHI_ADDRESS")) + ":8741");
    std::system(std::getenv("VIRADAVA_AVAHI_STOP"));
}
#endif

#if !defined(_WIN32) && defined(VIRADAVA_UROK)

class LessonServerProgramTest : public LessonProgramTest {
protected:
    TTempDir data_;
    std::optional<TServerProcess> server_;

    void Launch(const std::string& test, bool start) {
        server_.emplace(VIRADAVA_UROK, test, data_.Path().string(), start);
        ASSERT_TRUE(server_->Launch());
    }

    // «Открыть тест», the lesson found, the code typed, Enter; then the name.
    void Join() {
        dialogs_.NextPupilNames.push_back({QStringLiteral("Иванова Мария"), QStringLiteral("7а")});
        TLessonBoxDriver driver([this](TLessonBox& box) {
            if (box.LessonList->count() != 1 || !box.StatusLabel->text().isEmpty())
                return false;
            EXPECT_EQ(box.LessonList->item(0)->text().toStdString(),
                      "урок.t4t — " + Platform::HostName());
            QTest::keyClicks(box.CodeEdit, QString::fromStdString(server_->Code));
            QTest::keyClick(box.CodeEdit, Qt::Key_Return);
            return true;
        });
        form1_->FileOpen1->trigger();
        EXPECT_TRUE(dialogs_.OpenDialogStarts.isEmpty());
    }
};

TEST_F(LessonServerProgramTest, AWholeLessonShowsTheWindowsOfTheFile) {
    const std::string test = MakeTestFile(dir_, "урок.t4t", Plain);
    const std::vector<int> answers = {1, 2, 4};
    TSeen fromFile;
    ASSERT_TRUE(Open(test));
    TakeTest(fromFile, answers);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(fromFile.Boxes, QStringList{QStringLiteral("Неправильно считан ответ!")});

    MakeProgram();
    dialogs_.Messages.clear();
    Launch(test, false);
    program_->Start({QStringLiteral("--urok"), QString::fromStdString(server_->Address().Text())});
    Join();
    // The teacher has not started yet.
    ASSERT_TRUE(QTest::qWaitFor([this] { return program_->Lesson().WaitBox() != nullptr; }, 20000));
    EXPECT_EQ(program_->Lesson().WaitBox()->WaitLabel->text(), QString::fromUtf8(WaitForStartText));
    EXPECT_EQ(dialogs_.PupilNameAsks, 1);
    EXPECT_FALSE(form2_->isVisible());
    ASSERT_EQ(server_->Console("POST", "/api/v1/console/start").Status, 200);
    TSeen fromLesson;
    TakeTest(fromLesson, answers);
    EXPECT_EQ(fromLesson, fromFile);
    EXPECT_EQ(program_->Lesson().WaitBox(), nullptr);
    // Nothing of the test on the pupil's disk, and the ticket until the result window closes.
    EXPECT_FALSE(WorkingCopyExists());
    EXPECT_TRUE(LoadLessonTicket());
    form31_->close();
    EXPECT_FALSE(LoadLessonTicket());
}

TEST_F(LessonServerProgramTest, ALostServerKeepsTheQuestionAndTheAnswerWithAQuietLine) {
    const std::string test = MakeTestFile(dir_, "урок.t4t", Plain);
    Launch(test, true);
    program_->Start({QStringLiteral("--urok"), QString::fromStdString(server_->Address().Text())});
    Join();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form2_->isVisible(); }, 20000));
    server_->Stop(SIGKILL);
    QTest::keyClick(form2_, Qt::Key_1);
    QTest::keyClick(form2_, Qt::Key_Return);
    // Quiet at first; the line after a few seconds, the question and the pick still there.
    QTest::qWait(2000);
    EXPECT_TRUE(form2_->QuietLine == nullptr || !form2_->QuietLine->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form2_->QuietLine != nullptr && form2_->QuietLine->isVisible(); }, 8000));
    EXPECT_EQ(form2_->QuietLine->text(), QString::fromUtf8(ConnectionLostLine));
    EXPECT_EQ(form2_->Memo1->toPlainText(), QStringLiteral("Первый"));
    EXPECT_EQ(program_->Run().SelectedAnswer, 1);
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
    ASSERT_TRUE(server_->Launch());
    ASSERT_TRUE(QTest::qWaitFor([this] { return form2_->Label7->text() == "2"; }, 20000));
    EXPECT_EQ(form2_->Memo1->toPlainText(), QStringLiteral("Второй"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form2_->QuietLine->isVisible(); }, 20000));
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
}

TEST_F(LessonServerProgramTest, AProgramClosedInTheMiddleJoinsTheSameAttemptAgain) {
    const std::string test = MakeTestFile(dir_, "урок.t4t", Plain);
    Launch(test, true);
    const QStringList line = {QStringLiteral("--urok"),
                              QString::fromStdString(server_->Address().Text())};
    program_->Start(line);
    Join();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form2_->isVisible(); }, 20000));
    QTest::keyClick(form2_, Qt::Key_1);
    QTest::keyClick(form2_, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form2_->Label7->text() == "2"; }, 20000));
    // The program goes (closed, or killed: the ticket is on disk all the same).
    form2_->close();
    MakeProgram();
    program_->Start(line);
    // No box this time: the ticket joins the attempt where it stood.
    form1_->FileOpen1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form2_->isVisible(); }, 20000));
    EXPECT_EQ(form2_->Label7->text(), QStringLiteral("2"));
    EXPECT_EQ(form2_->Memo1->toPlainText(), QStringLiteral("Второй"));
    EXPECT_EQ(dialogs_.PupilNameAsks, 1);
}

#endif

} // namespace
