#include "player/display/EmbeddedVideo.h"

#include <atomic>
#include <mutex>

#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "player/codecs/vp6/Vp6Decoder.h"
#include "player/movie/CharacterDef.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

// The codecs' shared tables are counted across every decoder of the
// process (players on other threads included): handles are made and
// freed under this lock.
std::mutex& codecLock() {
    static std::mutex lock;
    return lock;
}

// Bits 1-3 of the definition's flags: 0 leaves it to the stream, 1 turns
// the filter off, 2 and above on (for VP6: the post-processing level).
int32_t deblockingOf(const CharacterDef* def) { return (def->payload.video.videoFlags >> 1) & 7; }

int32_t sorensonDeblockMode(int32_t level) { return level >= 2 ? 2 : level; }

VideoCodecHandle* newSorensonHandle(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> hold(codecLock());
    return createSorensonDecoder(width, height);
}

void freeSorensonHandle(VideoCodecHandle* handle) {
    if (!handle)
        return;
    std::lock_guard<std::mutex> hold(codecLock());
    destroySorensonDecoder(handle);
}

void freeVp6Handle(VideoCodecHandle* handle) {
    if (!handle)
        return;
    std::lock_guard<std::mutex> hold(codecLock());
    destroyVp6Decoder(handle);
}

}  // namespace

std::unique_ptr<EmbeddedVideo> EmbeddedVideo::create(const CharacterDef* def) {
    if (!def || def->kind != kCharVideo)
        return nullptr;
    uint8_t codec = def->payload.video.codec;
    if (codec != kVideoCodecSorenson && codec != kVideoCodecVp6 && codec != kVideoCodecVp6Alpha)
        return nullptr;
    std::unique_ptr<EmbeddedVideo> video(new EmbeddedVideo(codec));
    if (codec == kVideoCodecSorenson) {
        // The first picture's header gives the real size.
        video->colour_ = newSorensonHandle(320, 240);
    } else {
        std::lock_guard<std::mutex> hold(codecLock());
        video->colour_ = createVp6Decoder(nullptr);
    }
    if (!video->colour_)
        return nullptr;
    return video;
}

EmbeddedVideo::EmbeddedVideo(uint8_t codec) : codec_(codec) {
    static std::atomic<uint64_t> serials{0};
    serial_ = ++serials;
    if (codec_ == kVideoCodecSorenson) {
        std::lock_guard<std::mutex> hold(codecLock());
        acquireClipTable();
    }
}

EmbeddedVideo::~EmbeddedVideo() {
    if (codec_ == kVideoCodecSorenson) {
        freeSorensonHandle(colour_);
        std::lock_guard<std::mutex> hold(codecLock());
        releaseClipTable();
    } else {
        freeVp6Handle(colour_);
        freeVp6Handle(alpha_);
    }
}

bool EmbeddedVideo::isKeyFrame(const uint8_t* data, uint32_t length) {
    if (!data || length == 0)
        return false;
    if (codec_ == kVideoCodecSorenson) {
        if (!colour_)
            return true;
        int type = -1, width = 0, height = 0;
        return sorensonParseFrameHeader(colour_, data, static_cast<int>(length), &type, &width, &height) == kSparkOk &&
               type == 0;
    }
    // VP6: bit 7 of the first byte is the inter-frame flag; alpha streams
    // put the 24-bit offset of their alpha frame first.
    uint32_t first = codec_ == kVideoCodecVp6Alpha ? 3 : 0;
    return length > first && !(data[first] & 0x80);
}

bool EmbeddedVideo::showFrame(const CharacterDef* def, uint16_t ratio) {
    if (!def || def->kind != kCharVideo)
        return picture_ != nullptr;
    const auto& v = def->payload.video;
    if (v.frameCount == 0 || !v.frameData)
        return picture_ != nullptr;
    uint32_t count = v.frameCount;
    uint32_t wanted = (v.lastDecodedFrame != kNoFrame ? v.lastDecodedFrame : ratio) % count;
    while (wanted > 0 && !v.frameData[wanted])
        --wanted;
    if (!v.frameData[wanted] || wanted == lastDecodedFrame)
        return picture_ != nullptr;
    // Where to start: the nearest key frame at or before the wanted one,
    // unless the walk back reaches the frame after the last decoded one
    // first (then the sequence continues).
    int64_t start = -1;
    for (int64_t i = wanted; i >= 0; --i) {
        const uint8_t* data = v.frameData[i];
        if (data && isKeyFrame(data, v.frameLengths[i])) {
            start = i;
            break;
        }
        if (lastDecodedFrame != kNoFrame && i == int64_t(lastDecodedFrame) + 1) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return picture_ != nullptr;
    for (uint32_t i = uint32_t(start); i <= wanted; ++i) {
        if (!v.frameData[i])
            continue;
        decodeData(def, v.frameData[i], v.frameLengths[i]);
        // A frame that fails leaves the last picture; the sequence still
        // moves on, so that the next frame does not decode the run again.
        lastDecodedFrame = static_cast<uint16_t>(i);
    }
    needsFrame = false;
    return picture_ != nullptr;
}

bool EmbeddedVideo::decodeData(const CharacterDef* def, const uint8_t* data, uint32_t length) {
    if (!data || length == 0 || length > uint32_t(INT32_MAX))
        return false;
    bool ok = codec_ == kVideoCodecSorenson ? decodeSorenson(def, data, length) : decodeVp6(def, data, length);
    if (ok)
        ++framesDecoded;
    return ok;
}

bool EmbeddedVideo::decodeSorenson(const CharacterDef* def, const uint8_t* data, uint32_t length) {
    if (!colour_)
        return false;
    int32_t mode = sorensonDeblockMode(deblockingOf(def));
    if (sorensonSetOption(colour_, SparkOption{kSparkOptionDeblocking, mode}) != kSparkOk)
        return false;
    int type = -1, width = 0, height = 0;
    if (sorensonParseFrameHeader(colour_, data, static_cast<int>(length), &type, &width, &height) != kSparkOk)
        return false;
    SparkResult result = sorensonDecodeFrame(colour_, data, static_cast<int>(length), nullptr);
    if (result == kSparkSizeChanged) {
        // A picture of another size: a decoder of that size takes over.
        freeSorensonHandle(colour_);
        colour_ = nullptr;
        if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
            return false;
        colour_ = newSorensonHandle(width, height);
        if (!colour_ || sorensonSetOption(colour_, SparkOption{kSparkOptionDeblocking, mode}) != kSparkOk)
            return false;
        result = sorensonDecodeFrame(colour_, data, static_cast<int>(length), nullptr);
    }
    if (result != kSparkOk)
        return false;
    return convert(colour_, colour_->width, colour_->height);
}

bool EmbeddedVideo::decodeVp6(const CharacterDef* def, const uint8_t* data, uint32_t length) {
    if (!colour_)
        return false;
    // Embedded frames are shown at the definition's size.
    int32_t width = def->bounds.xmax / 20, height = def->bounds.ymax / 20;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    int32_t level = deblockingOf(def);
    const uint8_t* colourData = data;
    uint32_t colourLength = length;
    if (codec_ == kVideoCodecVp6Alpha) {
        if (length < 3)
            return false;
        uint32_t offset = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
        if (length - 3 < offset)
            return false;
        if (!alpha_) {
            std::lock_guard<std::mutex> hold(codecLock());
            alpha_ = createVp6Decoder(nullptr);
        }
        if (!alpha_)
            return false;
        vp6SetPostProcessing(alpha_, level, 0);
        if (vp6DecodeFrame(alpha_, data + 3 + offset, length - 3 - offset) != kVp6Ok ||
            vp6ConvertFrame(alpha_, nullptr, width, height, nullptr, nullptr) != kVp6Ok)
            return false;
        colourData = data + 3;
        colourLength = offset;
    }
    vp6SetPostProcessing(colour_, level, 0);
    if (vp6DecodeFrame(colour_, colourData, colourLength) != kVp6Ok)
        return false;
    // The colour handle's picture size is set by the conversion; the alpha
    // plane is matched against it there.
    if (vp6ConvertFrame(colour_, nullptr, width, height, nullptr, nullptr) != kVp6Ok)
        return false;
    if (vp6SetAlphaPlane(colour_, codec_ == kVideoCodecVp6Alpha ? alpha_ : nullptr) != kVp6Ok)
        return false;
    return convert(colour_, width, height);
}

bool EmbeddedVideo::convert(VideoCodecHandle* handle, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    if (width != width_ || height != height_ || !picture_) {
        pixels_.assign(size_t(width) * size_t(height) * 4, 0);
        picture_ = std::make_unique<RasterBitmap>(kBitmap8888, width, height, width * 4, pixels_.data());
        width_ = width;
        height_ = height;
    }
    picture_->hasTransparency = codec_ == kVideoCodecVp6Alpha;
    PixelTarget target;
    target.format = PixelTarget::kFormat32;
    target.width = width;
    target.rows = static_cast<uint32_t>(height);
    target.stride = static_cast<uint32_t>(width) * 4;
    target.pixels = pixels_.data();
    if (videoHandleConvertFrame(handle, &target) != 0)
        return false;
    ++revision_;
    return true;
}

bool EmbeddedVideo::planes(FramePlanes& out, int32_t& lumaStride, int32_t& chromaStride, int32_t& alphaStride) const {
    if (!picture_ || !colour_ || !colour_->planes || !colour_->planes->luma)
        return false;
    out = *colour_->planes;
    lumaStride = colour_->lumaStride;
    chromaStride = colour_->chromaStride;
    alphaStride = colour_->alphaStride;
    return true;
}

}  // namespace tuvo
