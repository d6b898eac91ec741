#pragma once

#include <cstddef>
#include <cstdint>

#include "player/codecs/spark/SparkBitStream.h"

namespace tuvo {

// The accurate integer 8x8 inverse DCT (13-bit constants, two extra bits of
// precision between the passes), normalised so that a block holding only
// DC = 8v gives v everywhere. coefficients: 64 values, row-major
// (row = vertical frequency).
void inverseDctToSamples(const int32_t* coefficients, int16_t* out);
// The portable 64-bit form of the same transform: the path where no vector
// unit serves (and for blocks whose first pass leaves 16 bits), and the
// measure the vector path is tested against. Coefficients lie in
// -2048..2047.
void inverseDctReference(const int32_t* coefficients, int16_t* out);
void inverseDctToPixels(const int32_t* coefficients, uint8_t* pixels, int stride);
void inverseDctToResidual(const int32_t* coefficients, int16_t* residual, int stride);
// The matching forward transform; a flat block of v gives C0 = 8v only.
void forwardDct(const int16_t* samples, int32_t* coefficients);

void fillBlockDc(uint8_t* pixels, int stride, int value);

// Reads one intra block (INTRADC, then the events when coded) into pixels.
void decodeIntraBlock(bool coded, SparkBitStream* stream, int version, int qp, uint8_t* pixels, int stride);
// Reads one coded inter block's events into a residual block (nothing when
// not coded).
void decodeInterBlock(bool coded, SparkBitStream* stream, int version, int qp, int16_t* residual, int stride);

// Half-pixel prediction of an 8x8 block from plane at (x, y) + (vx, vy)/2.
void predictBlock(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, uint8_t* out, int stride);
// The same for a size x size block (8 or 16).
void predictBlockSized(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, uint8_t* out, int stride,
                       int size);
void predictBlockAddResidual(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, uint8_t* out,
                             const int16_t* residual, int residualStride, int stride);

// Chroma vector of a one-vector macroblock (per component) and of a
// four-vector one (from the sum of the four components).
int chromaVectorOne(int v);
int chromaVectorFour(int sum);

// Post-filter across the 8x8 block edges of a picture.
void deblockEdge(int strength, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d);
void deblockPicture(const uint8_t* const source[3], uint8_t* const target[3], int lumaStride, int chromaStride,
                    int paddedWidth, int paddedHeight, const int32_t* quantizers, int macroblockCount);
int deblockStrength(int qp);
// The rows of the strips the filter of marked macroblocks works in: a
// macroblock row's and two above and below it.
constexpr int kSparkDeblockLumaStripRows = 16 + 4;
constexpr int kSparkDeblockChromaStripRows = 8 + 4;
// The bytes of those strips for the strides.
inline size_t sparkDeblockScratchBytes(int lumaStride, int chromaStride) {
    return static_cast<size_t>(kSparkDeblockLumaStripRows) * lumaStride +
           2 * static_cast<size_t>(kSparkDeblockChromaStripRows) * chromaStride;
}
// The post-filter of the macroblocks whose refilter byte is set (one per
// macroblock, row by row): the target's pixels of those macroblocks become
// what deblockPicture writes there; all others are left as they are (the
// target holds a filtered picture whose other macroblocks are the same).
// scratch: sparkDeblockScratchBytes bytes.
void deblockMarkedMacroblocks(const uint8_t* const source[3], uint8_t* const target[3], int lumaStride,
                              int chromaStride, int paddedWidth, int paddedHeight, const int32_t* quantizers,
                              int macroblockCount, const uint8_t* refilter, uint8_t* scratch);

}  // namespace tuvo
