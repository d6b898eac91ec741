/*
 * Frees a handle with delete, so each one must come from new.
 */
#include "player/moviemodel/SwfMovieHandle.h"

namespace tuvo {

void SwfMovieHandle::release() {
    if (--count <= 0)
        delete this;
}

}  // namespace tuvo
