#include "platform/linux/player/CurlTunnelConnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/player/CurlHttpTransfer.h"

namespace tuvo {

namespace {

// How often a POST looks whether its body went out.
constexpr auto kSendPoll = std::chrono::milliseconds(5);

std::string locationIn(const std::string& headers) {
    for (size_t at = 0; at < headers.size();) {
        size_t end = headers.find("\r\n", at);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(at, end - at);
        at = end + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon != 8 || strncasecmp(line.c_str(), "Location", 8) != 0)
            continue;
        size_t value = line.find_first_not_of(" \t", colon + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

class CurlTunnelConnection final : public TunnelHttpConnection, public HttpTransferSink {
public:
    explicit CurlTunnelConnection(int64_t readTimeoutMs)
        : readTimeout_(std::chrono::milliseconds(readTimeoutMs > 0 ? readTimeoutMs : kDefaultReadTimeoutMs)) {}
    ~CurlTunnelConnection() override { close(); }

    bool postRequest(const std::string& host, const std::string& path, int32_t port, const uint8_t* body,
                     size_t length, bool secure, const std::string& contentType) override {
        std::lock_guard<std::mutex> busy(busy_);
        endTransfer();
        HttpRequestSpec spec;
        spec.url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
        spec.method = "POST";
        if (!contentType.empty())
            spec.headerLines.push_back("Content-Type: " + contentType);
        if (body && length)
            spec.body.assign(body, body + length);
        spec.followRedirects = false;
        spec.idleTimeoutMs = readTimeout_.count();
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closing_)
                return false;
            status_ = 0;
            headers_.clear();
            location_.clear();
            pending_.clear();
            headSeen_ = ended_ = false;
            transfer_ = std::make_unique<CurlHttpTransfer>(std::move(spec), this);
        }
        thread_ = std::thread([this] { transfer_->run(); });
        // Sent once curl counted the whole body out, or an answer (or the
        // end) came first.
        std::unique_lock<std::mutex> hold(lock_);
        auto deadline = std::chrono::steady_clock::now() + readTimeout_;
        while (!headSeen_ && !ended_ && !closing_ && transfer_->bytesSent() < int64_t(length) &&
               std::chrono::steady_clock::now() < deadline)
            changed_.wait_for(hold, kSendPoll);
        bool sent = headSeen_ || (!ended_ && !closing_ && transfer_->bytesSent() >= int64_t(length));
        if (!sent)
            status_ = -1;
        return sent;
    }

    int64_t readResponse(uint8_t* buffer, size_t size) override {
        std::lock_guard<std::mutex> busy(busy_);
        std::unique_lock<std::mutex> hold(lock_);
        if (!transfer_)
            return -1;
        // The time-out counts from the last byte that came (the wait
        // begins afresh with each read).
        bool any = changed_.wait_for(hold, readTimeout_, [&] { return !pending_.empty() || ended_ || closing_; });
        if (!pending_.empty() && size > 0) {
            size_t n = std::min(size, pending_.size());
            std::copy(pending_.begin(), pending_.begin() + ptrdiff_t(n), buffer);
            pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(n));
            return int64_t(n);
        }
        if (!any) {
            // Nothing for the whole time-out: the request ends here.
            hold.unlock();
            endTransfer();
        }
        return -1;
    }

    int32_t status() override {
        std::lock_guard<std::mutex> hold(lock_);
        return status_;
    }
    std::string responseHeaders() override {
        std::lock_guard<std::mutex> hold(lock_);
        return headers_;
    }
    std::string location() override {
        std::lock_guard<std::mutex> hold(lock_);
        return location_;
    }

    void close() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closing_)
                return;
            closing_ = true;
            if (transfer_)
                transfer_->stop();
        }
        changed_.notify_all();
        {
            std::lock_guard<std::mutex> busy(busy_);
            endTransfer();
        }
        std::lock_guard<std::mutex> hold(lock_);
        pending_.clear();
        closing_ = false;
    }

    // ---- HttpTransferSink (the transfer's thread) ----
    void onHead(int32_t status, std::string headers, std::string, int64_t) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            status_ = status;
            location_ = locationIn(headers);
            headers_ = std::move(headers);
            headSeen_ = true;
        }
        changed_.notify_all();
    }
    void onBody(std::vector<uint8_t> bytes) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        }
        changed_.notify_all();
    }
    void onRedirect(int32_t status, std::string location) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            status_ = status;
            location_ = std::move(location);
            headSeen_ = ended_ = true;
        }
        changed_.notify_all();
    }
    void onEnd(bool ok) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ended_ = true;
            if (!ok)
                status_ = -1;
        }
        changed_.notify_all();
    }

private:
    // Stops and joins the transfer in flight (busy_ held).
    void endTransfer() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (transfer_)
                transfer_->stop();
        }
        if (thread_.joinable())
            thread_.join();
        std::lock_guard<std::mutex> hold(lock_);
        transfer_.reset();
    }

    const std::chrono::milliseconds readTimeout_;
    // Serialises postRequest, readResponse and close's wait.
    std::mutex busy_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<CurlHttpTransfer> transfer_;
    std::thread thread_;
    int32_t status_ = 0;
    std::string headers_;
    std::string location_;
    std::deque<uint8_t> pending_;
    bool headSeen_ = false;
    bool ended_ = false;
    bool closing_ = false;
};

}  // namespace

std::unique_ptr<TunnelHttpConnection> makeCurlTunnelConnection(int64_t readTimeoutMs) {
    return std::make_unique<CurlTunnelConnection>(readTimeoutMs);
}

}  // namespace tuvo
