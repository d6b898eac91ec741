// TlsSession: the client side of one TLS connection over a connected,
// non-blocking descriptor, over OpenSSL 3. The handshake sends the host
// as its server name (not for IP literals), checks the server's chain
// against the system's trust store and the player's extra certificate
// file, and checks that the certificate names the host (its DNS names, or
// its IP addresses for a literal). The outcome is a result code of the
// script's secure socket (TlsResult). Nothing is written or read for the
// content before the code says the connection may be used.
//
// Threads: the handshake runs on the socket's connect thread; afterwards
// only the main thread reads and writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;

namespace tuvo {

// The result codes of a TLS connection (the secure socket's constants).
enum TlsResult : int32_t {
    kTlsOk = 0,
    kTlsNotAvailable = 1,
    kTlsNoConnection = 2,
    kTlsHandshakeFailed = 3,
    kTlsApiFailure = 4,
    kTlsCertExpired = 5,
    kTlsPrincipalMismatch = 6,
    kTlsUntrustedSigners = 7,
    kTlsCertRevoked = 8,
    kTlsCertInvalid = 9,
    kTlsInvalidChain = 10,
    kTlsNotYetValid = 11,
    kTlsCertApiError = 12,
    // The chain ends in a self-signed certificate that nothing trusts (the
    // handshake itself succeeded): the user may still accept it. Not a
    // constant of the script class.
    kTlsSelfSigned = 13,
};

// The result of an OpenSSL verification error (X509_V_ERR_*); 0 for none.
int32_t tlsResultOfVerifyError(long error);

class TlsSession {
public:
    TlsSession() = default;
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the handshake on descriptor until it ends, the real-time
    // deadline (steady clock, ms) passes or stop is set. extraTrust: a PEM
    // file of certificates trusted beside the system's (empty: none).
    int32_t handshake(int descriptor, const std::string& host, const std::string& extraTrust, int64_t deadlineMs,
                      const std::atomic<bool>& stop);

    // Non-blocking I/O once the handshake succeeded: bytes moved; 0 when
    // nothing can move now; -1 when the connection ended or failed.
    int32_t read(uint8_t* buffer, uint32_t size);
    int32_t write(const uint8_t* data, uint32_t count);
    // Bytes already decrypted and waiting to be read.
    bool hasBuffered() const;
    // Sends the close notice (best effort) and frees the session.
    void close();

private:
    SSL* ssl_ = nullptr;
};

// Loads the certificates of a PEM file into an OpenSSL context's trust
// store, beside what it already trusts (the system's store); false when
// the file gives none. The HTTP transfers share it.
bool addTrustedCertificates(void* sslContext, const std::string& pemFile);

}  // namespace tuvo
