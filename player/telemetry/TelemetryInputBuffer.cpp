/*
 * Bytes go in through append() and come out as whole values through readRequest(), which only
 * moves readPos_ past them. The read bytes are erased at the next append(), or at once when
 * nothing is left.
 */
#include "player/telemetry/TelemetryInputBuffer.h"

namespace tuvo {

bool TelemetryInputBuffer::append(const uint8_t* bytes, size_t length) {
    if (broken_)
        return false;
    if (readPos_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + ptrdiff_t(readPos_));
        readPos_ = 0;
    }
    // bytes_ holds only unread bytes here and never more than kMaxPendingInput, so the subtraction
    // cannot wrap.
    if (length > kMaxPendingInput - bytes_.size())
        return false;
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return true;
}

bool TelemetryInputBuffer::readRequest(std::shared_ptr<TlmReadValue>* out) {
    if (broken_ || readPos_ >= bytes_.size())
        return false;
    size_t n = reader_.read(bytes_.data() + readPos_, bytes_.size() - readPos_, out);
    if (n == 0) {
        // An incomplete value waits for its rest; anything else ends the
        // reading for good.
        if (reader_.error() != kTlmReadIncomplete)
            breakInput();
        return false;
    }
    readPos_ += n;
    if (readPos_ == bytes_.size()) {
        bytes_.clear();
        readPos_ = 0;
    }
    return true;
}

void TelemetryInputBuffer::breakInput() {
    broken_ = true;
    bytes_.clear();
    bytes_.shrink_to_fit();
    readPos_ = 0;
}

}  // namespace tuvo
