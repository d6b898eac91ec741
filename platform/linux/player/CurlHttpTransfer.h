// CurlHttpTransfer: one HTTP or HTTPS request over a libcurl easy handle,
// run to its end on the calling thread (a URL stream's worker), reporting
// the response through a sink. It never follows a redirect itself: a 3xx
// response with a Location ends the transfer and is reported as such, so
// that the player decides (method and body rules, its security checks) and
// issues the next request. Certificate and host checks stay as libcurl has
// them (on); only http and https are spoken, whatever a URL says.
//
// Threads: run() on one worker thread; stop() from any thread while the
// object lives. The object holds nothing of the player: the request is a
// plain copy made on the main thread before the worker starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tuvo {

struct HttpRequestSpec {
    std::string url;
    // "GET", "POST", "HEAD" or another method token.
    std::string method = "GET";
    // "Name: value" lines, without line breaks.
    std::vector<std::string> headerLines;
    std::vector<uint8_t> body;
    // A body read in pieces instead (a file's upload): bodyLength bytes,
    // asked of bodySource on the transfer's thread; it answers how many
    // bytes it wrote into the buffer (at most its size), or -1 to fail the
    // transfer. Used when set, with the method POST unless another is named.
    std::function<int64_t(uint8_t* buffer, size_t size)> bodySource;
    int64_t bodyLength = 0;
    std::string userAgent;
    std::string referer;
    // Sent only when authenticate is on and a user is given.
    std::string user;
    std::string password;
    // Cookies of the process's shared cookie store sent and kept.
    bool cookies = true;
    bool authenticate = true;
    // A 3xx response with a Location ends the transfer as a redirect;
    // otherwise it is the response.
    bool followRedirects = true;
    // The transfer gives up after this long without a received byte (the
    // connection's set-up included); 0: kDefaultIdleTimeoutMs.
    int64_t idleTimeoutMs = 0;
    // A server certificate the user accepted in spite of its problem, as
    // the pin of its public key ("sha256//" and the base64 of the SHA-256
    // of its SubjectPublicKeyInfo): the server must present that key, and
    // nothing else about its certificate is checked. Empty: the usual
    // checks of chain and host name.
    std::string acceptedPublicKey;
};

// What a transfer saw, in order: a head, then body blocks, then the end; or
// only the end (a failure before any response); or only a redirect.
class HttpTransferSink {
public:
    virtual ~HttpTransferSink() = default;
    // The final response's status line and headers ("Name: value" lines
    // joined by CR LF, each ending with one), the URL that answered and the
    // announced body length (-1 when none was announced).
    virtual void onHead(int32_t status, std::string headers, std::string responseURL, int64_t expectedLength) = 0;
    // May block until the bytes' consumer has room for more (the transfer
    // reads nothing meanwhile).
    virtual void onBody(std::vector<uint8_t> bytes) = 0;
    // A redirect status and its Location, resolved against the request URL.
    virtual void onRedirect(int32_t status, std::string location) = 0;
    // ok: the response arrived whole; false: the connection, the protocol or
    // the idle timeout failed it.
    virtual void onEnd(bool ok) = 0;
    // In place of onEnd(false): the server's certificate failed the checks
    // (message: what was wrong); publicKey is its pin, which a retry that
    // accepts the certificate names (HttpRequestSpec::acceptedPublicKey).
    virtual void onCertificateProblem(std::string message, std::string publicKey) {
        (void)message;
        (void)publicKey;
        onEnd(false);
    }
};

class CurlHttpTransfer {
public:
    static constexpr int64_t kDefaultIdleTimeoutMs = 60000;
    // Body bytes are handed on in blocks of at most this size.
    static constexpr size_t kBodyBlockBytes = 0x10000;
    // libcurl's CURL_ERROR_SIZE: its message of a failure.
    static constexpr size_t kErrorTextBytes = 256;

    CurlHttpTransfer(HttpRequestSpec spec, HttpTransferSink* sink);
    ~CurlHttpTransfer();
    CurlHttpTransfer(const CurlHttpTransfer&) = delete;
    CurlHttpTransfer& operator=(const CurlHttpTransfer&) = delete;

    // Performs the request. A transfer stopped meanwhile returns without
    // telling the sink anything more.
    void run();
    // Any thread: ends a running transfer at once (or the next one run).
    void stop();
    // Any thread: the request body's bytes sent so far.
    int64_t bytesSent() const { return bytesSent_.load(std::memory_order_acquire); }

    // The certificate authorities HTTPS servers are checked against, for
    // every transfer of the process from now on: a PEM file in place of the
    // system's (a test's own authority for a server on loopback); empty for
    // the system's. Peers and host names are checked either way.
    static void setTrustedAuthorities(const std::string& pemFile);

    // "scheme://host:port" of a URL, lowercased (the port always given);
    // empty when it does not parse.
    static std::string originOf(const std::string& url);
    // Whether text is a request method token (RFC 9110 token characters).
    static bool isMethodToken(const std::string& text);

private:
    struct Handles;
    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self);
    static size_t onBodyBytes(char* data, size_t size, size_t count, void* self);
    static size_t onReadBody(char* buffer, size_t size, size_t count, void* self);
    // libcurl's progress report (curl_off_t is int64_t here): sending
    // counts as activity; a stopped transfer is ended.
    static int onProgress(void* self, int64_t, int64_t, int64_t, int64_t sent);
    // The TLS library's context of the connection: its certificate checks
    // note the pin of the server's key and what failed (CertificateNotes).
    // Answers a CURLcode (0: go on).
    static int onTlsContext(void* easy, void* tlsContext, void* self);
    bool configure(Handles& handles);
    // A whole header block arrived (its blank line): decides whether it is
    // the response, a redirect, or one that libcurl answers itself (a
    // continue, an authentication challenge it retries). False: end the
    // transfer here (a redirect).
    bool headBlockEnded();
    void reportHead();
    void flushBody();
    std::string resolveLocation(const std::string& location) const;

    HttpRequestSpec spec_;
    HttpTransferSink* sink_;
    std::atomic<bool> stopped_{false};
    std::atomic<int64_t> bytesSent_{0};
    // Guards the multi handle's life against stop()'s wake-up.
    std::mutex wakeLock_;
    void* multi_ = nullptr;
    void* easy_ = nullptr;

    // The header block being read: its status and lines.
    int32_t blockStatus_ = 0;
    std::string blockHeaders_;
    bool blockComplete_ = false;
    bool headReported_ = false;
    bool redirected_ = false;
    int32_t redirectStatus_ = 0;
    std::string redirectLocation_;
    std::vector<uint8_t> pendingBody_;
    int64_t lastActivityMs_ = 0;
    int64_t lastSentBytes_ = -1;
    // libcurl's message of a failure, and the pin of the key the server's
    // certificate holds (empty: no certificate was checked).
    char errorText_[kErrorTextBytes] = {};
    std::string serverPublicKey_;
    friend struct CertificateNotes;
};

}  // namespace tuvo
