#include "player/render/gpu/DevicePixelsTexture.h"

#include "player/base/ColorTransform.h"
#include "player/base/RenderState.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

DevicePixelsTexture::DevicePixelsTexture(GpuRenderer* renderer) : renderer_(renderer) {
    if (renderer_)
        renderer_->registerTexture(this);
}

DevicePixelsTexture::~DevicePixelsTexture() {
    GpuRenderer* renderer = renderer_;
    releaseTexture(renderer);
    if (renderer)
        renderer->unregisterTexture(this);
}

void DevicePixelsTexture::releaseTexture(GpuRenderer* renderer) {
    if (texture_)
        texture_->release(renderer, releaseFor(renderer));
    texture_.reset();
    if (!renderer)
        renderer_ = nullptr;
}

bool DevicePixelsTexture::valid() const { return renderer_ && texture_ && texture_->isValid(); }

bool DevicePixelsTexture::upload(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (!renderer_ || !pixels || width <= 0 || height <= 0 || stride < width)
        return false;
    if (!texture_)
        texture_.reset(renderer_->createTexture(this));
    // Words of 0xAARRGGBB are B G R A bytes in memory.
    bool uploaded = texture_->allocate(renderer_, width, height, kTexelBgraPremultiplied) &&
                    texture_->upload(renderer_, 0, 0, width, height, reinterpret_cast<const uint8_t*>(pixels),
                                     stride * 4, kTexelBgraPremultiplied, nullptr);
    if (!uploaded) {
        releaseTexture(renderer_);
        return false;
    }
    uploads_ += 1;
    return true;
}

bool DevicePixelsTexture::draw(int32_t x, int32_t y, const SCXFORM& colorTransform) {
    if (!valid())
        return false;
    uint32_t flags = kSourceTranslucent;
    // Premultiplied B G R A rows: red and blue exchanged in the program
    // where GL keeps them as R G B A.
    if (renderer_->formatNeedsSwizzle(kTexelBgraPremultiplied))
        flags |= kSourceRedBlueSwapped;
    GpuTextureView view(texture_.get(), flags);
    int32_t aa = renderer_->antiAliasFactor();
    RenderState at;
    at.matrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, x * aa, y * aa, kMatrixFixed};
    at.colorTransform = colorTransform;
    bool drawn = renderer_->drawImageRect(&view, at, aa, GpuRenderer::Flip::No);
    // The view lives on this frame only: the quad goes out now.
    renderer_->flushBatch();
    return drawn;
}

}  // namespace tuvo
