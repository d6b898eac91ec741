/*
 * Keeps one counted holder per buffer: acquire finds it through the buffer's sharedRef or makes
 * it, and release undoes that link when the count reaches zero.
 */
#include "player/image/SharedPixelsRef.h"

#include "player/image/PixelBuffer.h"

namespace tuvo {

SharedPixelsRef* SharedPixelsRef::acquire(PixelBuffer* buffer) {
    if (!buffer)
        return nullptr;
    if (SharedPixelsRef* ref = buffer->sharedRef) {
        ++ref->count_;
        return ref;
    }
    auto* ref = new SharedPixelsRef(buffer);
    buffer->sharedRef = ref;
    return ref;
}

void SharedPixelsRef::release(SharedPixelsRef* ref, bool keepBuffer) {
    if (!ref)
        return;
    PixelBuffer* buffer = ref->buffer_;
    if (--ref->count_ > 0) {
        // Pixels that cannot be decoded again stay, whatever the flag.
        if (ref->count_ == 1 && buffer && buffer->discardable && buffer->source())
            buffer->releasePixels();
        return;
    }
    if (buffer) {
        // A kept buffer must not point at the freed holder, or the next acquire would use it.
        buffer->sharedRef = nullptr;
        if (!keepBuffer)
            delete buffer;
    }
    delete ref;
}

}  // namespace tuvo
