// PlatformSocketCore: the POSIX TCP socket under every SocketCore, in its
// plain or TLS form. A connect runs on a thread of its own (the name
// lookup through getaddrinfo, each address in turn, then the TLS
// handshake) and leaves its result for the next poll; the poll, on the
// main thread once per frame, applies it, gives up a connect after 15 s
// of the player's clock, and on a connected socket flushes the send queue
// and reads once (at most 64 KiB; 1 KiB for content of version 8 or
// older). A plain socket whose listener keeps a receive queue reads into
// it in place instead: what the kernel holds, up to 1 MiB a step, in reads
// of 128 KiB. While that queue is empty the poll only announces what the
// kernel holds (up to 1 MiB, one FIONREAD) and leaves it there as "owed"
// bytes: a listener that takes them at once has them read from the kernel
// straight into its target, one copy and one system call for the lot.
// Owed bytes always follow what the queue holds: they are set only while
// it is empty, and the next poll moves any the listener left into the
// queue before it reads further (and before it can see the peer's end).
//
// Threads: the connect thread owns the descriptor it makes until it
// publishes its result (an atomic, released as the thread's last write
// of the socket's state but the worker flag); from then on only the main
// thread uses it. A close while the thread runs asks it to stop: it
// closes its own descriptor. The destructor stops and joins the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/net/socket/SocketCore.h"
#include "player/net/socket/TlsSession.h"

namespace tuvo {

class TSafeThread;

enum class SocketTransport : uint8_t { Plain, Tls };

// The user's answers to the self-signed-certificate question.
enum SelfSignedAnswer : int32_t {
    kSelfSignedNotAsked = 0,
    kSelfSignedRejected = 1,
    kSelfSignedAccepted = 2,
};

class PlatformSocketCore : public SocketCore {
public:
    // A connect gives up after this long (the player's clock, and real
    // time on the connect thread).
    static constexpr int32_t kConnectTimeoutMs = 15000;
    static constexpr uint32_t kReadBytes = 65536;
    static constexpr uint32_t kLegacyReadBytes = 1024;
    // What a plain socket that reads into its listener's queue takes in one
    // step at most, and in one read.
    static constexpr uint32_t kStepReadBytes = 1 << 20;
    static constexpr uint32_t kReadPieceBytes = 1 << 17;

    PlatformSocketCore(CorePlayer* player, SocketTransport transport);
    // A descriptor a server socket accepted: connected (state 3), switched
    // to non-blocking mode, its two ends read back.
    PlatformSocketCore(CorePlayer* player, int acceptedDescriptor);
    ~PlatformSocketCore() override;

    bool connectByName(const char* host, int32_t port, bool keepNagle) override;
    bool connectToAddress(const SocketAddress& address, const char* host, int32_t port, bool keepNagle) override;
    const std::string& remoteHost() const override { return host_; }
    int32_t remotePort() const override { return port_; }
    SocketAddress remoteAddressRecord() const override { return peer_; }
    int32_t sendBytes(const uint8_t* data, uint32_t count) override;
    void closeConnection() override;
    void poll() override;
    void shutdown() override { closeConnection(); }
    bool tickWaitsForWorker() override { return !workerFinished(); }

    // The two ends of the connection as text and ports (empty and 0 until
    // connected).
    std::string localAddressText() const { return local_.text(); }
    std::string remoteAddressText() const { return peer_.text(); }
    int32_t localPortNumber() const { return local_.port(); }
    int32_t remotePortNumber() const { return peer_.port(); }

    SocketTransport transport() const { return transport_; }
    // The TLS result of the last connect (TlsResult); kTlsNoConnection
    // before one ended.
    int32_t tlsResult() const { return tlsResult_; }
    // Asked by the poll when the TLS handshake succeeded but the chain
    // ends in a self-signed certificate nobody trusts (SelfSignedAnswer);
    // the base rejects.
    virtual int32_t askSelfSignedTrust() { return kSelfSignedNotAsked; }

    // Bytes announced to the listener that the kernel still holds.
    uint32_t owedBytes() const { return owed_; }
    // Reads n owed bytes (n <= owedBytes()) into dest; answers the bytes
    // read. The kernel keeps received bytes until they are read or the
    // descriptor closes, so fewer come only from a broken descriptor, and
    // then nothing is owed any more.
    uint32_t readOwed(uint8_t* dest, uint32_t n);
    // Moves every owed byte behind what the queue holds.
    void pullOwed(ByteChainBuffer& queue);

private:
    bool startConnect(int32_t newState);
    void connectBody();
    void applyConnectResult();
    void readOnce();
    void readIntoQueue(ByteChainBuffer& queue);

    SocketTransport transport_;
    std::string host_;
    int32_t port_ = 0;
    bool keepNagle_ = true;
    bool legacyNagle_ = false;
    SocketAddress target_;      // the address of connectToAddress
    std::string extraTrust_;    // the player's extra trusted certificates
    bool tlsAvailable_ = true;  // the content's runtime version has TLS sockets
    double connectStartMs_ = 0;
    std::unique_ptr<TSafeThread> thread_;
    std::atomic<bool> stopConnect_{false};
    // Written by the connect thread before it publishes pending_.
    int connectedDescriptor_ = -1;
    int32_t connectTlsResult_ = kTlsNoConnection;
    std::unique_ptr<TlsSession> connectTls_;
    // -1 none; kSocketConnected or kSocketClosed once the thread ended.
    std::atomic<int32_t> pending_{-1};

    int descriptor_ = -1;
    std::unique_ptr<TlsSession> tls_;
    int32_t tlsResult_ = kTlsNoConnection;
    SocketAddress local_;
    SocketAddress peer_;
    bool closed_ = false;
    uint32_t owed_ = 0;
};

}  // namespace tuvo
