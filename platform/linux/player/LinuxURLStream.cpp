#include "platform/linux/player/LinuxURLStream.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/linux/player/CurlHttpTransfer.h"
#include "platform/linux/player/DeliveryWindow.h"
#include "platform/linux/shell/TSafeThread.h"
#include "player/base/ParsedURL.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/net/url/CustomHeaders.h"
#include "player/security/RealmPolicy.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

// The stream a message is for (the registry found it by the id it carries;
// only LinuxURLStreams post these messages).
LinuxURLStream* streamOf(NetworkASyncObject* target) {
    return static_cast<LinuxURLStream*>(asyncObjectAs<URLStreamCore>(target));
}

class ResponseHeadMessage final : public AsyncMessage {
public:
    ResponseHeadMessage(uint32_t id, int32_t status, std::string headers, std::string url, int64_t length)
        : AsyncMessage(id), status_(status), headers_(std::move(headers)), url_(std::move(url)), length_(length) {}
    void deliver(NetworkASyncObject* target) override {
        LinuxURLStream* stream = streamOf(target);
        if (!stream->reportResponse(status_, headers_.c_str(), url_.c_str(), length_))
            stream->stopWorker();
    }

private:
    int32_t status_;
    std::string headers_;
    std::string url_;
    int64_t length_;
};

// Bytes of a body or of a file on their way to the main thread: they are in
// the stream's delivery window from the message's making until it goes,
// delivered or dropped unsent.
class BytesMessage : public AsyncMessage {
public:
    BytesMessage(uint32_t id, std::vector<uint8_t> bytes, std::shared_ptr<DeliveryWindow> window)
        : AsyncMessage(id), bytes_(std::move(bytes)), window_(std::move(window)) {
        window_->posted(bytes_.size());
    }
    ~BytesMessage() override { window_->taken(bytes_.size()); }

protected:
    std::vector<uint8_t> bytes_;

private:
    std::shared_ptr<DeliveryWindow> window_;
};

class ResponseBodyMessage final : public BytesMessage {
public:
    using BytesMessage::BytesMessage;
    void deliver(NetworkASyncObject* target) override {
        streamOf(target)->reportBody(bytes_.data(), int64_t(bytes_.size()));
    }
};

class TransferEndMessage final : public AsyncMessage {
public:
    TransferEndMessage(uint32_t id, bool ok) : AsyncMessage(id), ok_(ok) {}
    void deliver(NetworkASyncObject* target) override { streamOf(target)->reportEnd(ok_); }

private:
    bool ok_;
};

class RedirectMessage final : public AsyncMessage {
public:
    RedirectMessage(uint32_t id, int32_t status, std::string location)
        : AsyncMessage(id), status_(status), location_(std::move(location)) {}
    void deliver(NetworkASyncObject* target) override { streamOf(target)->redirected(status_, location_); }

private:
    int32_t status_;
    std::string location_;
};

class CertificateRefusedMessage final : public AsyncMessage {
public:
    CertificateRefusedMessage(uint32_t id, std::string message, std::string publicKey)
        : AsyncMessage(id), message_(std::move(message)), publicKey_(std::move(publicKey)) {}
    void deliver(NetworkASyncObject* target) override { streamOf(target)->certificateRefused(message_, publicKey_); }

private:
    std::string message_;
    std::string publicKey_;
};

// The end of a local file: zero bytes, then the completion.
const uint8_t kNoBytes[1] = {0};

void reportLocalEnd(URLStreamCore* stream, bool ok) {
    if (!ok) {
        stream->reportError();
        return;
    }
    stream->reportData(kNoBytes, 0);
    stream->reportComplete();
}

class LocalDataMessage final : public BytesMessage {
public:
    using BytesMessage::BytesMessage;
    void deliver(NetworkASyncObject* target) override {
        streamOf(target)->reportData(bytes_.data(), int64_t(bytes_.size()));
    }
};

class LocalEndMessage final : public AsyncMessage {
public:
    LocalEndMessage(uint32_t id, bool ok) : AsyncMessage(id), ok_(ok) {}
    void deliver(NetworkASyncObject* target) override { reportLocalEnd(streamOf(target), ok_); }

private:
    bool ok_;
};

// The requesting content's URL as a Referer: without user information or
// fragment, which are never sent on.
std::string refererText(const char* url) {
    std::string text(url ? url : "");
    size_t hash = text.find('#');
    if (hash != std::string::npos)
        text.resize(hash);
    size_t authority = text.find("://");
    if (authority != std::string::npos) {
        authority += 3;
        size_t end = text.find_first_of("/?", authority);
        size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= authority && (end == std::string::npos || at < end))
            text.erase(authority, at + 1 - authority);
    }
    return text;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

// The worker's side of the messages: what the transfer saw, posted to the
// owning player (dropped unsent once the owner released the stream).
class LinuxURLStream::Poster final : public HttpTransferSink {
public:
    explicit Poster(LinuxURLStream* stream) : stream_(stream) {}
    void onHead(int32_t status, std::string headers, std::string responseURL, int64_t expectedLength) override {
        stream_->postToOwner(
            new ResponseHeadMessage(stream_->id(), status, std::move(headers), std::move(responseURL), expectedLength));
    }
    void onBody(std::vector<uint8_t> bytes) override {
        stream_->postToOwner(new ResponseBodyMessage(stream_->id(), std::move(bytes), stream_->window_));
        // The transfer stalls here while the player has not taken enough.
        stream_->window_->waitForRoom();
    }
    void onRedirect(int32_t status, std::string location) override {
        stream_->postToOwner(new RedirectMessage(stream_->id(), status, std::move(location)));
    }
    void onEnd(bool ok) override { stream_->postToOwner(new TransferEndMessage(stream_->id(), ok)); }
    void onCertificateProblem(std::string message, std::string publicKey) override {
        stream_->postToOwner(new CertificateRefusedMessage(stream_->id(), std::move(message), std::move(publicKey)));
    }

private:
    LinuxURLStream* stream_;
};

URLStreamCore* LinuxURLStream::create(CorePlayer* player, URLStreamClient* client) {
    return new LinuxURLStream(player, client);
}

LinuxURLStream::LinuxURLStream(CorePlayer* player, URLStreamClient* client)
    : URLStreamCore(player, client),
      poster_(std::make_unique<Poster>(this)),
      window_(std::make_shared<DeliveryWindow>(kDeliveryWindowBytes)) {}

LinuxURLStream::~LinuxURLStream() {
    stopWorker();
    joinWorker();
}

void LinuxURLStream::start() {
    if (started_ || !requestSet())
        return;
    started_ = true;
    switch (requestURL().kind()) {
    case ParsedURL::kFile:
    case ParsedURL::kApp:
    case ParsedURL::kAppStorage:
        loadLocal();
        return;
    case ParsedURL::kHttp:
        credentialOrigin_ = CurlHttpTransfer::originOf(requestURL().requestText().c_str());
        if (!startTransfer())
            reportError();
        return;
    default:
        // ftp, rtmp, network shares, ws: nothing this stream speaks.
        reportError();
        return;
    }
}

void LinuxURLStream::loadLocal() {
    std::string url = requestURL().text();
    if (!setFinalURL(url.c_str()))
        return;
    PlatformFileSystem* files = player() ? player()->fileSystem() : nullptr;
    if (!files) {
        reportError();
        return;
    }
    if (requestURL().kind() == ParsedURL::kFile) {
        ZarvelString path;
        // A path with an escaped NUL in it would name a shorter one.
        if (urlToFilePath(files, url.c_str(), path, PathCase::Keep, PercentEscapes::Decode) &&
            std::strlen(path.c_str()) == size_t(path.length()))
            file_ = files->openForReading(path.c_str());
    } else {
        // app:/ and app-storage:/ name files below their roots only.
        file_ = files->openURLForReading(url.c_str());
    }
    if (!file_) {
        reportError();
        return;
    }
    if (!beginLoad()) {
        file_.reset();
        reportError();
        return;
    }
    int64_t size = file_->size();
    if (size != 0)
        reportOpen(size);
    if (size > kLocalChunkBytes) {
        if (!startWorker(&LinuxURLStream::localReadBody)) {
            file_.reset();
            reportError();
        }
        return;
    }
    std::vector<uint8_t> chunk(static_cast<size_t>(kLocalChunkBytes));
    bool ok = true;
    while (!ownerReleased()) {
        int64_t n = readFully(file_.get(), chunk.data(), kLocalChunkBytes);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        reportData(chunk.data(), n);
    }
    file_.reset();
    reportLocalEnd(this, ok);
}

void LinuxURLStream::localReadBody() {
    std::vector<uint8_t> chunk(static_cast<size_t>(kLocalChunkBytes));
    while (!stopRequested_.load(std::memory_order_acquire)) {
        int64_t n = readFully(file_.get(), chunk.data(), kLocalChunkBytes);
        if (n <= 0) {
            postToOwner(new LocalEndMessage(id(), n == 0));
            break;
        }
        postToOwner(new LocalDataMessage(id(), std::vector<uint8_t>(chunk.data(), chunk.data() + n), window_));
        if (!window_->waitForRoom())
            break;
    }
    file_.reset();
    workerDone();
}

namespace {

// The header lines of a request's header block, into the transfer's
// request. Only header lines go (a text without a colon would be sent as
// a line of its own); the framing of the request is libcurl's, from the
// request as it is; credentials of the first origin are not handed to
// another one a redirect leads to (sameOrigin false).
// A Referer line goes only with ownReferer; whether one went.
bool copyRequestHeaders(const std::string& text, bool sameOrigin, bool ownReferer, HttpRequestSpec& spec) {
    bool referer = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos && !isFramingHeaderName(line.substr(0, colon).c_str()) &&
            (sameOrigin || !startsWithNoCase(line, "Authorization:")) &&
            (ownReferer || !startsWithNoCase(line, "Referer:"))) {
            referer = referer || startsWithNoCase(line, "Referer:");
            spec.headerLines.push_back(std::move(line));
        }
        at = end + 1;
    }
    return referer;
}

}  // namespace

HttpRequestSpec LinuxURLStream::requestSpec() {
    HttpRequestSpec spec;
    spec.url = requestURL().requestText().c_str();
    spec.method = method().empty() ? "GET" : method();
    bool sameOrigin = CurlHttpTransfer::originOf(spec.url) == credentialOrigin_;
    // Content whose sandbox lets it choose its referer sends the one its
    // request names (none when it names none); any other sends its own
    // URL where the URL rules allow it, whatever its request says.
    SecurityContext* requester = securityContext() ? securityContext()->context : nullptr;
    RealmPolicy* policy = requester ? requester->realmPolicy() : nullptr;
    bool choosesReferer = policy && policy->mayChooseReferer() == 1;
    bool chosen = copyRequestHeaders(requestHeaders().text(), sameOrigin, choosesReferer, spec);
    spec.body = body();
    spec.userAgent = userAgent();
    if (requester && !chosen) {
        std::string referer = refererText(requester->contentUrl().text());
        if (!referer.empty() && refererAllowed(spec.url.c_str(), referer.c_str()))
            spec.referer = std::move(referer);
    }
    if (sameOrigin) {
        spec.user = user();
        spec.password = password();
    }
    spec.cookies = options().manageCookies;
    spec.authenticate = options().authenticate;
    spec.followRedirects = options().followRedirects;
    double idle = idleTimeout();
    spec.idleTimeoutMs = idle > 0 ? int64_t(std::ceil(std::min(idle, 1e12))) : 0;
    if (!acceptedPublicKey_.empty() && CurlHttpTransfer::originOf(spec.url) == acceptedOrigin_)
        spec.acceptedPublicKey = acceptedPublicKey_;
    return spec;
}

bool LinuxURLStream::startTransfer() {
    joinWorker();
    transfer_ = std::make_unique<CurlHttpTransfer>(requestSpec(), poster_.get());
    return startWorker(&LinuxURLStream::transferBody);
}

void LinuxURLStream::transferBody() {
    transfer_->run();
    workerDone();
}

void LinuxURLStream::redirected(int32_t status, const std::string& location) {
    redirects_ += 1;
    if (redirects_ > kMaxRedirects) {
        reportError();
        return;
    }
    adjustForRedirect(status);
    onRedirect(location.c_str());
}

void LinuxURLStream::restartAfterRedirect(Redirect redirect) {
    if (redirect != Redirect::Follow || ownerReleased() || stopRequested_.load(std::memory_order_acquire))
        return;
    // A redirect leads only to another HTTP URL: never to a local file.
    // The failure arrives as a message, outside the redirect's own call.
    if (requestURL().kind() != ParsedURL::kHttp || !startTransfer())
        postToOwner(new TransferEndMessage(id(), false));
}

void LinuxURLStream::certificateRefused(const std::string& message, const std::string& publicKey) {
    std::string origin = CurlHttpTransfer::originOf(requestURL().requestText().c_str());
    // A certificate once accepted that fails again (another key) is refused.
    bool retried = !acceptedPublicKey_.empty() && origin == acceptedOrigin_;
    if (!retried && askCertificateTrust(message.c_str()) == kCertificateTrustAccepted && !ownerReleased() &&
        !stopRequested_.load(std::memory_order_acquire)) {
        acceptedPublicKey_ = publicKey;
        acceptedOrigin_ = origin;
        if (startTransfer())
            return;
    }
    reportEnd(false);
}

bool LinuxURLStream::startWorker(void (LinuxURLStream::*body)()) {
    joinWorker();
    setWorkerFinished(false);
    thread_ = std::make_unique<TSafeThread>("URLStream", [this, body] { (this->*body)(); });
    if (!thread_->start()) {
        thread_.reset();
        setWorkerFinished(true);
        return false;
    }
    return true;
}

void LinuxURLStream::workerDone() {
    std::lock_guard<std::mutex> hold(finishLock_);
    setWorkerFinished(true);
    finished_.notify_all();
}

void LinuxURLStream::joinWorker() {
    if (thread_) {
        thread_->join();
        thread_.reset();
    }
}

bool LinuxURLStream::waitsForOwner() { return window_->workerWaits(); }

void LinuxURLStream::stopWorker() {
    stopRequested_.store(true, std::memory_order_release);
    window_->close();
    if (transfer_)
        transfer_->stop();
}

void LinuxURLStream::close() { stopWorker(); }

void LinuxURLStream::shutdown() { stopWorker(); }

void LinuxURLStream::waitFinished(int32_t msLeft, int32_t msTotal) {
    (void)msTotal;
    std::unique_lock<std::mutex> hold(finishLock_);
    finished_.wait_for(hold, std::chrono::milliseconds(msLeft > 0 ? msLeft : 0), [this] { return workerFinished(); });
}

}  // namespace tuvo
