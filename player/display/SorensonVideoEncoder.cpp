/*
 * Turns camera frames into video messages made of a tag byte and the encoded picture. Each encode
 * first has the codec handle kept or rebuilt to suit the frame, then settles budget, quality and
 * key frame, runs the codec into a reused buffer and weighs the byte rate before a message is
 * built. Handles and the shared tables are created and let go under the codec lock; the encode
 * call itself does not take it here.
 */
#include "player/display/SorensonVideoEncoder.h"

#include <mutex>

#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkEncoder.h"
#include "player/display/VideoDecoder.h"
#include "player/media/MediaMessage.h"

namespace tuvo {

SorensonVideoEncoder::~SorensonVideoEncoder() {
    std::lock_guard<std::mutex> hold(videoCodecLock());
    if (handle_)
        destroySorensonEncoder(handle_);
    // The table references go after the handle, and only if prepare took them.
    if (tablesHeld_) {
        releaseQuantTable();
        releaseClipTable();
    }
}

// Keeps the handle while size and format match; otherwise replaces it and restarts the key frame
// count, so a new handle's first picture is a key frame.
bool SorensonVideoEncoder::prepare(const CameraFrame& frame) {
    if (handle_ && frame.width == width_ && frame.height == height_ && frame.format == format_)
        return true;
    std::lock_guard<std::mutex> hold(videoCodecLock());
    if (handle_) {
        destroySorensonEncoder(handle_);
        handle_ = nullptr;
    }
    // Taken once and kept across handle changes.
    if (!tablesHeld_) {
        acquireClipTable();
        acquireQuantTable();
        tablesHeld_ = true;
    }
    width_ = height_ = format_ = -1;
    handle_ = createSorensonEncoderHandle(frame.width, frame.height);
    if (!handle_ || !handle_->codec || sorensonSetEncoderOptions(handle_, SparkEncoderOptions{}) != kSparkOk) {
        if (handle_)
            destroySorensonEncoder(handle_);
        handle_ = nullptr;
        return false;
    }
    width_ = frame.width;
    height_ = frame.height;
    format_ = frame.format;
    // Both sides round up to 16: 160x120 counts as 160x128, giving 81920 + 1024 bytes.
    frameCounter_ = 0;
    // Room for the largest picture the encoder writes.
    output_.assign(size_t((frame.height + 15) & ~15) * size_t((frame.width + 15) & ~15) * 4 + 1024, 0);
    return true;
}

std::unique_ptr<MediaMessage> SorensonVideoEncoder::encode(const CameraFrame& frame,
                                                           const VideoEncodeSettings& settings, int64_t nowMs,
                                                           int32_t* motion) {
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.width > VideoDecoder::kMaxDimension ||
        frame.height > VideoDecoder::kMaxDimension ||
        (frame.format != CameraFrame::kFormat32 && frame.format != CameraFrame::kFormat24))
        return nullptr;
    if (!prepare(frame))
        return nullptr;
    // At least 1, since it divides the bandwidth below.
    int32_t fps = settings.fps > 0 ? settings.fps : 1;
    if (settings.bandwidth != lastBandwidth_ || settings.quality != lastQuality_) {
        lastBandwidth_ = settings.bandwidth;
        lastQuality_ = settings.quality;
        // A quality of 0 leaves the size to the bandwidth.
        budget_ = settings.quality <= 0 ? settings.bandwidth / fps : 0;
        quality_ = settings.quality <= 0 ? 0 : settings.quality;
    }
    // An interval of 3 gives key frames at counts 0, 3, 6; -1 makes every frame one, and 0 only
    // the first until the count is reset.
    bool key = frameCounter_ == 0;
    if (settings.keyFrameInterval == -1)
        frameCounter_ = 0;
    else if (settings.keyFrameInterval == 0)
        frameCounter_ = frameCounter_ + 1;
    else
        frameCounter_ = (frameCounter_ + 1) % settings.keyFrameInterval;

    PixelTarget source;
    bool wide = frame.format == CameraFrame::kFormat32;
    source.format = wide ? PixelTarget::kFormat32 : PixelTarget::kFormat24;
    source.width = frame.width;
    source.rows = uint32_t(frame.height);
    source.bottomUp = frame.topDown ? 0 : 1;
    source.stride = uint32_t(frame.width * (wide ? 4 : 3));
    source.pixels = const_cast<uint8_t*>(frame.pixels);
    // Goes in as the buffer's capacity and comes back as the picture's byte count.
    int length = int(output_.size());
    int type = -1, newMotion = lastMotion_;
    if (sorensonEncodeFrame(handle_, source, key ? 1 : 0, budget_, quality_, output_.data(), &length, &newMotion, fps,
                            &type) != kSparkOk)
        return nullptr;
    // An empty picture leaves the earlier motion value to be reported.
    if (length > 0)
        lastMotion_ = newMotion;
    if (motion)
        *motion = lastMotion_;

    // The bandwidth holds at a fixed quality: over it, the frame goes and
    // the next one is a key frame.
    if (settings.bandwidth <= 0 || settings.quality <= 0) {
        meter_.clear();
    } else {
        double rate = 0, byteRate = 0;
        // Measured before this frame is recorded, so its own bytes do not count against it.
        meter_.measure(&rate, &byteRate);
        if (byteRate > double(settings.bandwidth)) {
            // A dropped frame is recorded with 0 bytes, as nothing was sent.
            meter_.record(nowMs, 0, fps);
            frameCounter_ = 0;
            return nullptr;
        }
        meter_.record(nowMs, length, fps);
    }
    if (length <= 0)
        return nullptr;
    auto message = std::make_unique<MediaMessage>(kMessageVideo, uint32_t(length) + 1);
    message->setTimestamp(uint32_t(nowMs));
    // Frame type plus one in the high four bits, codec 2 in the low: type 0 gives 0x12, type 1
    // gives 0x22.
    uint8_t tag = type >= 0 && type <= 2 ? uint8_t((type + 1) << 4 | 2) : uint8_t(0x02);
    message->append(&tag, 1);
    message->append(output_.data(), size_t(length));
    return message;
}

}  // namespace tuvo
