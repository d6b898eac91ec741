// How long one script may run before the player interrupts it, and the
// debugger's stuck-script switches. One for each player, reached through
// scriptTimeout(); the player's thread only, except that the VM's watchdog
// thread reads whether interruption is off.
#pragma once

#include <atomic>
#include <cstdint>

namespace tuvo {

class CorePlayer;

class PlayerScriptTimeout {
public:
    // The limit (ms) of a platform that names none, and the most a movie's
    // script limits record may ask.
    static constexpr int32_t kDefaultMs = 15000;
    static constexpr int32_t kMaxMs = 60000;

    explicit PlayerScriptTimeout(CorePlayer& player) : player_(player) {}
    PlayerScriptTimeout(const PlayerScriptTimeout&) = delete;
    PlayerScriptTimeout& operator=(const PlayerScriptTimeout&) = delete;

    // The limit (ms). Until one is set it is the platform's default (at
    // most kMaxMs), read once; the process configuration's stuck-script
    // limit, when it names one, wins over every other.
    int32_t limitMs();
    // Sets the limit: 0 or less the platform's default, at most kMaxMs.
    void setLimit(int32_t ms);
    // The same without the kMaxMs cap (a debugger's evaluation).
    void setLimitUncapped(int32_t ms);
    // While this is on the script timer never interrupts a script (the
    // watchdog thread reads it).
    bool stuckDisabled() const { return stuckDisabled_.load(std::memory_order_relaxed); }
    void setStuckDisabled(bool on) { stuckDisabled_.store(on, std::memory_order_relaxed); }
    // Nobody is to be asked before a script is interrupted (this player
    // never asks anyway); the debugger reads and sets it.
    bool stuckDialogDisabled() const { return stuckDialogDisabled_; }
    void setStuckDialogDisabled(bool on) { stuckDialogDisabled_ = on; }

private:
    // ms, with the configuration's limit applied.
    void store(int32_t ms);

    CorePlayer& player_;
    // 0: not yet read.
    int32_t limitMs_ = 0;
    std::atomic<bool> stuckDisabled_{false};
    bool stuckDialogDisabled_ = false;
};

}  // namespace tuvo
