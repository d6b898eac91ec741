// The host of the script socket tests: application or remote content on a
// launched player, the network steps run until a trace line shows up
// (bounded), and the virtual clock moved for the time-outs.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "player/legacy/PlayerTimer.h"
#include "player/net/NetworkASyncObject.h"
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

class ScriptSocketHost : public NetScriptHost {
protected:
    CorePlayer* player() { return host->player(); }
    // Runs the network steps (bounded) until a trace line contains `until`;
    // every trace line of those steps.
    Lines serve(const std::string& until, int rounds = 600) {
        return serveUntil(until, rounds, [&] { return trace(); });
    }
    // The same, for the lines take() answers after each step.
    template <typename Take>
    Lines serveUntil(const std::string& until, int rounds, Take take) {
        Lines all;
        for (int round = 0; round < rounds; ++round) {
            enterPlayer(player(), [&] {
                netStateOf(player()).tick();
                player()->frameListeners().notifyTick();
            });
            networkRegistry().waitForWorkers(player(), 20000);
            enterPlayer(player(), [&] {
                player()->processAsyncMessages(1000);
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
        enterPlayer(player(), [&] { player()->timers()->serviceAll(); });
        return trace();
    }
};

}  // namespace tuvo::testing
