#pragma once

#include <cstdint>

#include "player/codecs/yuv/VideoCodecHandle.h"

namespace tuvo {

// VP6 video decoding behind a VideoCodecHandle. Results are 0 for success
// and a small positive code otherwise. Video with alpha uses two handles:
// one for the colour frame, one for the alpha frame (its luma plane only,
// attached with vp6SetAlphaPlane).
enum Vp6Result {
    kVp6Ok = 0,
    kVp6HeaderRefused = 5,
    kVp6ConversionFailed = 6,
    kVp6NoFrame = 7,
    kVp6SizeMismatch = 12,
};

VideoCodecHandle* createVp6Decoder(void* unused);
int destroyVp6Decoder(VideoCodecHandle* handle);
int vp6ParseFrameHeader(VideoCodecHandle* handle, const uint8_t* data, uint32_t length, int* widthOut,
                        int* heightOut);
int vp6DecodeFrame(VideoCodecHandle* handle, const uint8_t* data, uint32_t length);

// Called once per fetched frame with rows 0..height-1.
struct Vp6RowPlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint8_t* alpha;
};
using Vp6RowCallback = void (*)(void* context, int firstRow, int rows, const Vp6RowPlanes& planes,
                                int lumaStride, int chromaStride);

int vp6ConvertFrame(VideoCodecHandle* handle, const PixelTarget* target, int width, int height,
                    void* callbackContext, Vp6RowCallback callback);
int vp6GetFrame(VideoCodecHandle* handle, FramePlanes* planesOut, int32_t* lumaStrideOut,
                int32_t* chromaStrideOut, int32_t* alphaStrideOut);
int vp6SetAlphaPlane(VideoCodecHandle* handle, VideoCodecHandle* alphaHandle);
int vp6SetPostProcessing(VideoCodecHandle* handle, int mode, int threaded);

}  // namespace tuvo
