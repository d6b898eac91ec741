// Drop shadow, glow, bevel, gradient glow and gradient bevel on the GPU:
// one filter with five parameter sets. It saves the unfiltered image,
// takes its alpha (inverted for inner shadows), halves and blurs it as the
// blur filter does, and composites the shifted, coloured, strength-scaled
// blur with the saved image (outer or inner, knocked out or over the
// object, one-sided or, for bevels, the difference of two opposite shifts).
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/gpu/GpuFilter.h"

namespace tuvo {

class GradientRampTexture;

// Numbered as SWF numbers the filters.
enum class ShadowKind : uint8_t {
    DropShadow = 0,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    GradientBevel = 7,
};

struct ShadowParameters {
    ShadowKind kind = ShadowKind::DropShadow;
    // Straight 0xAARRGGBB. A bevel's highlight is color, its shadow
    // secondColor.
    uint32_t color = 0xff000000u;
    uint32_t secondColor = 0xff000000u;
    double blurX = 4;
    double blurY = 4;
    int32_t quality = 1;
    int32_t strength = 256;  // 8.8 fixed point
    double angle = 0.785398163;  // radians
    double distance = 4;
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;  // false: the object itself is hidden
    bool fullBevel = false;
    // Gradient filters: up to 16 stops, straight 0xAARRGGBB colours.
    std::vector<uint8_t> ratios;
    std::vector<uint32_t> colors;
};

class GpuShadowFilter final : public GpuFilter {
public:
    GpuShadowFilter(GpuRenderer* renderer, ShadowParameters parameters);

    // The shadow's shift in pixels and how far the result reaches past the
    // image on each side (left, top, right, bottom), after passCount.
    float offsetX() const { return offsetX_; }
    float offsetY() const { return offsetY_; }
    const float* pads() const { return pads_; }

protected:
    int32_t passCount() override;
    void setupPass(int32_t index, const int32_t input[4], GpuFilterPass& pass) override;
    void emitShader(int32_t index, ShaderDescription& out) override;
    void setUniforms(int32_t index, const GpuFilterPass& pass, ShaderProgram* program, const float secondTexel[2],
                     const float sourceTexel[2]) override;
    void finishPass(int32_t index) override;

private:
    bool twoSided() const { return p_.kind == ShadowKind::Bevel || p_.kind == ShadowKind::GradientBevel; }
    bool gradient() const { return p_.kind == ShadowKind::GradientGlow || p_.kind == ShadowKind::GradientBevel; }
    uint32_t optionBits() const;
    void addBorder(int32_t w, int32_t h, GpuFilterPass& pass) const;
    void emitComposite(ShaderDescription& out) const;

    ShadowParameters p_;
    BlurAxes axes_;
    int32_t passTotal_ = 0;
    int32_t imageWidth_ = 0, imageHeight_ = 0;
    float offsetX_ = 0, offsetY_ = 0;
    int32_t savedRect_[4] = {};
    float shadowBounds_[4] = {};
    float pads_[4] = {};  // left, top, right, bottom
    GradientRampTexture* ramp_ = nullptr;
};

}  // namespace tuvo
