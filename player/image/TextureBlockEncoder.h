// Compression of 32-bit pixels into the S3TC block formats a GPU samples:
// 4 x 4 pixel blocks stored either as an 8-byte colour block (the BC1 /
// DXT1 layout: two RGB565 endpoints and 2-bit indices) or as a 16-byte block
// of an 8-byte alpha block (the BC3 / DXT5 alpha layout: two alpha
// endpoints and 3-bit indices) followed by the colour block. Endpoints come
// from the split of the block along its widest channel, indices from each
// pixel's position between them, in integer arithmetic. Images whose sides
// are not multiples of 4 are padded by repeating their last column and row.
// With a worker pool the block rows are cut into stripes encoded side by
// side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tuvo {

class BackgroundThreadPool;

// The block formats: 1 and 2 give 8-byte colour blocks, 5 gives 16-byte
// alpha-and-colour blocks.
enum TextureBlockFormat : int32_t {
    kTextureBlocksColor = 1,
    kTextureBlocksColor2 = 2,
    kTextureBlocksAlphaColor = 5,
};

// Encodes width x height pixels (words 0xAARRGGBB, rows `stride` bytes
// apart; a negative stride walks rows bottom-up) into blocks in row-major
// block order. False when the pixels or outputs are missing, a side is not
// positive, |stride| < 4 * width or the format is another.
bool encodeTextureBlocks(const uint32_t* pixels, int32_t width, int32_t height, ptrdiff_t stride, int32_t format,
                         std::unique_ptr<uint8_t[]>* output, size_t* outputSize, BackgroundThreadPool* pool);

// One block of the 4 x 4 pixels from `first` (rows `stride` bytes apart).
void encodeColorBlock(const uint32_t* first, ptrdiff_t stride, uint8_t out[8]);
void encodeAlphaColorBlock(const uint32_t* first, ptrdiff_t stride, uint8_t out[16]);

}  // namespace tuvo
