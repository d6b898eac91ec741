#include "player/image/JpegXrImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "player/image/BitmapSizeRule.h"
#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"
#include "player/image/jpegxr/JxrPlane.h"

namespace tuvo {

namespace {

// Pixel formats by their index in the codec's table.
constexpr int kFormatPbgra32 = 17;
constexpr int kFormatPrgba64 = 18;
constexpr int kFormatPrgbaFloat = 19;
constexpr int kFormatRgbe = 58;

bool isPremultipliedFormat(int f) { return f == kFormatPbgra32 || f == kFormatPrgba64; }
bool isCmykFormat(int f) { return f >= 20 && f <= 23; }
// CMYK whose samples are the codestream's own channels (Y, U, V and K about
// the bias, as its reversible transform makes them of CMYK): the codec
// delivers them as planes, and the host turns them into CMYK.
bool isDirectCmykFormat(int f) { return f >= 59 && f <= 62; }

// A direct-CMYK block's planes (channel c at 256 c, the alpha plane's after
// them) into interleaved C, M, Y, K (and alpha) of `stride` samples:
// without the bias, through the inverse of the CMYK transform, and about
// half the bias again (K below it), as the codec does for CMYK.
void directCmykToInterleaved(int32_t* block, int stride, int32_t bias) {
    int32_t planes[4][256], alpha[256];
    for (int c = 0; c < 4; c++)
        for (int j = 0; j < 256; j++)
            planes[c][j] = block[256 * c + j] - bias;
    if (stride > 4)
        std::memcpy(alpha, block + 1024, sizeof alpha);
    jxr::yuvkToCmyk(planes[0], planes[1], planes[2], planes[3], 256);
    for (int j = 0; j < 256; j++) {
        for (int c = 0; c < 4; c++)
            block[j * stride + c] = std::clamp(planes[c][j] + (c < 3 ? bias / 2 : -(bias / 2)), 0, 2 * bias - 1);
        if (stride > 4)
            block[j * stride + 4] = alpha[j];
    }
}
bool isYccFormat(int f) { return f >= 63 && f <= 78; }

// Most samples one pixel of a block holds: 16 channels and alpha.
constexpr int kMaxSamplesPerPixel = 17;

float halfToFloat(uint32_t h) {
    uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 0x3ff;
    float v;
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);  // zero and denormals
    else if (exponent == 31)
        v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign ? -v : v;
}

float bitsToFloat(int32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A real value 0..1 as a byte, linearly; NaN reads as 0.
int32_t linearByte(float v) {
    if (!(v > 0))
        return 0;
    return int32_t(std::rint(std::min(v * 255.0f, 255.0f)));
}

// A linear-light value 0..1 through the sRGB transfer function, as a byte.
int32_t srgbByte(float v) {
    if (!(v > 0.0031308f))
        return linearByte(12.92f * v);
    return linearByte(1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f);
}

// Luma and the two chroma planes of a planar YCC block into interleaved
// R, G, B (and the alpha plane's sample when there is one). Chroma samples
// cover 2 x 2 pixels (4:2:0), 2 x 1 (4:2:2) or one (4:4:4).
template <typename T>
void yccToRgb(const T* planes, T* out, int colorFormat, bool alpha) {
    int chromaWidth = colorFormat == kJxrYuv444 ? 16 : 8;
    int stride = alpha ? 4 : 3;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int cy = colorFormat == kJxrYuv420 ? y / 2 : y;
            int cx = colorFormat == kJxrYuv444 ? x : x / 2;
            T luma = planes[y * 16 + x];
            T u = planes[256 + cy * chromaWidth + cx];
            T v = planes[512 + cy * chromaWidth + cx];
            T* p = out + (y * 16 + x) * stride;
            // The inverse of the codestream's colour transform: V = B - R,
            // U = G - R - ceil(V / 2), Y = G - ceil(U / 2), integer chroma
            // stored about 128.
            if constexpr (std::is_same_v<T, float>) {
                float g = luma + u / 2;
                float r = g - u - v / 2;
                p[0] = r;
                p[1] = g;
                p[2] = v + r;
            } else {
                int32_t g = luma - (u > 128 ? -((u - 127) >> 1) : (128 - u) >> 1);
                int32_t c = v - 128 + (v > 127 ? 1 : 0);
                int32_t r = g - u - c / 2 + 128;
                int32_t b = r + v - 128;  // from the unclamped red
                p[0] = std::clamp(r, 0, 255);
                p[1] = std::clamp(g, 0, 255);
                p[2] = std::clamp(b, 0, 255);
            }
            if (alpha)
                p[3] = planes[768 + y * 16 + x];
        }
}

// C, M, Y, K (and alpha) per pixel into R, G, B in the first three places.
template <typename T>
void cmykToRgb(T* samples, int stride) {
    for (int i = 0; i < 256; i++) {
        T* p = samples + i * stride;
        T c = p[0], m = p[1], y = p[2], k = p[3];
        if constexpr (std::is_same_v<T, float>) {
            p[0] = std::max(0.0f, 1 - (c + k));
            p[1] = std::max(0.0f, 1 - (m + k));
            p[2] = std::max(0.0f, 1 - (y + k));
        } else {
            p[0] = std::max(0, 255 - c - k);
            p[1] = std::max(0, 255 - m - k);
            p[2] = std::max(0, 255 - y - k);
        }
    }
}

// Rounded c * a / 255 in the two forms the alpha plane uses.
uint32_t multiplyRed(uint32_t c, uint32_t a) { return (c * a * 257 + 256) >> 16; }
uint32_t multiplyGreenBlue(uint32_t c, uint32_t a) {
    uint32_t t = c * a;
    return (t + (t >> 8) + 1) >> 8;
}

}  // namespace

JpegXrImageDecoder::JpegXrImageDecoder(PixelBuffer* buffer, const uint8_t* data, int32_t length, int32_t swfVersion)
    : buffer_(buffer), data_(data), length_(data ? std::max(length, 0) : 0), swfVersion_(swfVersion) {}

JpegXrImageDecoder::~JpegXrImageDecoder() {
    releaseLock();
    freeContainer();
    std::free(floats_);
}

void JpegXrImageDecoder::freeContainer() {
    if (container_)
        JxrContainer::destroy(container_);
    container_ = nullptr;
}

void JpegXrImageDecoder::releaseLock() {
    if (locked_)
        buffer_->unlockBits();
    locked_ = false;
    pixels_ = nullptr;
}

int32_t JpegXrImageDecoder::bytesAt(uint32_t offset, uint32_t count) const {
    if (offset >= uint32_t(length_))
        return 0;
    return int32_t(std::min<uint64_t>(count, uint64_t(length_) - offset));
}

JxrCodec* JpegXrImageDecoder::makeCodec(Plane plane, RowOutput rows) {
    JxrCodec* codec = JxrCodec::create();
    if (!codec)
        return nullptr;
    codec->setHostData(this);
    if (rows == RowOutput::Streamed)
        codec->setOutputCallback(plane == Plane::Image ? imageCallback : alphaCallback);
    // The alpha plane is a one-channel codestream of the format's depth.
    codec->setup(pixelFormat_, uint32_t(width_), uint32_t(height_), separateAlpha_ || plane == Plane::Alpha,
                 imageBands_, alphaBands_, plane == Plane::Alpha);
    return codec;
}

bool JpegXrImageDecoder::readHeader(bool* separateAlpha) {
    if (separateAlpha)
        *separateAlpha = false;
    freeContainer();
    separateAlpha_ = false;
    hasAlpha_ = false;
    width_ = height_ = 0;
    if (!data_ || length_ <= 0)
        return false;
    container_ = JxrContainer::create();
    if (!container_)
        return false;
    if (container_->readFromMemory(data_, length_) != 0 || container_->imageCount() < 1) {
        freeContainer();
        return false;
    }
    uint32_t w = container_->width(0), h = container_->height(0);
    pixelFormat_ = container_->pixelFormat(0);
    imageOffset_ = container_->imageOffset(0);
    imageBytes_ = container_->imageByteCount(0);
    alphaOffset_ = container_->alphaOffset(0);
    alphaBytes_ = container_->alphaByteCount(0);
    imageBands_ = container_->imageBandPresence(0);
    alphaBands_ = container_->alphaBandPresence(0);
    bool usable = container_->errorCode() == 0 && w <= uint32_t(INT32_MAX) && h <= uint32_t(INT32_MAX) &&
                  pixelFormat_ >= 0 && pixelFormat_ < JxrPixelFormatTable::kCount &&
                  isBitmapSizeAllowed(swfVersion_, int32_t(w), int32_t(h));
    if (!usable) {
        freeContainer();
        return false;
    }
    width_ = int32_t(w);
    height_ = int32_t(h);
    if (alphaOffset_ != 0 && alphaBytes_ != 0) {
        separateAlpha_ = true;
        hasAlpha_ = true;
        if (separateAlpha)
            *separateAlpha = true;
        return true;
    }
    // Interleaved alpha is told by the codestream's header.
    if (int32_t bytes = bytesAt(imageOffset_, imageBytes_)) {
        if (JxrCodec* codec = makeCodec(Plane::Image, RowOutput::Kept)) {
            if (codec->decode(data_ + imageOffset_, bytes, 1) == 0)
                hasAlpha_ = codec->hasAlphaPlane();
            JxrCodec::destroy(codec);
        }
    }
    return true;
}

bool JpegXrImageDecoder::decode() {
    if (!buffer_ || (!container_ && !readHeader(nullptr)))
        return false;
    if (buffer_->bits())
        return true;
    prepareTried_ = false;
    prepared_ = false;
    int32_t imageBytes = bytesAt(imageOffset_, imageBytes_);
    if (imageBytes == 0)
        return false;
    JxrCodec* image = makeCodec(Plane::Image, RowOutput::Streamed);
    if (!image)
        return false;
    int32_t result = image->decode(data_ + imageOffset_, imageBytes, 0);
    bool interleavedAlpha = result == 0 && image->hasAlphaPlane();
    JxrCodec::destroy(image);
    if (result != 0) {
        // A damaged codestream: the macroblocks delivered before the damage
        // stay, the rest of the storage is transparent.
        releaseLock();
        return prepared_;
    }
    if (!prepared_) {
        releaseLock();
        return false;
    }
    if (interleavedAlpha) {
        buffer_->setHasAlpha(true);
        hasAlpha_ = true;
    }
    if (!separateAlpha_) {
        releaseLock();
        return true;
    }
    bool alphaDone = false;
    if (int32_t alphaBytes = bytesAt(alphaOffset_, alphaBytes_)) {
        if (JxrCodec* alpha = makeCodec(Plane::Alpha, RowOutput::Streamed)) {
            alphaDone = alpha->decode(data_ + alphaOffset_, alphaBytes, 0) == 0;
            JxrCodec::destroy(alpha);
        }
    }
    releaseLock();
    if (!alphaDone) {
        // Opaque pixels for an image that has alpha would be wrong: the
        // bitmap stays without pixels.
        buffer_->releasePixels();
        return false;
    }
    buffer_->setHasAlpha(true);
    hasAlpha_ = true;
    return true;
}

bool JpegXrImageDecoder::prepareBuffer(JxrCodec* codec) {
    // Tried once per decode: storage that cannot be had is not asked for
    // again by every later macroblock.
    if (prepareTried_)
        return pixels_ != nullptr;
    prepareTried_ = true;
    uint32_t codedWidth = codec->codedWidth(), codedHeight = codec->codedHeight();
    if (codedWidth > uint32_t(INT32_MAX) || codedHeight > uint32_t(INT32_MAX) ||
        !buffer_->allocateWithSize(PixelFormat::Argb32, int32_t(codedWidth), int32_t(codedHeight), width_, height_))
        return false;
    buffer_->setHasAlpha(codec->hasAlphaPlane());
    buffer_->lockBits(PixelAccess::Write);
    locked_ = true;
    pixels_ = reinterpret_cast<uint32_t*>(buffer_->published());
    storageWidth_ = int32_t(codedWidth);
    storageHeight_ = int32_t(codedHeight);
    rowWords_ = buffer_->rowBytes() / 4;
    if (!pixels_) {
        releaseLock();
        return false;
    }
    prepared_ = true;
    return true;
}

int JpegXrImageDecoder::convertBlock(JxrCodec* codec, int32_t* block, Plane plane) {
    int samples = codec->samplesPerPixel();
    if (samples <= 0 || samples > kMaxSamplesPerPixel)
        return 0;
    int count = 256 * samples;
    int colorFormat = codec->externalColorFormat();
    int channels = codec->channelCount();
    // A YCC codestream of luma only is grey.
    bool planar = plane == Plane::Image && isYccFormat(pixelFormat_) && channels >= 3;
    bool interleavedAlpha = plane == Plane::Image && codec->hasAlphaPlane();
    bool rgbe = plane == Plane::Image && pixelFormat_ == kFormatRgbe && samples == 4;
    bool floatData = false;
    bool gamma = false;
    if (!floats_) {
        floats_ = static_cast<float*>(std::malloc(sizeof(float) * 256 * kMaxSamplesPerPixel));
        if (!floats_)
            return 0;
    }
    float* f = floats_;
    // Packed RGB stores blue first; swapping the first and third samples of
    // each pixel gives red first as everywhere else.
    auto swapRedBlue = [&] {
        if (planar || samples < 3)
            return;
        for (int i = 0; i < count; i += samples)
            std::swap(block[i], block[i + 2]);
    };
    if (plane == Plane::Image && isDirectCmykFormat(pixelFormat_) && channels >= 4 && samples <= 5) {
        int depth = codec->outputBitDepth();
        if (depth != kJxrBd8 && depth != kJxrBd16)
            return 0;
        directCmykToInterleaved(block, samples, depth == kJxrBd16 ? 32768 : 128);
    }
    switch (codec->outputBitDepth()) {
    case kJxrBd8:
        if (rgbe) {
            for (int i = 0; i < 256; i++) {
                const int32_t* p = block + 4 * i;
                int exponent = p[3] - 136;
                for (int c = 0; c < 3; c++)
                    f[3 * i + c] = std::ldexp(float(p[c]), exponent);
            }
            samples = 3;
            count = 768;
            floatData = gamma = true;
        }
        break;
    case kJxrBd16:
        for (int i = 0; i < count; i++)
            block[i] >>= 8;
        break;
    case kJxrBd16S:
        for (int i = 0; i < count; i++)
            f[i] = float(block[i]) * (1.0f / 8192.0f);
        floatData = gamma = true;
        break;
    case kJxrBd16F:
        for (int i = 0; i < count; i++)
            f[i] = halfToFloat(uint32_t(block[i]));
        floatData = true;
        gamma = pixelFormat_ != kFormatPrgbaFloat;
        break;
    case kJxrBd32S:
        for (int i = 0; i < count; i++)
            f[i] = float(block[i]) * (1.0f / 16777216.0f);
        floatData = gamma = true;
        break;
    case kJxrBd32F:
        for (int i = 0; i < count; i++)
            f[i] = bitsToFloat(block[i]);
        floatData = true;
        gamma = pixelFormat_ != kFormatPrgbaFloat;
        break;
    case kJxrBd5:
        for (int i = 0; i < count; i++)
            block[i] = (block[i] & 31) << 3 | (block[i] & 31) >> 2;
        swapRedBlue();
        break;
    case kJxrBd10:
        for (int i = 0; i < count; i++)
            block[i] = (block[i] & 1023) >> 2;
        swapRedBlue();
        break;
    case kJxrBd565:
        for (int i = 0; i < count; i++) {
            int32_t v = block[i];
            block[i] = i % samples == 1 ? (v & 63) << 2 | (v & 63) >> 4 : (v & 31) << 3 | (v & 31) >> 2;
        }
        swapRedBlue();
        break;
    case kJxrBd1White1:
    case kJxrBd1Black1:
        // One bit per sample: a set bit is white (what the reference
        // decoder writes for black-and-white files).
        for (int i = 0; i < count; i++)
            block[i] = block[i] ? 255 : 0;
        break;
    default:
        std::memset(block, 0, sizeof(int32_t) * size_t(count));
        break;
    }
    if (plane == Plane::Image) {
        if (planar) {
            // Into the float copy or the block, interleaved.
            int stride = interleavedAlpha ? 4 : 3;
            if (floatData) {
                float planes[1024];
                std::memcpy(planes, f, sizeof(float) * size_t(std::min(count, 1024)));
                yccToRgb(planes, f, colorFormat, interleavedAlpha);
            } else {
                int32_t planes[1024];
                std::memcpy(planes, block, sizeof(int32_t) * size_t(std::min(count, 1024)));
                yccToRgb(planes, block, colorFormat, interleavedAlpha);
            }
            samples = stride;
            count = 256 * stride;
            channels = 3;
        } else if ((isCmykFormat(pixelFormat_) || isDirectCmykFormat(pixelFormat_)) && channels >= 4) {
            if (floatData)
                cmykToRgb(f, samples);
            else
                cmykToRgb(block, samples);
        }
    }
    if (floatData) {
        for (int i = 0; i < count; i++) {
            bool alphaSample = plane == Plane::Alpha || (interleavedAlpha && i % samples == channels);
            block[i] = gamma && !alphaSample ? srgbByte(f[i]) : linearByte(f[i]);
        }
    }
    return samples;
}

template <typename PixelFn>
void JpegXrImageDecoder::forEachPixelOf(JxrCodec* codec, int32_t column, int32_t row, PixelFn&& pixel) {
    // A windowed codestream's top and left margins are coded but not shown.
    int64_t x0 = int64_t(column) * 16 - codec->marginLeft_, y0 = int64_t(row) * 16 - codec->marginTop_;
    for (int j = 0; j < 16; j++) {
        int64_t y = y0 + j;
        if (y < 0 || y >= storageHeight_)
            continue;
        uint32_t* line = pixels_ + size_t(y) * size_t(rowWords_);
        for (int i = 0; i < 16; i++) {
            int64_t x = x0 + i;
            if (x >= 0 && x < storageWidth_)
                pixel(line[x], j * 16 + i);
        }
    }
}

void JpegXrImageDecoder::imageCallback(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    auto* self = static_cast<JpegXrImageDecoder*>(codec->hostData());
    if (!self || !self->prepareBuffer(codec))
        return;
    int stride = self->convertBlock(codec, block, Plane::Image);
    int channels = codec->channelCount();
    if (isYccFormat(self->pixelFormat_) && channels >= 3)
        channels = 3;
    if (stride <= 0 || channels == 2 || channels < 1)
        return;
    bool alpha = codec->hasAlphaPlane() && stride > channels;
    bool premultiplied = isPremultipliedFormat(self->pixelFormat_);
    self->forEachPixelOf(codec, column, row, [&](uint32_t& out, int index) {
        const int32_t* p = block + index * stride;
        uint32_t pixel;
        if (channels == 1) {
            uint32_t v = uint32_t(std::clamp(p[0], 0, 255));
            pixel = 0xff000000u | v << 16 | v << 8 | v;
        } else {
            uint32_t r = uint32_t(std::clamp(p[0], 0, 255));
            uint32_t g = uint32_t(std::clamp(p[1], 0, 255));
            uint32_t b = uint32_t(std::clamp(p[2], 0, 255));
            if (!alpha) {
                pixel = 0xff000000u | r << 16 | g << 8 | b;
            } else {
                uint32_t a = uint32_t(std::clamp(p[channels], 0, 255));
                if (premultiplied) {
                    r = std::min(r, a);
                    g = std::min(g, a);
                    b = std::min(b, a);
                } else {
                    r = (a * r) >> 8;
                    g = (a * g) >> 8;
                    b = (a * b) >> 8;
                }
                pixel = a << 24 | r << 16 | g << 8 | b;
            }
        }
        out = pixel;
    });
}

void JpegXrImageDecoder::alphaCallback(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    auto* self = static_cast<JpegXrImageDecoder*>(codec->hostData());
    // Only over the image's pixels, and only from a one-channel plane.
    if (!self || !self->pixels_ || codec->channelCount() != 1)
        return;
    int stride = self->convertBlock(codec, block, Plane::Alpha);
    if (stride <= 0)
        return;
    int format = self->pixelFormat_;
    self->forEachPixelOf(codec, column, row, [&](uint32_t& out, int index) {
        uint32_t a = uint32_t(std::clamp(block[index * stride], 0, 255));
        uint32_t pixel = out;
        uint32_t r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (isPremultipliedFormat(format)) {
            // Already premultiplied: colour above the alpha would break
            // the buffer's invariant, so it is held at the alpha.
            r = std::min(r, a);
            g = std::min(g, a);
            b = std::min(b, a);
        } else {
            if (format == kFormatPrgbaFloat) {
                r = uint32_t(srgbByte(float(r) / 255.0f));
                g = uint32_t(srgbByte(float(g) / 255.0f));
                b = uint32_t(srgbByte(float(b) / 255.0f));
            }
            r = multiplyRed(r, a);
            g = multiplyGreenBlue(g, a);
            b = multiplyGreenBlue(b, a);
        }
        out = a << 24 | r << 16 | g << 8 | b;
    });
}

}  // namespace tuvo
