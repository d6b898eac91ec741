// A shader kernel ready to run: its instruction records (parameter values
// already in them), the component count of its output, and copies of the
// pixels of the input images that its maker supplied, each in its slot.
// A shader filter supplies slot 0 itself (the picture it filters); a shader
// job supplies every slot here.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/image/ShaderKernelProgram.h"

namespace tuvo {

struct ShaderInputPixels {
    int slot = 0;
    ShaderImage image;           // its data points into `bytes`
    std::vector<uint8_t> bytes;  // 4-byte aligned storage for floats and pixels
};

struct ShaderKernel {
    std::vector<uint8_t> records;
    int outputChannels = 4;
    std::vector<ShaderInputPixels> inputs;

    // Adds a copy of the rows (of rowBytes each) as the image of the slot.
    void addInput(int slot, ShaderPixelKind kind, int channels, int32_t width, int32_t height,
                  const uint8_t* firstRow, ptrdiff_t rowBytes);

    // Runs the kernel over the output, pixel (x, y) of which has the
    // coordinate (originX + x + 0.5, originY + y + 0.5). `first`, when
    // given, is the image of slot 0, and `firstOffset` how far its pixel
    // (0, 0) lies from the coordinate origin. False when the records are
    // not a program.
    bool run(const ShaderImage& output, float originX = 0, float originY = 0, const ShaderImage* first = nullptr,
             float firstOffset = 0, const std::atomic<bool>* cancel = nullptr) const;
};

}  // namespace tuvo
