// ServerSocketCore: a listening TCP descriptor and the thread that accepts
// its connections ("Server socket"). The descriptor is bound and put to
// listen on the main thread; the thread waits for connections (a poll of
// at most 100 ms, so that it sees a stop in time), accepts each and posts
// the new descriptor to the owning player, where the listener wraps it in
// a connected socket. An accept that fails for want of a descriptor (or
// of kernel memory) is tried again after a wait that grows to half a
// second, and reported on standard error once for each run of failures.
//
// Threads: the accept thread reads only the descriptor, its local address
// (set before the thread starts) and the stop flag;
// the owner stops and joins it before the descriptor is closed, so the
// descriptor is never closed under a running poll. An accepted descriptor
// whose message is dropped (the core was released meanwhile) is closed by
// the message.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/linux/port/SocketAddress.h"
#include "player/core/NetworkASyncObject.h"

namespace tuvo {

class TSafeThread;

// What a server socket's owner hears.
class ServerSocketListener {
public:
    // A connection was accepted; the listener owns the descriptor.
    virtual void onAccepted(int descriptor) = 0;
    // The core is being deleted while the listener still held it.
    virtual void onServerCoreGone() = 0;

protected:
    // Not deleted through this interface (the owner is a collected object).
    ~ServerSocketListener() = default;
};

class ServerSocketCore final : public NetworkASyncObject {
public:
    ServerSocketCore(CorePlayer* player, ServerSocketListener* listener);
    ~ServerSocketCore() override;

    // Binds a new descriptor to the address (IPv6 only for an IPv6
    // address); false when it fails or a descriptor exists.
    bool bind(const SocketAddress& address);
    // Listens and starts the accept thread; false when that fails.
    bool listen(int32_t backlog);
    // The owner lets go: the core is released, the thread stopped and
    // joined, the descriptor closed; nothing more reaches the listener.
    void closeForOwner();
    void shutdown() override { stopAccepting(); }
    SocketAddress localAddress() const { return local_; }

    // The accepted descriptor reaches the main thread.
    void deliverAccepted(int descriptor);

private:
    void acceptLoop();
    void stopAccepting();

    ServerSocketListener* listener_;
    int descriptor_ = -1;
    int32_t backlog_ = 0;
    SocketAddress local_;
    std::unique_ptr<TSafeThread> thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace tuvo
