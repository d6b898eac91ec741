// The Sorenson Spark encoder of camera frames (codec 2): one encoder
// handle, made anew when the frames change size or format; a key frame
// every keyFrameInterval frames, and frames dropped (the next one then a
// key frame) while the bytes sent over the last second exceed the
// bandwidth at a fixed quality.
#pragma once

#include <vector>

#include "player/display/FrameRateMeter.h"
#include "player/display/VideoEncoder.h"

namespace tuvo {

struct VideoCodecHandle;

class SorensonVideoEncoder final : public VideoEncoder {
public:
    SorensonVideoEncoder() = default;
    ~SorensonVideoEncoder() override;
    SorensonVideoEncoder(const SorensonVideoEncoder&) = delete;
    SorensonVideoEncoder& operator=(const SorensonVideoEncoder&) = delete;

    int32_t codecId() const override { return 2; }
    std::unique_ptr<MediaMessage> encode(const CameraFrame& frame, const VideoEncodeSettings& settings, int64_t nowMs,
                                         int32_t* motion) override;

    // The byte budget of a frame and the quality the encoder runs at (from
    // the last settings seen).
    int32_t frameBudget() const { return budget_; }
    int32_t encodeQuality() const { return quality_; }

private:
    bool prepare(const CameraFrame& frame);

    VideoCodecHandle* handle_ = nullptr;
    bool tablesHeld_ = false;
    int32_t width_ = -1, height_ = -1, format_ = -1;
    std::vector<uint8_t> output_;
    int32_t frameCounter_ = 0;
    int32_t lastBandwidth_ = -1, lastQuality_ = -1;
    int32_t budget_ = 0, quality_ = 0;
    int32_t lastMotion_ = 0;
    FrameRateMeter meter_;
};

}  // namespace tuvo
