#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/codecs/spark/SparkBitStream.h"
#include "player/codecs/yuv/VideoCodecHandle.h"

namespace tuvo {


// A picture buffer of a decoder: three planes with 16-pixel borders. The
// decoder holds one reference on it; whoever keeps a shown picture past the
// next decode (sparkHoldShownPicture) holds another, and whichever lets go
// last frees it, on any thread. The decoder writes only into buffers no one
// else holds.
struct SparkPicture {
    uint8_t* planes[3] = {};  // first picture pixel of each plane
    uint8_t* allocations[3] = {};
    std::atomic<int32_t> references{1};
    // Which picture of the stream the planes hold (its number, counted by
    // the decoder's pictureCount; -1 none known: grey, a disposable or
    // damaged picture), and whether filtered (a shown picture) or as
    // decoded (a reference). Read and written on the decoding thread only.
    int32_t holds = -1;
    bool filtered = false;
    // What a holder may repaint of an earlier picture of the same decoder
    // (source) to show this one: per macroblock, the number of the latest
    // picture, up to this one (number), in which the shown pixels there
    // changed from the picture shown before it; changed pixels reach
    // `reach` pixels around the macroblocks marked (the filter's reach).
    // Written with the picture, so stable while it is held.
    int32_t* changes = nullptr;
    uint64_t source = 0;
    int32_t number = -1;
    int32_t reach = 0;
};

// Decoder context: its picture buffers, per-macroblock types, quantizers
// and vectors.
struct SparkDecoder {
    int32_t paddedWidth = 0;
    int32_t paddedHeight = 0;
    int32_t macroblockCount = 0;
    int32_t pictureCount = 0;
    SparkBitStream* stream = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int16_t* macroblockTypes = nullptr;
    int32_t* quantizers = nullptr;
    int32_t* vectors = nullptr;  // 8 per macroblock: (x, y) of the four luma blocks, half pixels
    // Per macroblock, the number of the last reference picture that coded
    // it (intra, or inter with or without residual): a buffer holding a
    // picture of that number or later holds the macroblock as the
    // reference has it, so a skipped macroblock need not be copied into
    // it, nor filtered again when its neighbours did not change either.
    int32_t* lastChanged = nullptr;
    // Per macroblock of the picture being decoded: 1 coded, 0 skipped;
    // and, for the filter, whether it is to be filtered again.
    uint8_t* coded = nullptr;
    uint8_t* refilter = nullptr;
    uint8_t* spread = nullptr;         // the marks of refilter spread along rows only
    uint8_t* filterScratch = nullptr;  // sparkDeblockScratchBytes
    // Per macroblock, the number of the latest picture whose shown pixels
    // there may differ from the picture shown before it; what a picture
    // coded that the reference does not hold (a disposable picture's
    // macroblocks); whether the last picture shown was filtered (-1: none
    // shown, or a failed picture since left buffers and quantizers
    // unknown: the next picture changes everything).
    int32_t* shownChanged = nullptr;
    uint8_t* notInReference = nullptr;
    int32_t lastFiltered = -1;
    uint64_t serial = 0;  // distinct for every decoder of the process
    // The reference, the picture shown (which may be a filtered copy, or a
    // disposable picture), and the ones free for the next picture, so that
    // a picture that fails half-way never touches the reference or what
    // the caller shows. Three at first; a buffer still held by someone
    // else is passed over, and the pool grows when every one is taken.
    std::vector<SparkPicture*> pictures;
    SparkPicture* reference = nullptr;
    SparkPicture* shown = nullptr;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int32_t deblockMode = 0;  // 0 follow the picture, 2 always, other never
    int16_t residual[6 * 64] = {};
    // Whether the context holds its reference on the shared code tables
    // (taken at creation; see sorensonReleaseTables).
    bool holdsTables = false;
};

constexpr int kSparkBorder = 16;
constexpr int kSparkOptionDeblocking = 8;
// Pictures larger than this on either side are refused by the callers.
constexpr int kSparkMaxDimension = 32766;

struct SparkOption {
    int32_t code;
    int32_t value;
};

// Context level.
// The shown picture with one more reference on it (null before the first
// picture): its planes stay as they are until sparkReleasePicture, whatever
// the decoder decodes or frees meanwhile.
SparkPicture* sparkHoldShownPicture(SparkDecoder* decoder);
void sparkReleasePicture(SparkPicture* picture);
SparkResult sparkDecoderCreate(SparkDecoder** out, int width, int height);
void sparkDecoderDestroy(SparkDecoder* decoder);
SparkResult sparkDecodePicture(SparkDecoder* decoder, const uint8_t* data, int length, uint8_t* pictureOut[3],
                       int32_t* lumaStrideOut, int32_t* chromaStrideOut);

// Handle level. The callers acquire the dequantization table before the
// first decoder and release it after the last.
VideoCodecHandle* createSorensonDecoder(int width, int height);
SparkResult destroySorensonDecoder(VideoCodecHandle* handle);
SparkResult sorensonParseFrameHeader(VideoCodecHandle* handle, const uint8_t* data, int length, int* typeOut,
                             int* widthOut, int* heightOut);
SparkResult sorensonDecodeFrame(VideoCodecHandle* handle, const uint8_t* data, int length, const PixelTarget* target);
SparkResult sorensonSetOption(VideoCodecHandle* handle, const SparkOption& option);
// A decoder's reference on the shared code tables, given back while the
// decoder is idle (the last one given back frees the tables) and taken
// again, rebuilding them when they are gone, before it decodes; a decoder
// without its reference refuses to decode. Both run under the callers'
// codec lock, as creation and destruction do. Retaining answers
// kSparkCreateFailed when the tables cannot be built.
void sorensonReleaseTables(VideoCodecHandle* handle);
SparkResult sorensonRetainTables(VideoCodecHandle* handle);

// Motion vector prediction shared with the encoder: the component-wise
// median of the left, above and above-right candidates for step k (0 for a
// one-vector macroblock, 1..4 for the blocks of a four-vector one).
void predictMotionVector(const int32_t* vectors, int columns, int mbx, int mby, int step, int& px, int& py);
// A plane with a border on every side, 32-byte aligned and filled; `plane`
// receives the first picture pixel. Answers false when memory is short.
bool allocateBorderedPlane(uint8_t*& allocation, uint8_t*& plane, int stride, int rows, int border, uint8_t fill);

}  // namespace tuvo
