/*
 * Runs each tunnel request as a blocking exchange on a worker thread and parks the answer until
 * the owner polls for it. submit fills the pending slot, run takes it and calls perform with the
 * lock released, and takeResult empties the result slot. On destruction the same loop carries the
 * request stored by sendLast, which is moved into the pending slot only after the connection's
 * first close.
 */
#include "player/net/transport/tunnel/TunnelRequestPump.h"

#include <chrono>

namespace tuvo {

namespace {

constexpr size_t kReadChunk = 16384;

}  // namespace

TunnelRequestPump::TunnelRequestPump(std::unique_ptr<TunnelHttpConnection> connection, std::string host,
                                     int32_t port, bool secure, std::string contentType)
    : connection_(std::move(connection)),
      host_(std::move(host)),
      port_(port),
      secure_(secure),
      contentType_(std::move(contentType)) {
    // Started in the body, when every member that run uses has been initialized.
    thread_ = std::thread([this] { run(); });
}

TunnelRequestPump::~TunnelRequestPump() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        pending_.reset();
    }
    // Ends a request in flight (its result is dropped); the last request
    // is handed over only then, so that this close does not end it too.
    connection_->close();
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (last_) {
            pending_ = std::move(last_);
            last_.reset();
            changed_.notify_all();
            changed_.wait_for(hold, std::chrono::milliseconds(kLastRequestWaitMs), [&] { return lastSent_ || done_; });
        }
        // Without a last request this is what wakes the idle thread and lets run return.
        done_ = true;
        changed_.notify_all();
    }
    // A last request still on its way is ended here.
    connection_->close();
    // The lock is released by now: run takes it again after perform, so joining while holding it
    // would never end.
    thread_.join();
}

void TunnelRequestPump::submit(RtmptTunnel::Request request) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_)
        return;
    // An answer nobody took is dropped, so that it cannot pass for the answer to the new request.
    result_.reset();
    pending_ = std::move(request);
    changed_.notify_all();
}

bool TunnelRequestPump::takeResult(Result* out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!result_)
        return false;
    *out = std::move(*result_);
    result_.reset();
    return true;
}

void TunnelRequestPump::sendLast(RtmptTunnel::Request request) {
    std::lock_guard<std::mutex> hold(lock_);
    last_ = std::move(request);
}

void TunnelRequestPump::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return done_ || pending_; });
        if (!pending_)
            return;
        RtmptTunnel::Request request = std::move(*pending_);
        pending_.reset();
        // Read under the same lock that took the request. The destructor cleared the pending slot
        // as it set stopping_, so a request found after that can only be the one from sendLast.
        bool last = stopping_;
        // The exchange may block for long; submit and takeResult must be able to take the lock
        // meanwhile.
        hold.unlock();
        Result result = perform(request, last);
        hold.lock();
        if (last) {
            lastSent_ = true;
            changed_.notify_all();
            return;
        }
        if (!stopping_)
            result_ = std::move(result);
    }
}

TunnelRequestPump::Result TunnelRequestPump::perform(const RtmptTunnel::Request& request, bool last) {
    Result result;
    if (!connection_->postRequest(host_, request.path, port_, request.body.data(), request.body.size(), secure_,
                                  contentType_)) {
        result.status = -1;
        return result;
    }
    if (last)
        return result;
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        int64_t n = connection_->readResponse(chunk.data(), chunk.size());
        // A negative count ends the body; a count of 0 appends nothing and reads again.
        if (n < 0)
            break;
        result.body.insert(result.body.end(), chunk.begin(), chunk.begin() + n);
        // A body beyond the tunnel's bound is not read on.
        if (result.body.size() > RtmptTunnel::kMaxBody) {
            connection_->close();
            result.status = -1;
            return result;
        }
    }
    result.status = connection_->status();
    result.headers = connection_->responseHeaders();
    return result;
}

}  // namespace tuvo
