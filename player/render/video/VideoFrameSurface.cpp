/*
 * Holds one frame of four-byte pixels and fills it by converting YUV planes, copying packed rows
 * or letting a caller write directly. Conversion runs from setSource through convertRows, which
 * splits the rows into bands for convertBand, and ends with finishFrame; presentFrame does all of
 * it in one call. Writers get their pixels through writablePixels, which copies a buffer still
 * shared with someone who took it through takePixels. Public operations that change the surface
 * lock the owning display's mutex, so the display must outlive the surface.
 */
#include "player/render/video/VideoFrameSurface.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "player/codecs/yuv/YuvConverter.h"
#include "player/render/video/SoftwareVideoDisplay.h"

namespace tuvo {

namespace {

// At 16383 a side the stride is 65532 bytes and the buffer just over 1 GB, so both still fit in 32
// bits.
constexpr int32_t kMaxSide = 0x3fff;

// The marker a software frame carries when hardware planes are disabled:
// four pixels ff 00 00 ff.
constexpr uint8_t kMarkerPixel[4] = {0xff, 0x00, 0x00, 0xff};
constexpr int32_t kMarkerRows = 4;
constexpr int32_t kMarkerPixels = 4;

}  // namespace

// Coordinates outside the image read as 0. The four bytes are returned in the machine's own byte
// order.
uint32_t VideoPixels::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    uint32_t v;
    std::memcpy(&v, bytes.data() + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
    return v;
}

VideoFrameSurface::~VideoFrameSurface() {
    if (converter_)
        destroyYuvConverter(converter_);
}

bool VideoFrameSurface::resize(int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // An unchanged size keeps the pixels and the finished and converted flags.
    if (width == width_ && height == height_)
        return true;
    // Pixels someone holds for drawing stay theirs; the surface goes on
    // with new ones.
    pixels_.reset();
    width_ = width;
    height_ = height;
    // A zero side is accepted but leaves the surface without pixels, so writablePixels then
    // returns null.
    if (width > 0 && height > 0) {
        auto pixels = std::make_shared<VideoPixels>();
        pixels->width = width;
        pixels->height = height;
        pixels->stride = width * 4;
        pixels->bytes.assign(size_t(pixels->stride) * size_t(height), 0);
        pixels_ = std::move(pixels);
    }
    finished_ = converted_ = false;
    return true;
}

// Copy on write; the caller must hold the lock. The copy keeps the old contents because a writer
// may change only some rows, as a partial convertRows or the marker does.
VideoPixels* VideoFrameSurface::writablePixels() {
    if (!pixels_)
        return nullptr;
    if (pixels_.use_count() > 1)
        pixels_ = std::make_shared<VideoPixels>(*pixels_);
    return pixels_.get();
}

bool VideoFrameSurface::presentFrame(const VideoSourceFrame& frame) {
    // Held across all three steps, so no other thread can replace the source between them. The
    // frame is finished even when conversion fails.
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    setSource(frame);
    bool done = convertRows(0, frame.height);
    finishFrame();
    return done;
}

void VideoFrameSurface::setSource(const VideoSourceFrame& frame) {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    source_ = frame;
    // Alpha is optional, but a frame lacking another plane or a positive size counts as no source.
    // The planes are kept as pointers, so their memory must stay readable until the rows are
    // converted.
    hasSource_ = frame.planes.luma && frame.planes.cb && frame.planes.cr && frame.width > 0 && frame.height > 0;
}

void VideoFrameSurface::clearSource() {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    hasSource_ = false;
    source_ = VideoSourceFrame{};
}

// Converts rows counted from jobFirstRow_ and takes no lock, since convertRows holds it during the
// call; a pool thread locking here would wait on it.
void VideoFrameSurface::convertBand(void* context, int32_t firstRow, int32_t endRow) {
    auto* self = static_cast<VideoFrameSurface*>(context);
    const VideoSourceFrame& f = self->source_;
    VideoPixels& p = *self->pixels_;
    int32_t row = self->jobFirstRow_ + firstRow;
    int32_t rows = endRow - firstRow;
    // When the frame is narrower than the surface, the columns to its right keep their old pixels.
    int32_t width = std::min(p.width, f.width);
    PixelTarget target;
    target.width = width;
    target.rows = uint32_t(rows);
    target.stride = uint32_t(p.stride);
    target.pixels = p.bytes.data() + size_t(row) * size_t(p.stride);
    FramePlanes planes = f.planes;
    planes.luma += ptrdiff_t(row) * f.lumaStride;
    // One chroma row serves two luma rows: rows 6 and 7 both read chroma row 3.
    planes.cb += ptrdiff_t(row / 2) * f.chromaStride;
    planes.cr += ptrdiff_t(row / 2) * f.chromaStride;
    if (planes.alpha)
        planes.alpha += ptrdiff_t(row) * f.alphaStride;
    convertFramePlanes(self->converter_, width, rows, planes, f.lumaStride, f.chromaStride, f.alphaStride, target);
}

// Returns true when there is nothing to convert, and false only when no converter could be made.
bool VideoFrameSurface::convertRows(int32_t firstRow, int32_t rowCount) {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    lastBands_ = VideoRowBands{};
    int32_t limit = std::min(height_, hasSource_ ? source_.height : 0);
    firstRow = std::max(firstRow, 0);
    // The sum is taken in 64 bits so that a huge rowCount cannot overflow before it is cut to the
    // limit.
    int32_t endRow = std::min<int64_t>(int64_t(firstRow) + std::max(rowCount, 0), limit);
    // writablePixels must run before the bands start, because convertBand writes straight into
    // pixels_.
    if (endRow <= firstRow || !hasSource_ || !writablePixels())
        return true;
    int32_t matrix = owner_->conversionMatrix();
    bool fullRange = owner_->blackLevel() == 0;
    if (!converter_)
        converter_ = createYuvConverter(matrix, fullRange ? 1 : 0);
    else if (converter_->matrix != matrix || bool(converter_->fullRange) != fullRange)
        configureYuvConverter(converter_, matrix, fullRange ? 1 : 0);
    if (!converter_)
        return false;
    // Row pairs share a chroma row: an odd first row is converted alone so
    // that every band starts on a pair.
    if (firstRow & 1) {
        // For rows 5 to 12, row 5 is converted here with chroma row 2, and the bands then start at
        // row 6 with chroma row 3.
        jobFirstRow_ = firstRow;
        convertBand(this, 0, 1);
        ++firstRow;
    }
    if (endRow > firstRow) {
        jobFirstRow_ = firstRow;
        lastBands_ = convertVideoRowsInBands(owner_->pool(), endRow - firstRow, kBandMinRows, kMaxBandWorkers, 2,
                                             convertBand, this);
    }
    jobFirstRow_ = 0;
    converted_ = true;
    return true;
}

void VideoFrameSurface::finishFrame() {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    // The right-hand group starts at width_ - 6, so a narrow surface would be written before its
    // row. At the minimum width of 10 the groups cover pixels 1 to 4 and 4 to 7.
    if (owner_->marksFrames() && width_ >= 2 * kMarkerPixels + 2) {
        if (VideoPixels* p = writablePixels()) {
            for (int32_t y = 0; y < std::min(kMarkerRows, height_); ++y) {
                uint8_t* row = p->bytes.data() + size_t(y) * size_t(p->stride);
                for (int32_t i = 0; i < kMarkerPixels; ++i) {
                    std::memcpy(row + size_t(1 + i) * 4, kMarkerPixel, 4);
                    std::memcpy(row + size_t(width_ - 6 + i) * 4, kMarkerPixel, 4);
                }
            }
        }
    }
    finished_ = true;
    jobFirstRow_ = 0;
}

// The source must supply height_ rows of width_ pixels, at four bytes each or three when packed24
// is set. Row offsets are signed, so a negative stride walks upwards from the first row.
bool VideoFrameSurface::copyRows(const uint8_t* source, int32_t sourceStride, bool packed24) {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    VideoPixels* p = writablePixels();
    if (!p || !source)
        return false;
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* in = source + ptrdiff_t(y) * sourceStride;
        uint8_t* out = p->bytes.data() + size_t(y) * size_t(p->stride);
        if (!packed24) {
            std::memcpy(out, in, size_t(width_) * 4);
            continue;
        }
        // Three-byte pixels carry no alpha: they are opaque (reading a
        // fourth byte would take the next pixel's blue, and past the last
        // pixel, memory that is not the frame's).
        for (int32_t x = 0; x < width_; ++x) {
            std::memcpy(out + size_t(x) * 4, in + size_t(x) * 3, 3);
            out[size_t(x) * 4 + 3] = 0xff;
        }
    }
    converted_ = true;
    return true;
}

uint8_t* VideoFrameSurface::lockPixels(const SRECT& rect, int32_t* stride) {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    // Dropping the source keeps a later convertRows from overwriting what the caller writes; this
    // happens even if the rectangle is refused.
    hasSource_ = false;
    if (rect.isEmpty() || rect.xmin < 0 || rect.ymin < 0 || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax ||
        rect.xmax > width_ || rect.ymax > height_)
        return nullptr;
    VideoPixels* p = writablePixels();
    if (!p)
        return nullptr;
    converted_ = true;
    if (stride)
        *stride = p->stride;
    // With a width of 64 the stride is 256, so a rectangle at x 10, y 2 starts at byte 2 * 256 +
    // 40 = 552.
    return p->bytes.data() + size_t(rect.ymin) * size_t(p->stride) + size_t(rect.xmin) * 4;
}

// Shares the buffer without copying it; the copy is made only if the surface is written while the
// taker still holds it.
std::shared_ptr<const VideoPixels> VideoFrameSurface::takePixels() {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex());
    converted_ = false;
    return pixels_;
}

}  // namespace tuvo
