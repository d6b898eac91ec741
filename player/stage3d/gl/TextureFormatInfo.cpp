/*
 * Answers the layout of a texture format from a constant table and works out from it how many
 * bytes a texture is charged. Both functions go through the same range check, so an unknown format
 * reads the empty row 0 and costs 0 bytes.
 */
#include "player/stage3d/gl/TextureFormatInfo.h"

namespace tuvo {

namespace {

// Rows are looked up by position, so a row's place must equal its id.
constexpr TextureFormatInfo kTextureFormats[kTextureFormatCount] = {
    {0, 0, 0, 0, 0, 0, 0},
    {1, 4, 0, 1, 0, 1, 1},     // bgra
    {2, 8, 3, 1, 0, 1, 2},     // rgbaHalfFloat
    {3, 8, 2, 1, 5, 1, 3},     // rgFloat
    {4, 16, 2, 1, 0, 1, 4},    // rgbaFloat
    {5, 4, 2, 1, 4, 1, 5},     // rFloat
    {6, 8, 0, 0, 1, 4, 6},     // compressed
    {7, 4, 2, 1, 5, 1, 7},     // rgHalfFloat
    {8, 16, 0, 0, 2, 4, 8},    // compressedAlpha
    {9, 2, 0, 1, 0, 1, 9},     // bgrPacked565
    {10, 2, 0, 1, 0, 1, 10},   // bgraPacked4444
    {11, 4, 2, 0, 0, 1, 1},    // bgraSRGB
    {12, 8, 2, 0, 1, 4, 6},    // compressedSRGB
    {13, 16, 2, 0, 2, 4, 8},   // compressedAlphaSRGB
    {14, 16, 2, 0, 6, 4, 14},  // compressedYCoCgAlpha
    {15, 16, 2, 0, 6, 4, 14},  // compressedYCoCgAlphaSRGB
    {16, 0, 0, 0, 0, 0, 0},
};

}  // namespace

const TextureFormatInfo& textureFormatInfo(int32_t format) {
    return isValidTextureFormat(format) ? kTextureFormats[format] : kTextureFormats[0];
}

uint64_t textureMemorySize(int32_t width, int32_t height, int32_t format, bool withoutMipChain) {
    const TextureFormatInfo& info = textureFormatInfo(format);
    // Row 0 has a block size of 0, which must be caught before the division below.
    if (info.blockSize <= 0 || width <= 0 || height <= 0)
        return 0;
    // In 64 bits: a 16384 x 16384 texture of 16-byte texels would wrap 32.
    uint64_t b = uint64_t(info.blockSize);
    // A 5 x 5 "compressed" texture takes 2 x 2 blocks of 8 bytes, 32 in all, and 48 with its mip
    // chain.
    uint64_t size = (uint64_t(width) + b - 1) / b * ((uint64_t(height) + b - 1) / b) * uint64_t(info.bytesPerBlock);
    if (!withoutMipChain)
        size += size / 2;
    return size;
}

}  // namespace tuvo
