#pragma once

// The decoder state shared by the parts of the VP6 decoder (internal).

#include <cstdint>
#include <vector>

#include "player/codecs/vp6/Vp6BoolDecoder.h"

namespace tuvo {

// A reconstructed sample saturated to the 8-bit range.
inline uint8_t clampPixel(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

constexpr int kVp6LumaBorder = 48;
constexpr int kVp6ChromaBorder = 24;

// One planar picture with edge-extended borders. Plane pointers address
// the first visible pixel.
struct Vp6FrameBuffer {
    int width = 0;
    int height = 0;
    int lumaStride = 0;
    int chromaStride = 0;
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint8_t* memory = nullptr;
};

struct Vp6BlockContext {
    uint8_t nonZero = 0;
    int16_t reference = 4;
    int16_t dc = 0;
};

enum Vp6Reference { kVp6RefIntra = 0, kVp6RefPrevious = 1, kVp6RefGolden = 2, kVp6RefNone = 4 };

struct Vp6Context {
    // Header of the current frame.
    int interFrame = 0;
    int quantizer = 0;
    int separated = 0;
    int secondOffset = 0;
    int version = 0;
    int profile = 0;
    int goldenRefresh = 0;
    int loopFilter = 0;
    int filterMode = 0;
    int varianceThreshold = 0;
    int maxVectorLengthCode = 0;
    int filterSelection = 16;
    int huffman = 0;

    // Geometry.
    int blockRows = 0;
    int blockColumns = 0;
    int width = 0;
    int height = 0;
    int mbColumns = 0;  // picture macroblocks
    int mbRows = 0;
    int extColumns = 0;  // with three extra on each side
    int extRows = 0;
    int reachLeft = 0, reachRight = 0, reachTop = 0, reachBottom = 0;
    int candidateOffsets[12] = {};

    // Readers.
    Vp6BitReader raw;
    Vp6BoolDecoder first;
    Vp6BoolDecoder second;
    Vp6BoolDecoder* coefficients = nullptr;
    const uint8_t* huffmanData = nullptr;
    const uint8_t* huffmanEnd = nullptr;
    uint32_t huffmanCache = 0;
    int huffmanBits = 0;

    // Probability models.
    uint8_t vectorShort[2] = {};
    uint8_t vectorSign[2] = {};
    uint8_t vectorTree[2][7] = {};
    uint8_t vectorLong[2][8] = {};
    uint8_t modeStats[3][10][2] = {};
    uint8_t modeSame[3][10] = {};
    uint8_t modeTree[3][10][9] = {};
    uint8_t dcNodes[2][11] = {};
    uint8_t dcContext[2][3][5] = {};
    uint8_t ac[3][2][6][11] = {};
    uint8_t run[2][14] = {};
    uint8_t bands[64] = {};
    uint8_t scan[64] = {};
    uint8_t selector[64] = {};
    uint8_t decodeScan[64] = {};
    const int8_t* bandTable = nullptr;

    // Dequantisation.
    int lastQuantizer = -1;
    int16_t lumaFactors[64] = {};
    int16_t chromaFactors[64] = {};

    // Per-macroblock arrays over the extended grid, and block contexts.
    std::vector<uint8_t> modes;
    std::vector<int16_t> vectors;  // two per macroblock
    std::vector<Vp6BlockContext> above[3];
    Vp6BlockContext left[4];  // luma top row, luma bottom row, U, V
    int16_t lastDc[3][3] = {};

    // The macroblock being decoded.
    int previousType = 0;
    int16_t nearest[3][2] = {};
    int16_t nearVector[3][2] = {};
    int nearestIndex[3] = {};
    // Column by column: coefficient (row r, column k) at 8 * k + r, DC first.
    int16_t coefficientsOf[6][64] = {};
    int blockType[6] = {};
    int16_t blockVector[6][2] = {};
    int blockSelector[6] = {};

    // Huffman mode.
    uint16_t dcTree[2][22] = {};
    uint16_t acTree[3][2][6][22] = {};
    uint16_t runTree[2][16] = {};
    int zeroBlocks[2][2] = {};  // [plane][0 DC, 1 AC]

    // Frames.
    Vp6FrameBuffer* current = nullptr;
    Vp6FrameBuffer* previous = nullptr;
    Vp6FrameBuffer* golden = nullptr;
    Vp6FrameBuffer* retired[3] = {};
    Vp6FrameBuffer* lastDecoded = nullptr;
    bool lastDecodeFailed = false;
    bool lumaOnly = false;
};

// Parts of the decoder, in the order a frame passes through them.
bool vp6ParseHeaderFields(Vp6Context& c);
bool vp6ResizeDecoder(Vp6Context& c, int mbColumns, int mbRows);
void vp6SetQuantiser(Vp6Context& c);
void vp6SetReachLimits(Vp6Context& c);
void vp6PrepareModels(Vp6Context& c);
void vp6DecodeMacroblocks(Vp6Context& c);
void vp6BuildHuffmanTrees(Vp6Context& c);
void vp6DecodeTokensHuffman(Vp6Context& c);
void vp6BuildScanOrder(Vp6Context& c);
int vp6DecodeMacroblockMode(Vp6Context& c, int row, int column);
void vp6PredictBlock(Vp6Context& c, uint8_t* prediction, int block, int x, int y);
// Dequantises a block's coefficients (laid out as coefficientsOf), transforms
// them into a residual and clears them. A selector of 1 or less (the
// largest zig-zag index the tokens reached, plus one from version 7) makes
// it a DC-only block. The vector path serves blocks of ordinary magnitude;
// the 32-bit one serves every block and is the measure the other is tested
// by. Factors are in the coefficients' layout.
void vp6TransformBlock(int16_t* coeffs, const int16_t* factors, int selector, int16_t* residual);
void vp6TransformBlockScalar(int16_t* coeffs, const int16_t* factors, int16_t* residual);
void vp6ResetDefaultModels(Vp6Context& c);

extern const uint8_t kVp6Zigzag[64];
// Probabilities with which each model update is flagged.
extern const uint8_t kVp6VectorUpdate[2][17];
extern const uint8_t kVp6DcUpdate[2][11];
extern const uint8_t kVp6BandUpdate[64];
extern const uint8_t kVp6RunUpdate[2][14];
extern const uint8_t kVp6AcUpdate[3][2][6][11];
void vp6ComputeModeProbabilities(Vp6Context& c);
void vp6DeriveDcContextProbabilities(Vp6Context& c);
extern const int8_t kVp6BoolBands[65];
extern const int8_t kVp6HuffmanBands[65];

// Leaf weights and tree construction of the Huffman mode (exposed for tests).
void vp6TokenLeafWeights(const uint8_t* probabilities, uint32_t* weights);
void vp6RunLeafWeights(const uint8_t* probabilities, uint32_t* weights);
void vp6BuildHuffmanTree(uint16_t* tree, uint32_t* weights, int n);

}  // namespace tuvo
