// SPDX-License-Identifier: GPL-3.0-or-later
// DNS-SD over Avahi's client library: avahi-daemon on the system's D-Bus does the multicast; each
// announcer and browser keeps one client on a threaded poll of its own, on whose thread every
// Avahi callback (and so the browser's own callback) runs. A client made with
// AVAHI_CLIENT_NO_FAIL waits for a daemon that is not running yet; when a running one goes, the
// client is made anew, so that a restarted daemon is used again.

#include "lesson/dnssd/DnsSd.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace DnsSd {

namespace {

// Joins what failed with the library's own text for the error code, so that Problem() reads as
// "what: reason". The code is a call's negative result or the one avahi_client_errno gives.
std::string AvahiProblem(const char* what, int error) {
    return std::string(what) + ": " + avahi_strerror(error);
}

const char* const WaitingForDaemon = "avahi-daemon не запущен: урок объявят, когда он запустится";

} // namespace

// ---------------------------------------------------------------------------------------------
// The announcer

struct TAnnouncer::TImpl {
    // Set once by the constructor and only read afterwards, so each new attempt builds its records
    // from the same texts and port.
    TAnnouncement announcement;
    // The name to try next, as opposed to announced, the one that took effect. NextName changes it
    // after a collision, and it outlives a lost daemon, so the next client starts with the last
    // name tried. The callbacks use it without the mutex, so the public methods must read
    // announced instead.
    std::string name;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    // Belongs to the client: avahi_client_free frees the group too, so it is set to null when the
    // client is lost and not freed on its own.
    AvahiEntryGroup* group = nullptr;

    // Guards the three fields below, which the callbacks write and any caller's thread reads
    // through State, Name and Problem.
    mutable std::mutex mutex;
    TState state = TState::Starting;
    std::string announced;
    std::string problem;

    // Replaces the three fields in one locked step; an empty argument clears the old name or
    // problem. Each getter locks for itself, so two calls in a row may show two different moments.
    // The mutex is not recursive: never call this while holding it.
    void Set(TState newState, std::string newAnnounced, std::string newProblem) {
        std::lock_guard lock(mutex);
        state = newState;
        announced = std::move(newAnnounced);
        problem = std::move(newProblem);
    }

    // Runs ClientChanged from inside avahi_client_new with the client's first state, while the
    // member client is still unset; that is why the callbacks work with the client they are
    // handed. The constructor calls this, and ClientChanged again once the daemon was lost.
    void NewClient() {
        int error = 0;
        client = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL,
                                  &TImpl::ClientChanged, this, &error);
        if (!client)
            Set(TState::Unavailable, {}, AvahiProblem("нет связи с avahi-daemon", error));
    }

    // The next name after a collision with another service's.
    void NextName() {
        // Avahi counts the name up: "Урок" becomes "Урок #2", and that becomes "Урок #3". The text
        // is Avahi's allocation, so it goes back through avahi_free once name has its copy.
        char* alternative = avahi_alternative_service_name(name.c_str());
        name = alternative;
        avahi_free(alternative);
    }

    // Puts the service into the group and commits it. Success is not known here: the daemon
    // answers later through GroupChanged, and only ESTABLISHED there makes the state Running.
    // ClientChanged calls this when the daemon runs, GroupChanged after a collision.
    void Announce(AvahiClient* c) {
        if (!group) {
            group = avahi_entry_group_new(c, &TImpl::GroupChanged, this);
            if (!group) {
                Set(TState::Unavailable, {},
                    AvahiProblem("Avahi не даёт объявить урок", avahi_client_errno(c)));
                return;
            }
        }
        // A group that already holds the service is left as it is, since the running state can be
        // reported more than once. After avahi_entry_group_reset the group is empty and gets past
        // this check.
        if (!avahi_entry_group_is_empty(group))
            return;
        AvahiStringList* txt = nullptr;
        const std::vector<std::string> records = TxtRecords(announcement);
        // avahi_string_list_add puts each new record first: add them from the last.
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            txt = avahi_string_list_add(txt, record->c_str());
        // A name already held on this same computer is refused at once, and only then does the
        // loop go round again with the next name. A clash with another computer shows up after the
        // commit, in GroupChanged.
        for (;;) {
            const int added = avahi_entry_group_add_service_strlst(
                group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.c_str(),
                ServiceType, nullptr, nullptr, announcement.port, txt);
            if (added == AVAHI_ERR_COLLISION) {
                NextName();
                avahi_entry_group_reset(group);
                continue;
            }
            if (added < 0) {
                Set(TState::Unavailable, {}, AvahiProblem("урок не объявлен", added));
            } else {
                // Nothing is published before the commit; until then the group is only being
                // filled.
                const int committed = avahi_entry_group_commit(group);
                if (committed < 0)
                    Set(TState::Unavailable, {}, AvahiProblem("урок не объявлен", committed));
            }
            break;
        }
        // Reached after success and failure alike, because the loop ends only by break; a return
        // from inside it would leak the list.
        avahi_string_list_free(txt);
    }

    static void GroupChanged(AvahiEntryGroup* g, AvahiEntryGroupState groupState, void* data) {
        auto* self = static_cast<TImpl*>(data);
        switch (groupState) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            // By now name may carry a number added after a collision, so Name() gives what the
            // network really sees.
            self->Set(TState::Running, self->name, {});
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another computer announced this name first.
            self->NextName();
            // Announce returns early on a group that is not empty, so the reset has to come before
            // it, and the new name before both.
            avahi_entry_group_reset(g);
            self->Announce(avahi_entry_group_get_client(g));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->Set(TState::Unavailable, {},
                      AvahiProblem("урок не объявлен",
                                   avahi_client_errno(avahi_entry_group_get_client(g))));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    // Follows the daemon's state through the life of one client. Runs on the poll's thread, except
    // for the first call, which comes from inside avahi_client_new on whichever thread makes the
    // client.
    static void ClientChanged(AvahiClient* c, AvahiClientState clientState, void* data) {
        auto* self = static_cast<TImpl*>(data);
        switch (clientState) {
        case AVAHI_CLIENT_S_RUNNING:
            self->Announce(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The computer's own host name is being settled: announce again once it is.
            if (self->group)
                avahi_entry_group_reset(self->group);
            // The reset has withdrawn the service, so Name() turns empty too; the running state
            // that follows calls Announce again.
            self->Set(TState::Starting, {}, {});
            break;
        case AVAHI_CLIENT_CONNECTING:
            self->Set(TState::Starting, {}, WaitingForDaemon);
            break;
        case AVAHI_CLIENT_FAILURE:
            if (avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went: its group went with it; wait for the next one.
                self->group = nullptr;
                // The error was read from c before this line, and c must not be touched after it.
                avahi_client_free(c);
                self->client = nullptr;
                // Set before NewClient, whose first callback may already report a newer state that
                // this one would overwrite.
                self->Set(TState::Starting, {}, WaitingForDaemon);
                self->NewClient();
            } else {
                self->Set(TState::Unavailable, {},
                          AvahiProblem("нет связи с avahi-daemon", avahi_client_errno(c)));
            }
            break;
        }
    }
};

TAnnouncer::TAnnouncer(TAnnouncement announcement) : impl_(std::make_unique<TImpl>()) {
    // Everything the callbacks read is filled in before NewClient, since the first of them may run
    // during that very call.
    impl_->announcement = std::move(announcement);
    impl_->name = ServiceName(impl_->announcement);
    impl_->poll = avahi_threaded_poll_new();
    if (!impl_->poll) {
        impl_->Set(TState::Unavailable, {}, "Avahi не запустил свой поток");
        return;
    }
    // Before the poll's thread starts the callbacks run here, inside avahi_client_new.
    impl_->NewClient();
    // From here on the callbacks have a thread of their own, so the fields outside the mutex must
    // no longer be touched from this one.
    if (avahi_threaded_poll_start(impl_->poll) < 0)
        impl_->Set(TState::Unavailable, {}, "Avahi не запустил свой поток");
}

TAnnouncer::~TAnnouncer() {
    // Without a poll no client was made either, so there is nothing to stop or free.
    if (!impl_->poll)
        return;
    // The thread is stopped first, because the client may not be freed while its callbacks can
    // still run; the poll goes last, because the client is attached to it.
    avahi_threaded_poll_stop(impl_->poll);
    // Freeing the client withdraws the announcement.
    if (impl_->client)
        avahi_client_free(impl_->client);
    avahi_threaded_poll_free(impl_->poll);
}

TState TAnnouncer::State() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

std::string TAnnouncer::Name() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->announced;
}

std::string TAnnouncer::Problem() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->problem;
}

// ---------------------------------------------------------------------------------------------
// The browser

struct TBrowser::TImpl {
    // Called by Update on the poll's thread with the mutex released; may be empty when the caller
    // only polls Lessons().
    TCallback callback;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    // Not null while a search is under way, which keeps ClientChanged from starting a second one
    // on the same client. Freed together with the client.
    AvahiServiceBrowser* browser = nullptr;

    // One service as Avahi sees it: on one interface, over one protocol. The same lesson is
    // usually seen several times (IPv4 and IPv6, each network card); the caller sees it once.
    using TKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string>;
    // What is known of one sighting: the resolver that keeps watching it, and the lesson, which is
    // empty until the first answer and again after a failed one.
    struct TEntry {
        AvahiServiceResolver* resolver = nullptr;
        std::optional<TFoundLesson> found;
        bool ipv4 = false;
    };
    std::map<TKey, TEntry> entries; // the poll's thread's alone

    mutable std::mutex mutex;
    TState state = TState::Starting;
    std::string problem;
    // The merged view, one lesson for each service name however many entries stand behind it. Only
    // Update changes it.
    std::map<std::string, TFoundLesson> lessons;

    void Set(TState newState, std::string newProblem) {
        std::lock_guard lock(mutex);
        state = newState;
        problem = std::move(newProblem);
    }

    void NewClient() {
        int error = 0;
        client = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL,
                                  &TImpl::ClientChanged, this, &error);
        if (!client)
            Set(TState::Unavailable, AvahiProblem("нет связи с avahi-daemon", error));
    }

    // The lesson of that name as the caller sees it now, from its entries (IPv4 first), and the
    // event that tells the change.
    void Update(const std::string& name) {
        // The first resolved entry in key order is taken, and an IPv4 one replaces it only if it
        // is not IPv4 itself. With IPv6 on card 2 and IPv4 on cards 3 and 4, card 2 is taken
        // first, card 3 replaces it, and card 4 changes nothing.
        const TFoundLesson* best = nullptr;
        bool bestIpv4 = false;
        for (const auto& [key, entry] : entries) {
            if (std::get<2>(key) != name || !entry.found)
                continue;
            if (!best || (entry.ipv4 && !bestIpv4)) {
                best = &*entry.found;
                bestIpv4 = entry.ipv4;
            }
        }
        // Filled under the lock but delivered after it, so that the callback can call Lessons()
        // without a deadlock.
        std::optional<TBrowseEvent> event;
        {
            std::lock_guard lock(mutex);
            const auto known = lessons.find(name);
            // Found and new is Added, found and different is Changed, gone but known is Removed.
            // The rest, such as a repeated answer with the same fields, sends no event.
            if (best && known == lessons.end()) {
                lessons.emplace(name, *best);
                event = TBrowseEvent{TBrowseEvent::TKind::Added, *best};
            } else if (best && !(known->second == *best)) {
                known->second = *best;
                event = TBrowseEvent{TBrowseEvent::TKind::Changed, *best};
            } else if (!best && known != lessons.end()) {
                event = TBrowseEvent{TBrowseEvent::TKind::Removed, known->second};
                lessons.erase(known);
            }
        }
        if (event && callback)
            callback(*event);
    }

    // Drops one sighting. While another resolved entry has the same name, Update moves over to it
    // and reports Changed or nothing; Removed comes only with the last one.
    void Forget(const TKey& key) {
        const auto entry = entries.find(key);
        if (entry == entries.end())
            return;
        if (entry->second.resolver)
            avahi_service_resolver_free(entry->second.resolver);
        const std::string name = std::get<2>(key);
        entries.erase(entry);
        Update(name);
    }

    // The daemon went: every lesson it found goes too (the client has freed its browser and
    // resolvers already).
    void ForgetAll() {
        // The names are collected before the entries are cleared, so that each Update finds
        // nothing left and reports Removed. A lesson seen on two cards is listed twice; its second
        // Update finds it already gone and stays silent.
        std::vector<std::string> names;
        for (const auto& [key, entry] : entries)
            names.push_back(std::get<2>(key));
        entries.clear();
        browser = nullptr;
        for (const std::string& name : names)
            Update(name);
    }

    // The answer to one entry's resolver, the first time and on later changes. The entry is looked
    // up by the same four values Browsed stored it under, so an answer without an entry is
    // ignored.
    static void Resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char* name, const char* type, const char*,
                         const char*, const AvahiAddress* address, std::uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<TImpl*>(data);
        const auto entry = self->entries.find(TKey{interface, protocol, name, type});
        if (entry == self->entries.end())
            return;
        if (event != AVAHI_RESOLVER_FOUND || !address) {
            // Not answered in time: the entry stays, unseen, until the browser drops it.
            entry->second.found.reset();
            self->Update(name);
            return;
        }
        TFoundLesson lesson;
        lesson.name = name;
        lesson.port = port;
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        lesson.host = text;
        entry->second.ipv4 = address->proto == AVAHI_PROTO_INET;
        // For example, fe80::1 seen through eth0 becomes "fe80::1%eth0"; if the card's name cannot
        // be read, the address stays without it.
        if (!entry->second.ipv4 && lesson.host.rfind("fe80:", 0) == 0) {
            // A link-local address is one only together with its network card.
            char card[IF_NAMESIZE] = {};
            if (if_indextoname(static_cast<unsigned>(interface), card))
                lesson.host += std::string("%") + card;
        }
        std::vector<std::string> records;
        // A TXT text is counted bytes rather than a terminated string, so its length comes from
        // the list.
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item))
            records.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                                 avahi_string_list_get_size(item));
        ReadTxtRecords(records, lesson);
        entry->second.found = std::move(lesson);
        self->Update(name);
    }

    static void Browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type,
                        const char* domain, AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<TImpl*>(data);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            const TKey key{interface, protocol, name, type};
            // A second resolver under the same key would replace the only pointer to the first,
            // and Forget could then no longer free that one.
            if (self->entries.count(key))
                break;
            // The entry shows nothing yet: found stays empty, so Update passes over it and the
            // caller hears of the lesson only once it is resolved.
            TEntry& entry = self->entries[key];
            // Kept open: Avahi says again whenever the service's records change. The address is
            // asked over the protocol the service was seen on.
            entry.resolver =
                avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                           protocol, AvahiLookupFlags(0), &TImpl::Resolved, self);
            break;
        }
        case AVAHI_BROWSER_REMOVE:
            self->Forget(TKey{interface, protocol, name, type});
            break;
        case AVAHI_BROWSER_FAILURE:
            self->Set(TState::Unavailable,
                      AvahiProblem("поиск уроков прерван", avahi_client_errno(self->client)));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    static void ClientChanged(AvahiClient* c, AvahiClientState clientState, void* data) {
        auto* self = static_cast<TImpl*>(data);
        switch (clientState) {
        // In all three states the daemon answers. Browsing does not depend on this computer's own
        // host name, so unlike the announcer it need not wait for that to settle.
        case AVAHI_CLIENT_S_RUNNING:
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            if (!self->browser) {
                // Inside avahi_client_new the member is not set yet.
                self->client = c;
                self->browser =
                    avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, ServiceType,
                                              nullptr, AvahiLookupFlags(0), &TImpl::Browsed, self);
                if (self->browser)
                    self->Set(TState::Running, {});
                else
                    self->Set(TState::Unavailable,
                              AvahiProblem("Avahi не даёт искать уроки", avahi_client_errno(c)));
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            self->Set(TState::Starting, "avahi-daemon не запущен: уроки найдутся, когда он "
                                        "запустится");
            break;
        case AVAHI_CLIENT_FAILURE:
            if (avahi_client_errno(c) == AVAHI_ERR_DISCONNECTED) {
                // The client goes first, taking its browser and resolvers along; ForgetAll then
                // only drops the dead pointers. The callback hears of every removal before
                // NewClient can start a fresh search.
                avahi_client_free(c);
                self->client = nullptr;
                self->ForgetAll();
                self->Set(TState::Starting, "avahi-daemon не запущен: уроки найдутся, когда он "
                                            "запустится");
                self->NewClient();
            } else {
                self->Set(TState::Unavailable,
                          AvahiProblem("нет связи с avahi-daemon", avahi_client_errno(c)));
            }
            break;
        }
    }
};

TBrowser::TBrowser(TCallback callback) : impl_(std::make_unique<TImpl>()) {
    impl_->callback = std::move(callback);
    impl_->poll = avahi_threaded_poll_new();
    if (!impl_->poll) {
        impl_->Set(TState::Unavailable, "Avahi не запустил свой поток");
        return;
    }
    // As in the announcer, the callback has to be in place before this call, and the poll's thread
    // starts only after it.
    impl_->NewClient();
    if (avahi_threaded_poll_start(impl_->poll) < 0)
        impl_->Set(TState::Unavailable, "Avahi не запустил свой поток");
}

TBrowser::~TBrowser() {
    if (!impl_->poll)
        return;
    // Stopping joins the poll's thread: no callback runs after this.
    avahi_threaded_poll_stop(impl_->poll);
    // Frees the browser and its resolvers too. Lessons still known at this point get no Removed
    // event.
    if (impl_->client)
        avahi_client_free(impl_->client);
    avahi_threaded_poll_free(impl_->poll);
}

TState TBrowser::State() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

std::string TBrowser::Problem() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->problem;
}

std::vector<TFoundLesson> TBrowser::Lessons() const {
    std::lock_guard lock(impl_->mutex);
    // A copy made under the lock, in the order of the names because the map is sorted by them.
    std::vector<TFoundLesson> found;
    for (const auto& [name, lesson] : impl_->lessons)
        found.push_back(lesson);
    return found;
}

} // namespace DnsSd
