/*
 * Keeps a write end and a read end in one linear block that never wraps.
 */
#include "player/sound/AudioCaptureBuffer.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

std::unique_ptr<AudioCaptureBuffer> AudioCaptureBuffer::create(int32_t capacity) {
    // Checked before the cast to size_t, which would turn a negative count into a huge one.
    if (capacity < 0)
        abortOnTooLargeAllocation();
    return std::unique_ptr<AudioCaptureBuffer>(new AudioCaptureBuffer(capacity));
}

AudioCaptureBuffer::AudioCaptureBuffer(int32_t capacity)
    : capacity_(capacity), data_(static_cast<uint8_t*>(systemMalloc(size_t(capacity)))) {}

AudioCaptureBuffer::~AudioCaptureBuffer() { systemFree(data_); }

void AudioCaptureBuffer::commit(int32_t bytes) { length_ += std::clamp(bytes, 0, room()); }

int32_t AudioCaptureBuffer::take(void* destination, int32_t bytes) {
    int32_t n = std::clamp(bytes, 0, held());
    if (n > 0)
        std::memcpy(destination, data_ + consumed_, size_t(n));
    consumed_ += n;
    // Everything written was taken: the device writes from the start again.
    if (consumed_ == length_)
        consumed_ = length_ = 0;
    return n;
}

}  // namespace tuvo
