// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lesson found on the classroom's network by DNS-SD: the server announces itself as a service
// of type _viradava._tcp on its port, with TXT records protocol=1, title, test and computer, and
// the pupil's program browses for such services. linux/ holds it over Avahi's client library (and
// so avahi-daemon), windows/ over Windows' DnsServiceRegister and DnsServiceBrowse (Windows 10
// and later). Where neither can run (no daemon, an older Windows), nothing is announced or found
// and the lesson is still reached by its address: nothing here ever stops the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DnsSd {

inline constexpr const char* ServiceType = "_viradava._tcp";
// The version of the lesson's protocol the TXT record "protocol" gives (/api/v1/).
inline constexpr const char* Protocol = "1";

// What the server announces. Texts are UTF-8; each TXT record is cut (at a character's boundary)
// to fit DNS-SD's 255 bytes, and the service's name, made of the title and the computer, to 63.
struct TAnnouncement {
    std::uint16_t port = 0;
    std::string title;
    std::string test;
    std::string computer;
};

// How far an announcement or a browse has come.
enum class TState {
    Starting,    // waiting for the system's service (it may come later: the work goes on then)
    Running,     // announced under Name(), or browsing
    Unavailable, // no DNS-SD on this system; Problem() says why
};

// Announces one lesson for as long as it lives, and again after the system's service restarts;
// a name taken by another service on the network gets the next free one ("… #2").
class TAnnouncer {
public:
    explicit TAnnouncer(TAnnouncement announcement);
    ~TAnnouncer();
    TAnnouncer(const TAnnouncer&) = delete;
    TAnnouncer& operator=(const TAnnouncer&) = delete;

    TState State() const;
    // The service's name as announced (empty until it is).
    std::string Name() const;
    // Why there is no announcement, in Russian, for the server's log; empty while there is one.
    std::string Problem() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

// One lesson found on the network.
struct TFoundLesson {
    std::string name; // the service's name: the lesson's key among those found
    std::string title;
    std::string test;
    std::string computer;
    std::string protocol; // "1" for this program's protocol
    std::string host;     // the address to connect to: an IPv4 address when there is one, else IPv6
    std::uint16_t port = 0;

    bool operator==(const TFoundLesson&) const = default;
};

struct TBrowseEvent {
    enum class TKind { Added, Changed, Removed };
    TKind kind = TKind::Added;
    TFoundLesson lesson; // for Removed, as it was last found
};

// Browses for lessons for as long as it lives. The callback, when given, runs on a thread of the
// browser's own, one event at a time, never after the destructor returns; it must not destroy the
// browser. Lessons() may be polled from any thread instead.
class TBrowser {
public:
    using TCallback = std::function<void(const TBrowseEvent&)>;

    explicit TBrowser(TCallback callback = {});
    ~TBrowser();
    TBrowser(const TBrowser&) = delete;
    TBrowser& operator=(const TBrowser&) = delete;

    TState State() const;
    std::string Problem() const;
    // The lessons found now, by name.
    std::vector<TFoundLesson> Lessons() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

// The pieces shared by both systems' code.
// The TXT records of an announcement, as "key=value" texts each within 255 bytes.
std::vector<std::string> TxtRecords(const TAnnouncement& announcement);
// The service's name: "title — computer" within 63 bytes (the title cut first).
std::string ServiceName(const TAnnouncement& announcement);
// A text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string_view text, std::size_t bytes);
// A found lesson's fields from its TXT records ("key=value"; unknown keys are left).
void ReadTxtRecords(const std::vector<std::string>& records, TFoundLesson& lesson);

} // namespace DnsSd
