/*
 * Frees the holder and its buffer when the last reference goes.
 */
#include "player/image/SharedPixels.h"

#include "player/image/PixelBuffer.h"

namespace tuvo {

SharedPixels::~SharedPixels() { delete buffer_; }

void SharedPixels::release() {
    if (--count_ == 0)
        delete this;
}

}  // namespace tuvo
