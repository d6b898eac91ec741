/*
 * Turns the decoded planes behind a codec handle into pixels: whole pictures, single fields, bands
 * of rows, spans and single pixels. The picture conversions narrow the planes, strides and target
 * to the rows wanted and end in convertFramePlanes, which picks the converter by chroma layout and
 * alpha. Span and pixel reads check the bounds first and write a fixed fill when the span leaves
 * the picture. The planes are read in place, so they must not change while a call runs.
 */
#include "player/codecs/yuv/VideoCodecHandle.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// Of the planes, just the luma pointer is tested, so whoever sets it must set both chroma planes
// too.
bool hasPicture(const VideoCodecHandle* h)
{
    return h && h->planes && h->planes->luma && h->converter;
}

// The three channels of picture pixel (x, y); the caller checked the bounds.
void pixelRgb(const VideoCodecHandle* h, int x, int y, int& r, int& g, int& b)
{
    const FramePlanes& p = *h->planes;
    int luma = p.luma[static_cast<ptrdiff_t>(y) * h->lumaStride + x];
    // Halving rounds down: pixel (5, 3) takes chroma column 2 of chroma row 1.
    ptrdiff_t at = static_cast<ptrdiff_t>(y / 2) * h->chromaStride + x / 2;
    yuvToRgb(h->converter, luma, p.cb[at], p.cr[at], r, g, b);
}

// Whether count pixels from (x, y) lie inside the picture.
bool spanInside(const VideoCodecHandle* h, int x, int y, int count)
{
    // The sum is made in 64 bits so that x + count cannot wrap around for a large count.
    return x >= 0 && y >= 0 && count >= 0 && static_cast<int64_t>(x) + count <= h->width && y < h->height;
}

}  // namespace

int videoHandleConvertFrame(VideoCodecHandle* handle, const PixelTarget* target)
{
    return videoHandleConvertField(handle, target, 0);
}

// Returns 0 after a conversion and also when there is no target or no picture, so 0 does not prove
// that pixels were written.
int videoHandleConvertField(VideoCodecHandle* handle, const PixelTarget* target, int field)
{
    if (!target || !hasPicture(handle)) {
        return 0;
    }
    if (target->format != PixelTarget::kFormat32) {
        return kVideoBadTargetFormat;
    }
    FramePlanes planes = *handle->planes;
    int lumaStride = handle->lumaStride;
    int chromaStride = handle->chromaStride;
    int alphaStride = handle->alphaStride;
    int rows = handle->height;
    PixelTarget t = *target;
    // A field starts at row 0 or 1 and steps by two, hence the doubled strides. Chroma rows are
    // split the same way: in field 2, luma rows 1 and 3 share chroma row 1. Other field values
    // leave the whole picture.
    if (field == 1 || field == 2) {
        int offset = field - 1;
        planes.luma += static_cast<ptrdiff_t>(offset) * lumaStride;
        planes.cb += static_cast<ptrdiff_t>(offset) * chromaStride;
        planes.cr += static_cast<ptrdiff_t>(offset) * chromaStride;
        if (planes.alpha) {
            planes.alpha += static_cast<ptrdiff_t>(offset) * alphaStride;
        }
        lumaStride *= 2;
        chromaStride *= 2;
        alphaStride *= 2;
        // Rounds up so that a last unpaired row counts: of 5 rows, field 1 gets 3 (0, 2, 4) and
        // field 2 gets 2 (1, 3).
        rows = (rows - offset + 1) / 2;
        uint32_t targetRows = (t.rows - static_cast<uint32_t>(offset) + 1) / 2;
        t.pixels += static_cast<size_t>(offset) * t.stride;
        t.rows = targetRows;
        t.stride *= 2;
    }
    videoHandleConvertRows(handle, handle->width, rows, planes, lumaStride, chromaStride, alphaStride, t);
    return 0;
}

void videoHandleConvertRows(VideoCodecHandle* handle, int width, int rows, const FramePlanes& planes,
                            int lumaStride, int chromaStride, int alphaStride, const PixelTarget& target)
{
    if (!handle || !handle->converter || rows <= 0 || width <= 0) {
        return;
    }
    convertFramePlanes(handle->converter, width, rows, planes, lumaStride, chromaStride, alphaStride, target);
}

void convertFramePlanes(const YuvConverter* c, int width, int rows, const FramePlanes& planes, int lumaStride,
                        int chromaStride, int alphaStride, const PixelTarget& target) {
    // A target smaller than the requested area is left untouched; nothing is cropped to fit.
    if (!c || rows <= 0 || width <= 0 || target.rows < static_cast<uint32_t>(rows) || target.width < width)
        return;
    // Interleaved chroma is recognised by cb lying one byte after cr. This test comes first, so an
    // alpha plane is ignored with that layout.
    if (planes.cb == planes.cr + 1) {
        convertYuvInterleavedToArgb(c, planes.luma, planes.cr, lumaStride, chromaStride, width, rows, target);
    } else if (planes.alpha) {
        convertYuva420ToArgb(c, planes.luma, planes.cb, planes.cr, planes.alpha, lumaStride, chromaStride,
                             alphaStride, width, rows, target);
    } else {
        convertYuv420ToArgb(c, planes.luma, planes.cb, planes.cr, lumaStride, chromaStride, width, rows, target);
    }
}

void videoHandleReadSpan(VideoCodecHandle* handle, int32_t x, int32_t y, int count, uint32_t* out)
{
    // The shift rounds down, so a position just left of the picture becomes pixel -1 and fails the
    // bounds check instead of landing on pixel 0.
    int px = x >> 16, py = y >> 16;
    // The test covers the span as a whole: one pixel outside turns all of it black.
    if (!hasPicture(handle) || !spanInside(handle, px, py, count)) {
        std::fill_n(out, std::max(count, 0), 0xFF000000u);
        return;
    }
    for (int i = 0; i < count; i++) {
        int r, g, b;
        pixelRgb(handle, px + i, py, r, g, b);
        out[i] = 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                 static_cast<uint32_t>(b);
    }
}

void videoHandleConvertSpan(VideoCodecHandle* handle, int32_t x, int32_t y, int count, uint32_t* out,
                            YuvSpanParts* parts)
{
    if (!hasPicture(handle) || !spanInside(handle, x, y, count) || count <= 0 || handle->planes->alpha ||
        handle->planes->cb == handle->planes->cr + 1) {
        videoHandleReadSpan(handle, x * 65536, y * 65536, count, out);
        return;
    }
    // The row converter takes chroma from an even column: an odd first
    // pixel alone, the rest from the column after it.
    if (x & 1) {
        videoHandleReadSpan(handle, x * 65536, y * 65536, 1, out);
        ++x;
        ++out;
        if (--count == 0)
            return;
    }
    // Local parts start at pair -1, which no row inside the picture has, so without the caller's
    // parts the chroma is always computed.
    YuvSpanParts own;
    YuvSpanParts& p = parts ? *parts : own;
    // For x = 5 and count = 4, pixel 5 is already done; pixels 6 to 8 remain and need chroma
    // columns 3 and 4.
    int columns = (count + 1) / 2;
    // Rows 6 and 7 are both pair 3, so row 7 reuses row 6's work when its columns match. The
    // picture itself is not part of this key.
    if (p.pair != y / 2 || p.x != x || p.count != count) {
        const FramePlanes& planes = *handle->planes;
        ptrdiff_t at = static_cast<ptrdiff_t>(y / 2) * handle->chromaStride + x / 2;
        // The arrays grow together and never shrink here, so the size of red stands for all three.
        if (p.red.size() < static_cast<size_t>(columns)) {
            p.red.resize(columns);
            p.green.resize(columns);
            p.blue.resize(columns);
        }
        yuvChromaParts(handle->converter, planes.cb + at, planes.cr + at, columns, p.red.data(), p.green.data(),
                       p.blue.data());
        p.pair = y / 2;
        p.x = x;
        p.count = count;
    }
    yuvRowWithParts(handle->converter, handle->planes->luma + static_cast<ptrdiff_t>(y) * handle->lumaStride + x,
                    p.red.data(), p.green.data(), p.blue.data(), out, count);
}

void videoHandleReadPixel(VideoCodecHandle* handle, int x, int y, uint32_t* out)
{
    videoHandleReadSpan(handle, x * 65536, y * 65536, 1, out);
}

void videoHandleReadSpan16(VideoCodecHandle* handle, int32_t x, int32_t y, int count, uint16_t* out, int format)
{
    int px = x >> 16, py = y >> 16;
    if (!hasPicture(handle) || !spanInside(handle, px, py, count)) {
        std::fill_n(out, std::max(count, 0), uint16_t(0));
        return;
    }
    for (int i = 0; i < count; i++) {
        int r, g, b;
        pixelRgb(handle, px + i, py, r, g, b);
        out[i] = rgbTo16(r, g, b, format);
    }
}

void videoHandleReadPixel16(VideoCodecHandle* handle, int x, int y, uint16_t* out, int format)
{
    videoHandleReadSpan16(handle, x * 65536, y * 65536, 1, out, format);
}

// The buffer needs border bytes on both sides of each row and border rows above and below; width
// and height must be at least 1.
void extendPlaneBorders(uint8_t* plane, int stride, int width, int height, int border)
{
    for (int r = 0; r < height; r++) {
        uint8_t* row = plane + static_cast<ptrdiff_t>(r) * stride;
        std::memset(row - border, row[0], static_cast<size_t>(border));
        std::memset(row + width, row[width - 1], static_cast<size_t>(border));
    }
    // Both pointers start in the left border, so the copies take the widened rows and fill the
    // corners as well.
    uint8_t* first = plane - border;
    uint8_t* last = plane + static_cast<ptrdiff_t>(height - 1) * stride - border;
    for (int r = 1; r <= border; r++) {
        std::memcpy(first - static_cast<ptrdiff_t>(r) * stride, first, static_cast<size_t>(width + 2 * border));
        std::memcpy(last + static_cast<ptrdiff_t>(r) * stride, last, static_cast<size_t>(width + 2 * border));
    }
}

// Hands out the plane pointers, not copies of the samples. The four out pointers may be null, but
// the handle may not.
int sorensonGetFrame(VideoCodecHandle* handle, FramePlanes* planesOut, int32_t* lumaStrideOut,
                     int32_t* chromaStrideOut, int32_t* alphaStrideOut)
{
    if (planesOut) {
        *planesOut = handle->planes ? *handle->planes : FramePlanes{};
    }
    if (lumaStrideOut) {
        *lumaStrideOut = handle->lumaStride;
    }
    if (chromaStrideOut) {
        *chromaStrideOut = handle->chromaStride;
    }
    if (alphaStrideOut) {
        *alphaStrideOut = handle->alphaStride;
    }
    return 0;
}

void videoHandleConvertRowRange(VideoCodecHandle* handle, uint8_t* dest, int64_t rowBytes, int32_t width,
                                int32_t firstRow, int32_t endRow) {
    if (!handle || !handle->planes || endRow <= firstRow)
        return;
    FramePlanes p = *handle->planes;
    if (!p.luma || !p.cb || !p.cr)
        return;
    int32_t rows = endRow - firstRow;
    p.luma += ptrdiff_t(firstRow) * handle->lumaStride;
    // The conversion pairs rows from the band's own start. A band from row 3 would give rows 3 and
    // 4 the same chroma, although row 4 belongs to the next chroma row.
    p.cb += ptrdiff_t(firstRow / 2) * handle->chromaStride;
    p.cr += ptrdiff_t(firstRow / 2) * handle->chromaStride;
    if (p.alpha)
        p.alpha += ptrdiff_t(firstRow) * handle->alphaStride;
    PixelTarget target;
    target.width = width;
    target.rows = uint32_t(rows);
    if (rowBytes > 0) {
        target.stride = uint32_t(rowBytes);
        target.pixels = dest + rowBytes * firstRow;
    } else {
        // Bottom-up: picture row 0 is the highest-addressed row.
        target.stride = uint32_t(-rowBytes);
        target.bottomUp = 1;
        // The target covers just this band. With height 100 and rows 20 to 39 it starts at memory
        // row 60; picture row 20 is the band's last, memory row 79.
        target.pixels = dest + (-rowBytes) * (int64_t(handle->height) - endRow);
    }
    videoHandleConvertRows(handle, width, rows, p, handle->lumaStride, handle->chromaStride, handle->alphaStride, target);
}

// data must point to a YuvRowJob that lives until the last band has finished.
void convertYuvRowJob(void* data, int32_t firstRow, int32_t endRow) {
    auto* job = static_cast<YuvRowJob*>(data);
    videoHandleConvertRowRange(job->handle, job->dest, job->rowBytes, job->width, firstRow, endRow);
}

}  // namespace tuvo
