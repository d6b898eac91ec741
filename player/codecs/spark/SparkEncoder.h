#pragma once

#include <cstdint>

#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "player/codecs/spark/SparkRateControl.h"
#include "player/codecs/yuv/VideoCodecHandle.h"

namespace tuvo {

struct SparkEncoderOptions {
    int32_t recordSize = 48;
    int32_t disposableRun = 1;
    intptr_t dropPictures = 0;
    int32_t dropQuality = 0;
    intptr_t noMotionSearch = 1;
    intptr_t deblockFlag = 0;
    intptr_t separateKeyQuantizer = 1;
};

struct SparkPictureSizes {
    int32_t temporalReference = -1;
    int32_t pictureType = 0;
    int32_t width = 0, height = 0;
    int32_t paddedWidth = 0, paddedHeight = 0;
    int32_t rows = 0, columns = 0, count = 0;
    intptr_t deblocking = 0;
};

// The reconstructed pictures the encoder predicts from: luma with a 32-pixel
// border, chroma with 16, so that every search candidate and half-pixel
// neighbour lies inside the plane.
struct SparkReferenceGeometry {
    int lumaStride = 0, lumaRows = 0;
    int chromaStride = 0, chromaRows = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;  // motion search bounds of a 16x16 corner
};
constexpr int kSparkEncoderLumaBorder = 32;
constexpr int kSparkEncoderChromaBorder = 16;

struct MacroblockVectors {
    int32_t x, y;          // the macroblock vector, half pixels
    int32_t block[4][2];   // the four block vectors
};

struct SparkEncoder {
    int32_t pictureCount = 0;
    SparkPictureSizes sizes;
    RateControl rateControl;
    SparkBitStream* stream = nullptr;
    SparkReferenceGeometry geometry;
    int32_t currentIndex = 0;
    uint8_t* planes[2][3] = {};       // first picture pixel
    uint8_t* allocations[2][3] = {};
    int32_t* refreshCounters = nullptr;
    MacroblockVectors* vectors = nullptr;
    int16_t* types = nullptr;
    intptr_t noMotionSearch = 1;
    int32_t disposableRun = 1;
    int32_t disposableCount = 0;
    intptr_t dropPictures = 0;
    int32_t dropQuality = 0;
    intptr_t separateKeyQuantizer = 1;
    uint32_t randomState = 0;  // seeded with 0 at creation: every encoder replays the same refreshes
};

// The callers acquire the dequantization and quantization tables before the
// first encoder and release them after the last.
VideoCodecHandle* createSorensonEncoderHandle(int width, int height);
SparkResult createSorensonEncoder(SparkEncoder** out, int width, int height);
SparkResult destroySorensonEncoder(VideoCodecHandle* handle);
SparkResult sorensonSetEncoderOptions(VideoCodecHandle* handle, const SparkEncoderOptions& options);
SparkResult sorensonGetEncoderOptions(VideoCodecHandle* handle, SparkEncoderOptions& options);
// source: 32-bit or 24-bit pixels; key: code an intra picture; lengthInOut:
// buffer capacity in, bytes written out; typeOut: 0 key, 1 inter,
// 2 disposable inter; motionOut (optional): 0..100, 100 for a still picture.
SparkResult sorensonEncodeFrame(VideoCodecHandle* handle, const PixelTarget& source, int key, int bytesPerPicture,
                        int quality, uint8_t* buffer, int* lengthInOut, int* motionOut, int framesPerSecond,
                        int* typeOut);

// Motion estimation and mode decision (exposed for tests).
int sad16x16(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int limit);
int sad8x8(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int limit);
int blockActivity(const uint8_t* p, int stride);
void seedIntraRefreshCounters(SparkEncoder& e);
void chooseMacroblockModes(SparkEncoder& e, const uint8_t* const source[3], int framesPerSecond, int* motionOut);
int measureKeyPictureMotion(SparkEncoder& e, const uint8_t* const source[3], int framesPerSecond);

}  // namespace tuvo
