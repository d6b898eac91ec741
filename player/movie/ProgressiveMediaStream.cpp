#include "player/movie/ProgressiveMediaStream.h"

namespace tuvo {

void ProgressiveMediaStream::processData(const uint8_t* data, int64_t length, bool* stop) {
    (void)stop;
    if (!data || length <= 0 || loadEnded)
        return;
    totalReceived += length;
    if (source_)
        source_->feed(data, length, expectedLength);
}

void ProgressiveMediaStream::loadComplete(bool success) {
    if (loadEnded)
        return;
    loadEnded = true;
    if (!source_) {
        if (MovieLoadListener* l = listener())
            l->loadError(kErrorStream, "Stream Error.");
        return;
    }
    source_->feed(nullptr, 0, expectedLength);
    MovieLoadListener* l = listener();
    if (!l)
        return;
    if (success)
        l->loadComplete();
    else
        l->loadError(opened ? kErrorLoadNeverCompleted : kErrorUrlNotFound,
                     opened ? "Load Never Completed." : "URL Not Found.");
}

}  // namespace tuvo
