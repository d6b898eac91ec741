/*
 * Stores input pixels as tightly packed copies and, for each run, builds a fresh program from the
 * records and hands it those pixels. The run is const and keeps its state in the local program.
 */
#include "player/image/ShaderKernel.h"

#include <cstring>

namespace tuvo {

void ShaderKernel::addInput(int slot, ShaderPixelKind kind, int channels, int32_t width, int32_t height,
                            const uint8_t* firstRow, ptrdiff_t rowBytes) {
    ShaderInputPixels in;
    in.slot = slot;
    in.image.kind = kind;
    in.image.channels = channels;
    in.image.width = width;
    in.image.height = height;
    size_t row = size_t(width) * in.image.pixelBytes();
    in.bytes.resize(row * size_t(height));
    // Source rows may have padding or a negative rowBytes; the copy has neither.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(in.bytes.data() + row * size_t(y), firstRow + ptrdiff_t(y) * rowBytes, row);
    in.image.rowBytes = ptrdiff_t(row);
    inputs.push_back(std::move(in));
}

bool ShaderKernel::run(const ShaderImage& output, float originX, float originY, const ShaderImage* first,
                       float firstOffset, const std::atomic<bool>* cancel) const {
    ShaderKernelProgram program(records.data(), records.size());
    if (!program.hasProgram())
        return false;
    for (const ShaderInputPixels& in : inputs) {
        // The pointer is set on a local copy at run time, since the stored image does not carry a
        // valid one after addInput.
        ShaderImage image = in.image;
        image.data = const_cast<uint8_t*>(in.bytes.data());
        if (in.bytes.empty())
            image.data = nullptr;
        program.setInput(in.slot, image);
    }
    if (first) {
        // This replaces whatever addInput stored for slot 0.
        program.setInput(0, *first);
        program.setSamplingOffset(0, firstOffset - 0.5f, firstOffset - 0.5f);
    }
    program.setCoordinates(0, originX + 0.5f, originY + 0.5f, 1, 0, 0, 1);
    program.setOutput(output);
    program.setCancelFlag(cancel);
    program.runArea(output.width, output.height);
    return true;
}

}  // namespace tuvo
