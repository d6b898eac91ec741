// A pixel buffer's side of its GPU texture: uploads of the buffer or of a
// mip level, and the notices of changed pixels.
#include <cstdint>

#include "player/image/PixelBuffer.h"

namespace tuvo {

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
        if (texture_)
            texture_->bitmapGone(this);
        texture_ = texture;
        texture->linkBitmap(this);
    }
    noteUsed();
    if (texture->textureValid())
        return true;
    PixelLock lock(*this, PixelAccess::Read);
    if (!published())
        return false;
    return texture->allocateTexture(width(), height()) &&
           texture->uploadTexture(width(), height(), published(), rowBytes(), textureFormat(), palette());
}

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
    for (PixelBuffer* smaller = mipLevel(); smaller && !ok; smaller = smaller->mipLevel())
        if (smaller != level)
            ok = smaller->uploadLevel(texture);
    return ok;
}

void PixelBuffer::forgetTexture(BitmapTextureLink* texture) {
    if (texture_ == texture)
        texture_ = nullptr;
}

void PixelBuffer::invalidateTextures(const SRECT& rect) {
    for (PixelBuffer* level = this; level; level = level->mipLevel()) {
        BitmapTextureLink* texture = level->texture_;
        if (!texture)
            continue;
        if (texture->acceptsPartialUpdate(rect))
            texture->partialUpdate(rect);
        else
            texture->contentsChanged();
    }
}

}  // namespace tuvo
