#pragma once

#include "player/image/jpegxr/JxrCodec.h"

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Position of one macroblock: its tile, its place in the tile and in the image.
struct JxrMacroblockPosition {
    uint32_t tileColumn, tileRow;
    uint32_t x, y;        // within the tile
    uint32_t column, row; // in the image
    uint32_t tileWidth;   // macroblocks
    size_t index;         // in the store: its row (row % store rows) * macroblock columns + column
};

} // namespace tuvo

// What decoder and encoder share about one macroblock: the block orders of
// the coefficient layers, and the neighbour predictions of DC, lowpass and
// highpass coefficients (the decoder adds them, the encoder subtracts them).
namespace tuvo::jxr {

// Blocks of a 16-block channel in the order of their coded-block-pattern bits.
constexpr int kVisitOrder[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
// Coefficient positions in the order of lowpass refinement and flexbits.
constexpr int kRefineOrder[15] = {4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
// Lowpass positions of the joint chroma of 4:2:0 and 4:2:2, and their
// refinement orders.
constexpr int kChroma420Positions[3] = {2, 1, 3};
constexpr int kChroma422Positions[7] = {4, 2, 1, 3, 6, 5, 7};
constexpr int kChroma420Refine[3] = {2, 1, 3};
constexpr int kChroma422Refine[7] = {2, 1, 3, 4, 6, 5, 7};

JxrMacroblockPosition macroblockPosition(const JxrCodec& codec, uint32_t tileColumn, uint32_t tileRow, uint32_t x,
                                         uint32_t y);

inline bool isYuv(int format) { return format >= 1 && format <= 3; }

// Blocks of 4 x 4 in channel c: 16, or 4 / 8 for 4:2:0 / 4:2:2 chroma.
inline int blockCount(const JxrCodec& plane, int c)
{
    if (c > 0 && plane.internalFormat_ == 1)
        return 4;
    if (c > 0 && plane.internalFormat_ == 2)
        return 8;
    return 16;
}

// DC prediction: 0 left, 1 top, 2 both, 3 none; lowpass: 0 left, 1 top, 3 none.
struct PredictionModes {
    int dc;
    int lowpass;
};

// Modes of the macroblock at `index`, (x, y) within its tile, from the
// unpredicted DC values and lowpass indices of its neighbours.
PredictionModes predictionModes(const JxrCodec& plane, uint32_t x, uint32_t y, size_t index);

// The values to add to (decoding) or subtract from (encoding) positions 0..15
// of channel c. `ownFirstToFifth`: position 5 is predicted by the
// macroblock's own (unpredicted) position 1 as well.
void dcLowpassPredictors(const JxrCodec& plane, int c, size_t index, PredictionModes modes, int32_t predictor[16],
                         bool& ownFirstToFifth);

// Highpass prediction direction (0 from the left, 1 from above, 2 none) from
// the unpredicted lowpass coefficients.
int highpassDirection(const JxrCodec& plane, size_t index);

// Adds (sign +1) or subtracts (sign -1) to the highpass blocks of `target`
// the values of the neighbouring blocks of `source` (both 15 values a block).
void predictHighpassBlocks(int32_t* target, const int32_t* source, int blocks, int direction, int sign);

} // namespace tuvo::jxr
