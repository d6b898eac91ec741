// The HTTP connection that carries the RTMP tunnel's requests, as the
// platform makes it: synchronous POSTs from the tunnel's thread, one at a
// time, and blocking reads of their responses. A read that sees no bytes
// for the read time-out gives up (-1) and ends the request; close may come
// from another thread and ends whatever runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tuvo {

class TunnelHttpConnection {
public:
    static constexpr int64_t kDefaultReadTimeoutMs = 10000;

    virtual ~TunnelHttpConnection() = default;
    // POSTs body to http(s)://host:port/path (contentType when not empty);
    // true once the request went out (its response may still be on the
    // way), false when it could not be sent.
    virtual bool postRequest(const std::string& host, const std::string& path, int32_t port, const uint8_t* body,
                             size_t length, bool secure, const std::string& contentType) = 0;
    // The next bytes of the response's body (at most size): their count;
    // -1 at its end, on an error, or when nothing came for the time-out.
    virtual int64_t readResponse(uint8_t* buffer, size_t size) = 0;
    // The last response's status: 0 before one arrived, -1 after a failure.
    virtual int32_t status() = 0;
    // Its header lines ("Name: value" and CR LF each) and its Location.
    virtual std::string responseHeaders() = 0;
    virtual std::string location() = 0;
    // Any thread: ends the request in flight; later calls start afresh.
    virtual void close() = 0;
};

using TunnelHttpFactory = std::unique_ptr<TunnelHttpConnection> (*)(int64_t readTimeoutMs);
// The platform's connection (set once at start-up); without one no
// connection is made (null).
void setPlatformTunnelHttpFactory(TunnelHttpFactory factory);
std::unique_ptr<TunnelHttpConnection> makeTunnelHttpConnection(
    int64_t readTimeoutMs = TunnelHttpConnection::kDefaultReadTimeoutMs);

// Keeps two tunnel requests from overlapping on one connection: waits, in
// naps of 20 ms, until the shared busy flag is clear (read and set under
// the lock), and clears it again when it goes.
class BusyFlagGuard {
public:
    BusyFlagGuard(std::mutex& lock, bool& busy);
    ~BusyFlagGuard();
    BusyFlagGuard(const BusyFlagGuard&) = delete;
    BusyFlagGuard& operator=(const BusyFlagGuard&) = delete;

private:
    std::mutex& lock_;
    bool& busy_;
};

}  // namespace tuvo
