// What the agents of one debugger connection share: the connection
// itself, the agents by id (the first agent, the root player's, gets 1),
// the agent the debugger addresses, the options the debugger set (applied
// to agents that join later), and whether the connection is established.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "player/debugger/DebuggerSocket.h"

namespace tuvo {

class PlayerDebuggerAgent;

class DebugSession {
public:
    DebugSession();
    ~DebugSession();

    DebuggerSocket& socket() { return socket_; }
    uint32_t registerAgent(PlayerDebuggerAgent* agent, bool root);
    void unregisterAgent(uint32_t id);
    // Makes the agent of that id the current one, whose queue receives
    // later messages; false (nothing changes) for an unknown id. Any
    // thread.
    bool selectAgent(uint32_t id);
    PlayerDebuggerAgent* currentAgent();
    uint32_t rootId() const { return rootId_; }
    std::vector<uint32_t> agentIds();

    void rememberOption(const std::string& name, const std::string& value);
    std::map<std::string, std::string> options();

    bool connected = false;
    // Several players talk over the connection, each message announced by
    // its agent's id.
    bool concurrent = false;

private:
    DebuggerSocket socket_;
    std::recursive_mutex agentsMutex_;
    std::map<uint32_t, PlayerDebuggerAgent*> agents_;
    uint32_t counter_ = 0;
    uint32_t rootId_ = 0;
    PlayerDebuggerAgent* current_ = nullptr;
    std::mutex optionsMutex_;
    std::map<std::string, std::string> options_;
};

}  // namespace tuvo
