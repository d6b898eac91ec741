/*
 * Sends one file over HTTP on a worker thread while the owner polls for progress and the response.
 * The constructor starts run(), which prepares the body, hands the transfer a callback that reads
 * it piece by piece, and blocks until the transfer ends. The transfer reports back through the
 * sink methods, which fill state_ on the worker thread; poll() hands out a copy of it. lock_
 * guards state_, transfer_ and the flags between the two threads, and is free while the transfer
 * runs. Destruction cancels, then joins.
 */
#include "platform/linux/player/CurlFileUpload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/linux/player/CurlHttpTransfer.h"
#include "player/net/file/UploadBody.h"

namespace tuvo {

namespace {

constexpr size_t kScanBlock = 65536;
// Boundaries drawn at most before the upload gives up (each one has 178
// random bits: a second draw is already beyond chance).
constexpr int kBoundaryDraws = 8;

class CurlFileUpload final : public FileUploadTransfer, public HttpTransferSink {
public:
    // The thread starts in the constructor's body, when every member, including those declared
    // after request_, is already initialised.
    explicit CurlFileUpload(FileUploadRequest request) : request_(std::move(request)) {
        thread_ = std::thread([this] { run(); });
    }
    ~CurlFileUpload() override {
        cancel();
        if (thread_.joinable())
            thread_.join();
    }

    FileUploadState poll() override {
        std::lock_guard<std::mutex> hold(lock_);
        FileUploadState s = state_;
        if (s.done && !s.failed) {
            // A response to the whole body: every byte went out, though the
            // transfer's thread may not have said so yet.
            s.bytesSent = s.bytesTotal;
        } else if (transfer_ && s.started && !s.done) {
            // The transfer counts the whole body, the caller only the file. With a head of 300
            // bytes, a file of 1000 and a tail of 60, 200 sent gives 0, 800 gives 500 and 1340 is
            // capped at 1000.
            int64_t sent = transfer_->bytesSent() - int64_t(headSize_);
            s.bytesSent = sent <= 0 ? 0 : std::min<uint64_t>(uint64_t(sent), s.bytesTotal);
        }
        return s;
    }

    void cancel() override {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
        if (transfer_)
            transfer_->stop();
    }

private:
    // Whether the boundary is absent from the file and the fields' values.
    bool boundaryClear(const std::string& boundary) {
        std::string carry;
        for (const UrlVariable& v : request_.variables)
            if (boundaryOccursIn(boundary, reinterpret_cast<const uint8_t*>(v.value.data()), v.value.size(), carry))
                return false;
        std::FILE* f = std::fopen(request_.filePath.c_str(), "rb");
        if (!f)
            return false;
        std::vector<uint8_t> block(kScanBlock);
        // Within the file, carry links one block to the next, so a boundary split across two reads
        // is still found; what the fields left in it must not join the file's first bytes.
        carry.clear();
        bool clear = true;
        for (size_t n; clear && (n = std::fread(block.data(), 1, block.size(), f)) > 0;)
            clear = !boundaryOccursIn(boundary, block.data(), n, carry);
        std::fclose(f);
        return clear;
    }

    // The upload ends before any request went out.
    void failBeforeSending() {
        std::lock_guard<std::mutex> hold(lock_);
        state_.done = true;
        state_.failed = true;
    }

    void run() {
        std::FILE* file = std::fopen(request_.filePath.c_str(), "rb");
        if (!file || std::fseek(file, 0, SEEK_END) != 0) {
            if (file)
                std::fclose(file);
            failBeforeSending();
            return;
        }
        long size = std::ftell(file);
        std::rewind(file);
        UploadBodyBuilder body;
        body.unencodedMode = request_.unencoded;
        if (body.unencodedMode) {
            body.setContentType(request_.contentType);
        } else {
            std::string boundary;
            // Stops at the first boundary that is clear. A file that cannot be opened for the scan
            // rejects each draw, so the upload then fails before sending.
            for (int i = 0; i < kBoundaryDraws && boundary.empty(); ++i) {
                std::string drawn = makeBoundary();
                if (boundaryClear(drawn))
                    boundary = drawn;
            }
            if (boundary.empty()) {
                std::fclose(file);
                failBeforeSending();
                return;
            }
            body.boundaryText = boundary;
            body.setMultipartContentType();
            body.buildHead(request_.fileName, request_.fieldName, request_.variables);
            body.buildTail();
        }
        HttpRequestSpec spec;
        spec.url = request_.url;
        spec.method = request_.method.empty() ? "POST" : request_.method;
        if (!body.contentTypeText.empty())
            spec.headerLines.push_back("Content-Type: " + body.contentTypeText);
        for (const std::string& line : request_.headerLines)
            spec.headerLines.push_back(line);
        spec.userAgent = request_.userAgent;
        spec.cookies = request_.cookies;
        // A 3xx answer therefore arrives through onHead like other statuses. The body source only
        // moves forward and could not supply the body a second time.
        spec.followRedirects = false;
        spec.bodyLength = int64_t(body.headText.size()) + size + int64_t(body.tailText.size());
        // The body's parts in order: head, the file, tail.
        size_t headAt = 0, tailAt = 0;
        // Captures run()'s locals by reference, so it is valid only while run() is on the stack;
        // transfer_->run() returns before they go.
        spec.bodySource = [&, file](uint8_t* out, size_t room) -> int64_t {
            size_t n = 0;
            if (headAt < body.headText.size()) {
                n = std::min(room, body.headText.size() - headAt);
                std::memcpy(out, body.headText.data() + headAt, n);
                headAt += n;
                return int64_t(n);
            }
            n = std::fread(out, 1, room, file);
            if (n > 0)
                return int64_t(n);
            if (std::ferror(file))
                return -1;
            // Reached once the file is exhausted. When the tail has gone out too, n is 0, which
            // tells libcurl that the body has ended.
            n = std::min(room, body.tailText.size() - tailAt);
            std::memcpy(out, body.tailText.data() + tailAt, n);
            tailAt += n;
            return int64_t(n);
        };
        {
            // Checking cancelled_ and creating transfer_ under one lock leaves no gap: a cancel()
            // either is seen here or finds the transfer and stops it.
            std::lock_guard<std::mutex> hold(lock_);
            if (cancelled_) {
                std::fclose(file);
                return;
            }
            headSize_ = body.headText.size();
            state_.bytesTotal = uint64_t(size);
            state_.started = true;
            transfer_ = std::make_unique<CurlHttpTransfer>(std::move(spec), this);
        }
        // Must run without lock_: the sink methods take it on this same thread, and std::mutex is
        // not recursive.
        transfer_->run();
        std::fclose(file);
        std::lock_guard<std::mutex> hold(lock_);
        // The transfer can return without calling onEnd, for example after a refused certificate;
        // done is then set here so that polling ends.
        if (!state_.done) {
            state_.done = true;
            state_.failed = !answered_;
        }
        if (!state_.failed)
            state_.bytesSent = state_.bytesTotal;
    }

    // ---- HttpTransferSink (the transfer's thread) ----
    void onHead(int32_t status, std::string headers, std::string responseURL, int64_t) override {
        std::lock_guard<std::mutex> hold(lock_);
        state_.status = status;
        state_.responseHeaders = std::move(headers);
        state_.responseURL = std::move(responseURL);
        answered_ = true;
    }
    void onBody(std::vector<uint8_t> bytes) override {
        std::lock_guard<std::mutex> hold(lock_);
        state_.responseBody.insert(state_.responseBody.end(), bytes.begin(), bytes.end());
    }
    void onRedirect(int32_t status, std::string location) override {
        std::lock_guard<std::mutex> hold(lock_);
        state_.status = status;
        state_.responseURL = std::move(location);
        answered_ = true;
    }
    void onEnd(bool ok) override {
        std::lock_guard<std::mutex> hold(lock_);
        state_.done = true;
        // An HTTP error such as 404 with a complete response is not a failure here; the caller has
        // to look at status.
        state_.failed = !ok || !answered_;
    }

    FileUploadRequest request_;
    std::mutex lock_;
    FileUploadState state_;
    std::unique_ptr<CurlHttpTransfer> transfer_;
    size_t headSize_ = 0;
    bool answered_ = false;
    bool cancelled_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<FileUploadTransfer> startCurlFileUpload(FileUploadRequest request) {
    return std::make_unique<CurlFileUpload>(std::move(request));
}

}  // namespace tuvo
