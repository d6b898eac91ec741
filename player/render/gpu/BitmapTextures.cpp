/*
 * Keeps GL textures in step with bitmap pixels by marking them stale on change and uploading again
 * on request. refresh() makes the texture object and passes the source to the pixels, which reach
 * it through the link methods. Those share one flag, stale_, which only a successful
 * uploadTexture() clears. BitmapTextures holds its sources weakly, so a source lives only as long
 * as its users keep it.
 */
#include "player/render/gpu/BitmapTextures.h"

#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

// The texel format of a bitmap's texture format code.
uint32_t texelFormatOf(int32_t textureFormat) {
    switch (textureFormat) {
    case kTextureIndexed1: return kTexelPalette1;
    case kTextureIndexed2: return kTexelPalette2;
    case kTextureIndexed4: return kTexelPalette4;
    case kTextureIndexed8: return kTexelPalette8;
    case kTexture555: return kTexel555;
    default: return kTexelBgraPremultiplied;
    }
}

}  // namespace

BitmapTexture::BitmapTexture(GpuRenderer* renderer, PixelStore* core) : renderer_(renderer), core_(core) {
    // The reference keeps the raw core_ pointer usable for as long as this source lives.
    core_->retain();
}

BitmapTexture::~BitmapTexture() {
    if (texture_)
        texture_->release(renderer_, GlNameRelease::Delete);
    // Unlink before releasing the core: the linked pixels may be the core's own and could go with
    // its last reference.
    if (linked_)
        linked_->forgetTexture(this);
    core_->release();
}

bool BitmapTexture::refresh() {
    RasterBitmap* pixels = core_->isValid() ? core_->rasterBitmap() : nullptr;
    if (!pixels) {
        if (texture_)
            texture_->release(renderer_, GlNameRelease::Delete);
        stale_ = true;
        return false;
    }
    // Must exist before the upload below, since allocateTexture() and uploadTexture() fail while
    // texture_ is null.
    if (!texture_)
        texture_.reset(renderer_->createTexture(this));
    return pixels->uploadForScale(this, 0);
}

void BitmapTexture::linkBitmap(RasterBitmap* bitmap) {
    // One bitmap at a time: the pixels linked before (shared ones the core
    // copied) forget this texture.
    if (linked_ && linked_ != bitmap)
        linked_->forgetTexture(this);
    linked_ = bitmap;
    stale_ = true;
}

void BitmapTexture::bitmapGone(RasterBitmap* bitmap) {
    // A notice from a bitmap linked earlier leaves the current link alone, but still marks the
    // texture stale.
    if (linked_ == bitmap)
        linked_ = nullptr;
    stale_ = true;
}

bool BitmapTexture::textureValid() const {
    // The size check catches a texture left at other dimensions: one of 64x32 is not valid for a
    // 64x64 bitmap.
    return !stale_ && texture_ && texture_->isValid() && texture_->width() == core_->width() &&
           texture_->height() == core_->height();
}

bool BitmapTexture::allocateTexture(int32_t width, int32_t height) {
    return texture_ && texture_->allocate(renderer_, width, height, kTexelBgraPremultiplied);
}

bool BitmapTexture::uploadTexture(int32_t width, int32_t height, const uint8_t* pixels, int32_t rowBytes,
                                  int32_t textureFormat, const uint32_t* palette) {
    uint32_t format = texelFormatOf(textureFormat);
    // The stored alpha of an opaque library bitmap's words is not its alpha.
    if (format == kTexelBgraPremultiplied && !core_->transparent() && core_->sharesPixels())
        format = kTexelBgrx;
    if (!texture_ || !texture_->upload(renderer_, 0, 0, width, height, pixels, rowBytes, format, palette))
        return false;
    // Reached only after a successful upload, so a stale texture whose upload fails stays stale.
    stale_ = false;
    return true;
}

bool BitmapTexture::bind(GpuRenderer* renderer, int32_t unit, int32_t, int32_t mode) {
    // Staleness is not checked here, so old pixels can still be bound; refresh() has to come
    // before the draw.
    return texture_ && texture_->isValid() && texture_->bind(renderer, unit, mode);
}

void BitmapTexture::unbind(GpuRenderer* renderer, int32_t unit) {
    if (texture_)
        texture_->unbind(renderer, unit);
}

void BitmapTexture::release(GpuRenderer* renderer, GlNameRelease names) {
    if (texture_)
        texture_->release(renderer, names);
    stale_ = true;
}

int32_t BitmapTexture::width() const { return core_->width(); }
int32_t BitmapTexture::height() const { return core_->height(); }

uint32_t BitmapTexture::sourceFlags() const {
    uint32_t flags = core_->transparent() ? kSourceTranslucent : 0u;
    if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied))
        flags |= kSourceRedBlueSwapped;
    return flags;
}

std::shared_ptr<BitmapTexture> BitmapTextures::sourceFor(PixelStore* core) {
    if (!core)
        return nullptr;
    std::weak_ptr<BitmapTexture>& slot = textures_[core];
    std::shared_ptr<BitmapTexture> source = slot.lock();
    if (!source) {
        prune();
        source = std::make_shared<BitmapTexture>(renderer_, core);
        // Looked up again instead of assigned through slot: prune() has just erased this expired
        // entry, which leaves that reference dangling.
        textures_[core] = source;
    }
    return source;
}

void BitmapTextures::releaseGl(GlNameRelease names) {
    for (auto& entry : textures_)
        if (std::shared_ptr<BitmapTexture> source = entry.second.lock())
            source->release(renderer_, names);
}

size_t BitmapTextures::size() {
    prune();
    return textures_.size();
}

void BitmapTextures::prune() {
    for (auto i = textures_.begin(); i != textures_.end();)
        i = i->second.expired() ? textures_.erase(i) : std::next(i);
}

}  // namespace tuvo
