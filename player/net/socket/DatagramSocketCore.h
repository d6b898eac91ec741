// DatagramSocketCore: one UDP descriptor and the thread that receives its
// datagrams ("Datagram socket"). Binds, connects and sends run on the main
// thread; the thread waits at most 100 ms at a time for a datagram (so
// that it sees a stop in time) and posts each non-empty one, copied, to
// the owning player, where the listener turns it into an event.
//
// Threads: the receive thread reads only the descriptor and the stop
// flag; the owner stops and joins it before it closes the descriptor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/port/SocketAddress.h"
#include "player/core/NetworkASyncObject.h"

namespace tuvo {

class TSafeThread;

// What a datagram socket's owner hears.
class DatagramListener {
public:
    virtual void onDatagram(const uint8_t* bytes, uint32_t count, const SocketAddress& from,
                            const SocketAddress& to) = 0;
    // A send failed later than its call could tell (a datagram too long
    // for the path): the error id.
    virtual void onDatagramError(int32_t errorId) = 0;
    // The core is being deleted while the listener still held it.
    virtual void onDatagramCoreGone() = 0;

protected:
    // Not deleted through this interface (the owner is a collected object).
    ~DatagramListener() = default;
};

// What a send answers.
enum DatagramSendResult : int32_t {
    kDatagramSent = 0,
    kDatagramTooLong = 1,
    kDatagramFailed = 2,
};

class DatagramSocketCore final : public NetworkASyncObject {
public:
    static constexpr uint32_t kMaxDatagramBytes = 65536;

    DatagramSocketCore(CorePlayer* player, DatagramListener* listener);
    ~DatagramSocketCore() override;

    bool hasDescriptor() const { return descriptor_ >= 0; }
    // The first address a new descriptor binds to (IPv6 addresses only as
    // IPv6); false when none does or a descriptor exists.
    bool bind(const std::vector<SocketAddress>& addresses);
    bool connect(const std::vector<SocketAddress>& addresses);
    // Starts the receive thread unless it runs; false when it cannot.
    bool startReceiving();
    // To the first address that takes it, or to the connected peer
    // without addresses.
    DatagramSendResult send(const uint8_t* data, uint32_t count, const std::vector<SocketAddress>& addresses);
    // The owner lets go: released, the thread stopped and joined, the
    // descriptor closed; nothing more reaches the listener.
    void closeForOwner();
    void shutdown() override { stopReceiving(); }

    SocketAddress localAddress() const;
    SocketAddress remoteAddress() const;

    // Main thread: a received datagram or a late error.
    void deliverDatagram(const uint8_t* bytes, uint32_t count, const SocketAddress& from, const SocketAddress& to);
    void deliverError(int32_t errorId);
    // Posts a late error to the player (a datagram too long).
    void postError(int32_t errorId);

    // Sends once through a temporary socket with SO_BROADCAST on: to the
    // IPv4 address as given, or for IPv6 to the all-nodes group ff02::1 at
    // the address's port. The bytes sent, -1 on failure.
    static int64_t sendBroadcast(const uint8_t* data, uint32_t count, const SocketAddress& address);

private:
    void receiveLoop();
    void stopReceiving();

    DatagramListener* listener_;
    int descriptor_ = -1;
    std::unique_ptr<TSafeThread> thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace tuvo
