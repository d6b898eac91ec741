// A pixel buffer's side of its GPU texture: uploads of the buffer or of a
// mip level, and the notices of changed pixels.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "player/image/PixelBuffer.h"

namespace tuvo {

// The default covers Argb32 and any format not named above it, so a format added later is uploaded
// as 32-bit unless it gets its own case.
int32_t PixelBuffer::textureFormat() const {
    switch (format()) {
    case PixelFormat::Indexed1: return kTextureIndexed1;
    case PixelFormat::Indexed2: return kTextureIndexed2;
    case PixelFormat::Indexed4: return kTextureIndexed4;
    case PixelFormat::Indexed8: return kTextureIndexed8;
    case PixelFormat::Rgb555: return kTexture555;
    default: return kTextureArgb32;
    }
}

uint32_t PixelBuffer::textureFlags() const {
    uint32_t flags = 0;
    // Both sizes must be even: 640 x 480 gets the flag, 641 x 480 does not.
    if (!noMipLevels && width() % 2 == 0 && height() % 2 == 0)
        flags |= 0x20;
    if (hasAlpha())
        flags |= 4;
    return flags;
}

bool PixelBuffer::uploadLevel(BitmapTextureLink* texture) {
    if (!texture)
        return false;
    if (texture_ != texture) {
        // The old texture is told before texture_ is overwritten, because afterwards this buffer
        // holds no pointer to it.
        if (texture_)
            texture_->bitmapGone(this);
        texture_ = texture;
        texture->linkBitmap(this);
    }
    noteUsed();
    // A texture that reports itself valid counts as success without locking or reading any pixels.
    if (texture->textureValid())
        return true;
    PixelLock lock(*this, PixelAccess::Read);
    if (!published())
        return false;
    if (!texture->allocateTexture(width(), height()))
        return false;
    if (rowBytes() > 0)
        return texture->uploadTexture(width(), height(), published(), rowBytes(), textureFormat(), palette());
    // Rows stored bottom-up (a surface's): textures take them top-down.
    const size_t bytes = size_t(-int64_t(rowBytes()));
    // With rowBytes() of -256 and a height of 100 this takes 25600 bytes. Running out of memory
    // becomes an ordinary false.
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[bytes * size_t(height())]);
    if (!rows)
        return false;
    for (int32_t y = 0; y < height(); ++y)
        std::memcpy(&rows[size_t(y) * bytes], rowAt(y), bytes);
    return texture->uploadTexture(width(), height(), rows.get(), int32_t(bytes), textureFormat(), palette());
}

// Tries the level reached by the halvings first, or the last one that exists when the chain is
// shorter, then this buffer, then the other levels in order. It answers true at the first upload
// that succeeds.
bool PixelBuffer::uploadForScale(BitmapTextureLink* texture, int32_t halvings) {
    PixelBuffer* level = this;
    for (int32_t i = 0; i < halvings; ++i) {
        auto* next = static_cast<PixelBuffer*>(level->nextMipLevel());
        if (!next)
            break;
        level = next;
    }
    if (level->uploadLevel(texture))
        return true;
    if (level != this && uploadLevel(texture))
        return true;
    bool ok = false;
    // The level tried first is skipped here, as it has already failed.
    for (PixelBuffer* smaller = mipLevel(); smaller && !ok; smaller = smaller->mipLevel())
        if (smaller != level)
            ok = smaller->uploadLevel(texture);
    return ok;
}

void PixelBuffer::forgetTexture(BitmapTextureLink* texture) {
    // A texture other than the linked one changes nothing, so a late notice from a replaced
    // texture cannot drop the current link.
    if (texture_ == texture)
        texture_ = nullptr;
}

void PixelBuffer::invalidateTextures(const SRECT& rect) {
    for (PixelBuffer* level = this; level; level = level->mipLevel()) {
        BitmapTextureLink* texture = level->texture_;
        // A level without a texture does not end the walk, since a smaller level may be linked to
        // one.
        if (!texture)
            continue;
        if (texture->acceptsPartialUpdate(rect))
            texture->partialUpdate(rect);
        else
            texture->contentsChanged();
    }
}

}  // namespace tuvo
