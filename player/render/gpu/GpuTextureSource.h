// Something the GPU renderer can sample: a texture of a bitmap, an
// off-screen layer, a gradient ramp. Its kind word is read as flags.
#pragma once

#include <cstdint>

#include "player/render/gl/GlNameRelease.h"

namespace tuvo {

class GpuRenderer;

enum TextureSourceFlags : uint32_t {
    kSourceRedBlueSwapped = 1u << 0,
    kSourceTranslucent = 1u << 2,
    kSourceYuvOpaque = 1u << 3,
    kSourceYuvAlpha = 1u << 4,
    kSourceMipmapped = 1u << 5,
    kSourceSmallerThanTexture = 1u << 6,  // sample within the allocated size only
    kSourceYuvMatrixA = 1u << 7,
    kSourceYuvMatrixB = 1u << 8,
    kSourceYuvMatrixC = 1u << 9,
    kSourceYuvFullRange = 1u << 10,
};

// Sampling filter.
enum TextureFilterMode : int32_t {
    kFilterNearest = 1,
    kFilterLinear = 2,
};

// A release without a renderer has no context to delete in: the names are
// forgotten.
inline GlNameRelease releaseFor(const GpuRenderer* renderer) {
    return renderer ? GlNameRelease::Delete : GlNameRelease::Forget;
}

class GpuTextureSource {
public:
    virtual ~GpuTextureSource() = default;
    virtual bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) = 0;
    virtual void unbind(GpuRenderer* renderer, int32_t unit) = 0;
    // Drops the GL objects: deletes them, or forgets them when their
    // context is gone.
    virtual void release(GpuRenderer* renderer, GlNameRelease names) = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual uint32_t sourceFlags() const = 0;
    virtual int32_t allocatedWidth() const { return width(); }
    virtual int32_t allocatedHeight() const { return height(); }
};

}  // namespace tuvo
