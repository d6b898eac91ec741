// The host of the script socket tests: application or remote content on a
// launched player, the network steps run until a trace line shows up
// (bounded), and the virtual clock moved for the time-outs.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "player/core/NetworkASyncObject.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/tests/SocketTestSupport.h"

namespace tuvo::testing {

// A loopback port nothing listens on (bound, then closed).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A loopback listener of the test's own that never answers.
class SilentListener {
public:
    explicit SilentListener(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0)
            return;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() {
        if (accepted_ >= 0)
            ::close(accepted_);
        ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    // 0 when it could not listen.
    int port() const { return port_; }
    // The accepted connection (-1 before one), closed with the listener.
    int accepted() const { return accepted_; }
    // Accepts the player's connection when one came (it is never answered).
    bool acceptClient(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        accepted_ = ::accept(fd_, nullptr, nullptr);
        return accepted_ >= 0;
    }
    // Whether the accepted client's end of the stream arrives within ms
    // (what it sent before is read and dropped).
    bool clientEndsWithin(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (accepted_ >= 0 && std::chrono::steady_clock::now() < until) {
            pollfd p{accepted_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            char bytes[4096];
            ssize_t n = ::recv(accepted_, bytes, sizeof bytes, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1, port_ = 0, accepted_ = -1;
};

class ScriptSocketHost : public NetScriptHost {
protected:
    CorePlayer* player() { return host->player(); }
    // Runs the network steps until a trace line contains `until`; every
    // trace line of those steps. Waiting for something that must come, it
    // gives up after 600 rounds and 20 s at the least: the peer is a real
    // server in another process, which a loaded machine may leave unrun for
    // seconds. With a number of rounds it gives up after exactly those, for
    // tests that show something does not come.
    Lines serve(const std::string& until) {
        return serveUntil(until, 600, [&] { return trace(); }, std::chrono::seconds(20));
    }
    Lines serve(const std::string& until, int rounds) {
        return serveUntil(until, rounds, [&] { return trace(); });
    }
    // The same, for the lines take() answers after each step; past the
    // rounds it goes on until `atLeast` has passed.
    template <typename Take>
    Lines serveUntil(const std::string& until, int rounds, Take take,
                     std::chrono::milliseconds atLeast = std::chrono::milliseconds(0)) {
        Lines all;
        auto giveUpAfter = std::chrono::steady_clock::now() + atLeast;
        for (int round = 0; round < rounds || std::chrono::steady_clock::now() < giveUpAfter; ++round) {
            enterPlayer(player(), [&] {
                netStateOf(player()).tick();
                player()->frameListeners().notifyTick();
            });
            networkRegistry().waitForWorkers(player(), 20000);
            enterPlayer(player(), [&] {
                player()->asyncMessages().process(1000);
                netStateOf(player()).tick();
            });
            Lines t = take();
            all.insert(all.end(), t.begin(), t.end());
            if (std::any_of(all.begin(), all.end(),
                            [&](const std::string& l) { return l.find(until) != std::string::npos; }))
                return all;
            usleep(3000);
        }
        all.push_back("(gave up waiting for " + until + ")");
        return all;
    }
    // Moves the clock and runs the due timers.
    Lines advance(uint64_t ms) {
        clock.advance(ms);
        enterPlayer(player(), [&] { player()->raz1()->timers()->serviceAll(); });
        return trace();
    }
};

}  // namespace tuvo::testing
