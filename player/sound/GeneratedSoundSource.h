// The source of a sound that script writes through "sampleData" events
// (format code 16): a ring of 44.1 kHz stereo 16-bit frames that the
// events fill on the main thread and the mixer drains on its own thread,
// both under the source's lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "player/sound/SoundDecoder.h"

namespace tuvo {

class GeneratedSoundSource final : public SoundDecoder {
public:
    static constexpr int32_t kRingFrames = 44100;
    // The capacity before the first event delivered data.
    static constexpr int32_t kInitialCapacity = 88200;
    // An event that delivers fewer frames ends the sound once they played.
    static constexpr int32_t kMinimumEventFrames = 2048;

    // Hands out the buffered frames; once the handlers stopped delivering
    // and the ring ran dry, 0 (the sound ends). An underrun of a source
    // still delivering is silence.
    int32_t decompress(void* destination, int32_t frames) override;
    int32_t availableFrames() const override;
    SoundFrameLayout layout() const override { return {44100, 2, true}; }

    // One event's frames: left and right samples, -1 to 1. minimumCapacity:
    // the output's frames per buffer times its buffer count.
    void append(const float* samples, int32_t frames, int32_t minimumCapacity);
    // The event's position: frames handed out, plus those buffered, less
    // those buffered before the last restart and not yet replaced.
    int64_t position() const;
    void markFinished();
    bool finished() const;
    int32_t capacity() const;
    int32_t largestEvent() const;

protected:
    // options nonzero: the sound plays again (its finish is forgotten).
    void resetCodec(const CoreSound* sound, uint32_t options) override;

private:
    int32_t bufferedLocked() const;

    mutable std::mutex lock_;
    int16_t ring_[kRingFrames * 2] = {};
    int64_t handedOut_ = 0;
    bool finished_ = false;
    int32_t notYetReplaced_ = 0;
    int32_t write_ = 0;
    int32_t read_ = 0;
    int32_t capacity_ = kInitialCapacity;
    int32_t largest_ = 0;
};

}  // namespace tuvo
