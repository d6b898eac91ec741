/*
 * Encodes a rectangle of stored pixels as a one-image JPEG XR file, built whole in a memory
 * container and then handed to the writer. The container gets its format and size first, then the
 * codec is configured, and encoding pulls the samples block by block through a callback that finds
 * the pixels in the codec's host data. The container belongs to the outer function and the codec
 * to the inner one, and each frees its own on success and failure alike.
 */
#include "player/image/JpegXrEncoding.h"

#include <algorithm>

#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"

namespace tuvo {

namespace {

// The codec's profile and level words for "any": the main profile, no
// level bound.
constexpr int kProfileMain = 111;
constexpr int kLevelAny = 255;
// One level of overlap filtering (the reference encoder's default).
constexpr int kOverlapOneLevel = 1;

// The input callback: one 16 x 16 macroblock of samples from the stored
// pixels, 3 (red, green, blue) or 4 (and alpha) per pixel.
void supplyMacroblock(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    const auto* pixels = static_cast<const EncoderPixels*>(codec->hostData());
    int perPixel = pixels->transparent ? 4 : 3;
    int32_t x0 = column * 16, y0 = row * 16;
    // Both loops stop at the rectangle's edge: with a width of 20, column 1 starts at x0 = 16 and
    // copies 4 pixels per row.
    for (int32_t j = 0; j < 16 && y0 + j < pixels->height; ++j) {
        const uint32_t* in = pixels->row(y0 + j);
        // Block rows are always 16 pixels apart, 48 or 64 samples, even when fewer are copied.
        int32_t* out = block + j * 16 * perPixel;
        for (int32_t i = 0; i < 16 && x0 + i < pixels->width; ++i, out += perPixel) {
            uint32_t p = in[x0 + i];
            out[0] = int32_t((p >> 16) & 0xFF);
            out[1] = int32_t((p >> 8) & 0xFF);
            out[2] = int32_t(p & 0xFF);
            if (perPixel == 4)
                out[3] = int32_t(p >> 24);
        }
    }
}

int32_t encodeInto(JxrContainer* container, const EncoderPixels& pixels, const JpegXrSettings& settings) {
    int format = pixels.transparent ? kJpegXrFormatPremultipliedBgra32 : kJpegXrFormatBgr24;
    const JxrPixelFormatInfo& info = JxrPixelFormatTable::entry(format);
    container->beginWrite();
    container->addImage();
    container->setPixelFormat(format);
    container->setImageSize(uint32_t(pixels.width), uint32_t(pixels.height));
    JxrMargins margins = {};
    JxrCodec* codec = JxrCodec::createForEncoding(uint32_t(pixels.width), uint32_t(pixels.height), &margins);
    if (!codec)
        return kJxrOutOfMemory;
    codec->setInternalColorFormat(int(settings.subsampling), 0);
    codec->setExternalColorFormat(info.colorFormat);
    codec->setOutputBitDepth(info.bitDepth);
    codec->setBandsPresent(0);
    // Capped before the cast so that a huge unsigned value cannot turn into a negative int; 255 is
    // still out of range.
    codec->setTrimFlexBits(pixels.transparent ? 0 : int(std::min<uint32_t>(settings.trimFlexBits, 255)));
    codec->setOverlapMode(kOverlapOneLevel);
    codec->setFrequencyMode(0);
    codec->setProfile(kProfileMain);
    codec->setLevel(kLevelAny);
    codec->setLongWordFlag(1);
    codec->setAlphaPlane(info.alpha ? 1 : 0);
    codec->setTileColumnCount(1);
    codec->setTileRowCount(1);
    uint32_t columns[2] = {}, rows[2] = {};
    codec->setTileColumnWidths(columns);
    codec->setTileRowHeights(rows);
    codec->setPixelFormatIndex(container->pixelFormatIndex());
    if (settings.quantization == 0)
        codec->setLossless();
    else
        codec->setUniformQuantizer(jpegXrQuantizer(settings.quantization));
    container->writeDirectory();
    codec->setInputCallback(supplyMacroblock);
    // The cast only fits the setter's type: the callback reads the pixels as const.
    codec->setHostData(const_cast<EncoderPixels*>(&pixels));
    int32_t result = codec->encode(container);
    JxrCodec::destroy(codec);
    if (result == 0) {
        // Runs only after a successful encode; its own failure shows up through the container's
        // error code, which becomes the result.
        container->finishImage();
        result = container->errorCode();
    }
    return result;
}

}  // namespace

int32_t jpegXrQuantizer(uint32_t q) {
    // The steps are uneven where the ranges meet: 15 gives 30, 16 gives 34, 48 gives 66, 49 gives
    // 69 and 100 gives 120.
    if (q < 16)
        return int32_t(2 * q);
    return int32_t(q <= 48 ? q + 18 : q + 20);
}

bool encodeJpegXr(const EncoderPixels& pixels, const JpegXrSettings& settings, ImageWriter& writer) {
    if (pixels.width < 1 || pixels.height < 1)
        return false;
    JxrContainer* container = JxrContainer::create();
    if (!container)
        return false;
    // The order matters: the writer is not begun until a complete, non-empty file exists, so a
    // failed encode leaves it untouched.
    bool ok = encodeInto(container, pixels, settings) == 0 && container->fileLength() > 0 && writer.begin(pixels) &&
              writer.write(container->fileData(), size_t(container->fileLength())) && writer.finish();
    JxrContainer::destroy(container);
    return ok;
}

}  // namespace tuvo
