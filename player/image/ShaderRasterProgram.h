// A shader kernel as the rasterizer's shader program (RasterBitmap.h): the
// program of a shader fill, line style or blend shader, run through the
// kernel interpreter over the rasterizer's spans.
//
// A fill's kernel computes each pixel of the span from its coordinate in
// the fill's space (the kernel's output coordinate: input 0's), the inputs
// its maker supplied in their slots. A blend shader's kernel reads two
// spans of the same pixels as its inputs 0 and 1: what lies under the
// object (the background) and the object's layer (the foreground); its
// output coordinate is the pixel's place in the span (x + 0.5, 0.5), so a
// sample at the output coordinate reads that pixel of each. Span pixels are
// premultiplied channels of 0 to 255 in 16-bit lanes, as the interpreter's
// 16-bit image kind reads and writes them.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

struct ShaderKernel;

class KernelRasterShader final : public RasterShader {
public:
    // Null when the kernel's records are not a program.
    static std::shared_ptr<KernelRasterShader> make(std::shared_ptr<const ShaderKernel> kernel);
    ~KernelRasterShader() override;

    // Index 0 is the shader's own instance, 1 to 15 the painting threads';
    // each is made on first use by the thread that owns the index.
    RasterShaderInstance* threadInstance(int32_t index) override;

    const ShaderKernel& kernel() const { return *kernel_; }

private:
    class Instance;
    explicit KernelRasterShader(std::shared_ptr<const ShaderKernel> kernel);

    std::shared_ptr<const ShaderKernel> kernel_;
    std::unique_ptr<Instance> instances_[16];
};

}  // namespace tuvo
