// What the socket tests share: a launched host (a real player whose clock
// the test moves), a platform socket that records what it hears, the
// python peers of socket_test_peers.py, and the test certificates.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/socket/PlatformSocketCore.h"
#include "player/net/tests/PythonPeer.h"
#include "tools/tests/TempDirectory.h"

namespace tuvo::testing {

// A peer of socket_test_peers.py.
class SocketPeer : public PythonPeer {
public:
    explicit SocketPeer(std::vector<std::string> arguments, PythonSite site = PythonSite::Skip)
        : PythonPeer("TUVO_SOCKET_TEST_PEERS", std::move(arguments), site) {}
};

// The test CA and its certificates, made once per test program run in a
// folder of its own.
inline const std::string& testCertificates() {
    static test::TempDirectory folder("tuvo-certs");
    static std::string directory = [] {
        // The certificates are made with python's cryptography package, a
        // site package.
        SocketPeer maker({"certificates", folder.path}, PythonSite::Load);
        EXPECT_TRUE(maker.started());
        return folder.path;
    }();
    return directory;
}
inline std::string certificate(const char* stem) { return testCertificates() + "/" + stem + ".pem"; }
inline std::string certificateKey(const char* stem) { return testCertificates() + "/" + stem + "-key.pem"; }

// A socket that records its listener's calls as text lines.
class RecordingSocket final : public PlatformSocketCore {
public:
    RecordingSocket(CorePlayer* player, SocketTransport transport) : PlatformSocketCore(player, transport) {}
    void onConnectResult(bool failed) override { events.push_back(failed ? "connect failed" : "connected"); }
    void onPeerClosed() override { events.push_back("closed"); }
    void onSendProgress(uint32_t pending, uint32_t sent) override {
        lastPending = pending;
        lastSent = sent;
        progressReports++;
    }
    void onData(int32_t kind, const uint8_t* bytes, uint32_t count) override {
        if (kind == kSocketDataError)
            events.push_back("error");
        else
            received.append(reinterpret_cast<const char*>(bytes), count);
    }
    int32_t askSelfSignedTrust() override {
        events.push_back("asked");
        return selfSignedAnswer;
    }

    std::vector<std::string> events;
    std::string received;
    uint32_t lastPending = 0;
    uint32_t lastSent = 0;
    int32_t progressReports = 0;
    int32_t selfSignedAnswer = kSelfSignedRejected;
};

class SocketHost : public LaunchedHost {
protected:
    CorePlayer* player() { return host->player(); }
    // Polls the socket (after its connect thread, if any, ended) until
    // done() or the rounds run out; the rounds wait a little for the peer.
    template <class Done>
    bool pollUntil(SocketCore* socket, Done done, int rounds = 400) {
        for (int round = 0; round < rounds; ++round) {
            networkRegistry().waitForWorkers(player(), 20000);
            enterPlayer(player(), [&] {
                if (!socket->ownerReleased())
                    socket->poll();
            });
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void trustTestCa(bool on) {
        const_cast<CoreSettings*>(player()->settings())->trustedCertificatesFile = on ? certificate("ca") : "";
    }
};

}  // namespace tuvo::testing
