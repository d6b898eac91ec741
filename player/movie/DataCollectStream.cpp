#include "player/movie/DataCollectStream.h"

#include "vm/gc/HeapInstance.h"

namespace tuvo {

void DataCollectStream::dataReceived(const uint8_t* data, int64_t length) {
    if (!data || length <= 0)
        return;
    // The collected bytes are read as one text: they stay below 2 GiB.
    if (static_cast<int64_t>(headBuffer.size()) + length > INT32_MAX)
        abortOnTooLargeAllocation();
    totalReceived += length;
    headBuffer.insert(headBuffer.end(), data, data + length);
}

void DataCollectStream::loadComplete(bool success) {
    succeeded_ = success;
    loadEnded = true;
}

}  // namespace tuvo
