/*
 * Narrows a source to the bytes between its position at construction and a fixed end, sharing the
 * position with that source.
 */
#include "player/media/MediaDataSubrange.h"

namespace tuvo {

MediaDataSubrange::MediaDataSubrange(MediaDataSource* source, int64_t length)
    : source_(source->isView() ? static_cast<MediaDataSubrange*>(source)->source_ : source) {
    int64_t at = source_->position();
    // A negative or overflowing length gives an empty view that ends where it starts.
    end_ = at >= 0 && length >= 0 && length <= INT64_MAX - at ? at + length : at;
}

bool MediaDataSubrange::read(void* destination, size_t count, size_t* bytesRead) {
    int64_t at = source_->position();
    if (at >= 0 && count <= size_t(INT64_MAX) && int64_t(count) <= end_ - at)
        return source_->read(destination, count, bytesRead);
    // Huge counts are capped first, since the offset is signed.
    source_->skip(int64_t(count > size_t(INT64_MAX) ? INT64_MAX : count));
    *bytesRead = 0;
    return false;
}

int64_t MediaDataSubrange::remaining() {
    int64_t at = source_->position();
    return at < 0 || at >= end_ ? 0 : end_ - at;
}

}  // namespace tuvo
