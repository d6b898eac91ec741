/*
 * Turns coded frames into pictures, keeping at most one finished picture in record_ until
 * takeFrame moves it out. frameReady_ marks that picture, and decode refuses further frames while
 * it is set. A codec that gives its picture at once fills record_ inside decode; one that holds
 * pictures is emptied through outputHeld, from decode or takeFrame, in the order of their times.
 * Both ways end in outputFrame, which stores either planes (texture, image or both) or a 32-bit
 * surface. Pictures go back to the output that made them, so the output must outlive them.
 */
#include "player/net/netstream/decoder/StreamVideoDecoder.h"

#include <cstring>

#include "player/display/VideoDecoder.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/decoder/StreamVideoOutput.h"
#include "player/net/netstream/decoder/YuvFrameImage.h"

namespace tuvo {

namespace {

// A frame type of 5: a video info frame (a seek marker or a command),
// which carries no picture.
constexpr uint8_t kVideoInfoFrame = 5;

}  // namespace

// Without an output the stage gets one of its own. The raw pointer stays valid when ownership
// moves into ownOutput_ below, and if no decoder is found the new output is freed on return.
StreamVideoDecoder* StreamVideoDecoder::create(int32_t codec, StreamVideoOutput* output) {
    std::unique_ptr<VideoDecoder> decoder;
    std::unique_ptr<StreamVideoOutput> own;
    if (!output) {
        own = std::make_unique<StreamVideoOutput>();
        output = own.get();
    }
    if (codec == kVideoCodecH264)
        decoder = output->platformDecoder(codec, kNoTrackCodec);
    else if (codec >= 0 && codec < 16 && codec != kVideoCodecH264)
        decoder = VideoDecoder::create(uint8_t(codec));
    if (!decoder)
        return nullptr;
    auto* stage = new StreamVideoDecoder(std::move(decoder), codec, output);
    stage->ownOutput_ = std::move(own);
    return stage;
}

StreamVideoDecoder::StreamVideoDecoder(std::unique_ptr<VideoDecoder> codec, int32_t codecId, StreamVideoOutput* output)
    : codec_(std::move(codec)), servesCodec_(codecId), output_(output) {
    // Read once: it decides for the stage's whole life whether decode outputs directly or through
    // outputHeld.
    holds_ = codec_->holdPictures();
}

StreamVideoDecoder::~StreamVideoDecoder() {
    // A picture nobody took goes back here, while ownOutput_ still exists; the members are
    // destroyed only after this body.
    if (record_.holdsFrame())
        output_->releaseRecord(record_);
}

void StreamVideoDecoder::release() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier work on the stage visible before the
    // delete.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool StreamVideoDecoder::acceptsCodec() const {
    int32_t c = configuration_.codec;
    if (c == servesCodec_)
        return true;
    // One decoder serves both forms of Screen Video and of VP6.
    return codec_->codecId(0) == c || codec_->codecId(1) == c;
}

bool StreamVideoDecoder::configure(const StageConfiguration& configuration) {
    frameReady_ = false;
    if (configuration.version != StageConfiguration::kVersion || configuration.audioCodec != kNoTrackCodec)
        return false;
    configuration_ = configuration;
    codec_->setDeblocking(int32_t(configuration.deblocking & 0x0e));
    if (configuration.videoOutput && configuration.videoOutput != output_) {
        // The waiting picture must go back before output_ changes, because it belongs to the old
        // output. The stage's own output is destroyed only once output_ no longer points to it.
        if (record_.holdsFrame())
            output_->releaseRecord(record_);
        output_ = configuration.videoOutput;
        ownOutput_.reset();
    }
    output_->setTextureTarget(configuration.textureTarget);
    if (configuration.videoDisplay)
        output_->setVideoDisplay(configuration.videoDisplay);
    return acceptsCodec();
}

bool StreamVideoDecoder::decode(DecoderCommand* command) {
    if (command->type() == kCommandVideoFormat) {
        command->release();
        return true;
    }
    // The command is not released on this path: the caller keeps it and offers it again after
    // takeFrame has emptied record_.
    if (frameReady_)
        return false;
    lastError_ = 0;
    const MediaMessage* m = command->message();
    bool decoded = false;
    // The high four bits of the first byte are the frame type: 0x57 gives 5 and is skipped, 0x17
    // gives 1 and is decoded. A skipped or missing message still reaches the release below.
    if (m && m->length() >= 2 && (m->payload()[0] >> 4) != kVideoInfoFrame) {
        // Screen Video paints 32-bit pixels; the planar codecs leave their
        // picture in their planes, copied out below.
        VideoSurfaceUse use = codec_->codecHandle() || holds_ ? VideoSurfaceUse::Yes : VideoSurfaceUse::No;
        VideoOutput paint = codec_->codecHandle() || holds_ ? VideoOutput::Skip : VideoOutput::Paint;
        decoded = codec_->decodeMessage(nullptr, *m, use, paint);
        if (decoded && !holds_) {
            ++decodedFrames_;
            // Earlier frames are decoded all the same, since later ones may build on them. With a
            // threshold of 5000, a frame at 4960 gives no picture and one at 5000 does.
            if (command->timestamp() >= outputThreshold_)
                frameReady_ = outputFrame(command->timestamp());
        }
    }
    // Released only now, because the message and the timestamp are read through the command.
    command->release();
    if (!decoded && codec_->cannotContinue()) {
        // Nothing more of the stream decodes here: the pipeline hears it
        // and takes another stage, or reports the loss.
        lastError_ = kStageCannotContinue;
        return false;
    }
    if (holds_ && !frameReady_)
        frameReady_ = outputHeld();
    return true;
}

bool StreamVideoDecoder::outputFrame(int32_t time) {
    int32_t width = codec_->width(), height = codec_->height();
    if (width <= 0 || height <= 0)
        return false;
    if (codec_->codecHandle()) {
        if (!outputPlanarFrame(width, height))
            return false;
    } else {
        RasterBitmap* picture = codec_->picture();
        if (!picture || !picture->pixels())
            return false;
        VideoFrameSurface* surface = output_->createSurface(width, height);
        if (!surface)
            return false;
        // On failure the surface is returned by hand, as record_ does not hold it yet and no later
        // cleanup would find it.
        if (!surface->copyRows(picture->pixels(), picture->rowBytes(), false)) {
            output_->releaseSurface(surface);
            return false;
        }
        surface->finishFrame();
        record_.surface = surface;
    }
    record_.time = time;
    record_.width = codec_->videoWidth();
    record_.height = codec_->videoHeight();
    // Told only on a change; the reported size starts at 0 by 0, so a first picture with a real
    // size is reported. Without a listener the stored size stays as it was, and a listener
    // configured later still hears it.
    if ((record_.width != reportedWidth_ || record_.height != reportedHeight_) && configuration_.listener) {
        reportedWidth_ = record_.width;
        reportedHeight_ = record_.height;
        configuration_.listener->reportSize(record_.width, record_.height);
    }
    return true;
}

bool StreamVideoDecoder::getFrameTexture(const FramePlanes& planes, int32_t lumaStride, int32_t chromaStride,
                                         int32_t width, int32_t height) {
    // A picture with an alpha plane keeps its image: the texture's frames
    // hold colour only.
    if (planes.alpha)
        return false;
    return output_->textureFor(planes.luma, planes.cb, planes.cr, lumaStride, chromaStride, width, height, record_);
}

bool StreamVideoDecoder::outputPlanarFrame(int32_t width, int32_t height) {
    // Texture mode: the planes go straight into a frame of the stream's
    // video texture, here on the decode thread; the player's thread only
    // shows it when its time comes. A Video beside the texture still gets
    // the picture as an image.
    FramePlanes planes;
    int32_t ls = 0, cs = 0, as = 0;
    bool planar = codec_->planes(planes, ls, cs, as);
    bool textured = planar && getFrameTexture(planes, ls, cs, width, height);
    // Set before the early return, so that a picture with only a texture carries its colour data
    // too.
    record_.colourMatrix = codec_->colorSpace();
    record_.fullRange = codec_->fullRange();
    if (textured && !output_->imagesWanted())
        return true;
    YuvFrameImage* image = output_->acquireFrameImage();
    bool filled = false;
    // The codec's own frame is tried first, which saves a copy; without one, or if the image does
    // not take it, the planes are copied.
    if (std::unique_ptr<HeldPicture> held = codec_->holdPicture())
        filled = image->hold(std::move(held), width, height);
    if (!filled)
        filled = planar && image->copyFrom(planes, ls, cs, as, width, height);
    if (!filled) {
        output_->recycleFrameImage(image);
        // Without an image the picture still counts if the texture took it.
        return textured;
    }
    image->setColourSpace(codec_->colorSpace(), codec_->fullRange());
    record_.image = image;
    record_.colourMatrix = image->colourMatrix();
    record_.fullRange = image->fullRange();
    return true;
}

// Passes over held pictures until one fills record_. With a threshold of 1000 and pictures held at
// 960 and 1000, the first is presented to the codec, counted and passed over, and the second is
// output. A negative time means none is ready; a due of 0 ends the loop, which could otherwise
// repeat the same time forever.
bool StreamVideoDecoder::outputHeld() {
    for (;;) {
        int64_t at = codec_->heldFrom();
        if (at < 0)
            return false;
        VideoDecoder::HeldPresentation shown = codec_->presentHeld(nullptr, at, VideoSurfaceUse::Yes, VideoOutput::Skip);
        if (shown.due == 0)
            return false;
        ++decodedFrames_;
        if (shown.shown && at >= outputThreshold_ && outputFrame(int32_t(at)))
            return true;
    }
}

bool StreamVideoDecoder::takeFrame(VideoFrameRecord& out) {
    // Lets a caller empty a holding codec by repeated calls, with no new frame to decode.
    if (!frameReady_ && holds_)
        frameReady_ = outputHeld();
    if (!frameReady_)
        return false;
    out = record_;
    out.stage = this;
    addRef();
    // The picture is now the taker's. Clearing the record keeps the destructor and
    // setOutputThreshold from giving it back a second time.
    record_ = VideoFrameRecord{};
    frameReady_ = false;
    return true;
}

void StreamVideoDecoder::releaseFrame(VideoFrameRecord& record) { output_->releaseRecord(record); }

void StreamVideoDecoder::setOutputThreshold(int32_t ms) {
    if (record_.holdsFrame())
        output_->releaseRecord(record_);
    record_ = VideoFrameRecord{};
    frameReady_ = false;
    outputThreshold_ = ms;
    // A seek: what the codec held belongs to the time left.
    codec_->dropHeld();
}

bool StreamVideoDecoder::setDeblocking(int64_t value) {
    // Stored whole, while the codec gets only bits 1 to 3: 9 is passed on as 8.
    configuration_.deblocking = value;
    codec_->setDeblocking(int32_t(value & 0x0e));
    return true;
}

void StreamVideoDecoder::signalDrained() {
    // Drained before the report, so the listener may hear it while pictures still wait; takeFrame
    // goes on giving them until picturesLeft is false.
    codec_->drainHeld();
    if (configuration_.listener)
        configuration_.listener->reportDry(kCommandVideo);
}

bool StreamVideoDecoder::picturesLeft() const { return frameReady_ || (holds_ && codec_->heldFrom() >= 0); }

bool StreamVideoDecoder::codecDescription(std::string& out) const {
    std::string text;
    // Works on a local string, so out is unchanged when the result is false.
    if (!codec_->codecDescription(&text) || text.empty())
        return false;
    out = text;
    return true;
}

}  // namespace tuvo
