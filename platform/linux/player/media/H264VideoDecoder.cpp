#include "platform/linux/player/media/H264VideoDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "platform/linux/player/media/FfmpegLibrary.h"

#include "platform/linux/player/media/CodecExtradata.h"
#include "platform/linux/player/media/Yuv420Frame.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/media/MediaMessage.h"

namespace tuvo {

namespace {

// Bytes before the NAL units: tag byte, packet type, composition time.
constexpr uint32_t kMessageHeader = 5;

std::unique_ptr<VideoDecoder> makeH264Decoder(uint8_t codec) {
    if (codec != H264VideoDecoder::kCodec || !ffmpegFunctions())
        return nullptr;
    return std::make_unique<H264VideoDecoder>();
}

// The player asks the platform for the codecs it has no decoder of.
const bool gRegistered = (VideoDecoder::setPlatformDecoderFactory(makeH264Decoder), true);

}  // namespace

H264VideoDecoder::H264VideoDecoder() {
    (void)gRegistered;
    handle_.planes = &planes_;
    handle_.converter = createYuvConverter(0, 0);
    setColorSpace(0, false);
}

H264VideoDecoder::~H264VideoDecoder() {
    closeCodec();
    if (handle_.converter)
        destroyYuvConverter(handle_.converter);
}

void H264VideoDecoder::closeCodec() {
    freeHeld();
    ffmpeg().avcodec_free_context(&context_);
    ffmpeg().av_frame_free(&frame_);
    ffmpeg().av_frame_free(&picture_);
    ffmpeg().av_packet_free(&packet_);
    shown_ = false;
    draining_ = false;
    planes_ = FramePlanes{};
}

bool H264VideoDecoder::codecDescription(std::string* out) const {
    *out = "Software,H264Avc,H264Avc,,";
    return true;
}

bool H264VideoDecoder::isKeyFrame(const uint8_t* data, uint32_t length) {
    // The end of a sequence carries frame type 1 too, but no picture.
    return data && length > 1 && (data[0] >> 4) == 1 && data[1] == kNalUnits;
}

bool H264VideoDecoder::configure(const uint8_t* record, uint32_t length) {
    if (context_ && context_->extradata_size == int(length) && std::memcmp(context_->extradata, record, length) == 0) {
        // The same configuration again (a seek sends it before the key
        // frame): the codec forgets the frames it holds and the picture
        // stays until the next one.
        ffmpeg().avcodec_flush_buffers(context_);
        draining_ = false;
        freeHeld();
        return true;
    }
    closeCodec();
    const AVCodec* codec = ffmpeg().avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec || length == 0)
        return false;
    context_ = ffmpeg().avcodec_alloc_context3(codec);
    frame_ = ffmpeg().av_frame_alloc();
    picture_ = ffmpeg().av_frame_alloc();
    packet_ = ffmpeg().av_packet_alloc();
    if (!context_ || !frame_ || !picture_ || !packet_) {
        closeCodec();
        return false;
    }
    if (!setCodecExtradata(context_, record, length)) {
        closeCodec();
        return false;
    }
    // One thread: a frame comes out as soon as its order allows, never
    // held back for other threads' frames.
    context_->thread_count = 1;
    if (ffmpeg().avcodec_open2(context_, codec, nullptr) < 0) {
        closeCodec();
        return false;
    }
    return true;
}

bool H264VideoDecoder::decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use,
                                     VideoOutput output) {
    const uint8_t* p = message.payload();
    uint32_t length = message.length();
    if (length < 2 || (p[0] & 0x0f) != kCodec)
        return false;
    switch (p[1]) {
    case kSequenceHeader:
        // The record follows the composition time; it gives no picture.
        if (length > kMessageHeader)
            configure(p + kMessageHeader, length - kMessageHeader);
        return false;
    case kEndOfSequence:
        return flush(node, use, output);
    case kNalUnits:
        break;
    default:
        return false;
    }
    if (!context_ || length <= kMessageHeader)
        return false;
    if (draining_) {
        // Frames after the end of a sequence: the decoder starts again.
        ffmpeg().avcodec_flush_buffers(context_);
        draining_ = false;
    }
    int32_t composition = int32_t(uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4]);
    if (composition & 0x800000)
        composition -= 0x1000000;
    size_t units = length - kMessageHeader;
    packetBytes_.assign(units + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(packetBytes_.data(), p + kMessageHeader, units);
    ffmpeg().av_packet_unref(packet_);
    packet_->data = packetBytes_.data();
    packet_->size = int(units);
    packet_->dts = message.timestamp();
    packet_->pts = int64_t(message.timestamp()) + composition;
    if (isKeyFrame(p, length))
        packet_->flags |= AV_PKT_FLAG_KEY;
    int sent = ffmpeg().avcodec_send_packet(context_, packet_);
    if (hold_) {
        if (sent == AVERROR(EAGAIN)) {
            holdReadyFrames();
            sent = ffmpeg().avcodec_send_packet(context_, packet_);
        }
        packet_->data = nullptr;
        packet_->size = 0;
        holdReadyFrames();
        return false;
    }
    bool shown = false;
    if (sent == AVERROR(EAGAIN)) {
        // The decoder still holds a picture: it is taken first, then the
        // packet goes in.
        shown = receiveFrame(node, use, output);
        sent = ffmpeg().avcodec_send_packet(context_, packet_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    // A damaged packet is dropped and decoding goes on with the next.
    if (sent < 0)
        return shown;
    return receiveFrame(node, use, output) || shown;
}

bool H264VideoDecoder::flush(DisplayNode* node, VideoSurfaceUse use, VideoOutput output) {
    if (!context_)
        return false;
    if (!draining_) {
        ffmpeg().avcodec_send_packet(context_, nullptr);
        draining_ = true;
    }
    if (hold_) {
        holdReadyFrames();
        return false;
    }
    return receiveFrame(node, use, output);
}

void H264VideoDecoder::drainHeld() { flush(nullptr, VideoSurfaceUse::No, VideoOutput::Skip); }

void H264VideoDecoder::holdReadyFrames() {
    while (ffmpeg().avcodec_receive_frame(context_, frame_) >= 0) {
        AVFrame* kept = ffmpeg().av_frame_alloc();
        if (!kept) {
            ffmpeg().av_frame_unref(frame_);
            return;
        }
        ffmpeg().av_frame_move_ref(kept, frame_);
        if (kept->pts == AV_NOPTS_VALUE)
            kept->pts = kept->best_effort_timestamp;
        // The codec hands frames out in presentation order; a damaged
        // stream may not, and the list stays sorted.
        auto at = held_.end();
        while (at != held_.begin() && (*(at - 1))->pts > kept->pts)
            --at;
        held_.insert(at, kept);
        if (held_.size() > kMaxHeld) {
            ffmpeg().av_frame_free(&held_.front());
            held_.pop_front();
        }
    }
}

int64_t H264VideoDecoder::heldUntil() const { return held_.empty() ? -1 : int64_t(held_.back()->pts); }

int64_t H264VideoDecoder::heldFrom() const { return held_.empty() ? -1 : int64_t(held_.front()->pts); }

VideoDecoder::HeldPresentation H264VideoDecoder::presentHeld(DisplayNode* node, int64_t timeMs, VideoSurfaceUse use,
                                                             VideoOutput output) {
    HeldPresentation out;
    while (!held_.empty() && held_.front()->pts <= timeMs) {
        out.due += 1;
        out.timeMs = held_.front()->pts;
        if (held_.size() > 1 && held_[1]->pts <= timeMs) {
            ffmpeg().av_frame_free(&held_.front());
            held_.pop_front();
            continue;
        }
        // The newest due: it replaces the frame the planes addressed.
        ffmpeg().av_frame_unref(picture_);
        ffmpeg().av_frame_move_ref(picture_, held_.front());
        ffmpeg().av_frame_free(&held_.front());
        held_.pop_front();
        out.shown = showFrame(node, use, output);
    }
    return out;
}

namespace {

// A reference on a libavcodec frame's buffers: the codec's pool keeps them
// out of reuse until it goes.
class AvFramePicture final : public HeldPicture {
public:
    explicit AvFramePicture(AVFrame* frame) : frame_(frame) {}
    ~AvFramePicture() override { ffmpeg().av_frame_free(&frame_); }

private:
    AVFrame* frame_;
};

}  // namespace

std::unique_ptr<HeldPicture> H264VideoDecoder::holdPicture() {
    // A converted frame's planes are the decoder's own copy, reused by the
    // next picture.
    if (!shown_ || !picture_ || !picture_->buf[0] || planes_.luma != picture_->data[0])
        return nullptr;
    AVFrame* kept = ffmpeg().av_frame_alloc();
    if (!kept)
        return nullptr;
    if (ffmpeg().av_frame_ref(kept, picture_) < 0) {
        ffmpeg().av_frame_free(&kept);
        return nullptr;
    }
    auto held = std::make_unique<AvFramePicture>(kept);
    held->planes = planes_;
    held->lumaStride = handle_.lumaStride;
    held->chromaStride = handle_.chromaStride;
    return held;
}

void H264VideoDecoder::dropHeld() {
    // The frames the codec still holds for reordering belong to the time
    // left too: after the seek it starts again at the key frame it is
    // given, and no picture of before comes out among the new ones.
    if (context_)
        ffmpeg().avcodec_flush_buffers(context_);
    draining_ = false;
    freeHeld();
}

void H264VideoDecoder::freeHeld() {
    for (AVFrame*& f : held_)
        ffmpeg().av_frame_free(&f);
    held_.clear();
}

bool H264VideoDecoder::receiveFrame(DisplayNode* node, VideoSurfaceUse use, VideoOutput output) {
    if (ffmpeg().avcodec_receive_frame(context_, frame_) < 0)
        return false;
    // The new frame replaces the one the planes addressed.
    ffmpeg().av_frame_unref(picture_);
    ffmpeg().av_frame_move_ref(picture_, frame_);
    return showFrame(node, use, output);
}

bool H264VideoDecoder::showFrame(DisplayNode* node, VideoSurfaceUse use, VideoOutput output) {
    AVFrame* f = picture_;
    int32_t width = f->width, height = f->height;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    handle_.width = width;
    handle_.height = height;
    if (!yuv_.take(f))
        return false;
    planes_.luma = yuv_.luma;
    planes_.cb = yuv_.cb;
    planes_.cr = yuv_.cr;
    handle_.lumaStride = yuv_.lumaStride;
    handle_.chromaStride = yuv_.chromaStride;
    planes_.alpha = nullptr;
    handle_.alphaStride = 0;
    int32_t matrix = yuv_.matrix;
    bool fullRange = yuv_.fullRange;
    if (matrix != colorSpace() || fullRange != this->fullRange()) {
        setColorSpace(matrix, fullRange);
        configureYuvConverter(handle_.converter, matrix, fullRange ? 1 : 0);
        noteRenderStateChanged();
    }
    int32_t crop[4] = {0, 0, 0, 0};
    AVRational aspect = f->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0)
        setCrop(crop, aspect.num, aspect.den);
    else
        setCrop(crop, 1, 1);
    shown_ = true;
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (node && use == VideoSurfaceUse::Yes && !(list && list->gpuDisplay))
        use = shouldUseSurface(width, height, node) ? VideoSurfaceUse::Yes : VideoSurfaceUse::No;
    if (!prepareFrameTarget(node, width, height, use, VideoKeepSurface::No))
        return false;
    markTransparent(false);
    return finishFrame(output);
}

}  // namespace tuvo
