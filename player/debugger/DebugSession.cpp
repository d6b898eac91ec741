#include "player/debugger/DebugSession.h"

#include "player/debugger/PlayerDebuggerAgent.h"

namespace tuvo {

DebugSession::DebugSession() {
    socket_.setAgentSelector([this](uint32_t id) { selectAgent(id); });
}

DebugSession::~DebugSession() { socket_.close(); }

uint32_t DebugSession::registerAgent(PlayerDebuggerAgent* agent, bool root) {
    std::lock_guard<std::recursive_mutex> lock(agentsMutex_);
    uint32_t id = ++counter_;
    agents_[id] = agent;
    if (root) {
        rootId_ = id;
        if (!current_) {
            current_ = agent;
            socket_.setQueue(&agent->queue());
        }
    }
    return id;
}

void DebugSession::unregisterAgent(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lock(agentsMutex_);
    auto found = agents_.find(id);
    if (found == agents_.end())
        return;
    if (current_ == found->second) {
        current_ = nullptr;
        socket_.setQueue(nullptr);
    }
    agents_.erase(found);
}

bool DebugSession::selectAgent(uint32_t id) {
    std::lock_guard<std::recursive_mutex> lock(agentsMutex_);
    auto found = agents_.find(id);
    if (found == agents_.end())
        return false;
    current_ = found->second;
    socket_.setQueue(&current_->queue());
    return true;
}

PlayerDebuggerAgent* DebugSession::currentAgent() {
    std::lock_guard<std::recursive_mutex> lock(agentsMutex_);
    return current_;
}

std::vector<uint32_t> DebugSession::agentIds() {
    std::lock_guard<std::recursive_mutex> lock(agentsMutex_);
    std::vector<uint32_t> ids;
    for (const auto& [id, agent] : agents_)
        ids.push_back(id);
    return ids;
}

void DebugSession::rememberOption(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    options_[name] = value;
}

std::map<std::string, std::string> DebugSession::options() {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    return options_;
}

}  // namespace tuvo
