/*
 * Turns a decoded frame into three 8-bit planes that the caller reads through public pointers and
 * strides. take either points at the frame's own planes or fills converted_ and points there, so
 * the pointers last until the frame is released or take runs again. The scaler is kept between
 * calls and freed with the object.
 */
#include "platform/linux/player/media/Yuv420Frame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/linux/player/media/FfmpegLibrary.h"

namespace tuvo {

int32_t frameMatrix(const AVFrame* frame) {
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return 1;
    case AVCOL_SPC_SMPTE240M:
        return 2;
    case AVCOL_SPC_FCC:
        return 3;
    default:
        return 0;
    }
}

bool frameFullRange(const AVFrame* frame) {
    switch (frame->format) {
    // These formats mean full range by themselves, whatever color_range says.
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

namespace {

AVPixelFormat plainLayout(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

}  // namespace

Yuv420Frame::~Yuv420Frame() { ffmpeg().sws_freeContext(scaler_); }

bool Yuv420Frame::take(const AVFrame* f) {
    int32_t width = f->width, height = f->height;
    if (width <= 0 || height <= 0)
        return false;
    matrix = frameMatrix(f);
    fullRange = frameFullRange(f);
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        // There is one chromaStride for both chroma planes, so a frame whose two differ is
        // refused.
        if (f->linesize[1] != f->linesize[2])
            return false;
        luma = f->data[0];
        cb = f->data[1];
        cr = f->data[2];
        lumaStride = f->linesize[0];
        chromaStride = f->linesize[1];
        return true;
    }
    AVPixelFormat format = plainLayout(AVPixelFormat(f->format));
    // Reuses the scaler while size and format stay the same, else frees it and makes another.
    scaler_ = ffmpeg().sws_getCachedContext(scaler_, width, height, format, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    if (!scaler_)
        return false;
    // Odd sizes round up so the last column and row keep their chroma: 5 by 3 needs 15 luma bytes
    // and 3 by 2 for each chroma plane, 27 in all.
    int32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    size_t lumaBytes = size_t(width) * size_t(height), chromaBytes = size_t(chromaWidth) * size_t(chromaHeight);
    converted_.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* dest[4] = {converted_.data(), converted_.data() + lumaBytes, converted_.data() + lumaBytes + chromaBytes,
                        nullptr};
    int destStrides[4] = {width, chromaWidth, chromaWidth, 0};
    if (ffmpeg().sws_scale(scaler_, f->data, f->linesize, 0, height, dest, destStrides) != height)
        return false;
    luma = dest[0];
    cb = dest[1];
    cr = dest[2];
    lumaStride = width;
    chromaStride = chromaWidth;
    return true;
}

}  // namespace tuvo
