// SPDX-License-Identifier: GPL-3.0-or-later
// DNS-SD for the lesson. The records and names are checked everywhere; without the system's
// service the announcer and the browser say why and stop nobody; with a real avahi-daemon
// (tests/dnssd/Avahi.sh starts one on a network of its own and hands the test the commands that
// start and stop it) a lesson is announced and found with its records and address, a taken name
// gets the next one, and a daemon that comes late, goes and comes back is followed.

#include "lesson/dnssd/DnsSd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using DnsSd::TBrowseEvent;
using TKind = DnsSd::TBrowseEvent::TKind;

bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(DnsSdRecords, TextsAreCutAtACharactersBoundary) {
    struct TCase {
        const char* name;
        std::string text;
        std::size_t bytes;
        std::string expected;
    };
    const TCase cases[] = {
        {"short enough", "География", 100, "География"},
        {"exactly the limit", "abc", 3, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"two-byte letter not split", "ГГГ", 5, "ГГ"},
        {"three-byte dash not split", "a—b", 3, "a"},
        {"four-byte sign not split", "x\xF0\x9F\x93\x9A", 4, "x"},
        {"nothing left", "Г", 1, ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DnsSd::CutUtf8(row.text, row.bytes), row.expected);
    }
}

TEST(DnsSdRecords, TheAnnouncementsRecordsAndNameFitDnsSdAndReadBack) {
    struct TCase {
        const char* name;
        DnsSd::TAnnouncement announcement;
        std::string expectedName;
    };
    const TCase cases[] = {
        {"plain",
         {8740, "География, 7 класс", "geografiya.t4t", "kabinet-12"},
         "География, 7 класс — kabinet-12"},
        {"no title: the test's name",
         {8740, "", "geografiya.t4t", "kabinet-12"},
         "geografiya.t4t — kabinet-12"},
        {"no computer", {8740, "Урок", "t.t4t", ""}, "Урок"},
        {"long Cyrillic title", {1, Repeat("Ж", 400), Repeat("т", 300), Repeat("к", 200)}, ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> records = DnsSd::TxtRecords(row.announcement);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0], "protocol=1");
        for (const std::string& record : records) {
            EXPECT_LE(record.size(), 255u) << record;
            EXPECT_TRUE(ValidUtf8(record)) << record;
        }
        const std::string name = DnsSd::ServiceName(row.announcement);
        EXPECT_LE(name.size(), 63u);
        EXPECT_TRUE(ValidUtf8(name));
        if (!row.expectedName.empty())
            EXPECT_EQ(name, row.expectedName);
        else
            EXPECT_NE(name.find(" — к"), std::string::npos) << "the computer is kept: " << name;

        DnsSd::TFoundLesson lesson;
        std::vector<std::string> withOthers = records;
        withOthers.insert(withOthers.begin(), "unknown=1");
        withOthers.push_back("no equals sign");
        DnsSd::ReadTxtRecords(withOthers, lesson);
        EXPECT_EQ(lesson.protocol, "1");
        // Each field reads back whole, or cut to its record's 255 bytes.
        const std::pair<const std::string*, const std::string*> fields[] = {
            {&lesson.title, &row.announcement.title},
            {&lesson.test, &row.announcement.test},
            {&lesson.computer, &row.announcement.computer}};
        for (const auto& [read, sent] : fields) {
            if (sent->size() < 200)
                EXPECT_EQ(*read, *sent);
            else
                EXPECT_TRUE(read->size() > 200 && sent->rfind(*read, 0) == 0) << *read;
        }
    }
}

// Without the system's service (no D-Bus bus here, or Windows without DNS-SD): both say why, at
// once, and go away at once.
TEST(DnsSdNoService, NothingIsAnnouncedOrFoundAndNobodyWaits) {
    const auto start = std::chrono::steady_clock::now();
    {
        DnsSd::TAnnouncer announcer({8740, "Урок", "t.t4t", "pc"});
        DnsSd::TBrowser browser([](const TBrowseEvent&) { ADD_FAILURE() << "an event"; });
        std::this_thread::sleep_for(200ms);
#ifdef _WIN32
        // Wine's dnsapi.dll has none of DNS-SD's functions; Windows 10 has them all.
        if (announcer.State() != DnsSd::TState::Unavailable)
            GTEST_SKIP() << "this Windows has DNS-SD";
#endif
        EXPECT_EQ(announcer.State(), DnsSd::TState::Unavailable);
        EXPECT_EQ(browser.State(), DnsSd::TState::Unavailable);
        EXPECT_NE(announcer.Problem(), "");
        EXPECT_NE(browser.Problem(), "");
        EXPECT_EQ(announcer.Name(), "");
        EXPECT_TRUE(browser.Lessons().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// ---------------------------------------------------------------------------------------------
// With a real avahi-daemon.

// What the browser's callback saw, for the test's thread to wait on.
class TEvents {
public:
    DnsSd::TBrowser::TCallback Callback() {
        return [this](const TBrowseEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            if (std::this_thread::get_id() == testThread_)
                onTestThread_ = true;
            changed_.notify_all();
        };
    }
    // The first event of that kind for that name not yet taken.
    std::optional<TBrowseEvent> WaitFor(TKind kind, const std::string& name,
                                        std::chrono::seconds limit = 15s) {
        std::unique_lock lock(mutex_);
        std::optional<TBrowseEvent> found;
        changed_.wait_for(lock, limit, [&] {
            for (auto event = events_.begin(); event != events_.end(); ++event) {
                if (event->kind == kind && event->lesson.name == name) {
                    found = *event;
                    events_.erase(event);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool OnTestThread() {
        std::lock_guard lock(mutex_);
        return onTestThread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TBrowseEvent> events_;
    std::thread::id testThread_ = std::this_thread::get_id();
    bool onTestThread_ = false;
};

template <typename T> bool Eventually(T condition, std::chrono::seconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

void Daemon(const char* variable) {
    const char* command = std::getenv(variable);
    ASSERT_NE(command, nullptr) << variable;
    ASSERT_EQ(std::system(command), 0) << command;
}

class DnsSdAvahi : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VIRADAVA_AVAHI_START"))
            GTEST_SKIP() << "run by tests/dnssd/Avahi.sh, which starts the daemon";
    }
};

TEST_F(DnsSdAvahi, ALessonIsFoundWithItsRecordsAndFollowedAsTheDaemonComesAndGoes) {
    const DnsSd::TAnnouncement lesson{8740, "География, 7 класс", "geografiya.t4t", "kabinet-12"};
    // The bus is up, the daemon not yet: both wait for it.
    DnsSd::TAnnouncer announcer(lesson);
    TEvents events;
    DnsSd::TBrowser browser(events.Callback());
    EXPECT_EQ(announcer.State(), DnsSd::TState::Starting);
    EXPECT_NE(announcer.Problem().find("avahi-daemon"), std::string::npos) << announcer.Problem();
    EXPECT_EQ(browser.State(), DnsSd::TState::Starting);

    Daemon("VIRADAVA_AVAHI_START");
    ASSERT_TRUE(Eventually([&] { return announcer.State() == DnsSd::TState::Running; }))
        << announcer.Problem();
    EXPECT_EQ(announcer.Name(), "География, 7 класс — kabinet-12");
    EXPECT_EQ(announcer.Problem(), "");
    const auto added = events.WaitFor(TKind::Added, announcer.Name());
    ASSERT_TRUE(added) << browser.Problem();
    EXPECT_EQ(added->lesson.title, lesson.title);
    EXPECT_EQ(added->lesson.test, lesson.test);
    EXPECT_EQ(added->lesson.computer, lesson.computer);
    EXPECT_EQ(added->lesson.protocol, "1");
    EXPECT_EQ(added->lesson.port, 8740);
    EXPECT_EQ(added->lesson.host, std::getenv("VIRADAVA_AVAHI_ADDRESS"));
    EXPECT_EQ(browser.Lessons(), std::vector{added->lesson});
    EXPECT_FALSE(events.OnTestThread());

    {
        // The same lesson by a second server (on another port: the same records again would be
        // the same service): the second takes the next name, and both are found; the one that
        // goes is removed alone.
        std::optional<DnsSd::TAnnouncer> second;
        DnsSd::TAnnouncement other = lesson;
        other.port = 8741;
        second.emplace(other);
        ASSERT_TRUE(Eventually([&] { return second->State() == DnsSd::TState::Running; }))
            << second->Problem();
        EXPECT_NE(second->Name(), announcer.Name());
        EXPECT_EQ(second->Name().rfind(announcer.Name(), 0), 0u) << second->Name();
        ASSERT_TRUE(events.WaitFor(TKind::Added, second->Name()));

        // A browser that starts now finds both at once.
        DnsSd::TBrowser late;
        EXPECT_TRUE(Eventually([&] { return late.Lessons().size() == 2; }));
        EXPECT_EQ(late.Lessons(), browser.Lessons());

        const std::string secondName = second->Name();
        second.reset();
        EXPECT_TRUE(events.WaitFor(TKind::Removed, secondName));
        second.emplace(DnsSd::TAnnouncement{1, "", "другой.t4t", "pc"});
        ASSERT_TRUE(events.WaitFor(TKind::Added, "другой.t4t — pc"));
    }
    ASSERT_TRUE(events.WaitFor(TKind::Removed, "другой.t4t — pc"));
    EXPECT_EQ(browser.Lessons().size(), 1u);

    // The daemon goes: what it found goes; the announcer waits for the next one, which gets the
    // lesson announced again.
    const std::string name = announcer.Name();
    Daemon("VIRADAVA_AVAHI_STOP");
    EXPECT_TRUE(events.WaitFor(TKind::Removed, name));
    EXPECT_TRUE(browser.Lessons().empty());
    EXPECT_TRUE(Eventually([&] { return announcer.State() == DnsSd::TState::Starting; }));
    EXPECT_EQ(announcer.Name(), "");
    EXPECT_NE(announcer.Problem(), "");
    Daemon("VIRADAVA_AVAHI_START");
    EXPECT_TRUE(Eventually([&] { return announcer.State() == DnsSd::TState::Running; }));
    EXPECT_EQ(announcer.Name(), name);
    const auto again = events.WaitFor(TKind::Added, name);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lesson, added->lesson);
}

TEST_F(DnsSdAvahi, ALessonThatEndsIsRemoved) {
    Daemon("VIRADAVA_AVAHI_START");
    TEvents events;
    DnsSd::TBrowser browser(events.Callback());
    std::string name;
    {
        DnsSd::TAnnouncer announcer({9000, "Алгебра", "algebra.t4t", "kabinet-3"});
        ASSERT_TRUE(Eventually([&] { return announcer.State() == DnsSd::TState::Running; }));
        name = announcer.Name();
        ASSERT_TRUE(events.WaitFor(TKind::Added, name));
    }
    EXPECT_TRUE(events.WaitFor(TKind::Removed, name));
    EXPECT_TRUE(browser.Lessons().empty());
    Daemon("VIRADAVA_AVAHI_STOP");
}

} // namespace
