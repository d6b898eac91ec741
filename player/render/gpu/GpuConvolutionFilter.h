// The convolution filter on the GPU: a copy that takes the premultiplied
// image to straight colour (and, when clamping is off, pads it with the
// filter's colour as far as the kernel reaches), then the kernel itself
// over straight colour, premultiplied again at the end. Kernels of more
// than 35 entries are not applied on the GPU: the result is then the copy.
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/gpu/GpuFilter.h"

namespace tuvo {

struct ConvolutionParameters {
    int32_t matrixX = 0;
    int32_t matrixY = 0;
    std::vector<float> matrix;  // matrixX x matrixY, row-major
    float divisor = 1.0f;       // 0 counts as 1
    float bias = 0.0f;          // in 0..255 units
    bool preserveAlpha = true;
    bool clamp = true;
    uint32_t color = 0;  // 0xAARRGGBB straight: the padding when clamping is off
};

class GpuConvolutionFilter final : public GpuFilter {
public:
    static constexpr int32_t kMaxEntries = 35;

    GpuConvolutionFilter(GpuRenderer* renderer, ConvolutionParameters parameters);

    float halfX() const { return halfX_; }
    float halfY() const { return halfY_; }

protected:
    int32_t passCount() override;
    void setupPass(int32_t index, const int32_t input[4], GpuFilterPass& pass) override;
    void emitShader(int32_t index, ShaderDescription& out) override;
    void setUniforms(int32_t index, const GpuFilterPass& pass, ShaderProgram* program, const float secondTexel[2],
                     const float sourceTexel[2]) override;

private:
    int32_t entryCount() const;

    ConvolutionParameters p_;
    float halfX_ = 0;
    float halfY_ = 0;
    int32_t imageWidth_ = 0;
    int32_t imageHeight_ = 0;
    float sampled_[4] = {};  // the convolution pass's source rectangle
};

}  // namespace tuvo
