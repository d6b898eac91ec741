// The pixel store behind every bitmap a movie shows: a bitmap character's
// pixels (decoded from its encoded tag bytes on first use, and dropped and
// decoded again as memory requires) and the images a Loader brings.
//
// A buffer knows its format, size, row stride and palette; the rasterizer
// reads it as a RasterBitmap (whose guarded fields hold the format, size,
// row bytes and pixel pointer beside their XOR copies). Pixels are reached
// under a lock count: lockBits() decodes them when they are missing, and
// published() is the pixel pointer only while the buffer is locked.
//
// Formats (the codes are RasterBitmap's):
//   0-3 palette indices of 1, 2, 4 and 8 bits, packed most significant bit
//       first; the palette is 257 words, word 0 the number of colours and
//       words 1 to 256 the colours 0xAARRGGBB, premultiplied;
//   4   one little-endian 16-bit word per pixel, red in bits 10-14, green
//       5-9, blue 0-4, always opaque;
//   5   one 32-bit word 0xAARRGGBB per pixel in native byte order (bytes
//       blue, green, red, alpha), colour premultiplied by alpha;
//   6   a video frame: no pixel memory of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/base/PixelCache.h"
#include "player/base/geom/SRECT.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/SpanPixel.h"

namespace tuvo {

// The format codes, named in their own scope (PixelFormat::Argb32) and
// used as the plain integers the rasterizer stores.
struct PixelFormat {
    enum Code : int32_t {
        Indexed1 = 0,
        Indexed2 = 1,
        Indexed4 = 2,
        Indexed8 = 3,
        Rgb555 = 4,
        Argb32 = 5,
        VideoFrame = 6,
    };
};

// Whether a lock only reads the pixels or changes them.
enum class PixelAccess : uint8_t { Read, Write };
// Row bytes as the format packs them, or rounded up to a multiple of 32.
enum class RowAlignment : uint8_t { Packed, Aligned32 };
// Whether smaller mip levels may be made below a buffer.
enum class MipReduction : uint8_t { Allowed, Off };

// Bits per pixel of a format; 0 for any other code.
int32_t bitsPerPixel(int32_t format);
// Bytes of one row of width pixels (rows of the indexed and 16-bit formats
// are padded to four bytes); 0 for an unknown format. In 64 bits: a width
// near INT32_MAX must not wrap.
int64_t rowBytesFor(int32_t format, int32_t width);
// One row pair reduced: destination pixel x of dst (32-bit) is the mean of
// source pixels 2x and 2x + 1 of the two rows, per channel, rounded down.
// 8-bit sources read the palette (257-word form), 16-bit ones widen their
// channels; 1-, 2- and 4-bit sources are not reduced (dst stays as it is).
void downsampleRows2x(const uint8_t* row0, const uint8_t* row1, int32_t format, const uint32_t* palette,
                      uint32_t* dst, int32_t dstWidth);

// A 5-bit channel as 8 bits: 0 stays 0, anything else becomes 8v + 7 (so
// 31 is 255).
constexpr uint32_t expand5To8(uint32_t v) { return v ? 8 * v + 7 : 0; }
// A 5-5-5 word (red in bits 10-14) as an opaque 32-bit colour.
constexpr uint32_t argbOf555(uint32_t v) {
    return 0xFF000000u | expand5To8((v >> 10) & 31) << 16 | expand5To8((v >> 5) & 31) << 8 | expand5To8(v & 31);
}

// One pixel as four 16-bit channels, each 0 to 255, premultiplied as stored:
// the rasterizer's span pixel, so its linear-light conversions
// (srgbToLinear, linearToSrgb) serve read pixels as they are.
using ExpandedPixel = SpanPixel;
ExpandedPixel expandedPixelOf(uint32_t argb);

class BackgroundThreadPool;
class ImageDecodeTask;
class PixelBuffer;
class PixelSurface;
class SharedPixelsRef;

// Reads one pixel of a buffer, its coordinates clamped to the buffer (see
// PixelBuffer::readPixel). One procedure per format, chosen whenever the
// buffer's format or size is set, so per-pixel readers never switch on it.
using ReadPixelProc = ExpandedPixel (*)(PixelBuffer& buffer, int32_t x, int32_t y);

// Where a buffer's pixels come from again after they were dropped: its
// encoded image, or the larger level of a mip level. The source is the
// buffer's entry in its player's pixel cache (none without a cache), linked
// while the buffer has pixels; purging it releases them.
class PixelSource : public PixelCacheEntry {
public:
    PixelSource(PixelCache* cache, int32_t kind, PixelBuffer* buffer) : PixelCacheEntry(cache, kind), buffer_(buffer) {}
    // Gives the buffer its pixels; the buffer may still be without pixels
    // afterwards (a failed decode). A nested call (a read inside the
    // decode) returns at once.
    void restore();
    // Decodes a mip level straight from the encoded image at 1/scale of
    // this buffer's size (the level's present width and height), without
    // this buffer's pixels; false when the source cannot (the level is then
    // built from the level above).
    virtual bool restoreScaled(PixelBuffer& level, int32_t scale) {
        (void)level;
        (void)scale;
        return false;
    }

    size_t byteSize() const override;
    // Pixels that somebody holds locked stay.
    bool canPurge() const override;
    void purge() override;

protected:
    virtual void restorePixels(PixelBuffer& buffer) = 0;
    PixelBuffer* buffer() const { return buffer_; }

private:
    PixelBuffer* buffer_;
    bool restoring_ = false;
};

class PixelBuffer : public RasterBitmap {
public:
    static constexpr int32_t kPaletteWords = 257;

    PixelBuffer();
    ~PixelBuffer() override;

    // Storage for width x height pixels of format, zero-filled. palette (the
    // 257-word form) is copied for the indexed formats; hasAlpha is set
    // exactly when a given palette has a colour whose alpha is not 255.
    // RowAlignment::Aligned32 rounds row bytes up to a multiple of 32. False, and no
    // pixels, for an empty size or one whose bytes do not fit in 31 bits, or
    // when the memory cannot be had. A video frame buffer gets no memory and
    // answers true.
    bool allocate(int32_t format, int32_t width, int32_t height, const uint32_t* palette = nullptr,
                  RowAlignment rows = RowAlignment::Packed, MipReduction mips = MipReduction::Allowed);
    // Storage for allocWidth x allocHeight pixels that records the smaller
    // visible width x height (same row bytes): for decoders that write whole
    // blocks past the image's edges. Fails as allocate does, and when the
    // visible size is empty or exceeds the storage.
    bool allocateWithSize(int32_t format, int32_t allocWidth, int32_t allocHeight, int32_t width, int32_t height);
    // Format, size and row bytes without pixels: what a header-only decode
    // knows.
    void describe(int32_t format, int32_t width, int32_t height);
    // Takes the pixels of `other` (a buffer without a source that nobody
    // holds locked) with their format, size, palette and alpha flags; the
    // other buffer is left without pixels. False (nothing moves) when this
    // buffer has pixels already or the other has none.
    bool takePixelsFrom(PixelBuffer& other);
    // Frees the pixels and the palette (withMips: the mip levels too); the
    // source stays, so the next lock restores them. A surface-backed buffer
    // keeps its pixels. While a background decode of the buffer is on its
    // way the request is recorded and carried out when the decode finishes.
    void releasePixels(bool withMips = false);
    // The pixels changed as a whole: every level's texture is told. While a
    // background decode is on its way the notice waits for its end.
    void changed();
    // The texture of every level is told its contents changed.
    void notifyChangedChain();

    // Makes the buffer describe pixel memory it does not own (the store of
    // a bitmap): the pixels are published at once and stay so (locks are
    // not counted), and the buffer never frees, purges or restores them.
    // Mip levels are made only once noMipLevels is cleared. Null pixels or
    // an empty size give a buffer without pixels. Any mip levels go.
    // pixels is the top row and rowBytes the step to the next, negative for
    // rows stored bottom-up.
    void attachSurface(uint8_t* pixels, int32_t format, int32_t width, int32_t height, int32_t rowBytes,
                       bool hasAlpha);
    // The same over a locked pixel surface (width x height of it): 32-bit
    // surfaces as 32-bit pixels with alpha when the surface keeps it, 5-5-5
    // ones as 16-bit pixels; no surface (or one without pixels) gives an
    // empty 32-bit buffer of that size.
    void attachSurface(const PixelSurface* surface, int32_t width, int32_t height);
    bool surfaceBacked() const { return surfaceBacked_; }

    // Lock counting. A write lock marks the pixels as changing (the
    // transparent border is scanned again). Decodes missing pixels.
    void lockBits(PixelAccess access);
    void lockBits() override { lockBits(PixelAccess::Read); }
    void unlockBits() override;
    int32_t lockCount() const { return lockCount_; }
    // The pixels while locked, else null.
    uint8_t* published() const { return published_; }
    // The pixel memory, locked or not (null without pixels).
    uint8_t* bits() const { return pixels(); }
    uint8_t* rowAt(int32_t y) const { return bits() + ptrdiff_t(y) * rowBytes(); }

    // Restores missing pixels: a background decode on its way is waited for
    // and its pixels taken; else through the source, once, and after a purge
    // of the source's byte size a second time.
    void ensurePixels();
    // ensurePixels for the code that needs a shared buffer's pixels in full
    // (lock and pin counts are the same afterwards).
    void ensureDecoded();

    // ---- a decode on the background work thread (ImageDecodeTask.h) ----
    // The flags are read and written under `mutex`; waiters block on
    // `condition` until the decode's thread clears decodePending and
    // decodeRunning and broadcasts. While decodePending is set the decode's
    // thread may still take the mutex, so the buffer is not destroyed
    // before it clears (the destructor waits).
    std::mutex mutex;
    std::condition_variable condition;
    bool decodePending = false;  // a background decode was asked for
    bool decodeRunning = false;  // its thread works on it
    // Requests that arrived while a decode was on its way, carried out when
    // it finishes (main thread only, like decodeTask).
    bool releaseDeferred = false;
    bool releaseDeferredArg = false;
    bool changeDeferred = false;
    // The decode whose pixels this buffer takes when it finishes (main
    // thread only; the task clears it).
    ImageDecodeTask* decodeTask = nullptr;
    // Blocks until no background decode is pending.
    void waitForBackgroundDecode();

    bool hasAlpha() const { return hasTransparency; }
    void setHasAlpha(bool on) { hasTransparency = on; }
    // hasAlpha is only known once the pixels are decoded (GIF, JPEG XR).
    bool alphaAfterDecode = false;
    bool noMipLevels = false;
    // Decoded through a movie's shared JPEG tables (DefineBits): such
    // pixels stay while sharers, locks, a texture or mip levels use them.
    bool sharedTablesJpeg = false;

    // ---- sharing ----
    // The holder of the buffer's sharers, while there is one.
    SharedPixelsRef* sharedRef = nullptr;
    // Bitmaps working on the shared pixels (each pins while it shares).
    void pin() { ++pinCount_; }
    void unpin() {
        if (pinCount_ > 0)
            --pinCount_;
    }
    int32_t pinCount() const { return pinCount_; }
    // The pixel cache's tick at which a sharer last let the pixels go.
    uint32_t lastReleaseTick = 0;
    // The pixels go when the last sharer lets go (a definition that left
    // the dictionary); set on the buffer and every mip level.
    bool discardable = false;
    void markDiscardable();

    // The 257-word palette of an indexed buffer, or null.
    const uint32_t* paletteWords() const { return palette_.get(); }
    int32_t paletteCount() const { return palette_ ? int32_t(palette_[0]) : 0; }

    // One pixel, its coordinates clamped to the buffer; all channels 0 when
    // there are no pixels, opaque black for an empty size. Decodes missing
    // pixels.
    ExpandedPixel readPixel(int32_t x, int32_t y) { return readProc_(*this, x, y); }
    ReadPixelProc readProc() const { return readProc_; }

    // The read procedures: palette indices of 1, 2, 4 and 8 bits (the
    // palette word of the index; 0 without a palette), 16-bit 5-5-5 (each
    // channel widened, opaque), 32-bit (0 inside a transparent border).
    // readPixelEmpty serves every empty size and answers opaque black;
    // readPixelNone serves formats without pixel memory and answers 0.
    static ExpandedPixel readPixelIndexed1(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelIndexed2(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelIndexed4(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelIndexed8(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelRgb555(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelArgb32(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelEmpty(PixelBuffer& buffer, int32_t x, int32_t y);
    static ExpandedPixel readPixelNone(PixelBuffer& buffer, int32_t x, int32_t y);
    // A video frame buffer's pixel: the clamped pixel of its frame; 0 in all
    // channels without a frame.
    static ExpandedPixel readPixelVideo(PixelBuffer& buffer, int32_t x, int32_t y);


    // ---- the GPU texture of the pixels ----
    // The texture linked (made by a renderer's texture source), or null.
    BitmapTextureLink* texture() const { return texture_; }
    // Uploads this buffer into texture, linking it (another texture linked
    // before is told the buffer went); a texture that holds the pixels as
    // they are is used without an upload. False without pixels or when the
    // texture cannot take them.
    bool uploadLevel(BitmapTextureLink* texture);
    // Uploads the level halvings mip levels down (made on the way; it stops
    // where no smaller level can be), else the full size, else each smaller
    // level in turn: the first that succeeds.
    bool uploadForScale(BitmapTextureLink* texture, int32_t halvings) override;
    // The texture forgets this buffer (it goes, or links another).
    void forgetTexture(BitmapTextureLink* texture) override;
    // After the pixels of rect changed: every level's texture takes a
    // partial update when it can, else it is told its contents changed.
    void invalidateTextures(const SRECT& rect);
    // The texture format code of the buffer's format.
    int32_t textureFormat() const;
    // 0x20 (mip-capable: both sides even, unless noMipLevels) and 4 (alpha).
    uint32_t textureFlags() const;

    void setSource(std::unique_ptr<PixelSource> source);
    PixelSource* source() const { return source_.get(); }
    bool hasDeferredSource() const override { return !bits() && source_ != nullptr; }
    // Drawn: its cache entry becomes the newest.
    void noteUsed() override;

    // Mip levels: half-size copies for drawing the buffer reduced, made on
    // first use below buffers of even size (and none under noMipLevels),
    // built from the level above (each pixel the mean of four, per channel,
    // rounded down), purged by the cache on their own and deleted with the
    // buffer. The rasterizer asks for them with its top buffer locked; a
    // level it gets has pixels.
    RasterBitmap* nextMipLevel() override;
    PixelBuffer* mipLevel() const { return mipLevel_.get(); }
    PixelBuffer* parent() const { return parent_; }
    // Rebuilds the level from the level above (which is restored first
    // when it has no pixels): the pixels of rect ({xmin, xmax, ymin, ymax},
    // the maxima exclusive, clipped to the level), or all of it when rect
    // is null or the level had no pixels.
    void buildFromParent(const SRECT* rect = nullptr);
    // After the pixels of rect changed: every level below that has pixels
    // rebuilds the part that reads them (the rectangle halved per level,
    // rounded out).
    void updateMipLevels(const SRECT& rect);
    void deleteMipLevels();
    // Bytes the pixels take (or would take, without pixels).
    size_t expectedBytes() const { return size_t(rowBytes()) * size_t(height()); }

private:
    // Stores the shape and selects readProc_ for it.
    void setFormat(int32_t format, int32_t width, int32_t height, int64_t rowBytes);
    void freeBits();
    // The row of the clamped (x, y) (x and y are clamped in place), after
    // decoding missing pixels; null without pixels.
    const uint8_t* clampedRow(int32_t& x, int32_t& y);
    ExpandedPixel paletteEntry(uint32_t index) const;

    std::unique_ptr<uint32_t[]> palette_;
    std::unique_ptr<PixelSource> source_;
    std::unique_ptr<PixelBuffer> mipLevel_;
    PixelBuffer* parent_ = nullptr;
    uint8_t* published_ = nullptr;
    ReadPixelProc readProc_ = readPixelEmpty;
    int32_t lockCount_ = 0;
    int32_t pinCount_ = 0;
    BitmapTextureLink* texture_ = nullptr;
    bool surfaceBacked_ = false;
};

// The pixels of a buffer that drawing code holds locked: the published
// pointer, after restoring missing pixels (null for a video frame buffer
// and for pixels that cannot be had).
uint8_t* bitmapPixelsOf(PixelBuffer& buffer);

// Holds a lock on a buffer for a scope.
class PixelLock {
public:
    PixelLock(PixelBuffer& buffer, PixelAccess access) : buffer_(buffer) { buffer_.lockBits(access); }
    ~PixelLock() { buffer_.unlockBits(); }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

private:
    PixelBuffer& buffer_;
};

}  // namespace tuvo
