#include "player/movie/PolicyFileStream.h"

#include <cstdio>

#include "player/core/CorePlayer.h"
#include "player/movie/swf/RefCountedBuffer.h"
#include "player/moviemodel/PlayerMovieState.h"

namespace tuvo {

void PolicyFileStream::dataReceived(const uint8_t* data, int64_t length) { collectIntoDataBuffer(data, length); }

void PolicyFileStream::loadComplete(bool success) {
    if (loadEnded)
        return;
    loadEnded = true;
    // The buffer keeps spare bytes after the data: room for the NUL.
    const char* text = "";
    if (status != kLoadOutOfMemory && dataEnd > 0 && reader.block && reader.block->data) {
        reader.block->data[dataEnd] = 0;
        text = reinterpret_cast<const char*>(reader.block->data);
    }
    bool usable = success && status != kLoadOutOfMemory;
    PolicyLoadReceiver* cache = player && !player->isClosing() ? movieStateOf(player).policyFileCache : nullptr;
    if (cache) {
        cache->loadUrlPolicy(finalUrl.empty() ? url.c_str() : finalUrl.c_str(), url.c_str(), usable, text,
                             responseHeaders());
    } else {
        std::fprintf(stderr, "movie: the policy file %s is dropped: this player has no policy-file cache\n",
                     url.c_str());
    }
    // The stream is done: its bytes go, and it takes no more.
    unload();
    loadEnded = true;
}

}  // namespace tuvo
