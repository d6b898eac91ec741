// A driver's remote debugger, when the user asked for one (tuvo-player
// --debugger HOST:PORT connects out, --debugger-listen PORT waits on a
// loopback port): the player's agent announces the movie, hears the
// debugger's commands at every tick, sends traces and faults, and keeps
// the frame loop halted after each frame that talked until the debugger
// acknowledges (the frame loop's per-frame step tells the agent a frame
// ended).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tuvo {

class CorePlayer;
class DebugSession;
class PlayerDebugger;
class PlayerDebuggerAgent;

// Where the debugger is: "HOST:PORT" (or "PORT": this machine) to connect
// to, or, with listen, the loopback port to wait on.
struct DebuggerAddress {
    std::string host;
    uint16_t port = 0;
    bool listen = false;
    // Parses "HOST:PORT", "PORT" or "[IPV6]:PORT"; false with the reason.
    static bool parse(const std::string& text, bool listen, DebuggerAddress& out, std::string& why);
};

class DriverDebugger {
public:
    static constexpr int kListenTimeoutMs = 120000;

    DriverDebugger();
    ~DriverDebugger();
    DriverDebugger(const DriverDebugger&) = delete;
    DriverDebugger& operator=(const DriverDebugger&) = delete;

    // Makes the player's agent and reaches the debugger (inside the
    // player); false when no debugger came.
    bool start(CorePlayer* player, const DebuggerAddress& address, const std::string& movieUrl, uint32_t swfVersion);
    // A halted player on the virtual clock waits for the debugger this long
    // at most, in real time, before it gives the debugger up.
    static constexpr int kHaltWaitMs = 60000;
    // Whether a halted player waits for the debugger in real time (the
    // virtual clock: time must not run on without it) or skips the tick
    // (the window's pump goes on).
    enum class HaltWait { Block, Skip };
    // Before a tick: true while the player must not play (halted).
    bool beforeTick(HaltWait wait);
    // The player closes (inside the player).
    void stop();
    PlayerDebuggerAgent* agent() const { return agent_.get(); }

private:
    CorePlayer* player_ = nullptr;
    std::unique_ptr<DebugSession> session_;
    std::unique_ptr<PlayerDebuggerAgent> agent_;
    // The VM's debugger on the player's core (breakpoints, steps, frames).
    PlayerDebugger* script_ = nullptr;
};

}  // namespace tuvo
