/*
 * Holds the process-wide factory that makes the platform's HTTP connections, and the guard that
 * lets one tunnel request at a time use a connection.
 */
#include "player/net/transport/tunnel/TunnelHttpConnection.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tuvo {

namespace {

std::atomic<TunnelHttpFactory> platformFactory{nullptr};

constexpr auto kBusyNap = std::chrono::milliseconds(20);

}  // namespace

void setPlatformTunnelHttpFactory(TunnelHttpFactory factory) { platformFactory.store(factory); }

std::unique_ptr<TunnelHttpConnection> makeTunnelHttpConnection(int64_t readTimeoutMs) {
    TunnelHttpFactory factory = platformFactory.load();
    return factory ? factory(readTimeoutMs) : nullptr;
}

BusyFlagGuard::BusyFlagGuard(std::mutex& lock, bool& busy) : lock_(lock), busy_(busy) {
    for (;;) {
        {
            // Testing and setting the flag under one lock lets only one waiter claim it. The lock
            // is released before the nap, otherwise the holder's destructor could not clear the
            // flag.
            std::lock_guard<std::mutex> hold(lock_);
            if (!busy_) {
                busy_ = true;
                return;
            }
        }
        std::this_thread::sleep_for(kBusyNap);
    }
}

BusyFlagGuard::~BusyFlagGuard() {
    std::lock_guard<std::mutex> hold(lock_);
    busy_ = false;
}

}  // namespace tuvo
