// The picture a display node shows of a stream whose pictures come decoded
// from its decoding pipeline: the node's media source, fed one
// VideoFrameRecord at a time by the stream's displays. It decodes nothing.
//
// A planar picture (Sorenson, VP6, H.264) is read from the record's image
// in place, as the codecs' own pictures are read from their planes: the
// rasterizer converts it on demand or once into 32-bit pixels (a rotated
// node, an alpha plane), the GPU renderer uploads its planes. The image
// therefore stays the displays' until the next record replaces it on every
// node (or keepCopy moved the planes into the picture's own block, for a
// decoder that goes). A 32-bit surface (Screen Video) is a surface of the
// stream's video display: the picture shows the pixels the display hands
// out for it, without a copy, and keeps them until its next picture.
#pragma once

#include <cstdint>
#include <string>

#include "player/display/VideoDecoder.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/net/netstream/decoder/YuvFrameImage.h"

namespace tuvo {

class StreamVideoDisplays;

class StreamFramePicture final : public VideoDecoder {
public:
    // owner: the displays that made the picture; they hear of its end, and
    // make it keep a copy before any record it reads goes back, whether or
    // not its node is still reachable from them.
    explicit StreamFramePicture(StreamVideoDisplays* owner) : owner_(owner) {}
    ~StreamFramePicture() override;
    StreamFramePicture(const StreamFramePicture&) = delete;
    StreamFramePicture& operator=(const StreamFramePicture&) = delete;
    // The displays go first: nothing is told of the picture's end.
    void forgetOwner() { owner_ = nullptr; }

    // Shows the record's picture on the node (null: none), its size cropped
    // or stretched to the record's (the picture's display size). False when
    // the record holds no picture this display can show (nothing changes).
    // description: the stage's ("Software,Sorenson,Sorenson,,"), for the
    // render state.
    bool show(DisplayNode* node, const VideoFrameRecord& record, const std::string& description);
    // The image the picture reads goes back to its decoder: the planes are
    // copied into a block of the picture's own first, so that the node
    // keeps showing them.
    void keepCopy();
    // Whether the picture reads the image's planes (not a copy).
    bool reads(const YuvFrameImage* image) const { return image && image_ == image; }

    int32_t codecId(int32_t) const override { return -1; }
    bool decodeMessage(DisplayNode*, const MediaMessage&, VideoSurfaceUse, VideoOutput) override { return false; }
    bool decodeData(DisplayNode*, const uint8_t*, uint32_t) override { return false; }
    bool isKeyFrame(const uint8_t*, uint32_t) override { return false; }
    VideoCodecHandle* codecHandle() override { return handle_.planes ? &handle_ : nullptr; }
    bool codecDescription(std::string* out) const override;
    // The macroblocks of the picture shown now that changed since the one
    // shown when last asked, in picture pixels (with what the codec's
    // filter and the conversion reach around them): known while both are
    // pictures of one codec, of one size, held in place and shown uncropped.
    bool takeChangedAreas(std::vector<SRECT>& out) override;

private:
    // The handle points at planes_ (the image's or kept_'s).
    void readPlanes(YuvFrameImage& from);

    StreamVideoDisplays* owner_;
    VideoCodecHandle handle_;
    FramePlanes planes_;
    // The image whose planes are read in place (null: none, or a copy).
    const YuvFrameImage* image_ = nullptr;
    // What the image's picture changed (null: not known), and the picture
    // the stage had when the changes were last asked for.
    const HeldPicture::Changes* changes_ = nullptr;
    uint64_t askedSource_ = 0;
    int32_t askedNumber_ = -1;
    int32_t askedWidth_ = 0, askedHeight_ = 0;
    YuvFrameImage kept_;
    std::string description_;
};

}  // namespace tuvo
