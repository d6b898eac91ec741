// The video stage of a stream's decoding pipeline: one per stream and
// codec, fed coded frames on the video decode thread, handing over each
// decoded picture as a VideoFrameRecord that owns it (a pooled
// YuvFrameImage holding a copy or the codec's own reference-counted frame,
// or for Screen Video a 32-bit surface), so that the display shows it
// while the stage decodes the next.
//
// The codecs are the player's video decoders (Sorenson, VP6 with or
// without alpha, Screen Video 1 and 2) and the platform's H.264 decoder,
// which the stream's video output hands out. A decoder whose pictures come
// out in another order than the frames go in (H.264) holds them, and the
// stage hands them over in presentation order.
//
// One decode thread at a time calls decode and takeFrame; a record keeps
// the stage alive through its own reference until it is given back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

class DecoderCommand;
class VideoDecoder;
struct FramePlanes;

// What a stage is configured with (copied).
struct StageConfiguration {
    static constexpr int32_t kVersion = 2;
    int32_t codec = kNoTrackCodec;
    int32_t audioCodec = kNoTrackCodec;  // must be none
    int32_t width = 0, height = 0;       // coded size, 0 when unknown
    DecoderListener* listener = nullptr;
    StreamVideoOutput* videoOutput = nullptr;
    // The video display of the 32-bit pictures (null: the output's own).
    std::shared_ptr<SoftwareVideoDisplay> videoDisplay;
    // The stream's texture mode (null: none).
    std::shared_ptr<StreamTextureTarget> textureTarget;
    int32_t version = kVersion;
    int32_t flags = 0;
    int64_t deblocking = 0;
};

class StreamVideoDecoder {
public:
    // lastError of a stage whose codec can decode nothing more of the
    // stream.
    static constexpr int32_t kStageCannotContinue = 3;

    // The stage of a codec, unconfigured (reference count 1); H.264 asks
    // the output for the platform's decoder. Null for a codec none serves.
    static StreamVideoDecoder* create(int32_t codec, StreamVideoOutput* output);

    StreamVideoDecoder(const StreamVideoDecoder&) = delete;
    StreamVideoDecoder& operator=(const StreamVideoDecoder&) = delete;

    void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void release();

    // False unless the record's version is 2, it binds no sound and the
    // stage's codec serves the configured one.
    bool configure(const StageConfiguration& configuration);
    // A format change is released undecoded (true). While a picture waits
    // to be taken the frame stays with the caller (false). Otherwise the
    // frame is decoded and released (true; a damaged picture is dropped);
    // false, the frame released and lastError set, when the codec can
    // decode nothing more of the stream.
    bool decode(DecoderCommand* command);
    // The next decoded picture, in presentation order; the record takes a
    // reference on this stage.
    bool takeFrame(VideoFrameRecord& out);
    // A record's picture back to the output (the record's reference on the
    // stage is the caller's to drop).
    void releaseFrame(VideoFrameRecord& record);
    // Frames shown before ms are decoded but give no picture; a waiting
    // picture goes back.
    void setOutputThreshold(int32_t ms);
    // The deblocking of the Video that shows the stream: bits 1 to 3 hold
    // its level (Video.deblocking), as in a video definition's flags; the
    // codec decodes the next pictures with it.
    bool setDeblocking(int64_t value);
    // No frame follows: what the codec still keeps back is handed over,
    // and the listener hears that the video drained.
    void signalDrained();
    // Whether a decoded picture still waits to be taken (takeFrame).
    bool picturesLeft() const;
    // "Software,Sorenson,Sorenson,," and the like; false for none.
    bool codecDescription(std::string& out) const;
    int32_t codec() const { return configuration_.codec; }
    uint32_t decodedFrames() const { return decodedFrames_; }
    // The error of the last refused frame (0 none; 3: the codec cannot go
    // on with this stream).
    int32_t lastError() const { return lastError_; }

private:
    StreamVideoDecoder(std::unique_ptr<VideoDecoder> codec, int32_t codecId, StreamVideoOutput* output);
    ~StreamVideoDecoder();
    bool acceptsCodec() const;
    // Copies the codec's current picture into the output record.
    bool outputFrame(int32_t time);
    // A planar picture into a pooled image of the output: the codec's own
    // frame, referenced, where it keeps one for the image (FFmpeg's);
    // otherwise the planes are copied, as the codec decodes its next
    // picture over them.
    bool outputPlanarFrame(int32_t width, int32_t height);
    // The picture's planes into a texture of the output, when the stream
    // is in texture mode and a frame of its texture is free; false
    // otherwise (the picture goes into an image).
    bool getFrameTexture(const FramePlanes& planes, int32_t lumaStride, int32_t chromaStride, int32_t width,
                         int32_t height);
    // Moves the oldest held picture (H.264) into the output record.
    bool outputHeld();

    std::atomic<int32_t> refCount_{1};
    std::unique_ptr<VideoDecoder> codec_;
    int32_t servesCodec_;
    StreamVideoOutput* output_;
    // Made when the stage has no output of the stream's (tests, a stream
    // without displays).
    std::unique_ptr<StreamVideoOutput> ownOutput_;
    StageConfiguration configuration_;
    int32_t outputThreshold_ = INT32_MIN;
    VideoFrameRecord record_;
    bool frameReady_ = false;
    bool holds_ = false;
    uint32_t decodedFrames_ = 0;
    int32_t lastError_ = 0;
    // The picture size the listener was last told of.
    int32_t reportedWidth_ = 0, reportedHeight_ = 0;
};

}  // namespace tuvo
