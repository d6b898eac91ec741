// TunnelRequestPump: the RTMP tunnel's requests carried by the platform's
// synchronous HTTP connection (TunnelHttpConnection, which also takes the
// platform's proxy settings) on a thread of their own, so that the main
// thread never waits for the network. The tunnel has one request in
// flight at a time: the main thread submits it and, at a later poll, takes
// its response once the whole of it has come.
//
// Threads: submit, takeResult, sendLast and the destructor on the main
// thread; the requests on the pump's thread. The request, the result and
// the flags are shared under one lock. The destructor ends the request in
// flight (its result is dropped), lets a last request of sendLast go out
// (waiting at most kLastRequestWaitMs for it) and joins the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/net/transport/tunnel/RtmptTunnel.h"
#include "player/net/transport/tunnel/TunnelHttpConnection.h"

namespace tuvo {

class TunnelRequestPump {
public:
    static constexpr int64_t kLastRequestWaitMs = 2000;

    // A response as the connection read it: status -1 when the request
    // could not be sent or its response failed.
    struct Result {
        int32_t status = 0;
        std::string headers;
        std::vector<uint8_t> body;
    };

    // secure: the requests go over HTTPS.
    TunnelRequestPump(std::unique_ptr<TunnelHttpConnection> connection, std::string host, int32_t port, bool secure,
                      std::string contentType);
    ~TunnelRequestPump();
    TunnelRequestPump(const TunnelRequestPump&) = delete;
    TunnelRequestPump& operator=(const TunnelRequestPump&) = delete;

    // The next request (the one before it has been answered).
    void submit(RtmptTunnel::Request request);
    // The answer to the submitted request, once it is whole.
    bool takeResult(Result* out);
    // The request that goes once whatever runs has ended, its answer not
    // awaited (the session's close); the destructor sends it.
    void sendLast(RtmptTunnel::Request request);

private:
    void run();
    Result perform(const RtmptTunnel::Request& request, bool last);

    std::unique_ptr<TunnelHttpConnection> connection_;
    const std::string host_;
    const int32_t port_;
    const bool secure_;
    const std::string contentType_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<RtmptTunnel::Request> pending_;
    std::optional<RtmptTunnel::Request> last_;
    std::optional<Result> result_;
    bool stopping_ = false;
    bool lastSent_ = false;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace tuvo
