// One block of captured audio between an input device and the packets a
// microphone reads: the device fills it from the start, the reader takes
// bytes from where it left off, and once everything held was taken the
// block is empty again. The owner and next links let a creator keep its
// blocks in a list of its own. The data block comes from the system
// allocator and is exactly the capacity asked for.
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

class AudioCaptureBuffer {
public:
    // A negative capacity aborts the heap as a too-large allocation; so
    // does a failed allocation.
    static std::unique_ptr<AudioCaptureBuffer> create(int32_t capacity);
    ~AudioCaptureBuffer();
    AudioCaptureBuffer(const AudioCaptureBuffer&) = delete;
    AudioCaptureBuffer& operator=(const AudioCaptureBuffer&) = delete;

    int32_t capacity() const { return capacity_; }
    int32_t held() const { return length_ - consumed_; }
    // The free room after what the device wrote, and what it wrote there.
    uint8_t* writeArea() { return data_ + length_; }
    int32_t room() const { return capacity_ - length_; }
    void commit(int32_t bytes);
    // Copies up to `bytes` of what is held, oldest first; the count copied.
    int32_t take(void* destination, int32_t bytes);
    const uint8_t* data() const { return data_; }

    // The creator's: who the block serves and the next block of its list.
    void* owner = nullptr;
    AudioCaptureBuffer* next = nullptr;
    // Counts of the capture path: fills from the device, packets handed
    // out (a packet may span fills), and fills that brought less than the
    // room asked for.
    int32_t fills = 0;
    int32_t packets = 0;
    int32_t shortFills = 0;

private:
    explicit AudioCaptureBuffer(int32_t capacity);
    int32_t consumed_ = 0;  // bytes of the data block already taken
    int32_t capacity_;
    int32_t length_ = 0;  // bytes the device wrote from the start
    uint8_t* data_ = nullptr;
};

}  // namespace tuvo
