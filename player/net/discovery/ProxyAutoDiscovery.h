// ProxyAutoDiscovery: asks the local network for an RTMP proxy before a
// connection goes out. A DHCPINFORM carrying the player's vendor class and
// a request text (vendor-specific option 43) goes to UDP port 67 (by
// default) on the IPv4 broadcast address and the IPv6 all-nodes group; a
// listener thread per socket collects the acknowledgements that answer
// within the wait, and bestProxy picks one by its affinity.
//
// Threads: discover and bestProxy on the caller's thread, one "ZPAD"
// listener per socket whose send went out. The record list and the
// sockets are shared under one recursive lock; closing the sockets (under
// that lock) ends the listeners' receives. The destructor closes them and
// waits for both listeners.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/port/SocketAddress.h"

namespace tuvo {

class CorePlayer;

struct ProxyRecordExtra {
    std::string key;
    std::string value;
};

// One proxy a reply offered: it counts only with a host and a port.
struct ProxyRecord {
    std::string host;
    int32_t port = 0;
    int32_t timestamp = 0;
    int32_t wait = 0;
    int32_t affinity = 0;
    std::vector<ProxyRecordExtra> extras;
};

class ProxyAutoDiscovery {
public:
    static constexpr int32_t kDefaultPort = 67;
    static constexpr size_t kMaxRequestText = 255;
    static constexpr size_t kMaxDatagram = 1024;

    // player: its clock stamps the request (may be null: the process's
    // monotonic clock).
    explicit ProxyAutoDiscovery(CorePlayer* player);
    ~ProxyAutoDiscovery();
    ProxyAutoDiscovery(const ProxyAutoDiscovery&) = delete;
    ProxyAutoDiscovery& operator=(const ProxyAutoDiscovery&) = delete;

    // Where the request goes: the IPv4 and IPv6 destinations, numeric
    // ("255.255.255.255" and "ff02::1" unless set; an empty text sends no
    // request of that family).
    void setDestinations(std::string ipv4, std::string ipv6);
    // The destinations every discovery made later starts with (a test's
    // loopback responder instead of the local network). Any thread.
    static void setDefaultDestinations(std::string ipv4, std::string ipv6);

    // Sends the request, collects replies for up to waitMs (none when 0)
    // and closes the sockets.
    void discover(int32_t port, const std::string& uri, int32_t zone, int32_t waitMs);
    // Any thread: ends the wait of a discover now (its owner is going, or
    // has the replies it needs).
    void stopWaiting();
    // Closes the sockets and answers the record with the lowest affinity
    // (between equal ones, by a coin), or null when no reply offered one.
    const ProxyRecord* bestProxy();
    // Every record collected so far, in arrival order (a copy).
    std::vector<ProxyRecord> records();

    // The request text: "tag=zpadreq;timestamp=T;zone=Z;uri=U", cut to
    // kMaxRequestText bytes.
    static std::string requestText(int64_t timestampMs, int32_t zone, const std::string& uri);
    // A received datagram: the record it offers, or false when the reply is
    // malformed, foreign, not an acknowledgement or offers no proxy.
    static bool parseReply(const uint8_t* bytes, size_t length, ProxyRecord* out);

private:
    struct Listener;

    bool sendRequest(int family, const std::string& destination, int32_t port, const std::vector<uint8_t>& bytes);
    void listen(Listener* listener);
    // A datagram a listener received (under the lock): the record it
    // offers joins the collected ones.
    void handleReply(const uint8_t* bytes, size_t length);
    void closeSockets();

    CorePlayer* player_;
    std::string ipv4Destination_;
    std::string ipv6Destination_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<ProxyRecord> records_;
    // The wait of discover: ends early only by stopWaiting or the destructor.
    std::mutex waitLock_;
    std::condition_variable waitEvent_;
    bool woken_ = false;
    ProxyRecord chosen_;
};

}  // namespace tuvo
