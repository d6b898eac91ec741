/*
 * Runs the client side of TLS over a descriptor the caller has already connected. handshake()
 * takes a shared context, lets noteVerifyError() collect certificate faults while OpenSSL goes on,
 * and turns them into one result code at the end. Because the handshake can complete despite a
 * fault, the caller must look at that code before it uses read() or write(). OpenSSL's error queue
 * belongs to the thread and influences SSL_get_error(), so it is cleared before each connect, read
 * and write.
 */
#include "player/net/socket/TlsSession.h"
#include "player/net/socket/SocketClock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <map>
#include <mutex>

#include <arpa/inet.h>

namespace tuvo {

namespace {

// One context per extra trust file, for the life of the process: the
// system's store is read once, not at every connection.
SSL_CTX* contextFor(const std::string& extraTrust) {
    // Handshakes run on the connect threads of different sockets, which share this map.
    static std::mutex lock;
    // Allocated and never deleted, so a connect thread still running at process exit does not meet
    // a destroyed map.
    static auto* contexts = new std::map<std::string, SSL_CTX*>();
    std::lock_guard<std::mutex> hold(lock);
    auto it = contexts->find(extraTrust);
    if (it != contexts->end())
        return it->second;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    // These certificates join the system's trusted ones; they do not replace them.
    if (!extraTrust.empty())
        addTrustedCertificates(ctx, extraTrust);
    (*contexts)[extraTrust] = ctx;
    return ctx;
}

// What the verification saw: the first error that is not the chain's
// self-signed end, and whether that end was seen.
struct VerifyNotes {
    // Kept apart from the self-signed mark so that a more serious fault wins: a certificate both
    // expired and self-signed is reported as expired, not as a question of trust.
    long firstError = X509_V_OK;
    bool selfSigned = false;
};
int gNotesIndex = -1;

// Every error is noted and the handshake goes on: the code decides after
// it, and the connection is used only when the code allows it.
int noteVerifyError(int ok, X509_STORE_CTX* store) {
    if (ok)
        return 1;
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* notes = ssl ? static_cast<VerifyNotes*>(SSL_get_ex_data(ssl, gNotesIndex)) : nullptr;
    // With nowhere to note the error, verification fails and the handshake with it.
    if (!notes)
        return 0;
    long error = X509_STORE_CTX_get_error(store);
    if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN)
        notes->selfSigned = true;
    else if (notes->firstError == X509_V_OK)
        notes->firstError = error;
    return 1;
}

// Waits for the direction OpenSSL asked for, in slices of at most 100 ms so that a stop is
// noticed; with 30 ms left the slice is 30 ms. False means stopped, out of time or a failed poll.
// A hang-up also counts as ready, and the next SSL_connect() then finds the error.
bool waitFor(int descriptor, int error, int64_t deadlineMs, const std::atomic<bool>& stop) {
    short events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    while (!stop.load(std::memory_order_acquire)) {
        int64_t left = deadlineMs - socketSteadyMs();
        if (left <= 0)
            return false;
        pollfd p{descriptor, events, 0};
        int n = ::poll(&p, 1, int(left < 100 ? left : 100));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

}  // namespace

// Related errors share a result, such as a wrong host name and a wrong IP address; a code not
// listed here becomes kTlsCertInvalid.
int32_t tlsResultOfVerifyError(long error) {
    switch (error) {
    case X509_V_OK:
        return kTlsOk;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return kTlsCertExpired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kTlsPrincipalMismatch;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return kTlsUntrustedSigners;
    case X509_V_ERR_CERT_REVOKED:
        return kTlsCertRevoked;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
        return kTlsNotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return kTlsSelfSigned;
    default:
        return kTlsCertInvalid;
    }
}

bool addTrustedCertificates(void* sslContext, const std::string& pemFile) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    if (!ctx || pemFile.empty())
        return false;
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    bool loaded = store && X509_STORE_load_file(store, pemFile.c_str()) == 1;
    // A failed load leaves entries in the thread's error queue, which could mislead a later
    // SSL_get_error().
    ERR_clear_error();
    return loaded;
}

TlsSession::~TlsSession() { close(); }

// Needs a non-blocking descriptor: on a blocking one SSL_connect() would wait inside OpenSSL,
// where neither the deadline nor the stop flag is seen. ssl_ is kept after a failure too, until
// close() or the destructor frees it.
int32_t TlsSession::handshake(int descriptor, const std::string& host, const std::string& extraTrust,
                              int64_t deadlineMs, const std::atomic<bool>& stop) {
    static std::once_flag indexOnce;
    std::call_once(indexOnce, [] { gNotesIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
    SSL_CTX* ctx = contextFor(extraTrust);
    if (!ctx)
        return kTlsApiFailure;
    ssl_ = SSL_new(ctx);
    if (!ssl_ || gNotesIndex < 0)
        return kTlsNotAvailable;
    // Lives on this stack frame, so each return past this point must first take the pointer out of
    // ssl_.
    VerifyNotes notes;
    SSL_set_ex_data(ssl_, gNotesIndex, &notes);
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, noteVerifyError);
    // A bracketed IPv6 literal is the address inside the brackets.
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    uint8_t raw[16];
    // An IP literal is checked against the certificate's IP addresses and sent without a server
    // name, since that TLS extension carries only DNS names.
    bool isLiteral = inet_pton(AF_INET, name.c_str(), raw) == 1 || inet_pton(AF_INET6, name.c_str(), raw) == 1;
    bool setUp = SSL_set_fd(ssl_, descriptor) == 1;
    if (isLiteral) {
        setUp = setUp && X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) == 1;
    } else {
        // The first call names the server to the peer; the second makes the name part of
        // verification, so a mismatch reaches noteVerifyError() like any chain error.
        setUp = setUp && SSL_set_tlsext_host_name(ssl_, name.c_str()) == 1 && SSL_set1_host(ssl_, name.c_str()) == 1;
        // Refuses patterns such as "w*.example.com"; a whole label, "*.example.com", still
        // matches.
        X509_VERIFY_PARAM_set_hostflags(SSL_get0_param(ssl_), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    }
    if (!setUp) {
        SSL_set_ex_data(ssl_, gNotesIndex, nullptr);
        return kTlsNotAvailable;
    }
    // Stands for a time-out, a stop or a broken connection, unless a certificate fault was noted
    // before it.
    int32_t result = kTlsHandshakeFailed;
    for (;;) {
        ERR_clear_error();
        int r = SSL_connect(ssl_);
        if (r == 1) {
            result = notes.firstError != X509_V_OK ? tlsResultOfVerifyError(notes.firstError)
                     : notes.selfSigned            ? int32_t(kTlsSelfSigned)
                                                   : int32_t(kTlsOk);
            break;
        }
        int error = SSL_get_error(ssl_, r);
        if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) &&
            waitFor(descriptor, error, deadlineMs, stop))
            continue;
        // A handshake the server broke off after our checks noted a fault
        // is reported by that fault.
        if (notes.firstError != X509_V_OK)
            result = tlsResultOfVerifyError(notes.firstError);
        break;
    }
    SSL_set_ex_data(ssl_, gNotesIndex, nullptr);
    ERR_clear_error();
    return result;
}

// Answers the bytes read, 0 when nothing can be read yet, and -1 when the session is over, which
// includes the peer's orderly close.
int32_t TlsSession::read(uint8_t* buffer, uint32_t size) {
    if (!ssl_)
        return -1;
    ERR_clear_error();
    // SSL_read() takes an int, so sizes above 1 GiB are cut; 0xFFFFFFFF would otherwise arrive as
    // a negative number.
    int n = SSL_read(ssl_, buffer, int(size > 0x40000000u ? 0x40000000u : size));
    if (n > 0)
        return n;
    int error = SSL_get_error(ssl_, n);
    ERR_clear_error();
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
}

// Uses the same answers as read(). After a 0, OpenSSL expects the next write to begin with the
// same bytes, so the caller must not drop them.
int32_t TlsSession::write(const uint8_t* data, uint32_t count) {
    if (!ssl_)
        return -1;
    ERR_clear_error();
    int n = SSL_write(ssl_, data, int(count > 0x40000000u ? 0x40000000u : count));
    if (n > 0)
        return n;
    int error = SSL_get_error(ssl_, n);
    ERR_clear_error();
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
}

// Decrypted bytes held by OpenSSL no longer show as readable on the descriptor, so a poll of the
// descriptor alone would miss them.
bool TlsSession::hasBuffered() const { return ssl_ && SSL_pending(ssl_) > 0; }

void TlsSession::close() {
    if (!ssl_)
        return;
    // Sends the closing alert without waiting for the peer's, so call close() while the descriptor
    // is still open. SSL_free() does not close a descriptor set with SSL_set_fd(); that stays with
    // the caller.
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
    ERR_clear_error();
}

}  // namespace tuvo
