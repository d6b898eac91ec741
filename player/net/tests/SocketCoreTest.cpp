// The platform TCP socket against python peers on loopback: connects by
// name and by address over IPv4 and IPv6, data both ways, the peer's
// close, refused connects, partial sends and their progress, and TLS with
// the certificate statuses (trusted through the player's extra trust
// file, an unknown authority, a self-signed certificate the user accepts
// or not, expired, not yet valid, another host).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/net/tests/SocketTestSupport.h"

namespace tuvo {
namespace {

using testing::RecordingSocket;
using testing::SocketPeer;

// Gives the plain TCP tests their suite name and the launched player from the base. The tests
// share one pattern: the socket is created and told to connect inside enterPlayer, pollUntil then
// drives it, and the outcome is read from the lines the socket recorded.
class SocketCoreHost : public testing::SocketHost {};

// Matches a whole entry, so "connected" is not found in "connect failed".
bool has(const std::vector<std::string>& events, const char* e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

TEST_F(SocketCoreHost, EchoByNameOverIpv4AndIpv6) {
    for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
        SocketPeer peer({"tcp-echo", "--host", std::string(host) == "localhost" ? "127.0.0.1" : host});
        ASSERT_GT(peer.port(), 0) << host;
        RecordingSocket* s = nullptr;
        enterPlayer(player(), [&] {
            s = new RecordingSocket(player(), SocketTransport::Plain);
            ASSERT_TRUE(s->connectByName(host, peer.port(), false));
            // Still inside the same enterPlayer call the name is only being looked up; the result
            // arrives through later polling.
            EXPECT_EQ(s->state(), kSocketResolving);
        });
        ASSERT_TRUE(pollUntil(s, [&] { return !s->events.empty(); })) << host;
        EXPECT_EQ(s->events, std::vector<std::string>{"connected"}) << host;
        EXPECT_EQ(s->state(), kSocketConnected);
        EXPECT_EQ(s->remoteAddressText(), std::string(host) == "::1" ? "::1" : "127.0.0.1");
        EXPECT_EQ(s->remotePortNumber(), peer.port());
        // The three ways to append share one queue and must keep their order: 6 + 5 + 1 = 12
        // bytes. Nothing is flushed here, so the polls that follow have to send them.
        enterPlayer(player(), [&] {
            s->appendStringToSend("hello ");
            s->appendToSend(reinterpret_cast<const uint8_t*>("there"), 5);
            s->appendByteToSend('!');
        });
        // TCP may return the echo in pieces, so the wait is on the byte count and the text is
        // compared afterwards.
        ASSERT_TRUE(pollUntil(s, [&] { return s->received.size() >= 12; })) << host;
        EXPECT_EQ(s->received, "hello there!");
        EXPECT_EQ(s->bytesSent(), 12u);
        // A quiet close must reach no listener, so the events still hold the single "connected",
        // yet it releases the owner.
        enterPlayer(player(), [&] { s->setState(kSocketClosed, SocketNotice::Quiet); });
        EXPECT_EQ(s->events, std::vector<std::string>{"connected"});
        EXPECT_TRUE(s->ownerReleased());
    }
}

TEST_F(SocketCoreHost, ConnectToAnAddressAndThePeersClose) {
    SocketPeer peer({"tcp-send", "--host", "::1", "6f6e65", "00", "74776f"});
    ASSERT_GT(peer.port(), 0);
    // Port 1 is only a filler: the connect below passes the peer's real port, and that one has to
    // win over the port inside the address.
    std::vector<SocketAddress> address = SocketAddress::resolveNumeric("::1", 1, SOCK_STREAM, AF_UNSPEC);
    ASSERT_FALSE(address.empty());
    RecordingSocket* s = nullptr;
    enterPlayer(player(), [&] {
        s = new RecordingSocket(player(), SocketTransport::Plain);
        // "six" is a label for remoteHost(), not a name to look up, which is why the state goes
        // straight to connecting.
        ASSERT_TRUE(s->connectToAddress(address[0], "six", peer.port(), true));
        EXPECT_EQ(s->state(), kSocketConnecting);
        // A second connect while one is under way is refused and leaves the first undisturbed.
        EXPECT_FALSE(s->connectByName("again", 1, true));
    });
    ASSERT_TRUE(pollUntil(s, [&] { return has(s->events, "closed"); }));
    EXPECT_EQ(s->events, (std::vector<std::string>{"connected", "closed"}));
    // The explicit length keeps the zero byte: 3 + 1 + 3 = 7. Built from the literal alone, the
    // string would end after "one".
    EXPECT_EQ(s->received, std::string("one\0two", 7));
    EXPECT_EQ(s->remoteHost(), "six");
    EXPECT_EQ(s->state(), kSocketClosed);
    // Closed for good: appends are dropped.
    enterPlayer(player(), [&] { s->appendStringToSend("late"); });
    EXPECT_TRUE(s->sendBuffer().isEmpty());
}

TEST_F(SocketCoreHost, RefusedConnectsFail) {
    // A port nothing listens on: bind one, close it, connect to it.
    SocketPeer peer({"tcp-echo"});
    int port = peer.port();
    // stop() waits for the killed process, so its listening socket is gone before the connects
    // start; the port number was read beforehand.
    peer.stop();
    for (bool byName : {true, false}) {
        RecordingSocket* s = nullptr;
        enterPlayer(player(), [&] {
            s = new RecordingSocket(player(), SocketTransport::Plain);
            if (byName) {
                // Starting the connect succeeds even though nobody listens; the refusal comes
                // later as an event.
                ASSERT_TRUE(s->connectByName("127.0.0.1", port, false));
            } else {
                auto a = SocketAddress::resolveNumeric("127.0.0.1", port, SOCK_STREAM, AF_UNSPEC);
                ASSERT_TRUE(s->connectToAddress(a[0], "127.0.0.1", port, false));
            }
        });
        ASSERT_TRUE(pollUntil(s, [&] { return !s->events.empty(); }));
        EXPECT_EQ(s->events, std::vector<std::string>{"connect failed"});
        EXPECT_TRUE(s->ownerReleased());
    }
    RecordingSocket* unknown = nullptr;
    enterPlayer(player(), [&] {
        unknown = new RecordingSocket(player(), SocketTransport::Plain);
        // The .invalid top-level domain is reserved and never resolves, so this failure comes from
        // the lookup and not from a refused connection.
        ASSERT_TRUE(unknown->connectByName("no-such-host.invalid", 80, false));
    });
    ASSERT_TRUE(pollUntil(unknown, [&] { return !unknown->events.empty(); }));
    EXPECT_EQ(unknown->events, std::vector<std::string>{"connect failed"});
}

TEST_F(SocketCoreHost, AQueueLargerThanTheSocketTakesLeavesInPartsWithProgress) {
    SocketPeer peer({"tcp-sink"});
    ASSERT_GT(peer.port(), 0);
    RecordingSocket* s = nullptr;
    enterPlayer(player(), [&] {
        s = new RecordingSocket(player(), SocketTransport::Plain);
        ASSERT_TRUE(s->connectByName("127.0.0.1", peer.port(), false));
    });
    ASSERT_TRUE(pollUntil(s, [&] { return has(s->events, "connected"); }));
    // 32 MiB, or 33554432 bytes, queued as 32 blocks of 1 MiB: far more than one flush is expected
    // to hand to the kernel.
    const uint32_t total = 32u << 20;
    std::vector<uint8_t> block(1 << 20, 0x5a);
    enterPlayer(player(), [&] {
        for (uint32_t i = 0; i < total / block.size(); ++i)
            s->appendToSend(block.data(), uint32_t(block.size()));
        s->flushSend();
    });
    // One flush sends what the descriptor takes and reports once.
    EXPECT_EQ(s->progressReports, 1);
    // Read before any further poll, since polling would send more and report again.
    EXPECT_GT(s->lastPending, 0u);
    EXPECT_EQ(s->lastPending + s->lastSent, total);
    // lastSent counts from the start of the queue, not per report, so it ends at the total. The
    // 10000 rounds sleep 5 ms each, allowing about 50 seconds instead of the default 2.
    ASSERT_TRUE(pollUntil(s, [&] { return s->lastSent == total; }, 10000));
    EXPECT_EQ(s->lastPending, 0u);
    EXPECT_EQ(s->bytesSent(), total);
}

// One handshake: the certificate the peer presents, the host the client asks for, whether the test
// CA is trusted, and what must come out.
struct TlsCase {
    const char* name;
    const char* certificate;
    const char* host;
    bool trustCa;
    int32_t answer;  // to the self-signed question
    int32_t result;
    bool connects;
};

class SocketTls : public testing::SocketHost, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(SocketTls, HandshakeResultsAndTrust) {
    const TlsCase& c = GetParam();
    std::string host = c.host;
    // Only the listening address is replaced for "localhost"; the client still connects by c.host,
    // so the certificate is checked against the name.
    SocketPeer peer({"tcp-echo", "--host", host == "localhost" ? "127.0.0.1" : host, "--tls",
                     testing::certificate(c.certificate), testing::certificateKey(c.certificate)});
    ASSERT_GT(peer.port(), 0);
    trustTestCa(c.trustCa);
    RecordingSocket* s = nullptr;
    enterPlayer(player(), [&] {
        s = new RecordingSocket(player(), SocketTransport::Tls);
        s->selfSignedAnswer = c.answer;
        ASSERT_TRUE(s->connectByName(c.host, peer.port(), false));
    });
    // Waiting for either outcome lets a wrong one show up as a mismatch below instead of a
    // timeout.
    ASSERT_TRUE(pollUntil(s, [&] { return has(s->events, "connected") || has(s->events, "connect failed"); }));
    EXPECT_EQ(s->tlsResult(), c.result);
    EXPECT_EQ(has(s->events, "connected"), c.connects);
    // Only a self-signed certificate raises the question; one from an unknown authority fails
    // without asking.
    EXPECT_EQ(has(s->events, "asked"), std::string(c.certificate) == "selfsigned");
    if (c.connects) {
        enterPlayer(player(), [&] { s->appendStringToSend("secret"); });
        ASSERT_TRUE(pollUntil(s, [&] { return s->received.size() >= 6; }));
        EXPECT_EQ(s->received, "secret");
    }
    trustTestCa(false);
}

// Rows differ in as little as possible: UnknownAuthority is the first row without the trusted CA,
// and the two self-signed rows differ in the answer. The date and host rows trust the CA, so a
// missing authority cannot hide the error they are after.
const TlsCase kTlsCases[] = {
    {"TrustedThroughTheExtraFile", "good", "localhost", true, kSelfSignedRejected, kTlsOk, true},
    {"TrustedOverIpv6", "good", "::1", true, kSelfSignedRejected, kTlsOk, true},
    {"UnknownAuthority", "good", "localhost", false, kSelfSignedRejected, kTlsUntrustedSigners, false},
    {"SelfSignedRefused", "selfsigned", "localhost", false, kSelfSignedRejected, kTlsSelfSigned, false},
    {"SelfSignedAccepted", "selfsigned", "localhost", false, kSelfSignedAccepted, kTlsOk, true},
    {"Expired", "expired", "localhost", true, kSelfSignedRejected, kTlsCertExpired, false},
    {"NotYetValid", "future", "localhost", true, kSelfSignedRejected, kTlsNotYetValid, false},
    {"AnotherHost", "wronghost", "localhost", true, kSelfSignedRejected, kTlsPrincipalMismatch, false},
    {"AnotherAddress", "good", "127.0.0.2", true, kSelfSignedRejected, kTlsPrincipalMismatch, false},
};

// The row's name becomes the last part of the test's name, as in
// Certificates/SocketTls.HandshakeResultsAndTrust/Expired, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Certificates, SocketTls, ::testing::ValuesIn(kTlsCases),
                         [](const ::testing::TestParamInfo<TlsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tuvo
