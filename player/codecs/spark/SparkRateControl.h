#pragma once

#include <cstdint>

#include "player/codecs/spark/SparkBitStream.h"

namespace tuvo {

// The picture being coded: a key picture (every macroblock intra) or one
// predicted from the picture before.
enum class SparkPictureKind : uint8_t { Key, Inter };

// Chooses the Spark encoder's quantizers: one fixed quantizer from a quality
// (targetBits 0), or a bit budget per picture met by the starting quantizer,
// row-by-row steering with DQUANT steps of at most two, and a balance carried
// from picture to picture.
struct RateControl {
    int32_t balance = 0;
    SparkBitStream* stream = nullptr;
    int32_t inter = 0;
    int32_t firstPicture = 1;
    int32_t quantizer = 1;
    int32_t step = 0;
    int32_t firstTime = 1;
    uint32_t targetBits = 0;
    int32_t pictureTarget = 0;
    int32_t keyEstimate = 0;
    int32_t interEstimate = 0;
    int32_t rowTarget = 0;
    int32_t counted = 0;
    int32_t macroblockCount = 0;
    int32_t quantizerSum = 0;
    int32_t quality = 0;
    int32_t largestQuantizer = 31;
    int32_t keyChoice = 1;
};

void rateControlConfigure(RateControl& rc, uint32_t targetBits, int macroblockCount, int quality, int keyChoice);
int rateControlShouldDrop(RateControl& rc);
void rateControlStartPicture(RateControl& rc, SparkBitStream* stream, SparkPictureKind kind);
// May turn type 0 into 1 and 3 into 4 with a DQUANT step (rc.step).
void rateControlPickQuantizer(RateControl& rc, int& type);
void rateControlUndoChange(RateControl& rc);
void rateControlCountMacroblock(RateControl& rc);
void rateControlEndRow(RateControl& rc);
void rateControlEndPicture(RateControl& rc);
void rateControlSetMaxQuantizer(RateControl& rc, int q);

}  // namespace tuvo
