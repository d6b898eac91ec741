// The load target that delivers a legacy movie's debug information to the
// debugger agent (the request is the movie's own: requestDebugInfo).

#include "player/movie/DebugInfoStream.h"

#include "player/core/CorePlayer.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovieHandle.h"

namespace tuvo {

DebugInfoStream::DebugInfoStream(CorePlayer* player, SwfMovie* target) : SwfMovie(player), target_(target->getHandle()) {
    target_->retain();
}

DebugInfoStream::~DebugInfoStream() { target_->release(); }

void DebugInfoStream::processData(const uint8_t* data, int64_t length, bool* stop) {
    (void)stop;
    collectIntoDataBuffer(data, length);
}

void DebugInfoStream::loadComplete(bool success) {
    if (loadEnded)
        return;
    loadEnded = true;
    SwfMovie* movie = target_->movie;
    if (movie) {
        movie->debugInfoPending = false;
        MovieDebugger* debugger = player ? movieStateOf(player).debugger : nullptr;
        if (success && dataEnd > 0 && status != kLoadOutOfMemory && debugger)
            debugger->readDebugInfo(target_, reader.block->data, dataEnd);
        if (movie->isComplete()) {
            movie->advance();
            if (player)
                player->frameSettings().setPlaying(true);
        }
    }
    // The stream is done: its bytes go, and it takes no more.
    unload();
    loadEnded = true;
}

}  // namespace tuvo
