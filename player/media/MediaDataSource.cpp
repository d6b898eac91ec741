/*
 * Users of one source share its position: unlock may save it and a restoring lock seeks back to
 * it, so the two calls must be paired.
 */
#include "player/media/MediaDataSource.h"

namespace tuvo {

void MediaDataSource::lock(MediaLockPosition position) {
    mutex_.lock();
    if (position != MediaLockPosition::Restore)
        return;
    if (saved_ >= 0) {
        seek(saved_, kMediaSeekSet, nullptr);
    } else {
        // The first restoring lock has nothing to return to, so it records where the source
        // stands.
        int64_t at = -1;
        if (tell(&at))
            saved_ = at;
    }
}

void MediaDataSource::unlock(MediaUnlockPosition position) {
    if (position == MediaUnlockPosition::Save) {
        int64_t at = -1;
        if (tell(&at))
            saved_ = at;
    }
    mutex_.unlock();
}

int64_t MediaDataSource::position() {
    int64_t at = -1;
    return tell(&at) ? at : -1;
}

int64_t MediaDataSource::currentSize() {
    int64_t n = -1;
    return size(&n) ? n : -1;
}

bool MediaDataSource::readExactly(void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        size_t got = 0;
        // A short read is retried for the rest; a read of 0 bytes must end the loop, or it would
        // never finish.
        if (!read(out, count, &got) || got == 0)
            return false;
        out += got;
        count -= got;
    }
    return true;
}

}  // namespace tuvo
