/*
 * Links a player to a remote debugger and takes the link down again. start() builds a session and
 * an agent, reaches the debugger, and then hooks the agent and a script debugger into the player.
 * beforeTick() lets the agent work and turns a halt into a skipped tick or a bounded wait. stop()
 * unhooks the player before destroying what it pointed at. A non-null agent_ marks the started
 * state for all three.
 */
#include "platform/linux/player/DriverDebugger.h"

#include <chrono>
#include <cstdlib>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/debugger/PlayerDebugger.h"
#include "player/debugger/DebugSession.h"
#include "player/debugger/PlayerDebuggerAgent.h"

namespace tuvo {

bool DebuggerAddress::parse(const std::string& text, bool listen, DebuggerAddress& out, std::string& why) {
    out = DebuggerAddress();
    out.listen = listen;
    std::string host;
    std::string port = text;
    // The last colon splits host from port, so "[::1]:7000" gives "[::1]", stripped to "::1"
    // below, and "7000".
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    char* end = nullptr;
    long p = std::strtol(port.c_str(), &end, 10);
    // An empty port leaves *end at the terminator and p at 0, which listening accepts, hence its
    // own test. "80x" stops at the x and is refused.
    if (port.empty() || *end || p < (listen ? 0 : 1) || p > 65535) {
        why = "a port from 1 to 65535 (" + text + ")";
        return false;
    }
    if (listen && !host.empty() && host != "127.0.0.1" && host != "localhost") {
        // Whoever reaches the port controls the player: it is this
        // machine's only.
        why = "the debugger's port listens on loopback only (" + text + ")";
        return false;
    }
    out.host = host.empty() || host == "localhost" ? "127.0.0.1" : host;
    out.port = uint16_t(p);
    return true;
}

DriverDebugger::DriverDebugger() = default;

DriverDebugger::~DriverDebugger() = default;

bool DriverDebugger::start(CorePlayer* player, const DebuggerAddress& address, const std::string& movieUrl,
                           uint32_t swfVersion) {
    if (!player || agent_)
        return false;
    player_ = player;
    session_ = std::make_unique<DebugSession>();
    agent_ = std::make_unique<PlayerDebuggerAgent>(player, session_.get());
    agent_->setMovie(movieUrl, swfVersion);
    bool reached;
    if (address.listen) {
        // listen() reports failure as 0, and the wait is then skipped.
        reached = agent_->listen(address.host, address.port) != 0 && agent_->waitForDebugger(kListenTimeoutMs);
    } else {
        reached = agent_->connectToHost(address.host, address.port);
    }
    if (!reached) {
        // The agent was given the session's raw pointer, so it goes first. The player has not seen
        // the agent yet and needs no unhooking.
        agent_.reset();
        session_.reset();
        player_ = nullptr;
        return false;
    }
    player->setDebuggerAgent(agent_.get());
    // Before the movie's code loads, so that its blocks get their debug
    // records (and the debugger its scripts).
    if (PlayerVMCore* core = player->vmCore()) {
        script_ = new PlayerDebugger(core, agent_.get());
        agent_->attachScriptDebugger(script_);
        core->setVMDebugger(script_);
    }
    return true;
}

bool DriverDebugger::beforeTick(HaltWait wait) {
    if (!agent_)
        return false;
    bool halted = agent_->tick();
    if (!halted || wait == HaltWait::Skip)
        return halted;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHaltWaitMs);
    while (halted && std::chrono::steady_clock::now() < end) {
        // The short wait brings the loop back to check the deadline even when no command arrives.
        agent_->queue().blockingWait(std::chrono::milliseconds(20));
        halted = agent_->tick();
    }
    if (halted)
        agent_->disconnect();  // a debugger that never answers is gone
    return false;
}

void DriverDebugger::stop() {
    if (!agent_)
        return;
    // An agent that someone else has installed since is left in place.
    if (player_ && player_->debuggerAgent() == agent_.get())
        player_->setDebuggerAgent(nullptr);
    if (script_) {
        // The core must drop its pointer before the delete below, or it would keep a dangling one.
        if (player_ && player_->vmCore() && player_->vmCore()->vmDebugger() == script_)
            player_->vmCore()->setVMDebugger(nullptr);
        agent_->attachScriptDebugger(nullptr);
        delete script_;
        script_ = nullptr;
    }
    agent_->close();
    agent_.reset();
    session_.reset();
    player_ = nullptr;
}

}  // namespace tuvo
