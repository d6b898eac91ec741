// The counted keep-alive through which loaders, the debugger and security
// contexts refer to a movie. The movie holds one count itself and clears
// `movie` when it goes away, so a holder finds null instead of a dangling
// pointer; the handle is freed when the last count is released. Main thread
// only.
#pragma once

#include <cstdint>

namespace tuvo {

class SwfMovie;

struct SwfMovieHandle {
    SwfMovie* movie = nullptr;
    int32_t count = 1;

    void retain() { ++count; }
    // Drops one count; frees the handle at 0.
    void release();
};

}  // namespace tuvo
