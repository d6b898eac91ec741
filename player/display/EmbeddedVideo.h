// The decoder of a video node whose frames come from its own movie: a
// DefineVideoStream definition whose VideoFrame records the timeline has
// stored, frame by frame, in the definition's tables. The node shows the
// frame its ratio names (or the definition's own frame number when it has
// one); the decoder reaches it from the last frame it decoded, or from the
// nearest key frame before it, decoding the frames in between in order.
//
// Each decoded picture is converted into 32-bit pixels (bytes blue, green,
// red, alpha; opaque, or with the alpha plane of an alpha stream, colour
// bytes at most the alpha) that the rasterizer reads as a plain bitmap; the
// codec's planes stay available for a renderer that converts on its own.
// Frame sizes above 32766 pixels a side show nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/codecs/yuv/VideoCodecHandle.h"

namespace tuvo {

class RasterBitmap;
struct CharacterDef;

// Codec numbers of DefineVideoStream.
enum VideoCodecId : uint8_t {
    kVideoCodecSorenson = 2,
    kVideoCodecScreen = 3,
    kVideoCodecVp6 = 4,
    kVideoCodecVp6Alpha = 5,
};

class EmbeddedVideo {
public:
    static constexpr uint16_t kNoFrame = 0xffff;
    static constexpr int32_t kMaxDimension = 32766;

    // A decoder for the stream's codec, or null for a codec this player
    // does not decode.
    static std::unique_ptr<EmbeddedVideo> create(const CharacterDef* def);
    ~EmbeddedVideo();
    EmbeddedVideo(const EmbeddedVideo&) = delete;
    EmbeddedVideo& operator=(const EmbeddedVideo&) = delete;

    uint8_t codec() const { return codec_; }
    // Unique to this decoder in the process (never reused): renderers key
    // their copies of its pictures by it.
    uint64_t serial() const { return serial_; }

    // Decodes up to the frame the node is to show (`ratio`, when the
    // definition names no frame of its own), modulo the frame count and
    // moved back to the nearest frame that has data. Nothing is decoded
    // when that frame is the last one decoded. Answers whether a picture
    // is there to show.
    bool showFrame(const CharacterDef* def, uint16_t ratio);
    // Whether the frame data begins a key frame of the stream's codec.
    bool isKeyFrame(const uint8_t* data, uint32_t length);
    // Decodes one frame and converts it into the picture; false leaves the
    // previous picture.
    bool decodeData(const CharacterDef* def, const uint8_t* data, uint32_t length);

    // The last frame fed to the decoder, kNoFrame before the first.
    uint16_t lastDecodedFrame = kNoFrame;
    // Set until a frame was shown.
    bool needsFrame = true;
    // Pictures decoded in all.
    int32_t framesDecoded = 0;

    // The picture, or null before the first; it changes (and `revision`
    // grows) with every decoded frame.
    RasterBitmap* picture() const { return picture_.get(); }
    uint32_t revision() const { return revision_; }
    // The codec's planes of the picture (luma, Cb, Cr at half size, alpha
    // for an alpha stream) with their strides; false before a picture.
    bool planes(FramePlanes& out, int32_t& lumaStride, int32_t& chromaStride, int32_t& alphaStride) const;

private:
    explicit EmbeddedVideo(uint8_t codec);
    bool decodeSorenson(const CharacterDef* def, const uint8_t* data, uint32_t length);
    bool decodeVp6(const CharacterDef* def, const uint8_t* data, uint32_t length);
    // Converts the handle's current planes (width x height) into the picture.
    bool convert(VideoCodecHandle* handle, int32_t width, int32_t height);

    uint8_t codec_;
    uint64_t serial_;
    VideoCodecHandle* colour_ = nullptr;
    VideoCodecHandle* alpha_ = nullptr;  // alpha streams: the alpha frame
    std::vector<uint8_t> pixels_;
    std::unique_ptr<RasterBitmap> picture_;
    uint32_t revision_ = 0;
    int32_t width_ = 0, height_ = 0;
};

}  // namespace tuvo
