#pragma once

// A test-side VP6 stream writer: a boolean encoder that mirrors the
// decoder's arithmetic, and a frame writer that codes chosen macroblock
// types, vectors and coefficients (pseudo-random, from a seed) so that
// synthetic streams can be decoded by FFmpeg and by us and compared.

#include <cstdint>
#include <random>
#include <vector>

#include "player/codecs/vp6/Vp6Context.h"

namespace tuvo {

class Vp6BoolEncoder {
public:
    void put(int bit, int probability);
    void putEquiprobable(int bit);
    void putLiteral(uint32_t value, int n);
    std::vector<uint8_t> finish() const;

private:
    void shift();
    void add(uint32_t split);
    std::vector<uint8_t> bits_ = std::vector<uint8_t>(8, 0);  // the code value, most significant first
    uint32_t range_ = 255;
};

struct Vp6FrameSettings {
    bool key = true;
    int quantizer = 20;
    int version = 8;        // key frames
    int profile = 3;        // key frames
    bool separated = true;  // key frames choose; inter frames follow the key frame
    bool huffman = false;
    bool goldenRefresh = false;
    int loopFilter = 0;     // inter frames of profiles 1..3
    int filterMode = 2;     // with filter information
    int varianceThreshold = 0;
    // FFmpeg applies the vector length limit 2 << code also for code 0,
    // where our decoder applies none; the streams keep the code above 0.
    int maxVectorLengthCode = 3;
    int filterSelection = 0;
    bool sendFilterInfo = true;
    // Coefficient statistics of the synthetic content.
    int coefficientDensity = 30;  // percent chance for each position before the end
    int largeValues = 10;         // percent chance of a large magnitude
    int zeroBlockRuns = 0;        // Huffman mode: longest zero-block run to code
    // Macroblock types to choose from in inter frames (uniformly), and the
    // largest vector difference per component.
    std::vector<int> types = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    int vectorRange = 40;
    bool extremeVectors = false;
    bool updateBands = false;
};

class Vp6TestEncoder {
public:
    Vp6TestEncoder(int mbColumns, int mbRows, uint32_t seed);
    std::vector<uint8_t> encodeFrame(const Vp6FrameSettings& settings);

private:
    struct BlockTokens {
        int16_t coeffs[64];  // by scan index
        int end;             // scan index after the last nonzero value (0: none at all)
    };
    void writeHeader(Vp6BoolEncoder& e, const Vp6FrameSettings& s);
    void writeModelUpdates(Vp6BoolEncoder& e, const Vp6FrameSettings& s);
    int findCandidates(int mbIndex, int reference, int16_t nearest[2], int16_t nearVector[2], int& nearestIndex);
    void writeMacroblockMode(Vp6BoolEncoder& e, const Vp6FrameSettings& s, int row, int column);
    void writeVector(Vp6BoolEncoder& e, int reference, const int16_t target[2]);
    void chooseVector(int x, int y, int size, const int16_t predictor[2], int16_t out[2]);
    bool withinReach(int x, int y, const int16_t v[2], int size) const;
    BlockTokens makeBlock(const Vp6FrameSettings& s, bool dcZero, bool noAc);
    void writeTokensBool(Vp6BoolEncoder& e, int column);
    void writeTokensHuffman(std::vector<uint8_t>& bits, const Vp6FrameSettings& s);
    void writeValueBool(Vp6BoolEncoder& e, const uint8_t* t, int value);

    Vp6Context model_;  // the decoder-side state the writer mirrors
    std::mt19937 random_;
    int previousType_ = 0;
    int mbIndex_ = 0;
    BlockTokens blocks_[6];
    int16_t nearest_[3][2] = {};
    int16_t near_[3][2] = {};
    int nearestIndex_[3] = {};
    Vp6BlockContext left_[4];
    std::vector<Vp6BlockContext> above_[3];
    int zeroRun_[2][2] = {};
};

// A group of three: a key frame every third frame, the others inter frames
// of five macroblock types; the quantizer rises by one a frame.
Vp6FrameSettings vp6GroupSettings(int frame, int firstQuantizer);

// The picture of an FLV VP6 tag after its adjustment byte: the colour
// frame alone, or with a mask (codec 5) the 24-bit offset of the alpha
// frame, the colour frame and the alpha frame.
std::vector<uint8_t> encodeVp6Packet(Vp6TestEncoder& colour, Vp6TestEncoder* mask, const Vp6FrameSettings& settings);

}  // namespace tuvo
