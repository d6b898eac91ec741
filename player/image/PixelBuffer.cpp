/*
 * Owns the pixel memory of a bitmap and decides when it exists. allocate(), takePixelsFrom() and
 * attachSurface() give a buffer pixels, and freeBits() is the common way they go. A reader locks
 * the buffer, which sends missing pixels through ensurePixels() to a running decode task or to the
 * PixelSource, and then reads published(), which must follow the pixel pointer whenever the lock
 * count is above zero. Releases and change notices that arrive while a decode task is set are only
 * recorded. setFormat() picks the procedure that reads single pixels, so shape and reader change
 * together.
 */
#include "player/image/PixelBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "player/image/ImageDecodeTask.h"
#include "player/render/gl/PixelSurface.h"

namespace tuvo {

namespace {

// The largest pixel memory of one buffer: its bytes must fit in 31 bits.
constexpr int64_t kLargestBufferBytes = int64_t(INT32_MAX);

}  // namespace

int32_t bitsPerPixel(int32_t format) {
    switch (format) {
    case PixelFormat::Indexed1: return 1;
    case PixelFormat::Indexed2: return 2;
    case PixelFormat::Indexed4: return 4;
    case PixelFormat::Indexed8: return 8;
    case PixelFormat::Rgb555: return 16;
    case PixelFormat::Argb32:
    case PixelFormat::VideoFrame: return 32;
    default: return 0;
    }
}

// Each sum rounds up before the low two bits are cleared: 33 pixels of Indexed1 give (33 + 31) >>
// 3 = 8 bytes, and 5 pixels give 36 >> 3 = 4.
int64_t rowBytesFor(int32_t format, int32_t width) {
    int64_t w = width;
    switch (format) {
    case PixelFormat::Indexed1: return ((w + 31) >> 3) & ~int64_t(3);
    case PixelFormat::Indexed2: return ((w + 15) >> 2) & ~int64_t(3);
    case PixelFormat::Indexed4: return ((w + 7) >> 1) & ~int64_t(3);
    case PixelFormat::Indexed8: return (w + 3) & ~int64_t(3);
    case PixelFormat::Rgb555: return (2 * w + 3) & ~int64_t(3);
    case PixelFormat::Argb32:
    case PixelFormat::VideoFrame: return 4 * w;
    default: return 0;
    }
}

// Channels come out lowest byte first, as blue, green, red, alpha: 0x80402010 becomes {0x10, 0x20,
// 0x40, 0x80}.
ExpandedPixel expandedPixelOf(uint32_t c) {
    return {uint16_t(c & 0xff), uint16_t((c >> 8) & 0xff), uint16_t((c >> 16) & 0xff), uint16_t(c >> 24)};
}

// The base gets its 0 x 0 shape without setFormat(), which fits the initial readProc_,
// readPixelEmpty.
PixelBuffer::PixelBuffer() : RasterBitmap(PixelFormat::Argb32, 0, 0, 0, nullptr) { hasTransparency = false; }

PixelBuffer::~PixelBuffer() {
    // A decode still on its way lets go of the buffer, and its thread may
    // still take the mutex until it clears decodePending.
    if (decodeTask)
        decodeTask->bufferGone();
    waitForBackgroundDecode();
    if (BitmapTextureLink* texture = texture_) {
        // Cleared before the call, so code reached from bitmapGone() finds no link left.
        texture_ = nullptr;
        texture->bitmapGone(this);
    }
    deleteMipLevels();
    freeBits();
    // Goes after freeBits(), which still detaches the cache entry through it.
    source_.reset();
}

void PixelBuffer::setFormat(int32_t format, int32_t width, int32_t height, int64_t rowBytes) {
    // Negative for the rows of a surface stored bottom-up.
    setShape(format, width, height, int32_t(std::clamp<int64_t>(rowBytes, -int64_t(INT32_MAX), INT32_MAX)));
    // Indexed by format; video frames have no pixel memory of their own.
    static constexpr ReadPixelProc kReadProcs[] = {readPixelIndexed1, readPixelIndexed2, readPixelIndexed4,
                                                   readPixelIndexed8, readPixelRgb555,   readPixelArgb32,
                                                   readPixelVideo};
    // The empty size is tested first: a buffer of width 0 reads opaque black even when its format
    // is unknown.
    if (width <= 0 || height <= 0)
        readProc_ = readPixelEmpty;
    else if (format >= 0 && format < int32_t(std::size(kReadProcs)))
        readProc_ = kReadProcs[format];
    else
        readProc_ = readPixelNone;
}

size_t PixelSource::byteSize() const { return buffer_->bits() ? buffer_->expectedBytes() : 0; }

bool PixelSource::canPurge() const {
    // A holder of a lock reads the published pixels: they stay on any
    // processor count (on one processor the main thread may hold them
    // across a decode that purges for memory).
    if (buffer_->lockCount() > 0)
        return false;
    if (PixelCache::processorsForPurge() > 1)
        return true;
    // With a single processor an entry without pixels has nothing to give back, so it is not
    // offered.
    return buffer_->surfaceBacked() || buffer_->bits() != nullptr;
}

// Goes through releasePixels(), so during a decode the purge is only noted and frees nothing yet.
// Mip levels stay, having cache entries of their own.
void PixelSource::purge() { buffer_->releasePixels(); }

void PixelSource::restore() {
    if (restoring_)
        return;
    // Guards against recursion: a pixel read inside restorePixels() can come back here through
    // ensurePixels().
    restoring_ = true;
    restorePixels(*buffer_);
    restoring_ = false;
    // Linked only now, because an allocate() during the restore detaches the entry in freeBits().
    // After a failed restore it stays unlinked.
    if (buffer_->bits())
        attach();
}

bool PixelBuffer::takePixelsFrom(PixelBuffer& other) {
    if (bits() || surfaceBacked_ || !other.bits() || other.lockCount_ > 0 || other.source_ || other.surfaceBacked_)
        return false;
    // Read before the palette moves, since paletteCount() looks into palette_ and would answer 0
    // afterwards.
    int32_t colours = other.paletteCount();
    setFormat(other.format(), other.width(), other.height(), other.rowBytes());
    setHasAlpha(other.hasAlpha());
    alphaAfterDecode = other.alphaAfterDecode;
    noMipLevels = other.noMipLevels;
    sharedTablesJpeg = other.sharedTablesJpeg;
    palette_ = std::move(other.palette_);
    // The base class gets the colours alone, so the pointer skips word 0, the count.
    setPalette(palette_ ? palette_.get() + 1 : nullptr, palette_ ? colours : 0);
    uint8_t* memory = other.bits();
    int32_t rowBytes = other.rowBytes();
    other.setPalette(nullptr, 0);
    // The other buffer must drop its pointer, or both destructors would free the same memory. It
    // keeps its format and size.
    other.setPixels(nullptr, rowBytes);
    other.published_ = nullptr;
    setPixels(memory, rowBytes);
    // Locks taken on this buffer before it had pixels see them from here on.
    if (lockCount_ > 0)
        published_ = memory;
    return true;
}

void PixelBuffer::noteUsed() {
    if (source_)
        source_->touch();
}

void PixelBuffer::freeBits() {
    // The cache counts the bytes it lets go of: detach before they go.
    if (source_)
        source_->detach();
    // Memory of a surface is its owner's.
    if (uint8_t* p = bits(); p && !surfaceBacked_)
        std::free(p);
    // Only the pointer goes; format, size and row bytes stay, so expectedBytes() still tells how
    // much a restore needs. The lock count is not touched either.
    setPixels(nullptr, rowBytes());
    published_ = nullptr;
    palette_.reset();
    setPalette(nullptr, 0);
}

// The old pixels are gone even when this fails. The palette must not be this buffer's own
// paletteWords(), because freeBits() releases that before it is read here.
bool PixelBuffer::allocate(int32_t format, int32_t width, int32_t height, const uint32_t* palette, RowAlignment rows,
                           MipReduction mips) {
    freeBits();
    // Callers that hold a lock keep it: the count stays, and published
    // follows the new pixels. A buffer that described a surface owns its
    // pixels from here on, and its locks count again.
    if (surfaceBacked_) {
        // Cleared only after freeBits(), which needs the flag to leave the surface's memory alone.
        surfaceBacked_ = false;
        lockCount_ = 0;
    }
    noMipLevels = mips == MipReduction::Off;
    alphaAfterDecode = false;
    bool transparentPalette = false;
    if (palette) {
        // Word 0 comes from the caller; the cap keeps reads within the 257 words.
        uint32_t count = std::min<uint32_t>(palette[0], 256);
        for (uint32_t i = 1; i <= count; ++i)
            transparentPalette |= (palette[i] >> 24) != 0xff;
    }
    // Without a palette this is false, so whoever fills 32-bit pixels with alpha sets the flag
    // afterwards, as buildFromParent() does.
    setHasAlpha(transparentPalette);
    int64_t rowBytes = rowBytesFor(format, width);
    // For example, 9 pixels of Argb32 take 36 bytes, rounded up to 64.
    if (rows == RowAlignment::Aligned32)
        rowBytes = (rowBytes + 31) & ~int64_t(31);
    // Stored before the checks below, so a buffer that gets no memory still reports the requested
    // size.
    setFormat(format, std::max(width, 0), std::max(height, 0), rowBytes);
    if (format == PixelFormat::VideoFrame)
        return true;
    if (palette && format >= PixelFormat::Indexed1 && format <= PixelFormat::Indexed8) {
        // Zero-filled: with 4 colours, index 7 reads word 8 and gives transparent black.
        palette_.reset(new uint32_t[kPaletteWords]());
        uint32_t count = std::min<uint32_t>(palette[0], 256);
        std::memcpy(palette_.get(), palette, (size_t(count) + 1) * 4);
        setPalette(palette_.get() + 1, int32_t(count));
    }
    if (width <= 0 || height <= 0 || rowBytes <= 0)
        return false;
    int64_t bytes = rowBytes * int64_t(height);
    // 32768 x 16384 pixels of Argb32 need exactly 2^31 bytes, one more than the limit, and are
    // refused.
    if (bytes > kLargestBufferBytes)
        return false;
    auto* memory = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (!memory)
        return false;
    setPixels(memory, int32_t(rowBytes));
    if (lockCount_ > 0)
        published_ = memory;
    return true;
}

bool PixelBuffer::allocateWithSize(int32_t format, int32_t allocWidth, int32_t allocHeight, int32_t width,
                                   int32_t height) {
    if (width <= 0 || height <= 0 || width > allocWidth || height > allocHeight) {
        freeBits();
        return false;
    }
    if (!allocate(format, allocWidth, allocHeight))
        return false;
    // Only the visible size shrinks. A 13 x 13 image in 16 x 16 Argb32 storage keeps its 64 bytes
    // per row, so rowAt() still finds the rows.
    setFormat(format, width, height, rowBytes());
    return true;
}

void PixelBuffer::describe(int32_t format, int32_t width, int32_t height) {
    freeBits();
    setFormat(format, std::max(width, 0), std::max(height, 0), rowBytesFor(format, std::max(width, 0)));
}

void PixelBuffer::releasePixels(bool withMips) {
    if (decodeTask) {
        releaseDeferred = true;
        // Requests add up: a later call without mips does not cancel an earlier one that asked for
        // them.
        releaseDeferredArg = releaseDeferredArg || withMips;
        return;
    }
    // Forgotten for every format; for a video frame buffer this is the whole release.
    video = nullptr;
    if (format() == PixelFormat::VideoFrame || surfaceBacked_)
        return;
    freeBits();
    if (withMips)
        deleteMipLevels();
}

void PixelBuffer::changed() {
    if (decodeTask) {
        changeDeferred = true;
        return;
    }
    notifyChangedChain();
}

void PixelBuffer::notifyChangedChain() {
    for (PixelBuffer* level = this; level; level = level->mipLevel())
        if (BitmapTextureLink* texture = level->texture_)
            texture->contentsChanged();
}

void PixelBuffer::waitForBackgroundDecode() {
    std::unique_lock<std::mutex> hold(mutex);
    // The condition is tested under the mutex before sleeping and after each wakeup, so this
    // returns at once when nothing is pending. The caller must not hold the mutex.
    condition.wait(hold, [this] { return !decodePending; });
}

void PixelBuffer::attachSurface(uint8_t* pixels, int32_t format, int32_t width, int32_t height, int32_t rowBytes,
                                bool hasAlpha) {
    // The texture held other pixels: it lets the buffer go.
    if (BitmapTextureLink* texture = texture_) {
        texture_ = nullptr;
        texture->bitmapGone(this);
    }
    deleteMipLevels();
    freeBits();
    // Set after freeBits(): set earlier, it would keep the buffer's own old memory from being
    // freed.
    surfaceBacked_ = true;
    noMipLevels = true;
    alphaAfterDecode = false;
    // A standing count that keeps PixelSource::canPurge() false. lockBits() and unlockBits()
    // return early for a surface, so it holds until allocate() resets it.
    lockCount_ = 1;
    if (!pixels || width <= 0 || height <= 0 || rowBytes == 0) {
        setFormat(PixelFormat::Argb32, std::max(width, 0), std::max(height, 0), 0);
        setHasAlpha(false);
        return;
    }
    setFormat(format, width, height, rowBytes);
    setHasAlpha(hasAlpha);
    setPixels(pixels, rowBytes);
    published_ = pixels;
}

// The buffer borrows the surface's memory, so the surface must keep it in place as long as the
// buffer describes it.
void PixelBuffer::attachSurface(const PixelSurface* surface, int32_t width, int32_t height) {
    if (!surface || !surface->pixels()) {
        attachSurface(nullptr, PixelFormat::Argb32, width, height, 0, false);
        return;
    }
    int32_t format = surface->format() == kPixels555 ? PixelFormat::Rgb555 : PixelFormat::Argb32;
    // The top row and the step to the next, negative for rows stored
    // bottom-up.
    int32_t stride = 0;
    uint8_t* top = surface->pixelAddress(0, 0, &stride);
    attachSurface(top, format, width, height, stride, surface->format() == kPixels32Alpha);
}

void PixelBuffer::lockBits(PixelAccess access) {
    if (surfaceBacked_)
        return;
    if (format() == PixelFormat::VideoFrame)
        return;
    // The count rises before the restore, so the new pixels cannot be purged meanwhile. It also
    // stays raised when the decode fails, so each lock needs its unlock. A nested lock that finds
    // nothing published tries the restore again.
    if (lockCount_++ > 0 && published_)
        return;
    ensurePixels();
    published_ = bits();
}

void PixelBuffer::unlockBits() {
    // Surplus unlocks are ignored, so the count never turns negative.
    if (format() == PixelFormat::VideoFrame || surfaceBacked_ || lockCount_ <= 0)
        return;
    // The pixels themselves stay in memory; they are merely open to purging again.
    if (--lockCount_ == 0)
        published_ = nullptr;
}

void PixelBuffer::ensurePixels() {
    // Pixels decoded ahead are taken rather than decoded a second time.
    if (!bits() && decodeTask)
        decodeTask->finish();
    if (!bits() && source_) {
        source_->restore();
        if (!bits()) {
            // Perhaps memory ran out: older pixels make room.
            if (PixelCache* cache = source_->cache())
                cache->purgeBytes(expectedBytes());
            source_->restore();
        }
    }
    // A restore may have replaced the memory, and freeBits() cleared the published pointer on the
    // way.
    if (lockCount_ > 0)
        published_ = bits();
}

// Adds no lock: with a count of 0 the pixels are present but unpublished, and the cache may purge
// them later.
void PixelBuffer::ensureDecoded() {
    int32_t locks = lockCount_, pins = pinCount_;
    ensurePixels();
    lockCount_ = locks;
    pinCount_ = pins;
}

// The caller must hold a lock; without one the answer is null even when the pixels are in memory.
uint8_t* bitmapPixelsOf(PixelBuffer& buffer) {
    if (!buffer.published() && buffer.format() != PixelFormat::VideoFrame)
        buffer.ensurePixels();
    return buffer.published();
}

// Marks the levels that exist at the time of the call; a level made later starts unmarked.
void PixelBuffer::markDiscardable() {
    for (PixelBuffer* level = this; level; level = level->mipLevel())
        level->discardable = true;
}

// Does not link the entry into the cache; PixelSource::restore() does that once there are pixels.
void PixelBuffer::setSource(std::unique_ptr<PixelSource> source) { source_ = std::move(source); }

const uint8_t* PixelBuffer::clampedRow(int32_t& x, int32_t& y) {
    if (!bits())
        ensurePixels();
    const uint8_t* base = bits();
    if (!base)
        return nullptr;
    // Taken after the restore, which may store another shape. The size must not be empty here, as
    // the upper bound would fall below 0; setFormat() gives empty buffers readPixelEmpty instead.
    x = std::clamp(x, 0, width() - 1);
    y = std::clamp(y, 0, height() - 1);
    // The signed offset lets negative row bytes step backwards through a surface stored bottom-up.
    return base + ptrdiff_t(y) * rowBytes();
}

// The index is not checked here: the readers pass at most 255, which lands on word 256, the last
// one.
ExpandedPixel PixelBuffer::paletteEntry(uint32_t index) const {
    return palette_ ? expandedPixelOf(palette_[index + 1]) : ExpandedPixel{};
}

ExpandedPixel PixelBuffer::readPixelIndexed1(PixelBuffer& b, int32_t x, int32_t y) {
    const uint8_t* row = b.clampedRow(x, y);
    // x is already clamped in place. Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
    return row ? b.paletteEntry((row[x >> 3] >> (7 - (x & 7))) & 1) : ExpandedPixel{};
}

ExpandedPixel PixelBuffer::readPixelIndexed2(PixelBuffer& b, int32_t x, int32_t y) {
    const uint8_t* row = b.clampedRow(x, y);
    // Pixel 5 is in byte 1, shifted right by 6 - 2 = 4.
    return row ? b.paletteEntry((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) : ExpandedPixel{};
}

ExpandedPixel PixelBuffer::readPixelIndexed4(PixelBuffer& b, int32_t x, int32_t y) {
    const uint8_t* row = b.clampedRow(x, y);
    // The even pixel is the high half of the byte: pixels 4 and 5 share byte 2.
    return row ? b.paletteEntry((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4) : ExpandedPixel{};
}

ExpandedPixel PixelBuffer::readPixelIndexed8(PixelBuffer& b, int32_t x, int32_t y) {
    const uint8_t* row = b.clampedRow(x, y);
    return row ? b.paletteEntry(row[x]) : ExpandedPixel{};
}

ExpandedPixel PixelBuffer::readPixelRgb555(PixelBuffer& b, int32_t x, int32_t y) {
    const uint8_t* row = b.clampedRow(x, y);
    if (!row)
        return {};
    // Put together from bytes, so the result does not depend on the host's byte order. 0x7C00
    // widens to 0xFFFF0000, opaque red.
    uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    return expandedPixelOf(argbOf555(v));
}

ExpandedPixel PixelBuffer::readPixelArgb32(PixelBuffer& b, int32_t x, int32_t y) {
    const uint8_t* row = b.clampedRow(x, y);
    if (!row)
        return {};
    uint32_t c;
    // Copied rather than read through a cast pointer, so the row needs no particular alignment.
    std::memcpy(&c, row + 4 * size_t(x), 4);
    return expandedPixelOf(c);
}

ExpandedPixel PixelBuffer::readPixelVideo(PixelBuffer& b, int32_t x, int32_t y) {
    RasterVideoSource* frame = b.video;
    // Checks and clamping use the frame's own size, which need not be the buffer's; clamping needs
    // at least one pixel each way.
    if (!frame || !frame->hasFrame() || frame->width() <= 0 || frame->height() <= 0)
        return {};
    x = std::clamp(x, 0, frame->width() - 1);
    y = std::clamp(y, 0, frame->height() - 1);
    return expandedPixelOf(frame->pixel8888(x, y));
}

ExpandedPixel PixelBuffer::readPixelEmpty(PixelBuffer&, int32_t, int32_t) { return {0, 0, 0, 255}; }

ExpandedPixel PixelBuffer::readPixelNone(PixelBuffer&, int32_t, int32_t) { return {}; }

}  // namespace tuvo
