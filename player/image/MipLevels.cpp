// The mip levels of pixel buffers: half-size copies made on demand and
// restored from the level above through their cache entry.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "player/image/PixelBuffer.h"

namespace tuvo {

namespace {

// The entry of a level: restoring builds it from the levels above. A level
// stays while its top buffer is locked (a paint reads the level without
// locking it).
class MipLevelSource final : public PixelSource {
public:
    MipLevelSource(PixelCache* cache, PixelBuffer* level) : PixelSource(cache, kPixelCacheMipLevel, level) {}
    bool canPurge() const override {
        for (const PixelBuffer* b = buffer(); b; b = b->parent())
            if (b->lockCount() > 0)
                return false;
        return true;
    }

protected:
    void restorePixels(PixelBuffer& level) override {
        // Without the pixels of the levels above, the top's encoded image
        // may give this level straight at its scale.
        PixelBuffer* top = &level;
        int32_t scale = 1;
        bool above = false;
        while (PixelBuffer* parent = top->parent()) {
            above = above || parent->bits();
            top = parent;
            scale *= 2;
        }
        if (!above && scale <= 8 && top->source()) {
            int32_t width = level.width(), height = level.height();
            if (top->source()->restoreScaled(level, scale)) {
                if (level.width() == width && level.height() == height)
                    return;
                // Another size than the chain's (a JPEG rounds up): reduced
                // from the top after all.
                level.releasePixels();
                level.describe(PixelFormat::Argb32, width, height);
            }
        }
        level.buildFromParent();
    }
};

uint32_t wordOf(const uint8_t* row, int32_t x, int32_t format, const uint32_t* palette) {
    switch (format) {
    case PixelFormat::Indexed8: return palette ? palette[row[x] + 1] : 0;
    case PixelFormat::Rgb555: {
        uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        auto widen = [](uint32_t c) { return c ? 8 * c + 7 : 0; };
        return 0xFF000000u | widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
    }
    default: {
        uint32_t c;
        std::memcpy(&c, row + 4 * size_t(x), 4);
        return c;
    }
    }
}

}  // namespace

void downsampleRows2x(const uint8_t* row0, const uint8_t* row1, int32_t format, const uint32_t* palette,
                      uint32_t* dst, int32_t dstWidth) {
    if (format != PixelFormat::Indexed8 && format != PixelFormat::Rgb555 && format != PixelFormat::Argb32)
        return;
    for (int32_t x = 0; x < dstWidth; ++x) {
        uint32_t p[4] = {wordOf(row0, 2 * x, format, palette), wordOf(row0, 2 * x + 1, format, palette),
                         wordOf(row1, 2 * x, format, palette), wordOf(row1, 2 * x + 1, format, palette)};
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (uint32_t q : p)
                sum += (q >> shift) & 0xff;
            out |= (sum >> 2) << shift;
        }
        dst[x] = out;
    }
}

RasterBitmap* PixelBuffer::nextMipLevel() {
    if (!mipLevel_) {
        int32_t w = width(), h = height();
        int32_t f = format();
        bool reducible = f == PixelFormat::Indexed8 || f == PixelFormat::Rgb555 || f == PixelFormat::Argb32;
        if (noMipLevels || !reducible || w < 2 || h < 2 || (w & 1) || (h & 1))
            return nullptr;
        auto level = std::make_unique<PixelBuffer>();
        level->setFormat(PixelFormat::Argb32, w / 2, h / 2, w / 2 * 4);
        level->setHasAlpha(hasAlpha());
        level->parent_ = this;
        PixelCache* cache = source_ ? source_->cache() : nullptr;
        level->setSource(std::make_unique<MipLevelSource>(cache, level.get()));
        mipLevel_ = std::move(level);
    }
    mipLevel_->ensurePixels();
    return mipLevel_->bits() ? mipLevel_.get() : nullptr;
}

void PixelBuffer::buildFromParent(const SRECT* rect) {
    PixelBuffer* above = parent_;
    if (!above)
        return;
    // The level above has pixels afterwards, or this level cannot have any
    // (the top could not be decoded).
    PixelLock lock(*above, PixelAccess::Read);
    if (!above->published())
        return;
    if (!bits()) {
        // A new level is built whole.
        if (!allocate(PixelFormat::Argb32, above->width() / 2, above->height() / 2, nullptr, RowAlignment::Aligned32))
            return;
        rect = nullptr;
    }
    setHasAlpha(above->hasAlpha());
    int32_t x0 = 0, x1 = width(), y0 = 0, y1 = height();
    if (rect) {
        x0 = std::max(rect->xmin, 0);
        x1 = std::min(rect->xmax, x1);
        y0 = std::max(rect->ymin, 0);
        y1 = std::min(rect->ymax, y1);
        if (x0 >= x1 || y0 >= y1)
            return;
    }
    // Destination column x0 reads source columns from 2 * x0 on; every
    // reducible format has whole bytes per pixel.
    size_t sourceOffset = size_t(2 * x0) * size_t(bitsPerPixel(above->format()) / 8);
    for (int32_t y = y0; y < y1; ++y)
        downsampleRows2x(above->rowAt(2 * y) + sourceOffset, above->rowAt(2 * y + 1) + sourceOffset, above->format(),
                         above->paletteWords(), reinterpret_cast<uint32_t*>(rowAt(y)) + x0, x1 - x0);
}

void PixelBuffer::updateMipLevels(const SRECT& rect) {
    if (rect.isEmpty())
        return;
    SRECT area = rect;
    for (PixelBuffer* level = mipLevel_.get(); level; level = level->mipLevel_.get()) {
        // A level pixel reads the two columns and rows from twice its own
        // position: the halved rectangle, its maxima rounded up.
        area = {area.xmin / 2, (area.xmax + 1) / 2, area.ymin / 2, (area.ymax + 1) / 2};
        if (level->bits())
            level->buildFromParent(&area);
    }
}

void PixelBuffer::deleteMipLevels() {
    // From the bottom up: each level's destructor deletes the one below.
    mipLevel_.reset();
}

}  // namespace tuvo
