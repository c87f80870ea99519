// SPDX-License-Identifier: GPL-3.0-or-later
// DNS-SD over Windows' own mDNS (dnsapi.dll, Windows 10 and later): DnsServiceRegister announces,
// DnsServiceBrowse and DnsServiceResolve find. The functions are looked up when first needed
// rather than linked, so that the program still starts where they are missing (an older Windows,
// Wine), and says there that nothing is announced. The system calls back on threads of its pool;
// the browser hands what they bring to a thread of its own, which resolves and calls the caller.

#include "lesson/dnssd/DnsSd.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <windns.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#ifndef DNS_REQUEST_PENDING
// Windows' SDK has it in winerror.h; MinGW's headers lack it.
#define DNS_REQUEST_PENDING 9506L
#endif

namespace DnsSd {

namespace {

using TConstructInstance = decltype(&DnsServiceConstructInstance);
using TFreeInstance = decltype(&DnsServiceFreeInstance);
using TRegister = decltype(&DnsServiceRegister);
using TDeRegister = decltype(&DnsServiceDeRegister);
using TBrowse = decltype(&DnsServiceBrowse);
using TBrowseCancel = decltype(&DnsServiceBrowseCancel);
using TResolve = decltype(&DnsServiceResolve);
using TFree = decltype(&DnsFree);

// The functions of dnsapi.dll used here, each null where the system lacks it. Callers check
// Complete() before using any of them, so announcing and browsing are either wholly there or
// wholly absent.
struct TDnsApi {
    TConstructInstance constructInstance = nullptr;
    TFreeInstance freeInstance = nullptr;
    TRegister registerService = nullptr;
    TDeRegister deRegister = nullptr;
    TBrowse browse = nullptr;
    TBrowseCancel browseCancel = nullptr;
    TResolve resolve = nullptr;
    TFree free = nullptr;

    bool Complete() const {
        return constructInstance && freeInstance && registerService && deRegister && browse &&
               browseCancel && resolve && free;
    }
};

// Leaves function null when the module has no such name. The cast is unchecked, so the name and
// the pointer's type must belong to the same function.
template <typename T> void Find(HMODULE module, const char* name, T& function) {
    // A function's address as GetProcAddress gives it, turned into its own type.
    function = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const TDnsApi& DnsApi() {
    // Looked up once, on the first call, and safely so from several threads, as C++ guarantees for
    // a local static. The module is never freed, which keeps the pointers valid until the program
    // ends.
    static const TDnsApi api = [] {
        TDnsApi found;
        // Searches the system directory alone, so a dnsapi.dll lying beside the program is not
        // picked up.
        HMODULE module = LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            return found;
        Find(module, "DnsServiceConstructInstance", found.constructInstance);
        Find(module, "DnsServiceFreeInstance", found.freeInstance);
        Find(module, "DnsServiceRegister", found.registerService);
        Find(module, "DnsServiceDeRegister", found.deRegister);
        Find(module, "DnsServiceBrowse", found.browse);
        Find(module, "DnsServiceBrowseCancel", found.browseCancel);
        Find(module, "DnsServiceResolve", found.resolve);
        Find(module, "DnsFree", found.free);
        return found;
    }();
    return api;
}

const char* const NoDnsSd = "в этой Windows нет DNS-SD (он есть в Windows 10 и новее): урок "
                            "доступен по адресу";

// UTF-8 to UTF-16 in two calls: the first only measures, the second fills. The empty text is
// handled apart because MultiByteToWideChar treats a length of zero as an error.
std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

// The way back, with null read as empty. A length of -1 makes Windows count the terminating zero
// too, so it is cut off afterwards: "abc" measures 4 and is resized to 3. A failed conversion
// measures 0 and gives an empty text.
std::string Narrow(const wchar_t* text) {
    if (!text || !*text)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length > 0 ? length - 1 : 0));
    return narrow;
}

std::string StatusProblem(const char* what, DWORD status) {
    return std::string(what) + ": код " + std::to_string(status);
}

// "name._viradava._tcp.local" -> "name".
std::string InstanceLabel(const std::string& instance) {
    // The tail is removed only when something is left before it, so the result is never made empty
    // here; a text with another ending comes back whole. The comparison is exact, letter case
    // included.
    const std::string tail = std::string(".") + ServiceType + ".local";
    if (instance.size() > tail.size() &&
        instance.compare(instance.size() - tail.size(), tail.size(), tail) == 0)
        return instance.substr(0, instance.size() - tail.size());
    return instance;
}

std::string Ip4Text(const IP4_ADDRESS& address) {
    // IP4_ADDRESS holds the address in network order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// Writes all eight groups without the "::" shortening, so fe80::1 comes out as
// "fe80:0:0:0:0:0:0:1", which is an equally valid form.
std::string Ip6Text(const IP6_ADDRESS& address) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int group = 0; group < 8; ++group) {
        if (group > 0)
            text += ':';
        const unsigned value =
            (unsigned(address.IP6Byte[2 * group]) << 8) | unsigned(address.IP6Byte[2 * group + 1]);
        // Leading zeros are skipped within a group: 0x0db8 gives "db8". The last digit is written
        // in any case, so a group of zero gives "0" rather than nothing.
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (value >> shift) & 15;
            if (digit || started || shift == 0) {
                text += digits[digit];
                started = true;
            }
        }
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The announcer

struct TAnnouncer::TImpl {
    // The texts and the request live here, on the heap, and not in the constructor, because the
    // system works with the request after the constructor has returned.
    std::wstring instanceName;
    std::wstring hostName;
    std::vector<std::wstring> keys;
    std::vector<std::wstring> values;
    PDNS_SERVICE_INSTANCE instance = nullptr;
    DNS_SERVICE_REGISTER_REQUEST request{};
    // Fixed before the registration starts; Completed copies it to announced on success.
    std::string name;

    std::mutex mutex;
    std::condition_variable changed;
    TState state = TState::Starting;
    std::string announced;
    std::string problem;
    // Counts the calls of Completed, so that the destructor can tell whether the answer it waits
    // for has come.
    int completions = 0;

    // Runs on a thread of the system's pool. Withdrawing goes through the same request, so its
    // answer arrives here as well, and the destructor waits on the count.
    static VOID WINAPI Completed(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE done) {
        auto* self = static_cast<TImpl*>(context);
        // The instance handed to the callback is the callback's to free; it is not the one the
        // constructor made.
        if (done)
            DnsApi().freeInstance(done);
        std::lock_guard lock(self->mutex);
        ++self->completions;
        if (status == ERROR_SUCCESS) {
            self->state = TState::Running;
            self->announced = self->name;
            self->problem.clear();
        } else {
            self->state = TState::Unavailable;
            self->announced.clear();
            self->problem = StatusProblem("урок не объявлен", status);
        }
        self->changed.notify_all();
    }
};

// Each early return leaves instance null, which tells the destructor that nothing was registered.
// Until registerService is called no other thread knows this object, so the fields are set without
// the lock.
TAnnouncer::TAnnouncer(TAnnouncement announcement) : impl_(std::make_unique<TImpl>()) {
    TImpl& impl = *impl_;
    const TDnsApi& api = DnsApi();
    if (!api.Complete()) {
        impl.state = TState::Unavailable;
        impl.problem = NoDnsSd;
        return;
    }
    impl.name = ServiceName(announcement);
    impl.instanceName = Wide(impl.name + "." + ServiceType + ".local");
    wchar_t computer[256] = {};
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, computer, &size)) {
        impl.state = TState::Unavailable;
        impl.problem = StatusProblem("имя компьютера не прочитано", GetLastError());
        return;
    }
    impl.hostName = std::wstring(computer) + L".local";
    std::vector<PCWSTR> keyPointers;
    std::vector<PCWSTR> valuePointers;
    for (const std::string& record : TxtRecords(announcement)) {
        // The first equals sign divides the record, so a title may hold others: "title=a=b" gives
        // the key "title" and the value "a=b". TxtRecords puts the sign into every record, so it
        // is always found.
        const std::size_t equals = record.find('=');
        impl.keys.push_back(Wide(record.substr(0, equals)));
        impl.values.push_back(Wide(record.substr(equals + 1)));
    }
    // A second loop, because the pointers may be taken only when both vectors have stopped
    // growing. A short string keeps its text inside itself, and a growing vector moves its
    // strings, which would leave earlier pointers dangling.
    for (std::size_t i = 0; i < impl.keys.size(); ++i) {
        keyPointers.push_back(impl.keys[i].c_str());
        valuePointers.push_back(impl.values[i].c_str());
    }
    impl.instance = api.constructInstance(
        impl.instanceName.c_str(), impl.hostName.c_str(), nullptr, nullptr, announcement.port, 0, 0,
        static_cast<DWORD>(keyPointers.size()), keyPointers.data(), valuePointers.data());
    if (!impl.instance) {
        impl.state = TState::Unavailable;
        impl.problem = "урок не объявлен: Windows не приняла его запись";
        return;
    }
    impl.request.Version = DNS_QUERY_REQUEST_VERSION1;
    // Zero stands for all network interfaces.
    impl.request.InterfaceIndex = 0;
    impl.request.pServiceInstance = impl.instance;
    impl.request.pRegisterCompletionCallback = &TImpl::Completed;
    // Completed gets this address back as its context, so the object must not go away while an
    // answer is due.
    impl.request.pQueryContext = &impl;
    const DWORD status = api.registerService(&impl.request, nullptr);
    // Any other status means the request was not taken and no answer will come. Clearing
    // pServiceInstance then tells the destructor to free the instance without withdrawing
    // anything.
    if (status != DNS_REQUEST_PENDING) {
        impl.state = TState::Unavailable;
        impl.problem = StatusProblem("урок не объявлен", status);
        impl.request.pServiceInstance = nullptr;
    }
}

TAnnouncer::~TAnnouncer() {
    TImpl& impl = *impl_;
    if (!impl.instance)
        return;
    // Still set only if the registration was accepted. Two waits of at most three seconds each
    // follow, so destruction can take up to about six.
    if (impl.request.pServiceInstance) {
        std::unique_lock lock(impl.mutex);
        // The registration's own completion first, then the withdrawal's: the system holds the
        // request until both have come.
        impl.changed.wait_for(lock, std::chrono::seconds(3), [&] { return impl.completions > 0; });
        // The count is taken before the withdrawal is asked for, so that an answer arriving before
        // the wait begins is still noticed.
        const int before = impl.completions;
        // Released around the call because Completed takes the same mutex.
        lock.unlock();
        const DWORD status = DnsApi().deRegister(&impl.request, nullptr);
        lock.lock();
        if (status == DNS_REQUEST_PENDING &&
            !impl.changed.wait_for(lock, std::chrono::seconds(3),
                                   [&] { return impl.completions > before; })) {
            // The system still holds the request: it keeps what it points at.
            lock.unlock();
            static_cast<void>(impl_.release());
            return;
        }
    }
    // Reached when nothing was registered, when the withdrawal was refused at once, or when its
    // answer has come.
    DnsApi().freeInstance(impl.instance);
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
    // Called by Run on the browser's own thread with the mutex released; may be empty.
    TCallback callback;
    std::wstring query = Wide(std::string(ServiceType) + ".local");
    DNS_SERVICE_BROWSE_REQUEST request{};
    DNS_SERVICE_CANCEL cancel{};
    // Set once the system has accepted the search. The destructor then cancels the search and
    // gives this object up instead of freeing it.
    bool browsing = false;

    // What the system's threads bring, for the browser's thread.
    struct TWork {
        // Three kinds of work share this struct: removed, a service that left; resolved filled, an
        // answer to store; neither, a name still to be resolved.
        bool removed = false;
        std::string instance;
        std::optional<TFoundLesson> resolved;
    };
    // Guards the fields from work to lessons, which the system's threads, the browser's thread and
    // the callers share.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TWork> work;
    bool stopping = false;
    // Resolutions asked for and not yet answered; the destructor waits for it to reach zero.
    int resolving = 0;
    TState state = TState::Starting;
    std::string problem;
    std::map<std::string, TFoundLesson> lessons;
    std::thread thread;

    // One resolution's own data. The system keeps pointers into it until the answer, so it is
    // allocated apart and deleted by Resolved, or by Resolve if the request is refused.
    struct TResolveContext {
        TImpl* impl;
        std::wstring queryName;
        DNS_SERVICE_RESOLVE_REQUEST request{};
        DNS_SERVICE_CANCEL cancel{};
    };

    void Push(TWork item) {
        std::lock_guard lock(mutex);
        work.push_back(std::move(item));
        changed.notify_all();
    }

    // Runs on a system thread and only queues names, leaving the resolving and the caller's
    // callback to Run.
    static VOID WINAPI Browsed(PVOID context, PDNS_QUERY_RESULT result) {
        auto* self = static_cast<TImpl*>(context);
        if (!result)
            return;
        // A cancelled search is no problem to report: the destructor's own cancel ends that way.
        if (result->QueryStatus != ERROR_SUCCESS && result->QueryStatus != ERROR_CANCELLED) {
            std::lock_guard lock(self->mutex);
            self->problem = StatusProblem("поиск уроков прерван", result->QueryStatus);
        }
        for (PDNS_RECORD record = result->pQueryRecords; record; record = record->pNext) {
            // Only PTR records name a service instance; others may come along in the same answer
            // and are passed over.
            if (record->wType != DNS_TYPE_PTR)
                continue;
            TWork item;
            item.instance = Narrow(reinterpret_cast<const wchar_t*>(record->Data.PTR.pNameHost));
            // A record that lives no longer says the service left.
            item.removed = record->dwTtl == 0;
            self->Push(std::move(item));
        }
        // The records belong to the callback. Narrow has copied the names out, so the whole list
        // can go.
        if (result->pQueryRecords)
            DnsApi().free(result->pQueryRecords, DnsFreeRecordList);
    }

    static VOID WINAPI Resolved(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance) {
        auto* resolve = static_cast<TResolveContext*>(context);
        TImpl* self = resolve->impl;
        TWork item;
        // The name asked for, not the one in the answer, so that the lesson gets the same key as a
        // later removal, which also goes through InstanceLabel.
        item.instance = Narrow(resolve->queryName.c_str());
        // A failed answer, or one without any address, leaves resolved empty; nothing is queued
        // then, and what was known of the lesson stays as it is.
        if (status == ERROR_SUCCESS && instance && (instance->ip4Address || instance->ip6Address)) {
            TFoundLesson lesson;
            lesson.name = InstanceLabel(item.instance);
            lesson.port = instance->wPort;
            lesson.host = instance->ip4Address ? Ip4Text(*instance->ip4Address)
                                               : Ip6Text(*instance->ip6Address);
            std::vector<std::string> records;
            // Put back into "key=value" form, so that ReadTxtRecords serves both systems.
            for (DWORD i = 0; i < instance->dwPropertyCount; ++i)
                records.push_back(Narrow(instance->keys[i]) + "=" + Narrow(instance->values[i]));
            ReadTxtRecords(records, lesson);
            item.resolved = std::move(lesson);
        }
        if (instance)
            DnsApi().freeInstance(instance);
        // The context goes before the lock is taken; self was read from it earlier for that
        // reason.
        delete resolve;
        std::lock_guard lock(self->mutex);
        // Queuing the answer and lowering the count happen under one lock, so the destructor never
        // sees the count fall while this call has still to queue something.
        if (item.resolved)
            self->work.push_back(std::move(item));
        --self->resolving;
        self->changed.notify_all();
    }

    void Resolve(const std::string& instance) {
        auto* context = new TResolveContext{this, Wide(instance)};
        context->request.Version = DNS_QUERY_REQUEST_VERSION1;
        // Points into the context's own string, so it is set only now that the context has its
        // final address.
        context->request.QueryName = context->queryName.data();
        context->request.pResolveCompletionCallback = &TImpl::Resolved;
        context->request.pQueryContext = context;
        {
            // Counted before the request, since the answer can arrive on another thread before the
            // call returns and lowers the count itself.
            std::lock_guard lock(mutex);
            ++resolving;
        }
        // A refused request gets no answer, so the context and the count are put right here
        // instead of in Resolved.
        if (DnsApi().resolve(&context->request, &context->cancel) != DNS_REQUEST_PENDING) {
            delete context;
            std::lock_guard lock(mutex);
            --resolving;
        }
    }

    // The browser's thread: takes one piece of work at a time and is the only place that changes
    // lessons. A new name goes round twice, first to be resolved, then, queued again by Resolved,
    // to be stored.
    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !work.empty(); });
            // Checked before the queue, so whatever is still queued at the end is dropped without
            // an event.
            if (stopping)
                return;
            TWork item = std::move(work.front());
            work.pop_front();
            const std::string name =
                item.resolved ? item.resolved->name : InstanceLabel(item.instance);
            std::optional<TBrowseEvent> event;
            const auto known = lessons.find(name);
            // A service announced again is resolved again; if its fields are the same, neither
            // branch below makes an event.
            if (item.removed) {
                if (known != lessons.end()) {
                    event = TBrowseEvent{TBrowseEvent::TKind::Removed, known->second};
                    lessons.erase(known);
                }
            } else if (item.resolved) {
                if (known == lessons.end()) {
                    lessons.emplace(name, *item.resolved);
                    event = TBrowseEvent{TBrowseEvent::TKind::Added, *item.resolved};
                } else if (!(known->second == *item.resolved)) {
                    known->second = *item.resolved;
                    event = TBrowseEvent{TBrowseEvent::TKind::Changed, *item.resolved};
                }
            } else {
                // Resolve locks the mutex itself, so it has to be free here. The iterator known is
                // not used again after this.
                lock.unlock();
                Resolve(item.instance);
                lock.lock();
                continue;
            }
            if (event && callback) {
                // Released so that the callback can call Lessons(), State() or Problem(). The
                // event holds its own copy of the lesson, so later changes to the map do not reach
                // it.
                lock.unlock();
                callback(*event);
                lock.lock();
            }
        }
    }
};

TBrowser::TBrowser(TCallback callback) : impl_(std::make_unique<TImpl>()) {
    TImpl& impl = *impl_;
    impl.callback = std::move(callback);
    if (!DnsApi().Complete()) {
        impl.state = TState::Unavailable;
        impl.problem = NoDnsSd;
        return;
    }
    // Started before the search, so there is a thread to take the first names. The reference stays
    // good because the object is on the heap, wherever the pointer to it moves.
    impl.thread = std::thread([&impl] { impl.Run(); });
    // Version 2 goes with pBrowseCallbackV2, whose callback gets a whole query result.
    impl.request.Version = DNS_QUERY_REQUEST_VERSION2;
    impl.request.InterfaceIndex = 0;
    impl.request.QueryName = impl.query.c_str();
    impl.request.pBrowseCallbackV2 = &TImpl::Browsed;
    impl.request.pQueryContext = &impl;
    const DNS_STATUS status = DnsApi().browse(&impl.request, &impl.cancel);
    std::lock_guard lock(impl.mutex);
    // If the search is refused, the thread stays and waits with an empty queue until the
    // destructor stops it.
    if (status == DNS_REQUEST_PENDING) {
        impl.browsing = true;
        impl.state = TState::Running;
    } else {
        impl.state = TState::Unavailable;
        impl.problem = StatusProblem("поиск уроков не начат", status);
    }
}

TBrowser::~TBrowser() {
    TImpl& impl = *impl_;
    // Cancelled first, so that fewer new names arrive while the rest winds down.
    if (impl.browsing)
        DnsApi().browseCancel(&impl.cancel);
    bool settled = true;
    {
        std::unique_lock lock(impl.mutex);
        impl.stopping = true;
        impl.changed.notify_all();
        // Resolutions under way call back into this object: wait for them to end.
        settled = impl.changed.wait_for(lock, std::chrono::seconds(5),
                                        [&] { return impl.resolving == 0; });
    }
    // After the join no event reaches the caller. This is also why the callback must not destroy
    // the browser: the thread would be joining itself. Where DNS-SD is missing there is no thread
    // to join.
    if (impl.thread.joinable())
        impl.thread.join();
    if (!settled || impl.browsing) {
        // The system may still call back with this object's address: it stays, unused. (A
        // cancelled browse gives no sign that its last callback has run.)
        static_cast<void>(impl_.release());
    }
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
    // Copied under the lock, in the order of the names, since the map is sorted by them.
    std::vector<TFoundLesson> found;
    for (const auto& [name, lesson] : impl_->lessons)
        found.push_back(lesson);
    return found;
}

} // namespace DnsSd
