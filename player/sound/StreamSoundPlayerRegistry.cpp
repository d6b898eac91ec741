/*
 * Keeps raw pointers to players and changes all their outputs under one mutex. Each walk holds
 * that mutex to its end, so remove() waits for it and a removed player is not touched afterwards.
 * The output methods take the list lock before a player's block lock, so code holding a block lock
 * must not call them.
 */
#include "player/sound/StreamSoundPlayerRegistry.h"

#include <algorithm>

#include "player/sound/StreamSoundPlayer.h"

namespace tuvo {

StreamSoundPlayerRegistry& StreamSoundPlayerRegistry::instance() {
    // Never destroyed: players of static lifetime may outlive static
    // destruction.
    static auto* registry = new StreamSoundPlayerRegistry();
    return *registry;
}

void StreamSoundPlayerRegistry::add(StreamSoundPlayer* player) {
    std::lock_guard<std::mutex> hold(lock_);
    players_.insert(players_.begin(), player);
}

void StreamSoundPlayerRegistry::remove(StreamSoundPlayer* player) {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase(players_, player);
}

bool StreamSoundPlayerRegistry::allIdle() const {
    std::lock_guard<std::mutex> hold(lock_);
    // An empty list counts as idle.
    return std::all_of(players_.begin(), players_.end(), [](const StreamSoundPlayer* p) { return p->empty(); });
}

void StreamSoundPlayerRegistry::closeAllOutputs() {
    std::lock_guard<std::mutex> hold(lock_);
    for (StreamSoundPlayer* p : players_) {
        std::lock_guard<std::mutex> block(p->blockLock_);
        p->active_ = false;
        p->resetLocked(StreamSoundPlayer::QueuedBlocks::Dropped);
        p->output_.reset();
    }
}

void StreamSoundPlayerRegistry::reopenAllOutputs() {
    std::lock_guard<std::mutex> hold(lock_);
    for (StreamSoundPlayer* p : players_) {
        std::lock_guard<std::mutex> block(p->blockLock_);
        // A player that still has an output keeps it, so a repeated call replaces nothing.
        if (!p->output_)
            p->output_ = p->createOutput();
        p->active_ = true;
    }
}

}  // namespace tuvo
