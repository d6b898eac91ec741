#include "player/render/gpu/BitmapTextures.h"

#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

// The texel format that reads a bitmap's source format.
uint32_t texelFormatOf(int32_t format) {
    switch (format) {
    case kBitmapIndexed1: return kTexelPalette1;
    case kBitmapIndexed2: return kTexelPalette2;
    case kBitmapIndexed4: return kTexelPalette4;
    case kBitmapIndexed8: return kTexelPalette8;
    case kBitmap555: return kTexel555;
    default: return kTexelBgraPremultiplied;
    }
}

}  // namespace

BitmapTexture::BitmapTexture(GpuRenderer* renderer, PixelStore* core) : renderer_(renderer), core_(core) {
    core_->retain();
    core_->addUser(this);
}

BitmapTexture::~BitmapTexture() {
    if (texture_)
        texture_->release(renderer_, GlNameRelease::Delete);
    core_->removeUser(this);
    core_->release();
}

bool BitmapTexture::refresh() {
    if (!core_->isValid()) {
        if (texture_)
            texture_->release(renderer_, GlNameRelease::Delete);
        stale_ = true;
        return false;
    }
    if (!texture_)
        texture_.reset(renderer_->createTexture(this));
    if (!stale_ && texture_->isValid() && texture_->width() == core_->width() && texture_->height() == core_->height())
        return true;
    int32_t w = core_->width(), h = core_->height();
    if (!texture_->allocate(renderer_, w, h, kTexelBgraPremultiplied))
        return false;
    if (core_->sharesPixels()) {
        // A library bitmap's pixels, uploaded in their own format: the core
        // keeps sharing them.
        RasterBitmap* shared = core_->rasterBitmap();
        shared->lockBits();
        bool ok = shared->pixels() != nullptr;
        uint32_t format = texelFormatOf(shared->format());
        // The stored alpha of an opaque bitmap's words is not its alpha.
        if (format == kTexelBgraPremultiplied && !core_->transparent())
            format = kTexelBgrx;
        ok = ok && texture_->upload(renderer_, 0, 0, w, h, shared->pixels(), shared->rowBytes(), format,
                                    shared->palette());
        shared->unlockBits();
        if (!ok)
            return false;
        stale_ = false;
        return true;
    }
    // The pixels are premultiplied B G R A rows (alpha 255 throughout in
    // opaque bitmaps), top-down and tight.
    if (!texture_->upload(renderer_, 0, 0, w, h, core_->pixels(), static_cast<int32_t>(core_->rowBytes()),
                          kTexelBgraPremultiplied, nullptr))
        return false;
    stale_ = false;
    return true;
}

bool BitmapTexture::bind(GpuRenderer* renderer, int32_t unit, int32_t, int32_t mode) {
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
