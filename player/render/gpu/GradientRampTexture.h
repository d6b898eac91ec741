// One entry of the renderer's gradient-ramp table: the 256 premultiplied
// texels of a gradient under a colour transform, built when needed and
// uploaded into a texture of the renderer's.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class GpuRenderer;
class GpuTexture;
class GradientPaint;

class GradientRampTexture final : public GpuTextureSource {
public:
    static constexpr int32_t kTexels = 256;

    GradientRampTexture(const GradientPaint& gradient, const SCXFORM& transform, uint32_t home);
    ~GradientRampTexture() override;

    // Replaces the key; the texture is kept and rebuilt before its next use.
    void setKey(const GradientPaint& gradient, const SCXFORM& transform);
    // The same type, interpolation, stops and colour transform.
    bool matches(const GradientPaint& gradient, const SCXFORM& transform) const;
    // The 1024 bytes of the ramp: R, G, B, A premultiplied per texel.
    void buildRamp(uint8_t out[kTexels * 4]) const;

    // GpuTextureSource
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer* renderer, GlNameRelease names) override;
    int32_t width() const override { return kTexels; }
    int32_t height() const override { return 1; }
    uint32_t sourceFlags() const override { return 0; }

    uint32_t home = 0;
    GradientRampTexture* next = nullptr;  // the chain of the chained table mode
    uint8_t rebuild = 1;

private:
    // The key: the gradient's type, interpolation, stops and hash.
    uint32_t gradientType_ = 0;
    uint32_t interpolation_ = 0;
    uint32_t count_ = 0;
    uint8_t ratios_[16] = {};
    uint32_t colors_[16] = {};
    uint32_t hash_ = 0;
    SCXFORM transform_;
    GpuTexture* texture_ = nullptr;
};

}  // namespace tuvo
