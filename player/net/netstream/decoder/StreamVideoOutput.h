// What a stream's video stages draw into: pooled planar images, 32-bit
// surfaces for Screen Video, and the platform's H.264 decoder; and what
// takes the pictures of given-back frame records back. One per stream,
// shared by the decode thread (which takes) and the player's thread (which
// gives back); the pool is guarded by the output's frame lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/display/VideoDecoder.h"
#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {


class StreamVideoOutput {
public:
    StreamVideoOutput() = default;
    ~StreamVideoOutput();  // drains the pool
    StreamVideoOutput(const StreamVideoOutput&) = delete;
    StreamVideoOutput& operator=(const StreamVideoOutput&) = delete;

    // A 32-bit surface of the size (null for an empty or too large one).
    VideoFrameSurface* createSurface(int32_t width, int32_t height);
    void releaseSurface(VideoFrameSurface* surface);
    // A pooled image (the newest given back), else a new empty one.
    YuvFrameImage* acquireFrameImage();
    void recycleFrameImage(YuvFrameImage* image);
    // The platform's decoder of a codec: H.264 (7) with no sound bound to
    // it; null for every other codec and when the platform has none.
    std::unique_ptr<VideoDecoder> platformDecoder(int32_t codec, int32_t audioCodec);
    // The H.264 decoder a platform video layer or the GPU display offers;
    // with neither (no Linux display decodes on its own), the platform
    // window's, which is the platform's H.264 decoder. Null when there is
    // none.
    std::unique_ptr<VideoDecoder> layerDecoder();
    // Whether the platform decodes a codec, answered by making its decoder
    // (the platform's own, not the player's: none for the codecs only the
    // player decodes). Null when it cannot.
    std::unique_ptr<VideoDecoder> probeDecoder(int32_t codec);
    // The record's image back to the pool, its surface released; the
    // record is cleared.
    void releaseRecord(VideoFrameRecord& record);
    // The record's image and surface freed outright; cleared.
    void destroyRecord(VideoFrameRecord& record);
    // Frees every pooled image.
    void drain();
    // Whether a surface or a platform decoder was handed out.
    bool handedOut() const;
    size_t pooledImages() const;

private:
    // Marks a decoder the platform gave as handed out.
    std::unique_ptr<VideoDecoder> handOut(std::unique_ptr<VideoDecoder> decoder);

    mutable std::mutex frameLock_;
    std::vector<YuvFrameImage*> pool_;
    bool handedOut_ = false;
};

}  // namespace tuvo
