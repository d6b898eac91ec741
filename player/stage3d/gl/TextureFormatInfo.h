// The properties of each Context3D texture format, indexed by the format
// number (1 "bgra" .. 15 "compressedYCoCgAlphaSRGB"): what a texel or a
// 4 x 4 block weighs, the lowest profile that may create it, whether it can
// be drawn into, the read mode a KGAL sampler must declare for it and its
// form without sRGB. Rows 0 and 16 are the empty ends of the table.
#pragma once

#include <cstdint>

namespace tuvo {

struct TextureFormatInfo {
    int32_t id;
    // Bytes a texel, or a 4 x 4 block for the block formats.
    int32_t bytesPerBlock;
    // The lowest device profile that may create the format (0 baseline
    // constrained .. 6 enhanced).
    int32_t minProfile;
    uint8_t renderable;
    // The sampler read mode: 0 colour, 1 compressed, 2 compressed with
    // alpha, 4 one channel, 5 two channels, 6 YCoCg.
    uint8_t samplerFormat;
    // 1, or 4 for block formats.
    int32_t blockSize;
    // The same format without sRGB.
    int32_t baseFormat;
};

constexpr int32_t kTextureFormatCount = 17;

// Whether a format number names a format (1 to 15).
constexpr bool isValidTextureFormat(int32_t format) { return format >= 1 && format <= 15; }

// The row of a format number; the empty row 0 for one out of range.
const TextureFormatInfo& textureFormatInfo(int32_t format);

// The bytes a texture of that size and format is charged: whole blocks
// (rounded up), and half as much again for the mip chain unless
// `withoutMipChain`. A cube texture is charged six times this.
uint64_t textureMemorySize(int32_t width, int32_t height, int32_t format, bool withoutMipChain);

}  // namespace tuvo
