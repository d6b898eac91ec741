/*
 * Derives a macroblock's predictions from the coefficient store, which keeps 256 values per
 * macroblock and channel with DC at 0. predictionModes picks the neighbours, dcLowpassPredictors
 * turns that choice into values, and highpassDirection uses the macroblock's own lowpass values to
 * tell predictHighpassBlocks which way to carry edge coefficients. Stored values must already be
 * unpredicted when they are consulted, or decoder and encoder would choose differently.
 */
#include "player/image/jpegxr/JxrMacroblock.h"

#include <cstdlib>
#include <initializer_list>

namespace tuvo::jxr {

JxrMacroblockPosition macroblockPosition(const JxrCodec& codec, uint32_t tx, uint32_t ty, uint32_t x, uint32_t y)
{
    JxrMacroblockPosition at;
    at.tileColumn = tx;
    at.tileRow = ty;
    at.x = x;
    at.y = y;
    // Both size tables hold the sizes first; entries from tileColumns_ or tileRows_ onward are the
    // offsets at which the tiles start.
    at.column = codec.tileColumnWidths_[codec.tileColumns_ + tx] + x;
    at.row = codec.tileRowHeights_[codec.tileRows_ + ty] + y;
    at.tileWidth = codec.tileColumnWidths_[tx];
    at.index = static_cast<size_t>(at.row) * codec.mbColumns_ + at.column;
    return at;
}

PredictionModes predictionModes(const JxrCodec& plane, uint32_t x, uint32_t y, size_t index)
{
    int format = plane.internalFormat_;
    size_t left = index - 1, top = plane.above(index), topLeft = top - 1;
    int dcMode;
    if (x == 0 && y == 0) {
        // At tile edges only a neighbour inside the same tile is chosen, so a tile's first
        // macroblock has none.
        dcMode = 3;
    } else if (y == 0) {
        dcMode = 0;
    } else if (x == 0) {
        dcMode = 1;
    } else {
        auto gradient = [&](int c, size_t i) {
            return static_cast<int64_t>(std::abs(plane.coefficients_[c][topLeft * 256] - plane.coefficients_[c][i * 256]));
        };
        // h measures change along the row above, v change down the left side.
        int64_t h = gradient(0, top), v = gradient(0, left);
        if (format != 0 && format != 6) {
            int k = format == 1 ? 3 : format == 2 ? 2 : 1;
            h = (h << k) + gradient(1, top) + gradient(2, top);
            v = (v << k) + gradient(1, left) + gradient(2, left);
        }
        // Little vertical change favours the top neighbour: h = 100, v = 20 gives 80 < 100 and
        // mode 1, while v = 25 ties and averages both.
        dcMode = 4 * v < h ? 1 : v > 4 * h ? 0 : 2;
    }
    int lowpassMode = 3;
    // Lowpass follows the DC choice only if that neighbour has the same lowpass index; averaged DC
    // leaves it unpredicted.
    if (dcMode == 1 && plane.lpIndex_[top] == plane.lpIndex_[index])
        lowpassMode = 1;
    else if (dcMode == 0 && plane.lpIndex_[left] == plane.lpIndex_[index])
        lowpassMode = 0;
    return {dcMode, lowpassMode};
}

void dcLowpassPredictors(const JxrCodec& plane, int c, size_t index, PredictionModes modes, int32_t p[16],
                         bool& ownFirstToFifth)
{
    for (int i = 0; i < 16; i++)
        p[i] = 0;
    ownFirstToFifth = false;
    int format = plane.internalFormat_;
    const int32_t* l = plane.coefficients_[c] + (index - 1) * 256;
    const int32_t* t = plane.coefficients_[c] + plane.above(index) * 256;
    bool subsampled = c > 0 && (format == 1 || format == 2);
    // The average rounds down, except for subsampled chroma, where halves go up: 3 and 4 give 4
    // instead of 3.
    if (modes.dc == 0)
        p[0] = l[0];
    else if (modes.dc == 1)
        p[0] = t[0];
    else if (modes.dc == 2)
        p[0] = (l[0] + t[0] + (subsampled ? 1 : 0)) >> 1;
    if (!subsampled) {
        if (modes.lowpass == 0) {
            p[4] = l[4];
            p[8] = l[8];
            p[12] = l[12];
        } else if (modes.lowpass == 1) {
            p[1] = t[1];
            p[2] = t[2];
            p[3] = t[3];
        }
    } else if (format == 2) {
        if (modes.lowpass == 0) {
            p[2] = l[2];
            p[4] = l[4];
            p[6] = l[6];
        } else if (modes.lowpass == 1) {
            // Position 1 continues from the upper neighbour's 5, not its 1; position 5 gets no
            // value here and relies on the flag below.
            p[4] = t[4];
            p[1] = t[5];
        }
        ownFirstToFifth = modes.lowpass == 1 || (modes.dc == 1 && modes.lowpass == 3);
    } else if (modes.lowpass == 0) {
        p[2] = l[2];
    } else if (modes.lowpass == 1) {
        p[1] = t[1];
    }
}

int highpassDirection(const JxrCodec& plane, size_t index)
{
    auto at = [&](int c, int position) { return std::abs(plane.coefficients_[c][index * 256 + position]); };
    int32_t h = at(0, 1) + at(0, 2) + at(0, 3);
    int32_t v = at(0, 4) + at(0, 8) + at(0, 12);
    switch (plane.internalFormat_) {
    case 1:
        h += at(1, 1) + at(2, 1);
        v += at(1, 2) + at(2, 2);
        break;
    case 2:
        h += at(1, 1) + at(2, 1) + at(1, 5) + at(2, 5);
        v += at(1, 2) + at(2, 2) + at(1, 6) + at(2, 6);
        break;
    case 3:
    case 4:
        h += at(1, 1) + at(2, 1);
        v += at(1, 4) + at(2, 4);
        break;
    default:
        break;
    }
    // With h = 10, v = 41 selects left but v = 40 does not; all zeros give 2.
    if (v > 4 * h)
        return 0;
    if (h > 4 * v)
        return 1;
    return 2;
}

// Subtraction needs a separate, unmodified source, because in place the preceding block would
// already be reduced.
void predictHighpassBlocks(int32_t* target, const int32_t* source, int blocks, int direction, int sign)
{
    if (direction == 2)
        return;
    int columns = blocks == 16 ? 4 : 2;
    // Blocks in raster order, so that in place (decoding) a prediction
    // carries along a row or column. Position p of block b is at 15b + p - 1.
    for (int b = 0; b < blocks; b++) {
        int32_t* block = target + 15 * b;
        // Added in place, values 5, 1, 0, 2 along a row become 5, 6, 6, 8; the first column has no
        // left block and stays.
        if (direction == 0 && b % columns != 0) {
            const int32_t* left = source + 15 * (b - 1);
            for (int p : {4, 8, 12})
                block[p - 1] += sign * left[p - 1];
        } else if (direction == 1 && b >= columns) {
            const int32_t* above = source + 15 * (b - columns);
            for (int p : {1, 2, 3})
                block[p - 1] += sign * above[p - 1];
        }
    }
}

} // namespace tuvo::jxr
