// The H.264 decoder of video messages (codec 7) on Linux: the player has no
// H.264 decoder of its own, so FFmpeg's libavcodec decodes the stream and
// the frame's planes become the picture through the video decoder base (a
// 32-bit picture, or an external frame the renderers read the planes of).
// Frames in another layout than 8-bit 4:2:0 are converted to it with
// libswscale first.
//
// Messages are the FLV form: the tag byte (frame type, codec 7), the AVC
// packet type (0 the decoder configuration record, 1 length-prefixed NAL
// units, 2 the end of the sequence) and a signed 24-bit composition time.
// Frames come out in display order, so a stream with B-frames shows its
// first picture a few messages late; the end of the sequence (or flush)
// hands out the frames still held. Decoding runs on the calling thread
// only: the picture shown is the last one decoded, with no frame latency
// added.
//
// Held, for a stream that shows pictures at their presentation times: a
// decoded frame is kept (in presentation order, at most kMaxHeld) until
// presentHeld finds its time come.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/player/media/Yuv420Frame.h"
#include "player/display/VideoDecoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tuvo {

class H264VideoDecoder final : public VideoDecoder {
public:
    static constexpr uint8_t kCodec = 7;
    // More held frames than the decoder's reordering needs: the oldest go.
    static constexpr size_t kMaxHeld = 32;
    enum PacketType : uint8_t { kSequenceHeader = 0, kNalUnits = 1, kEndOfSequence = 2 };

    H264VideoDecoder();
    ~H264VideoDecoder() override;

    int32_t codecId(int32_t variant) const override { return variant == 0 ? kCodec : -1; }
    // True when the message gave a new picture (a sequence header gives
    // none; nor do the first messages of a stream with reordered frames).
    bool decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use, VideoOutput output) override;
    // Timelines carry no H.264.
    bool decodeData(DisplayNode*, const uint8_t*, uint32_t) override { return false; }
    // The tag byte's frame type is 1 (a key frame).
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;
    VideoCodecHandle* codecHandle() override { return shown_ ? &handle_ : nullptr; }
    bool codecDescription(std::string* out) const override;

    // Hands out the next frame the decoder still holds (after the last
    // message of a stream); false when none is left.
    bool flush(DisplayNode* node, VideoSurfaceUse use, VideoOutput output);
    // Whether a decoder configuration was read (and the codec opened).
    bool configured() const { return context_ != nullptr; }

    bool holdPictures() override {
        hold_ = true;
        return true;
    }
    bool holdsPictures() const override { return hold_; }
    int64_t heldUntil() const override;
    int64_t heldFrom() const override;
    HeldPresentation presentHeld(DisplayNode* node, int64_t timeMs, VideoSurfaceUse use, VideoOutput output) override;
    // The shown frame's own planes, referenced (none for a frame converted
    // into the decoder's 4:2:0 copy).
    std::unique_ptr<HeldPicture> holdPicture() override;
    void drainHeld() override;
    void dropHeld() override;

private:
    bool configure(const uint8_t* record, uint32_t length);
    // The pictures taken from the codec and not yet shown go.
    void freeHeld();
    void closeCodec();
    // Takes one decoded frame when there is one and shows it.
    bool receiveFrame(DisplayNode* node, VideoSurfaceUse use, VideoOutput output);
    bool showFrame(DisplayNode* node, VideoSurfaceUse use, VideoOutput output);
    // Keeps every frame the codec has ready (held mode).
    void holdReadyFrames();

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    // The frame the handle's planes address (kept until the next one).
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> packetBytes_;
    // The shown frame's 4:2:0 planes (its own, or converted).
    Yuv420Frame yuv_;
    VideoCodecHandle handle_;
    FramePlanes planes_;
    bool shown_ = false;
    bool draining_ = false;
    bool hold_ = false;
    // The frames held, oldest presentation time first.
    std::deque<AVFrame*> held_;
};

}  // namespace tuvo
