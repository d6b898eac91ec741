// Plays a stream's decoded buffers a little faster when too much of them is
// queued: level L takes out about one frame in L. The frame dropper (for
// stereo streams) drops frames; the SOLA compressor (mono) shortens the
// sound without changing its pitch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/sound/SolaTimeStretcher.h"

namespace tuvo {

class CatchUpProcessor {
public:
    // The most frames a buffer may have; a longer one gives 0.
    static constexpr int32_t kMaxFrames = 4096;

    virtual ~CatchUpProcessor() = default;
    // Processes the 16-bit frames of a buffer of `capacityBytes` in place;
    // returns the frames it holds now. format: the stream's format word.
    virtual int32_t process(int16_t* samples, int32_t frames, int32_t level, int32_t capacityBytes,
                            uint32_t format) = 0;
};

// Drops the frames whose index is a multiple of the level (0, L, 2L, ...).
class FrameDropper final : public CatchUpProcessor {
public:
    int32_t process(int16_t* samples, int32_t frames, int32_t level, int32_t capacityBytes, uint32_t format) override;
};

// Level L is speed L / (L - 1) (1 for levels 0 and 1); stereo frames are
// stretched as mid and side, the side at the lags the mid chose.
class SolaCompressor final : public CatchUpProcessor {
public:
    int32_t process(int16_t* samples, int32_t frames, int32_t level, int32_t capacityBytes, uint32_t format) override;

private:
    std::unique_ptr<SolaTimeStretcher> mid_;
    std::unique_ptr<SolaTimeStretcher> side_;
    int32_t rate_ = 0;
    double speed_ = 0;
    std::vector<int16_t> work_[3];
};

}  // namespace tuvo
