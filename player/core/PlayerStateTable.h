// PlayerStateTable: what a player folder keeps per player outside the
// CorePlayer (the movie's, sound's and the network's state), made on first
// use and dropped when the player closes. The table lives for the process
// (never destroyed: a player closed by an exit handler may still reach
// it); its lock keeps it sound when players of one process live on
// different threads (workers).
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tuvo {

class CorePlayer;

template <class State>
class PlayerStateTable {
public:
    // The state, made with make(player) when there is none.
    template <class Make>
    State& of(CorePlayer* player, Make make) {
        std::lock_guard<std::mutex> guard(lock_);
        std::unique_ptr<State>& state = states_[player];
        if (!state)
            state = make(player);
        return *state;
    }
    State* find(CorePlayer* player) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = states_.find(player);
        return it == states_.end() ? nullptr : it->second.get();
    }
    // Takes the player's state out of the table (null when it has none):
    // the caller destroys it outside the lock.
    std::unique_ptr<State> take(CorePlayer* player) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = states_.find(player);
        if (it == states_.end())
            return nullptr;
        std::unique_ptr<State> state = std::move(it->second);
        states_.erase(it);
        return state;
    }
    // The process's table of that state.
    static PlayerStateTable& instance() {
        static auto* table = new PlayerStateTable();
        return *table;
    }

private:
    std::mutex lock_;
    std::unordered_map<CorePlayer*, std::unique_ptr<State>> states_;
};

}  // namespace tuvo
