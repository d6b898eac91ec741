/*
 * Keeps one process-wide player factory in an atomic pointer; until one is registered, creation
 * returns null.
 */
#include "player/media/PlatformMoviePlayer.h"

#include <atomic>

namespace tuvo {

namespace {
std::atomic<PlatformMoviePlayerFactory> gFactory{nullptr};
}

void setPlatformMoviePlayerFactory(PlatformMoviePlayerFactory factory) { gFactory.store(factory); }

std::unique_ptr<PlatformMoviePlayer> makePlatformMoviePlayer() {
    // Loaded once, so the test and the call use the same pointer.
    PlatformMoviePlayerFactory f = gFactory.load();
    return f ? f() : nullptr;
}

bool platformMoviePlayerAvailable() { return gFactory.load() != nullptr; }

}  // namespace tuvo
