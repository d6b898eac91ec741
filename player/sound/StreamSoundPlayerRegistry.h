// The live stream sound players of the process. The microphone's capture
// asks whether all of them are idle (its echo suppression halves what it
// hears while one plays), and a change of the voice-processing mode gives
// every one of them a new output at once: all are closed first (each
// dropping the blocks that arrive meanwhile), then all reopened.
//
// The registry's lock is held while walking the list; a player's block
// lock is taken inside it when outputs are replaced.
#pragma once

#include <mutex>
#include <vector>

namespace tuvo {

class StreamSoundPlayer;

class StreamSoundPlayerRegistry {
public:
    static StreamSoundPlayerRegistry& instance();

    // The player's constructor and destructor.
    void add(StreamSoundPlayer* player);
    void remove(StreamSoundPlayer* player);
    // True when no registered player has sound (every one is empty).
    bool allIdle() const;
    // Every player stops taking blocks, forgets its queued sound and lets
    // its output go.
    void closeAllOutputs();
    // Every player makes its output afresh and takes blocks again.
    void reopenAllOutputs();

private:
    mutable std::mutex lock_;
    std::vector<StreamSoundPlayer*> players_;  // newest first
};

}  // namespace tuvo
