// Video frames shown through pixel buffers: a frame read on demand (format
// 6, no pixel memory), or a decoded planar frame converted into the
// buffer's own 32-bit pixels, in bands on the background threads.
#include <algorithm>
#include <cstdint>

#include "player/base/VideoRowBands.h"
#include "player/codecs/yuv/VideoCodecHandle.h"
#include "player/image/PixelBuffer.h"

namespace tuvo {

namespace {

// Bands of a frame's conversion are at least this high: below it, a
// worker's start-up costs more than its rows.
constexpr int32_t kMinVideoBandRows = 64;
constexpr int32_t kMaxVideoWorkers = 15;

}  // namespace

ExpandedPixel PixelBuffer::readPixelVideo(PixelBuffer& b, int32_t x, int32_t y) {
    RasterVideoSource* frame = b.video;
    if (!frame || !frame->hasFrame() || frame->width() <= 0 || frame->height() <= 0)
        return {};
    x = std::clamp(x, 0, frame->width() - 1);
    y = std::clamp(y, 0, frame->height() - 1);
    return expandedPixelOf(frame->pixel8888(x, y));
}

void PixelBuffer::setVideoFrame(RasterVideoSource* frame) {
    if (frame == video)
        return;
    video = frame;
    if (!frame)
        return;
    if (format() != PixelFormat::VideoFrame || width() != frame->width() || height() != frame->height()) {
        deleteMipLevels();
        allocate(PixelFormat::VideoFrame, frame->width(), frame->height(), nullptr, RowAlignment::Packed,
                 MipReduction::Off);
        resized = true;
    }
}

bool PixelBuffer::captureFrom(PixelCaptureSource* source, bool gpuRendered) {
    if (!source)
        return false;
    int32_t w = source->captureWidth(), h = source->captureHeight();
    if (w <= 0 || h <= 0)
        return false;
    // A GPU renderer takes the buffer's pixels as a texture: it gets a copy.
    RasterVideoSource* frame = gpuRendered ? nullptr : source->hardwareFrame();
    int32_t format = frame ? int32_t(PixelFormat::VideoFrame) : int32_t(PixelFormat::Argb32);
    bool same = !surfaceBacked() && this->format() == format && width() == w && height() == h &&
                (frame || bits() != nullptr);
    if (!same) {
        deleteMipLevels();
        video = nullptr;
        if (!allocate(format, w, h, nullptr, RowAlignment::Packed, frame ? MipReduction::Off : MipReduction::Allowed))
            return false;
        resized = true;
    }
    if (frame) {
        video = frame;
        return true;
    }
    video = nullptr;
    PixelLock lock(*this, PixelAccess::Write);
    if (!published())
        return false;
    source->copyCapturedPixels(published(), rowBytes(), w, h);
    return true;
}

bool PixelBuffer::copyVideoFrame(BackgroundThreadPool* pool, VideoCodecHandle* handle, bool hasAlpha) {
    if (!handle || !handle->planes || !handle->planes->luma || !handle->planes->cb || !handle->planes->cr)
        return false;
    int32_t w = handle->width, h = handle->height;
    if (w <= 0 || h <= 0)
        return false;
    video = nullptr;
    if (surfaceBacked() || !bits() || format() != PixelFormat::Argb32 || width() != w || height() != h) {
        deleteMipLevels();
        if (!allocate(PixelFormat::Argb32, w, h))
            return false;
        resized = true;
    }
    setHasAlpha(hasAlpha && handle->planes->alpha != nullptr);
    if (handle->converter) {
        videoColorInfo.matrix = handle->converter->matrix;
        videoColorInfo.fullRange = handle->converter->fullRange != 0;
    }
    PixelLock lock(*this, PixelAccess::Write);
    YuvRowJob job{published(), rowBytes(), w, handle};
    if (!job.dest)
        return false;
    convertVideoRowsInBands(pool, h, 0, kMaxVideoWorkers, 2, convertYuvRowJob, &job, kMinVideoBandRows);
    updateMipLevels({0, w, 0, h});
    return true;
}

}  // namespace tuvo
