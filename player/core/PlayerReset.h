// The player's reset, which empties it while it keeps running, and the
// quit that ends in one. One for each player, reached through reset(); the
// player's thread only.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;

// What a reset lets go: the content (its movies, streams, sounds, stored
// values), or with Full the legacy global objects of the realms that are
// not privileged too.
enum class ResetScope : uint8_t { Content, Full };

class PlayerReset {
public:
    explicit PlayerReset(CorePlayer& player) : player_(player) {}
    PlayerReset(const PlayerReset&) = delete;
    PlayerReset& operator=(const PlayerReset&) = delete;

    // Empties the player while it keeps running (a quit, level 0 unloaded):
    // its workers are told to end (a background worker's player ends its
    // own worker), the debugger forgets its watches, its persistent shared
    // objects are flushed and closed, its URL streams that do not survive a
    // reset cancelled, its NetStreams closed, the privacy settings content
    // changed forgotten, its sounds stopped, the root clip's rotation and
    // scale put back, its levels unloaded and the stage emptied, and the
    // root movie's "$version" set again. A reset during a reset, or of a
    // closed player, does nothing.
    void run(ResetScope scope);
    bool isRunning() const { return running_; }
    // How many resets ran (for the shell's log and tests).
    int32_t count() const { return count_; }

    // A quit was asked for: the frame in progress ends after its timers and
    // no tick runs after it. A closing player is never quitting (its close
    // does the work).
    void requestQuit() { quitRequested_ = true; }
    bool isQuitting() const;
    // The frame loop's check, where no caller is inside the content: the
    // first time it sees a quit, the platform hears "FSCommand:quit" and
    // the player resets fully; every later check answers true again without
    // doing it twice. False while no quit is asked for.
    bool serviceQuit();
    bool quitHandled() const { return quitHandled_; }

private:
    CorePlayer& player_;
    int32_t count_ = 0;
    bool running_ = false;
    bool quitRequested_ = false;
    bool quitHandled_ = false;
};

}  // namespace tuvo
