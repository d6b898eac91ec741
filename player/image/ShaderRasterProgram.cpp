/*
 * Runs a shader kernel over one rasterizer span at a time. make accepts only records that form a
 * program, and threadInstance then lazily builds one interpreter per thread index, so registers
 * and scratch pixels are not shared between indexes. Each run rebinds the span's pixels and
 * coordinates before executing a single row.
 */
#include "player/image/ShaderRasterProgram.h"

#include <algorithm>
#include <vector>

#include "player/image/ShaderKernel.h"
#include "player/image/ShaderKernelProgram.h"
#include "player/render/raster/SpanPixel.h"

namespace tuvo {

class KernelRasterShader::Instance final : public RasterShaderInstance {
public:
    explicit Instance(const ShaderKernel& kernel) : program_(kernel.records.data(), kernel.records.size()) {
        // The maker's inputs, in their slots; a blend's two spans take
        // slots 0 and 1 at each run.
        for (const ShaderInputPixels& in : kernel.inputs) {
            ShaderImage image = in.image;
            // The slot points into the kernel's own bytes, so the kernel must outlive this
            // instance and keep that buffer unchanged.
            image.data = in.bytes.empty() ? nullptr : const_cast<uint8_t*>(in.bytes.data());
            program_.setInput(in.slot, image);
        }
    }

    void run(int32_t pixelCount, int32_t blockSize) override {
        if (pixelCount <= 0 || !output || !program_.hasProgram())
            return;
        const ptrdiff_t rowBytes = ptrdiff_t(pixelCount) * ptrdiff_t(sizeof(SpanPixel));
        auto spanImage = [&](const SpanPixel* pixels) {
            return ShaderImage{pixelCount, 1, ShaderPixelKind::Bgra16, 4, rowBytes,
                               reinterpret_cast<uint8_t*>(const_cast<SpanPixel*>(pixels))};
        };
        if (source && destination) {
            // The output overwrites the background: the kernel reads a copy.
            background_.assign(destination, destination + pixelCount);
            // Bound after the copy because assign may move the buffer.
            program_.setInput(0, spanImage(background_.data()));
            program_.setInput(1, spanImage(source));
            program_.setCoordinates(0, 0.5f, 0.5f, 1, 0, 0, 1);
        } else {
            // Only the first coordinate is used; with coordX[0] = 10 and stepX = 0.5, the third
            // pixel gets x = 11.
            program_.setCoordinates(0, coordX[0], coordY[0], stepX, stepY, 0, 1);
        }
        program_.setOutput(spanImage(output));
        // A block size of 0 runs one lane, 9 runs four.
        program_.run(pixelCount, 1, std::clamp(blockSize, 1, 4));
    }

private:
    ShaderKernelProgram program_;
    std::vector<SpanPixel> background_;
};

std::shared_ptr<KernelRasterShader> KernelRasterShader::make(std::shared_ptr<const ShaderKernel> kernel) {
    // This temporary program exists only to validate the records.
    if (!kernel || !ShaderKernelProgram(kernel->records.data(), kernel->records.size()).hasProgram())
        return nullptr;
    return std::shared_ptr<KernelRasterShader>(new KernelRasterShader(std::move(kernel)));
}

KernelRasterShader::KernelRasterShader(std::shared_ptr<const ShaderKernel> kernel) : kernel_(std::move(kernel)) {}

// Defined here, where Instance is complete, as unique_ptr needs to delete it.
KernelRasterShader::~KernelRasterShader() = default;

RasterShaderInstance* KernelRasterShader::threadInstance(int32_t index) {
    if (index < 0 || index >= 16)
        return nullptr;
    std::unique_ptr<Instance>& slot = instances_[index];
    if (!slot)
        slot = std::make_unique<Instance>(*kernel_);
    return slot.get();
}

}  // namespace tuvo
