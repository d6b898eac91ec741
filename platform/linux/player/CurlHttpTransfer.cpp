#include "platform/linux/player/CurlHttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <type_traits>
#include <utility>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/linux/player/CurlLibrary.h"

#include "player/net/url/HttpHeaderBlock.h"

namespace tuvo {

static_assert(std::is_same_v<curl_off_t, int64_t>, "the progress callback is declared with int64_t");
static_assert(CurlHttpTransfer::kErrorTextBytes == CURL_ERROR_SIZE, "libcurl's error buffer");

namespace {

int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Process-wide state of the library: its initialisation, and the cookie
// store every transfer that manages cookies shares (the platform's cookie
// storage: in memory, for the life of the process). Never torn down: a
// worker may still run while the process's statics go.
class CurlProcessState {
public:
    static CurlProcessState& instance() {
        static CurlProcessState* state = new CurlProcessState();
        return *state;
    }
    CURLSH* cookies() const { return cookies_; }
    std::string authorities() {
        std::lock_guard<std::mutex> hold(settings_);
        return authorities_;
    }
    void setAuthorities(const std::string& pemFile) {
        std::lock_guard<std::mutex> hold(settings_);
        authorities_ = pemFile;
    }

private:
    CurlProcessState() {
        curl().curl_global_init(CURL_GLOBAL_DEFAULT);
        cookies_ = curl().curl_share_init();
        if (cookies_) {
            curl().curl_share_setopt(cookies_, CURLSHOPT_LOCKFUNC, &CurlProcessState::lock);
            curl().curl_share_setopt(cookies_, CURLSHOPT_UNLOCKFUNC, &CurlProcessState::unlock);
            curl().curl_share_setopt(cookies_, CURLSHOPT_USERDATA, this);
            curl().curl_share_setopt(cookies_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CurlProcessState*>(self)->locks_[size_t(data) % kLocks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CurlProcessState*>(self)->locks_[size_t(data) % kLocks].unlock();
    }

    static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* cookies_ = nullptr;
    std::mutex locks_[kLocks];
    std::mutex settings_;
    std::string authorities_;
};

// RFC 9110 tchar.
bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// The status of a status line "HTTP/x[.y] NNN ...", or 0.
int32_t statusOfLine(const std::string& line) {
    size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4)
        return 0;
    int32_t status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// The announced length of a body; -1 when the head announces none (or a
// chunked one, whose length only its end tells).
int64_t announcedLength(const std::string& headers) {
    HttpHeaderBlock block(headers.c_str(), HttpHeaderBlock::Mode::Copy);
    std::string value;
    if (block.getValues("Transfer-Encoding", value) || !block.getValues("Content-Length", value))
        return -1;
    // Repeated equal values arrive joined ("12, 12"): the first decides.
    int64_t length = 0;
    size_t i = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (length > (INT64_MAX - 9) / 10)
            return -1;
        length = length * 10 + (value[i] - '0');
    }
    return i == 0 ? -1 : length;
}

}  // namespace

struct CurlHttpTransfer::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    ~Handles() {
        if (multi && easy)
            curl().curl_multi_remove_handle(multi, easy);
        if (easy)
            curl().curl_easy_cleanup(easy);
        if (multi)
            curl().curl_multi_cleanup(multi);
        curl().curl_slist_free_all(headers);
    }
};

CurlHttpTransfer::CurlHttpTransfer(HttpRequestSpec spec, HttpTransferSink* sink)
    : spec_(std::move(spec)), sink_(sink) {}

CurlHttpTransfer::~CurlHttpTransfer() = default;

void CurlHttpTransfer::stop() {
    stopped_.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> hold(wakeLock_);
    if (multi_)
        curl().curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool CurlHttpTransfer::isMethodToken(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!isTokenChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string CurlHttpTransfer::originOf(const std::string& url) {
    if (!curlFunctions())
        return "";
    CurlProcessState::instance();
    CURLU* u = curl().curl_url();
    std::string origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (u && curl().curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl().curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl().curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl().curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        for (char& c : origin)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    curl().curl_free(scheme);
    curl().curl_free(host);
    curl().curl_free(port);
    curl().curl_url_cleanup(u);
    return origin;
}

std::string CurlHttpTransfer::resolveLocation(const std::string& location) const {
    if (!curlFunctions())
        return "";
    CURLU* u = curl().curl_url();
    std::string out;
    char* text = nullptr;
    if (u && curl().curl_url_set(u, CURLUPART_URL, spec_.url.c_str(), 0) == CURLUE_OK &&
        curl().curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl().curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
        out = text;
    curl().curl_free(text);
    curl().curl_url_cleanup(u);
    return out;
}

// The certificate checks of a connection: the TLS context carries the
// transfer, whose first check notes the pin of the server's own key (that
// of the certificate being verified, whichever link of the chain is
// checked); every check's verdict stays the library's.
struct CertificateNotes {
    static int index() {
        static int i = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return i;
    }
    static int verify(int ok, X509_STORE_CTX* store) {
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
        auto* transfer = context ? static_cast<CurlHttpTransfer*>(SSL_CTX_get_ex_data(context, index())) : nullptr;
        X509* leaf = X509_STORE_CTX_get0_cert(store);
        if (transfer && leaf && transfer->serverPublicKey_.empty())
            transfer->serverPublicKey_ = pinOf(leaf);
        return ok;
    }
    // "sha256//" and the base64 of the SHA-256 of the key's DER form, as
    // libcurl's pinned public keys are written.
    static std::string pinOf(X509* certificate) {
        unsigned char* der = nullptr;
        int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
        if (length <= 0)
            return {};
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(der, size_t(length), digest);
        OPENSSL_free(der);
        unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
        int n = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
        return "sha256//" + std::string(reinterpret_cast<const char*>(text), size_t(n));
    }
};

int CurlHttpTransfer::onTlsContext(void*, void* tlsContext, void* self) {
    auto* context = static_cast<SSL_CTX*>(tlsContext);
    SSL_CTX_set_ex_data(context, CertificateNotes::index(), self);
    // libcurl set the mode (peer verified); only the callback is added.
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &CertificateNotes::verify);
    return CURLE_OK;
}

void CurlHttpTransfer::setTrustedAuthorities(const std::string& pemFile) {
    if (curlFunctions())
        CurlProcessState::instance().setAuthorities(pemFile);
}

bool CurlHttpTransfer::configure(Handles& h) {
    if (!curlFunctions())
        return false;  // no libcurl: the transfer ends as failed
    CurlProcessState& state = CurlProcessState::instance();
    if (!isMethodToken(spec_.method))
        return false;  // a method with blanks or line breaks would rewrite the request line
    h.easy = curl().curl_easy_init();
    h.multi = curl().curl_multi_init();
    if (!h.easy || !h.multi)
        return false;
    easy_ = h.easy;
    CURL* e = h.easy;
    bool ok = curl().curl_easy_setopt(e, CURLOPT_URL, spec_.url.c_str()) == CURLE_OK;
    // Whatever a redirect or a URL names, nothing but HTTP is spoken here.
    ok = ok && curl().curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl().curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (!ok)
        return false;
    curl().curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl().curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    std::string authorities = state.authorities();
    if (!authorities.empty() && curl().curl_easy_setopt(e, CURLOPT_CAINFO, authorities.c_str()) != CURLE_OK)
        return false;
    curl().curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    if (!spec_.acceptedPublicKey.empty()) {
        // The accepted certificate: its key, and nothing else, is checked.
        if (curl().curl_easy_setopt(e, CURLOPT_PINNEDPUBLICKEY, spec_.acceptedPublicKey.c_str()) != CURLE_OK)
            return false;
        curl().curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl().curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        // A TLS library without contexts to hook only loses the notes: a
        // refused certificate then ends the transfer as any failure does.
        curl().curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &CurlHttpTransfer::onTlsContext);
        curl().curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
    }
    // A proxy's answer to CONNECT (the environment's https_proxy) is not the
    // server's response: its status line would pass for the server's.
    curl().curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl().curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlHttpTransfer::onHeaderLine);
    curl().curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl().curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlHttpTransfer::onBodyBytes);
    curl().curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // Sending counts as activity for the idle timeout, like receiving.
    curl().curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl().curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl().curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlHttpTransfer::onProgress);

    const std::string& m = spec_.method;
    const char* body = spec_.body.empty() ? "" : reinterpret_cast<const char*>(spec_.body.data());
    if (spec_.bodySource) {
        curl().curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl().curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlHttpTransfer::onReadBody);
        curl().curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl().curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec_.bodyLength));
        if (m != "POST")
            curl().curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    } else if (m == "GET") {
        curl().curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (m == "HEAD") {
        curl().curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m == "POST" || !spec_.body.empty()) {
        // POST, or another method that carries a body (PUT, ...): the body
        // goes as it stands, the method named in the request line.
        curl().curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec_.body.size()));
        curl().curl_easy_setopt(e, CURLOPT_POSTFIELDS, body);
        if (m != "POST")
            curl().curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    } else {
        curl().curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }

    for (const std::string& line : spec_.headerLines)
        h.headers = curl().curl_slist_append(h.headers, line.c_str());
    // No wait for a 100 Continue before a body: servers that never send
    // one would stall every upload by a second.
    h.headers = curl().curl_slist_append(h.headers, "Expect:");
    curl().curl_easy_setopt(e, CURLOPT_HTTPHEADER, h.headers);
    if (!spec_.userAgent.empty())
        curl().curl_easy_setopt(e, CURLOPT_USERAGENT, spec_.userAgent.c_str());
    if (!spec_.referer.empty())
        curl().curl_easy_setopt(e, CURLOPT_REFERER, spec_.referer.c_str());
    if (spec_.cookies && state.cookies()) {
        curl().curl_easy_setopt(e, CURLOPT_SHARE, state.cookies());
        curl().curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the cookie engine on, nothing read from disk
    }
    if (spec_.authenticate && !spec_.user.empty()) {
        curl().curl_easy_setopt(e, CURLOPT_USERNAME, spec_.user.c_str());
        curl().curl_easy_setopt(e, CURLOPT_PASSWORD, spec_.password.c_str());
        curl().curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    return curl().curl_multi_add_handle(h.multi, e) == CURLM_OK;
}

void CurlHttpTransfer::run() {
    Handles h;
    if (!configure(h)) {
        if (!stopped_.load(std::memory_order_acquire))
            sink_->onEnd(false);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        multi_ = h.multi;
    }
    int64_t idleLimit = spec_.idleTimeoutMs > 0 ? spec_.idleTimeoutMs : kDefaultIdleTimeoutMs;
    lastActivityMs_ = monotonicMs();
    bool timedOut = false;
    bool multiFailed = false;
    while (!stopped_.load(std::memory_order_acquire)) {
        int running = 0;
        if (curl().curl_multi_perform(h.multi, &running) != CURLM_OK) {
            multiFailed = true;
            break;
        }
        if (!redirected_)
            flushBody();
        if (!running)
            break;
        int64_t left = lastActivityMs_ + idleLimit - monotonicMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        curl().curl_multi_poll(h.multi, nullptr, 0, int(std::min<int64_t>(left, 1000)), nullptr);
    }
    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg* msg = curl().curl_multi_info_read(h.multi, &queued))
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        multi_ = nullptr;
    }
    if (stopped_.load(std::memory_order_acquire))
        return;
    if (redirected_) {
        std::string location = resolveLocation(redirectLocation_);
        easy_ = nullptr;
        if (location.empty())
            sink_->onEnd(false);
        else
            sink_->onRedirect(redirectStatus_, std::move(location));
        return;
    }
    if (result == CURLE_PEER_FAILED_VERIFICATION && !serverPublicKey_.empty() && !headReported_) {
        easy_ = nullptr;
        sink_->onCertificateProblem(errorText_[0] ? errorText_ : "SSL certificate problem", serverPublicKey_);
        return;
    }
    bool whole = result == CURLE_OK && !timedOut && !multiFailed;
    // A head held back (an authentication challenge libcurl did not
    // answer) is the response after all.
    if (whole && !headReported_ && blockComplete_ && blockStatus_ >= 200)
        reportHead();
    flushBody();
    easy_ = nullptr;
    sink_->onEnd(whole && headReported_);
}

size_t CurlHttpTransfer::onHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlHttpTransfer*>(self);
    size_t n = size * count;
    t->lastActivityMs_ = monotonicMs();
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new header block: a continue, a challenge or a redirect before
        // it is forgotten.
        t->blockStatus_ = statusOfLine(line);
        t->blockHeaders_.clear();
        t->blockComplete_ = false;
        return n;
    }
    if (t->headReported_)
        return n;  // trailers of a chunked body
    if (line.empty()) {
        t->blockComplete_ = true;
        return t->headBlockEnded() ? n : 0;
    }
    if ((line[0] == ' ' || line[0] == '\t') && t->blockHeaders_.size() >= 2) {
        // An obsolete folded line continues the value before it (one of
        // blanks alone adds nothing).
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos) {
            t->blockHeaders_.resize(t->blockHeaders_.size() - 2);
            t->blockHeaders_ += " " + line.substr(start) + "\r\n";
        }
    } else if (line.find(':') != std::string::npos) {
        t->blockHeaders_ += line + "\r\n";
    }
    return n;
}

bool CurlHttpTransfer::headBlockEnded() {
    if (blockStatus_ < 200)
        return true;  // an interim response: the real head follows
    if (spec_.followRedirects && blockStatus_ >= 300 && blockStatus_ <= 399) {
        HttpHeaderBlock block(blockHeaders_.c_str(), HttpHeaderBlock::Mode::Copy);
        std::string location;
        if (block.getValues("Location", location) && !location.empty()) {
            redirected_ = true;
            redirectStatus_ = blockStatus_;
            redirectLocation_ = location;
            return false;
        }
    }
    // A challenge that libcurl may answer with the credentials is held
    // back: its retry brings the real head, and only its body (or the end)
    // shows that it was the response after all.
    if (blockStatus_ == 401 || blockStatus_ == 407)
        return true;
    reportHead();
    return true;
}

void CurlHttpTransfer::reportHead() {
    headReported_ = true;
    char* effective = nullptr;
    if (easy_)
        curl().curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_EFFECTIVE_URL, &effective);
    sink_->onHead(blockStatus_, blockHeaders_, effective ? std::string(effective) : spec_.url,
                  announcedLength(blockHeaders_));
}

size_t CurlHttpTransfer::onReadBody(char* buffer, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlHttpTransfer*>(self);
    if (t->stopped_.load(std::memory_order_acquire))
        return CURL_READFUNC_ABORT;
    int64_t n = t->spec_.bodySource(reinterpret_cast<uint8_t*>(buffer), size * count);
    if (n < 0 || uint64_t(n) > size * count)
        return CURL_READFUNC_ABORT;
    return size_t(n);
}

int CurlHttpTransfer::onProgress(void* self, int64_t, int64_t, int64_t, int64_t sent) {
    auto* t = static_cast<CurlHttpTransfer*>(self);
    t->bytesSent_.store(sent, std::memory_order_release);
    if (sent != t->lastSentBytes_) {
        t->lastSentBytes_ = sent;
        t->lastActivityMs_ = monotonicMs();
    }
    return t->stopped_.load(std::memory_order_acquire) ? 1 : 0;
}

size_t CurlHttpTransfer::onBodyBytes(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlHttpTransfer*>(self);
    size_t n = size * count;
    t->lastActivityMs_ = monotonicMs();
    if (t->stopped_.load(std::memory_order_acquire))
        return 0;
    if (!t->headReported_)
        t->reportHead();
    t->pendingBody_.insert(t->pendingBody_.end(), data, data + n);
    if (t->pendingBody_.size() >= kBodyBlockBytes)
        t->flushBody();
    return n;
}

void CurlHttpTransfer::flushBody() {
    size_t done = 0;
    while (done < pendingBody_.size()) {
        size_t n = std::min(kBodyBlockBytes, pendingBody_.size() - done);
        sink_->onBody(std::vector<uint8_t>(pendingBody_.begin() + ptrdiff_t(done),
                                           pendingBody_.begin() + ptrdiff_t(done + n)));
        done += n;
        // The sink may hold the transfer until its consumer caught up: that
        // wait is no idleness of the connection.
        lastActivityMs_ = monotonicMs();
    }
    pendingBody_.clear();
}

}  // namespace tuvo
