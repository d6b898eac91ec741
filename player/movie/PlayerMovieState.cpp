#include "player/movie/PlayerMovieState.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "player/core/CorePlayer.h"
#include "player/movie/StreamSound.h"

namespace tuvo {

namespace {

// Players are driven from the main thread; the lock only keeps the table
// sound when two players of a process live on different threads.
std::mutex& tableLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<CorePlayer*, std::unique_ptr<PlayerMovieState>>& table() {
    static auto* states = new std::unordered_map<CorePlayer*, std::unique_ptr<PlayerMovieState>>();
    return *states;
}

}  // namespace

PlayerMovieState::PlayerMovieState() = default;

PlayerMovieState::~PlayerMovieState() = default;

PlayerMovieState& movieStateOf(CorePlayer* player) {
    std::lock_guard<std::mutex> guard(tableLock());
    std::unique_ptr<PlayerMovieState>& state = table()[player];
    if (!state)
        state = std::make_unique<PlayerMovieState>();
    return *state;
}

PlayerMovieState* existingMovieState(CorePlayer* player) {
    std::lock_guard<std::mutex> guard(tableLock());
    auto it = table().find(player);
    return it == table().end() ? nullptr : it->second.get();
}

void forgetMovieState(CorePlayer* player) {
    std::lock_guard<std::mutex> guard(tableLock());
    table().erase(player);
}

void failContent(CorePlayer* player, int32_t tagCode, int32_t offset) {
    if (!player)
        return;
    PlayerMovieState& state = movieStateOf(player);
    if (!player->contentError() && !state.contentFailureLogged) {
        state.contentFailureLogged = true;
        state.failedTagCode = tagCode;
        state.failedTagOffset = offset;
        std::fprintf(stderr, "movie content error: record %d at offset %d\n", tagCode, offset);
    }
    player->raiseContentError();
}

}  // namespace tuvo
