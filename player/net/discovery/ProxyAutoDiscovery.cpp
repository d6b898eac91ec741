/*
 * Sends one DHCP request over IPv4 and IPv6 and gathers the proxies offered in reply. discover
 * builds the bytes and hands them to sendRequest once per family, which starts a listener thread
 * for a socket that took them; listen passes datagrams through handleReply and parseReply into
 * records_. discover then sleeps until the time is up or stopWaiting is called, and closeSockets
 * tells the listeners to end. bestProxy chooses from records_, which is not emptied between calls
 * of discover. lock_ guards the listeners and records, waitLock_ only the wake flag.
 */
#include "player/net/discovery/ProxyAutoDiscovery.h"
#include "player/core/PlatformFactory.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/linux/port/PlatformRandom.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/net/discovery/DhcpMessage.h"

namespace tuvo {

namespace {

// The vendor classes a reply may name (the received option is compared
// over its own length).
constexpr const char* kReplyServices[] = {DhcpMessage::kServiceText, "Pellidor Zarvel Proxy Auto-Discovery"};
// How long a listener's receive waits before it looks at its stop flag
// again (closing the socket wakes it at once; this is the fallback).
constexpr int kReceiveSliceMs = 100;

bool namesOurService(const DhcpMessage::Option& o) {
    // The size is tested first, so memcmp stays inside the service text. A beginning of the text
    // is enough: the 14 bytes of "Korvani Zarvel" match, while a name longer than both texts does
    // not. Empty data would match too, but parse refuses options of length 0.
    for (const char* service : kReplyServices)
        if (o.data.size() <= std::strlen(service) && std::memcmp(o.data.data(), service, o.data.size()) == 0)
            return true;
    return false;
}

// Text that does not begin with a number gives 0, the same value as a field the reply left out.
int32_t decimal(const std::string& text) { return int32_t(std::strtol(text.c_str(), nullptr, 10)); }

void applyPair(ProxyRecord* r, const std::string& pair) {
    // Only the first '=' splits, so a value may contain more of them; a pair without one becomes a
    // key with an empty value.
    size_t eq = pair.find('=');
    std::string key = pair.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    if (key == "proxyinfo") {
        HostPort hp = splitHostPort(value.c_str());
        if (hp.hostBegin && hp.hostEnd > hp.hostBegin)
            r->host.assign(hp.hostBegin, hp.hostEnd);
        // An IPv6 literal is kept without its brackets (a host to connect to).
        if (r->host.size() > 2 && r->host.front() == '[' && r->host.back() == ']')
            r->host = r->host.substr(1, r->host.size() - 2);
        r->port = hp.port;
    } else if (key == "timestamp") {
        r->timestamp = decimal(value);
    } else if (key == "wait") {
        r->wait = decimal(value);
    } else if (key == "affinity") {
        r->affinity = decimal(value);
    } else {
        r->extras.push_back({key, value});
    }
}

int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Once its thread runs, only that thread closes the descriptor; other threads may just shut it
// down. A descriptor of -1 means it is closed already.
struct ProxyAutoDiscovery::Listener {
    int descriptor = -1;
    std::atomic<bool> stop{false};
    // Touches no collected object, so it runs outside the heap.
    std::thread thread;
};

namespace {

std::mutex defaultsLock;
std::string defaultIpv4 = "255.255.255.255";
std::string defaultIpv6 = "ff02::1";

}  // namespace

ProxyAutoDiscovery::ProxyAutoDiscovery(CorePlayer* player) : player_(player) {
    std::lock_guard<std::mutex> hold(defaultsLock);
    ipv4Destination_ = defaultIpv4;
    ipv6Destination_ = defaultIpv6;
}

void ProxyAutoDiscovery::setDefaultDestinations(std::string ipv4, std::string ipv6) {
    std::lock_guard<std::mutex> hold(defaultsLock);
    defaultIpv4 = std::move(ipv4);
    defaultIpv6 = std::move(ipv6);
}

ProxyAutoDiscovery::~ProxyAutoDiscovery() {
    closeSockets();
    stopWaiting();
    // The joins run without lock_ held: a listener takes that lock on its way out, so joining
    // under it would deadlock.
    for (auto& l : listeners_)
        if (l->thread.joinable())
            l->thread.join();
}

void ProxyAutoDiscovery::stopWaiting() {
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        // Set under the lock so that discover cannot find the flag false and then miss the
        // notification just before it sleeps.
        woken_ = true;
    }
    waitEvent_.notify_all();
}

void ProxyAutoDiscovery::setDestinations(std::string ipv4, std::string ipv6) {
    ipv4Destination_ = std::move(ipv4);
    ipv6Destination_ = std::move(ipv6);
}

std::string ProxyAutoDiscovery::requestText(int64_t timestampMs, int32_t zone, const std::string& uri) {
    // The cast keeps the low 32 bits, so the number wraps and can be negative: 1700000000000 is
    // sent as -807049216.
    std::string text = "tag=zpadreq;timestamp=" + std::to_string(int32_t(timestampMs)) +
                       ";zone=" + std::to_string(zone) + ";uri=" + uri;
    if (text.size() > kMaxRequestText)
        text.resize(kMaxRequestText);
    return text;
}

bool ProxyAutoDiscovery::parseReply(const uint8_t* bytes, size_t length, ProxyRecord* out) {
    std::optional<DhcpMessage> m = DhcpMessage::parse(bytes, length);
    if (!m || m->op() != 2)
        return false;
    const DhcpMessage::Option* vendor = m->findOption(kDhcpVendorClass);
    const DhcpMessage::Option* type = m->findOption(kDhcpMessageType);
    const DhcpMessage::Option* info = m->findOption(kDhcpVendorSpecific);
    if (!vendor || !namesOurService(*vendor) || !type || type->data.size() != 1 || type->data[0] != kDhcpAcknowledge ||
        !info || info->data.empty())
        return false;
    std::string text(info->data.begin(), info->data.end());
    size_t semi = text.find(';');
    if (text.substr(0, semi) != "tag=zpadresp")
        return false;
    ProxyRecord r;
    while (semi != std::string::npos) {
        size_t from = semi + 1;
        semi = text.find(';', from);
        std::string pair = text.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        if (!pair.empty())
            applyPair(&r, pair);
    }
    // A proxy needs a host and a port of its own (no port is no proxy).
    if (r.host.empty() || r.port <= 0)
        return false;
    *out = std::move(r);
    return true;
}

bool ProxyAutoDiscovery::sendRequest(int family, const std::string& destination, int32_t port,
                                     const std::vector<uint8_t>& bytes) {
    if (destination.empty())
        return false;
    int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int on = 1;
    // Linux refuses to send to a broadcast address unless the socket has this option.
    if (family == AF_INET)
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    bool sent = false;
    for (const SocketAddress& to : SocketAddress::resolveNumeric(destination.c_str(), port, SOCK_DGRAM, family)) {
        ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0, to.raw(), to.rawLength());
        if (n == ssize_t(bytes.size())) {
            sent = true;
            break;
        }
    }
    if (!sent) {
        ::close(fd);
        return false;
    }
    auto l = std::make_unique<Listener>();
    l->descriptor = fd;
    Listener* raw = l.get();
    // Taken before the thread starts, so the listener can neither record a reply nor close its
    // socket until raw->thread is set. raw stays valid when listeners_ grows, since the vector
    // moves only the owning pointers.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.push_back(std::move(l));
    try {
        raw->thread = std::thread([this, raw] {
            pthread_setname_np(pthread_self(), "ZPAD");
            listen(raw);
        });
    } catch (const std::system_error&) {
        ::close(raw->descriptor);
        // The entry stays in listeners_; the -1 and the thread that never started make
        // closeSockets and the destructor pass over it.
        raw->descriptor = -1;
        return false;
    }
    return true;
}

void ProxyAutoDiscovery::listen(Listener* l) {
    for (;;) {
        if (l->stop.load(std::memory_order_acquire))
            break;
        pollfd p{l->descriptor, POLLIN, 0};
        int ready = ::poll(&p, 1, kReceiveSliceMs);
        // A timeout or a signal only leads back to the stop check; lock_ is not held while
        // waiting, so other threads can get in.
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0)
            break;
        uint8_t datagram[kMaxDatagram];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = ::recvfrom(l->descriptor, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from),
                               &fromLength);
        if (n < 1)
            break;
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // Checked again under the lock, because closeSockets may have run between the poll and
        // here. Once closeSockets has returned, no listener adds a record.
        if (l->stop.load(std::memory_order_acquire))
            break;
        // The sender hears a single zero byte: its reply arrived.
        int off = 0;
        setsockopt(l->descriptor, SOL_SOCKET, SO_BROADCAST, &off, sizeof off);
        uint8_t zero = 0;
        ::sendto(l->descriptor, &zero, 1, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        handleReply(datagram, size_t(n));
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ::close(l->descriptor);
    // Closed and cleared under one hold of lock_, so closeSockets cannot shut down a number the
    // system has since given to another file.
    l->descriptor = -1;
}

void ProxyAutoDiscovery::handleReply(const uint8_t* bytes, size_t length) {
    ProxyRecord r;
    if (parseReply(bytes, length, &r))
        records_.push_back(std::move(r));
}

void ProxyAutoDiscovery::closeSockets() {
    // bestProxy calls this with lock_ already held, which is why the mutex is recursive. It does
    // not wait for the threads to finish; the destructor does that.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& l : listeners_) {
        l->stop.store(true, std::memory_order_release);
        // Wakes the listener's poll; the listener closes its descriptor.
        if (l->descriptor >= 0)
            ::shutdown(l->descriptor, SHUT_RDWR);
    }
}

void ProxyAutoDiscovery::discover(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs) {
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        // Clears what an earlier stopWaiting left behind, which would otherwise end this wait at
        // once.
        woken_ = false;
    }
    DhcpMessage request = DhcpMessage::requestTemplate(1);
    uint8_t inform = kDhcpInform;
    uint8_t wanted = kDhcpVendorSpecific;
    request.addOption(kDhcpMessageType, &inform, 1);
    request.addOption(kDhcpParameterRequest, &wanted, 1);
    int64_t now = player_ ? int64_t(player_->platform().currentTimeMs()) : monotonicMs();
    request.addOption(kDhcpVendorSpecific, requestText(now, zone, uri));
    std::vector<uint8_t> bytes = request.serialize();
    bool v4 = sendRequest(AF_INET, ipv4Destination_, port, bytes);
    bool v6 = sendRequest(AF_INET6, ipv6Destination_, port, bytes);
    // Without a listener there is nothing to wait for. An arriving reply does not end the wait, so
    // it lasts the full waitMs unless stopWaiting sets woken_; the predicate ignores spurious
    // wakeups.
    if (waitMs > 0 && (v4 || v6)) {
        std::unique_lock<std::mutex> hold(waitLock_);
        waitEvent_.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return woken_; });
    }
    closeSockets();
}

std::vector<ProxyRecord> ProxyAutoDiscovery::records() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return records_;
}

const ProxyRecord* ProxyAutoDiscovery::bestProxy() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Stopping the listeners first makes the list final before the choice.
    closeSockets();
    const ProxyRecord* best = nullptr;
    for (const ProxyRecord& r : records_) {
        // With affinities 5, 3 and 9 the 5 is taken first, the 3 replaces it and the 9 is skipped.
        // A reply that named no affinity counts as 0 and so beats positive ones.
        if (best && r.affinity > best->affinity)
            continue;
        if (best && r.affinity == best->affinity) {
            // An odd byte lets the later record win; if no random byte can be had, coin stays 0
            // and the earlier one is kept.
            uint8_t coin = 0;
            fillRandomBytes(&coin, 1);
            if (!(coin & 1))
                continue;
        }
        best = &r;
    }
    if (!best)
        return nullptr;
    // The caller gets a pointer to this copy, so later growth of records_ cannot invalidate it;
    // the next successful bestProxy overwrites it.
    chosen_ = *best;
    return &chosen_;
}

}  // namespace tuvo
