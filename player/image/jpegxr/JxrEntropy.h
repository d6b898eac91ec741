#pragma once

#include "player/image/jpegxr/JxrBitReader.h"
#include "player/image/jpegxr/JxrBitWriter.h"
#include "player/image/jpegxr/JxrCodec.h"

#include <cstdint>

namespace tuvo::jxr {

// The longest word of any of the codec's prefix codes.
constexpr int kMaxCodeLength = 8;

// A prefix code word: `length` bits of `bits`, most significant first.
struct CodeWord {
    uint16_t bits;
    uint8_t length;
};

// The adaptive code records of a plane (indices into JxrCodec::codes_).
enum CodeRecord : int {
    kDcLevelLuma = 0, kDcLevelChroma = 1, kLpFirstLuma = 2, kLpLevel0 = 3, kLpLevel1 = 4,
    kHpLevel0 = 5, kHpLevel1 = 6, kLpIndexLuma0 = 7, kLpIndexLuma1 = 8, kLpFirstChroma = 9,
    kLpIndexChroma0 = 10, kLpIndexChroma1 = 11, kNumCbp = 12, kNumBlockCbp = 13,
    kHpIndexLuma0 = 14, kHpIndexLuma1 = 15, kHpFirstLuma = 16, kHpFirstChroma = 17,
    kHpIndexChroma0 = 18, kHpIndexChroma1 = 19,
};

enum Band : int { kBandDc = 0, kBandLp = 1, kBandHp = 2 };

// One coefficient of a block's scan: the zeros before it and its value.
struct RunLevel {
    int run;
    int level;
};

// The luma channel (0) codes with records of its own; the chroma channels
// share theirs.
enum class ChannelKind : uint8_t { Luma, Chroma };
inline ChannelKind channelKind(int channel) { return channel > 0 ? ChannelKind::Chroma : ChannelKind::Luma; }

// The records that code the run-level pairs of one block of the lowpass or
// highpass band: the first index, the index and the level (index and level
// each with a second record right after it).
struct RunLevelRecords {
    int first;
    int index;
    int level;
};
RunLevelRecords runLevelRecords(Band band, ChannelKind channel);

void writeCode(JxrBitWriter& out, const CodeWord* words, int symbol);

// Resets of the adaptive state at the first macroblock of a tile, per band.
void resetDcState(JxrCodec& plane);
void resetLpState(JxrCodec& plane);
void resetCbpState(JxrCodec& plane);
void resetHpState(JxrCodec& plane);
void resetScanTotals(JxrScanOrder& order);
// Adaptation of a band's records at an adaptation point.
void adaptDcCodes(JxrCodec& plane);
void adaptLpCodes(JxrCodec& plane);
void adaptHpCodes(JxrCodec& plane);
// Model-bits adaptation of one band after a macroblock.
void updateModelBits(JxrCodec& plane, int band, int lumaCount, int chromaCount);

// Absolute level (2 and up) with a two-table record.
int decodeAbsLevel(JxrBitReader& in, JxrAdaptiveCode& record);
bool writeLevel(JxrBitWriter& out, JxrAdaptiveCode& record, int level);
// Run (1 .. maxRun) before a value; encoding a run of 0 writes nothing.
int decodeRun(JxrBitReader& in, int maxRun);
void encodeRun(JxrBitWriter& out, int run, int maxRun);
// FIRST_INDEX / INDEX symbols with their multi-table records.
int decodeFirstIndex(JxrBitReader& in, JxrAdaptiveCode& record);
void encodeFirstIndex(JxrBitWriter& out, JxrAdaptiveCode& record, int symbol);
int decodeIndex(JxrBitReader& in, JxrAdaptiveCode& record);
void encodeIndex(JxrBitWriter& out, JxrAdaptiveCode& record, int symbol);
// NUM_CBP (0..4 quadrants) and NUM_BLKCBP symbols.
int decodeNumCbp(JxrBitReader& in, JxrAdaptiveCode& record);
void encodeNumCbp(JxrBitWriter& out, JxrAdaptiveCode& record, int count);
int decodeNumBlockCbp(JxrBitReader& in, JxrAdaptiveCode& record, bool yuv);
void encodeNumBlockCbp(JxrBitWriter& out, JxrAdaptiveCode& record, bool yuv, int value);

// Weights of the model-bits adaptation.
int chromaWeight(const JxrCodec& plane, int band);

} // namespace tuvo::jxr
