// The displacement-map filter on the GPU, in one pass: a third texture,
// the map, is read at the pixel's place relative to the map point, and two
// of its channels move the source lookup across and down. Lookups that
// leave the image wrap around, stop at its edge, fall back to the pixel
// itself, or take a constant colour (the only mode that grows the area).
#pragma once

#include <cstdint>

#include "player/render/gpu/GpuFilter.h"

namespace tuvo {

enum class DisplacementMode : int32_t { Wrap = 0, Clamp = 1, Ignore = 2, Color = 3 };

// Channel codes of componentX and componentY.
enum DisplacementChannel : int32_t {
    kChannelRed = 1,
    kChannelGreen = 2,
    kChannelBlue = 4,
    kChannelAlpha = 8,
};

struct DisplacementParameters {
    // The map's texture (null: no map) and its size in pixels; its source
    // flags tell whether red and blue are exchanged in it.
    GpuTextureSource* map = nullptr;
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    bool mapHasAlpha = true;
    int32_t mapPointX = 0;
    int32_t mapPointY = 0;
    int32_t componentX = 0;
    int32_t componentY = 0;
    float scaleX = 0;  // within +-65535
    float scaleY = 0;
    DisplacementMode mode = DisplacementMode::Wrap;
    uint32_t color = 0;  // straight 0xAARRGGBB
    // The largest |channel - 128| of each chosen channel over the map.
    int32_t maxDeviationX = 0;
    int32_t maxDeviationY = 0;
};

class GpuDisplacementMapFilter final : public GpuFilter {
public:
    GpuDisplacementMapFilter(GpuRenderer* renderer, const DisplacementParameters& parameters);

    bool inactive() const { return inactive_; }
    float growX() const { return growX_; }
    float growY() const { return growY_; }

protected:
    int32_t passCount() override { return 1; }
    void setupPass(int32_t index, const int32_t input[4], GpuFilterPass& pass) override;
    void emitShader(int32_t index, ShaderDescription& out) override;
    void setUniforms(int32_t index, const GpuFilterPass& pass, ShaderProgram* program, const float secondTexel[2],
                     const float sourceTexel[2]) override;
    void finishPass(int32_t index) override;

private:
    DisplacementParameters p_;
    bool mapSwapsRedBlue_ = false;
    bool inactive_ = true;
    float growX_ = 0, growY_ = 0;
    float sourceRect_[4] = {};
    // The map's texture matrix: scale and offset of u and v.
    float scaleU_ = 0, scaleV_ = 0, offsetU_ = 0, offsetV_ = 0;
};

}  // namespace tuvo
