/*
 * Pixel operations on stored 32-bit bitmap words: copying, colour and channel arithmetic, noise,
 * scrolling, filling and comparing. Operations with a source and a destination clip both areas
 * together, read the source through SourceRows, and then visit pixel pairs, either row by row in
 * forRegisteredPixels or in bands of rows in copyPixels. Colour arithmetic on a transparent bitmap
 * undoes the premultiplication first and restores it when storing; on an opaque one it forces
 * alpha to 255. Areas that clip to nothing leave the destination untouched.
 */
#include "player/api/bitmap/BitmapOperations.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/RowBands.h"
#include "player/display/PixelBandPool.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/BitmapSourceView.h"
#include "player/image/PixelConversions.h"

namespace tuvo {

namespace {

uint32_t clampByte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

uint32_t channelOf(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Every channel of a premultiplied pixel scaled by factor / 255.
uint32_t scalePixel(uint32_t pixel, uint32_t factor) {
    // Alpha is scaled along with the colours, which keeps the pixel premultiplied. A factor of 255
    // is the identity and skips the loop.
    if (factor == 255)
        return pixel;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= multiplyBytes(channelOf(pixel, shift), factor) << shift;
    return out;
}

// source over dest, both premultiplied, channels saturating.
uint32_t over(uint32_t source, uint32_t dest) {
    // Example: source 0x80400000 over dest 0xFFFF0000 has inverse 127, so red is 64 + 127 = 191
    // and alpha 128 + 127 = 255, giving 0xFFBF0000. An opaque source replaces dest outright.
    uint32_t inverse = 255 - (source >> 24);
    if (inverse == 0)
        return source;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t c = channelOf(source, shift) + multiplyBytes(channelOf(dest, shift), inverse);
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

// The shift of a channel code (red 1, green 2, blue 4, alpha 8); -1 for
// anything else.
int shiftOfChannel(uint32_t code) {
    // Codes are matched whole, not as bits: 3 (red and green together) gives -1.
    switch (code) {
        case 1: return 16;
        case 2: return 8;
        case 4: return 0;
        case 8: return 24;
        default: return -1;
    }
}

// Source pixels of an area as stored 32-bit words: copied first when source
// and destination are one bitmap (so that overlapping moves read what was
// there before); read in place, through a view converting their format,
// while the source still shares a library bitmap's decoded pixels (reading
// gives it no copy of its own; an opaque one's words carry alpha 255, as
// its own copy's would).
class SourceRows {
public:
    // Chooses one of three ways to read, which row() later tells apart by view_ and copy_: a
    // converting view, a private copy, or the source's own rows. The area must already be clipped
    // to the source and not be empty, because an empty copy_ means "read in place".
    SourceRows(const BitmapDataCore& source, const SRECT& area, bool sameBitmap) : source_(source), area_(area) {
        size_t width = size_t(area.xmax - area.xmin);
        if (!sameBitmap && source.sharesPixels()) {
            view_ = BitmapSourceView::fromPixelBuffer(source.sharedBuffer(), PixelAccess::Read);
            if (view_.isValid())
                return;
            // No usable view: the constructor goes on, and row() reads the source's own rows.
            view_.release();
        }
        if (!sameBitmap)
            return;
        // The copy is packed to the area's width, so row() finds row y at (y - ymin) * width.
        copy_.resize(width * size_t(area.ymax - area.ymin));
        for (int32_t y = area.ymin; y < area.ymax; ++y)
            std::memcpy(&copy_[size_t(y - area.ymin) * width], source.row(y) + area.xmin, width * 4);
    }
    // Whether rows are converted into the caller's scratch (of the area's
    // width) rather than read where they are.
    bool needsScratch() const { return view_.isValid(); }
    // The pixels of the area's row y (absolute), from its left edge; valid
    // until the scratch is used again. Rows may be asked for from several
    // threads at once, each with its own scratch.
    const uint32_t* row(int32_t y, uint32_t* scratch) const {
        if (view_.isValid())
            return view_.row32(y, area_.xmin, area_.xmax - area_.xmin, scratch);
        if (copy_.empty())
            return source_.row(y) + area_.xmin;
        return &copy_[size_t(y - area_.ymin) * size_t(area_.xmax - area_.xmin)];
    }

private:
    // Held by reference: the source must outlive this object and keep its pixels in place while
    // rows are being read.
    const BitmapDataCore& source_;
    SRECT area_;
    std::vector<uint32_t> copy_;
    BitmapSourceView view_;
};

// Runs visit(destPixel, sourcePixel) over the registered areas.
template <class Visit>
bool forRegisteredPixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect,
                         int32_t pointX, int32_t pointY, Visit&& visit) {
    // Pixels are visited one after another on the calling thread, so a visitor may keep a running
    // total, as threshold does. Returns false, with nothing visited, if either bitmap is invalid
    // or the clipped area is empty.
    if (!dest.isValid() || !source.isValid())
        return false;
    SRECT s, d;
    if (!clipCopyRects(source.width(), source.height(), dest.width(), dest.height(), sourceRect, pointX, pointY, &s,
                      &d))
        return false;
    // Built before the first write, so a bitmap copied onto itself is read as it was.
    SourceRows rows(source, s, &dest == &source);
    int32_t width = s.xmax - s.xmin;
    std::vector<uint32_t> scratch(rows.needsScratch() ? size_t(width) : 0);
    for (int32_t y = 0; y < s.ymax - s.ymin; ++y) {
        const uint32_t* in = rows.row(s.ymin + y, scratch.data());
        uint32_t* out = dest.row(d.ymin + y) + d.xmin;
        for (int32_t x = 0; x < width; ++x)
            visit(out[x], in[x]);
    }
    return true;
}

}  // namespace

// Example: {-5, 20, 3, 40} in a 10 by 10 bitmap becomes {0, 10, 3, 10}. A rectangle wholly outside
// would come out inverted and is turned into the empty one.
SRECT clipToBitmap(const SRECT& rect, int32_t width, int32_t height) {
    if (rect.isEmpty())
        return SRECT::empty();
    SRECT r{std::max(rect.xmin, 0), std::min(rect.xmax, width), std::max(rect.ymin, 0), std::min(rect.ymax, height)};
    if (r.xmax <= r.xmin || r.ymax <= r.ymin)
        return SRECT::empty();
    return r;
}

namespace {

// One copy, its rows done in bands (rows relative to the source clip).
struct CopyJob {
    // The bands share this by pointer and only read it. It lives on copyPixels' stack, so no band
    // may still be running when that returns.
    BitmapDataCore* dest;
    const SourceRows* rows;
    const BitmapDataCore* alpha;
    SRECT s, d;
    // Added to an absolute source coordinate, these give the alpha bitmap's coordinate. They are
    // 64-bit because the script's offsets may lie anywhere in the int range.
    int64_t alphaShiftX, alphaShiftY;
    bool opaqueDest;
    CopyAlpha mode;
};

// Bands write separate destination rows and read the source through const SourceRows, so they need
// no lock between them.
void copyRows(void* data, int32_t firstRow, int32_t endRow) {
    const CopyJob& job = *static_cast<const CopyJob*>(data);
    const SRECT& s = job.s;
    const BitmapDataCore* alpha = job.alpha;
    int32_t width = s.xmax - s.xmin;
    // Each band converts shared rows into its own scratch.
    std::vector<uint32_t> scratch(job.rows->needsScratch() ? size_t(width) : 0);
    for (int32_t y = firstRow; y < endRow; ++y) {
        const uint32_t* in = job.rows->row(s.ymin + y, scratch.data());
        uint32_t* out = job.dest->row(job.d.ymin + y) + job.d.xmin;
        int64_t ay = s.ymin + y + job.alphaShiftY;
        // A row outside the alpha bitmap leaves alphaRow null, and its pixels get factor 0, as do
        // columns outside. Merging then leaves the destination as it was, while a plain copy
        // clears it, to black if it is opaque.
        const uint32_t* alphaRow = alpha && ay >= 0 && ay < alpha->height() ? alpha->row(int32_t(ay)) : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = in[x];
            if (alpha) {
                int64_t ax = s.xmin + x + job.alphaShiftX;
                uint32_t factor = alphaRow && ax >= 0 && ax < alpha->width() ? alphaRow[ax] >> 24 : 0;
                pixel = scalePixel(pixel, factor);
            }
            uint32_t result = job.mode == CopyAlpha::Merge ? over(pixel, out[x]) : pixel;
            // Alpha is forced only after blending, so an opaque destination keeps alpha 255 even
            // where a translucent pixel was copied without merging.
            out[x] = job.opaqueDest ? (result | 0xFF000000u) : result;
        }
    }
}

}  // namespace

SRECT copyPixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                 int32_t pointY, const BitmapDataCore* alpha, int32_t alphaX, int32_t alphaY, CopyAlpha mode) {
    return copyPixels(dest, source, sourceRect, pointX, pointY, alpha, alphaX, alphaY, mode, pixelBandPool());
}

SRECT copyPixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                 int32_t pointY, const BitmapDataCore* alpha, int32_t alphaX, int32_t alphaY, CopyAlpha mode,
                 BackgroundThreadPool* pool, int32_t* bandsRun) {
    // Set before the early returns, so a copy that does nothing reports 0 bands.
    if (bandsRun)
        *bandsRun = 0;
    if (!dest.isValid() || !source.isValid())
        return SRECT::empty();
    SRECT s, d;
    if (!clipCopyRects(source.width(), source.height(), dest.width(), dest.height(), sourceRect, pointX, pointY, &s,
                      &d))
        return SRECT::empty();
    // An invalid alpha bitmap counts as none given: the pixels are copied with their own alpha
    // rather than masked out.
    if (alpha && !alpha->isValid())
        alpha = nullptr;
    // The alpha source lines up with the unclipped source rectangle.
    int64_t alphaShiftX = int64_t(alphaX) - std::min(sourceRect.xmin, sourceRect.xmax);
    // Example: a rectangle starting at y = -10 with alphaY 0 gives a shift of 10, so source row 0,
    // the first to survive clipping, reads alpha row 10. Taking the smaller edge allows for a
    // rectangle whose edges are swapped.
    int64_t alphaShiftY = int64_t(alphaY) - std::min(sourceRect.ymin, sourceRect.ymax);
    // When source and dest are one bitmap, the copy is complete before any band starts, so the
    // order in which bands write does not matter.
    SourceRows rows(source, s, &dest == &source);
    CopyJob job{&dest, &rows, alpha, s, d, alphaShiftX, alphaShiftY, !dest.transparent(), mode};
    // Large copies share their rows with the background threads.
    int64_t pixels = int64_t(s.xmax - s.xmin) * (s.ymax - s.ymin);
    // Copies of kCopyBandMinPixels pixels or fewer get no pool.
    RowBandResult bands = runRowBands(pixels > kCopyBandMinPixels ? pool : nullptr, kTaskPixelCopyBand,
                                      s.ymax - s.ymin, kMaxCopyBandWorkers, ClaimScope::All, 1, copyRows, &job);
    if (bandsRun)
        *bandsRun = bands.bands;
    // The destination area after clipping, which is the part that was written.
    return d;
}

void applyColorTransform(BitmapDataCore& core, const SRECT& rect, const SCXFORM& t) {
    if (!core.isValid())
        return;
    SRECT r = clipToBitmap(rect, core.width(), core.height());
    if (r.isEmpty())
        return;
    bool transparent = core.transparent();
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        uint32_t* row = core.row(y);
        for (int32_t x = r.xmin; x < r.xmax; ++x) {
            // The offsets apply to the plain colour, so a premultiplied pixel is converted first.
            // Opaque words need no conversion.
            uint32_t p = transparent ? unpremultiplyPixel(row[x]) : row[x];
            // Multipliers are in 1/256 steps, 256 leaving the channel unchanged. Example: red 200,
            // multiplier 128, offset 30 gives 100 + 30 = 130. A negative multiplier is allowed:
            // 100 at -256 with offset 255 gives 155. Clamping happens once, after the offset.
            uint32_t red = clampByte((int32_t(channelOf(p, 16)) * t.redMultiplier >> 8) + t.redOffset);
            uint32_t green = clampByte((int32_t(channelOf(p, 8)) * t.greenMultiplier >> 8) + t.greenOffset);
            uint32_t blue = clampByte((int32_t(channelOf(p, 0)) * t.blueMultiplier >> 8) + t.blueOffset);
            uint32_t rgb = 0xFF000000u | red << 16 | green << 8 | blue;
            // The alpha terms of the transform count for transparent bitmaps only; an opaque one
            // keeps 255.
            if (transparent) {
                uint32_t a = clampByte((int32_t(channelOf(p, 24)) * t.alphaMultiplier >> 8) + t.alphaOffset);
                row[x] = premultiplyPixel(rgb, a);
            } else {
                row[x] = rgb;
            }
        }
    }
}

// The word is written as it is: the caller passes it in stored form, premultiplied for a
// transparent bitmap and with alpha 255 for an opaque one.
void fillSurfaceRect(BitmapDataCore& core, const SRECT& rect, uint32_t stored) {
    if (!core.isValid())
        return;
    SRECT r = clipToBitmap(rect, core.width(), core.height());
    if (r.isEmpty())
        return;
    for (int32_t y = r.ymin; y < r.ymax; ++y)
        std::fill(core.row(y) + r.xmin, core.row(y) + r.xmax, stored);
}

void copyChannel(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                 int32_t pointY, uint32_t sourceChannel, uint32_t destChannel) {
    // An unknown source code reads 0; an unknown destination code changes no
    // channel. Either way every pixel of the area is written back (so a
    // transparent destination goes through the premultiplication rounding).
    int from = shiftOfChannel(sourceChannel), to = shiftOfChannel(destChannel);
    bool sourceAlpha = source.transparent(), destAlpha = dest.transparent();
    forRegisteredPixels(dest, source, sourceRect, pointX, pointY, [&](uint32_t& out, uint32_t in) {
        uint32_t s = sourceAlpha ? unpremultiplyPixel(in) : in;
        uint32_t d = destAlpha ? unpremultiplyPixel(out) : out;
        // Example: red into blue (codes 1 and 4) with s = 0xFF123456 and d = 0xFFAABBCC gives
        // 0xFFAABB12. Writing to the alpha of an opaque destination has no effect, since the store
        // below sets it back to 255.
        if (to >= 0)
            d = (d & ~(0xFFu << to)) | ((from >= 0 ? channelOf(s, from) : 0) << to);
        out = destAlpha ? premultiplyColor(d) : (d | 0xFF000000u);
    });
}

void mergeBitmaps(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                  int32_t pointY, const uint32_t multipliers[4]) {
    // multipliers: red, green, blue, alpha, taken as they come (a script's
    // uint): (m * s + (256 - m) * d) >> 8 in 32-bit arithmetic that wraps,
    // keeping the low byte. Only bits 8 to 15 of the sum survive, so the
    // wrap and the shift's sign give the same byte as exact arithmetic.
    const int shifts[4] = {16, 8, 0, 24};
    bool sourceAlpha = source.transparent(), destAlpha = dest.transparent();
    forRegisteredPixels(dest, source, sourceRect, pointX, pointY, [&](uint32_t& out, uint32_t in) {
        uint32_t s = sourceAlpha ? unpremultiplyPixel(in) : in;
        uint32_t d = destAlpha ? unpremultiplyPixel(out) : out;
        uint32_t r = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t m = multipliers[i];
            // Example: m = 128 with s = 200 and d = 100 gives 38400 >> 8 = 150; m = 256 gives s
            // exactly and m = 0 gives d. Beyond 256 the result wraps instead of saturating: m =
            // 512 gives 300, stored as 44.
            uint32_t sum = channelOf(s, shifts[i]) * m + channelOf(d, shifts[i]) * (256u - m);
            r |= ((sum >> 8) & 0xFF) << shifts[i];
        }
        out = destAlpha ? premultiplyColor(r) : (r | 0xFF000000u);
    });
}

void paletteMapTo(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                int32_t pointY, const int32_t* const tables[4]) {
    // The tables come in this order: red, green, blue, alpha. One that is not null needs 256
    // entries, since it is indexed by a whole channel byte.
    const int shifts[4] = {16, 8, 0, 24};
    bool sourceAlpha = source.transparent(), destAlpha = dest.transparent();
    forRegisteredPixels(dest, source, sourceRect, pointX, pointY, [&](uint32_t& out, uint32_t in) {
        uint32_t s = sourceAlpha ? unpremultiplyPixel(in) : in;
        uint32_t r = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t c = channelOf(s, shifts[i]);
            // Entries are full 32-bit words and are added, not combined by OR, so one table may
            // feed several channels and overlapping values carry: 0x80 and 0x90 both in blue make
            // 0x110, which adds 1 to green. A null table passes its channel through.
            r += tables[i] ? uint32_t(tables[i][c]) : c << shifts[i];
        }
        out = destAlpha ? premultiplyColor(r) : (r | 0xFF000000u);
    });
}

uint32_t threshold(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                   int32_t pointY, int32_t operation, uint32_t thresholdValue, uint32_t storedColor, uint32_t mask,
                   CopySource copySource) {
    uint32_t count = 0;
    // The mask is applied to both sides, so threshold bits outside it have no influence.
    uint32_t limit = thresholdValue & mask;
    forRegisteredPixels(dest, source, sourceRect, pointX, pointY, [&](uint32_t& out, uint32_t in) {
        uint32_t v = in & mask;
        bool match = false;
        // Words compare as unsigned numbers with alpha in the top byte, then red, green and blue,
        // so under a full mask alpha decides first. An unknown operation matches nothing, which
        // leaves a count of 0.
        switch (operation) {
            case kBelow: match = v < limit; break;
            case kAbove: match = v > limit; break;
            case kEqual: match = v == limit; break;
            case kNotEqual: match = v != limit; break;
            case kAtMost: match = v <= limit; break;
            case kAtLeast: match = v >= limit; break;
            default: break;
        }
        if (match) {
            out = storedColor;
            // Counts matches inside the clipped area, including pixels that already had the
            // colour.
            ++count;
        } else if (copySource == CopySource::Yes) {
            out = in;
        }
    });
    return count;
}

// The seed is taken unsigned: 0 and 1 start at 1, and everything from
// 2^31 - 2 up (every negative seed among them) at 2^31 - 2, the top of the
// generator's range.
LehmerRandom::LehmerRandom(int32_t seed) : state_(int32_t(std::clamp(uint32_t(seed), 1u, 0x7ffffffeu))) {}

uint32_t LehmerRandom::next() {
    // Schrage's method: 16807 * state mod (2^31 - 1) without overflow.
    int32_t hi = state_ / 127773, lo = state_ % 127773;
    // 127773 and 2836 are the quotient and remainder of 2^31 - 1 divided by 16807, which keeps
    // both products within 32 bits. Example: state 127773 has hi = 1 and lo = 0, so t = -2836, and
    // adding the modulus gives 2147480811, which is 16807 * 127773. The state stays within 1 to
    // 2^31 - 2.
    int32_t t = 16807 * lo - 2836 * hi;
    if (t <= 0)
        t += 2147483647;
    state_ = t;
    return uint32_t(t);
}

void noise(BitmapDataCore& core, int32_t seed, uint32_t low, uint32_t high, uint32_t channels, Grey grey) {
    if (!core.isValid())
        return;
    // hi is raised to at least lo, so range is never 0 and the remainder below is defined.
    // Example: low 300 and high 10 both become 255, with a range of 1.
    uint32_t lo = std::min(low, 255u);
    uint32_t hi = std::min(std::max(high, lo), 255u);
    uint32_t range = hi - lo + 1;
    LehmerRandom random(seed);
    bool transparent = core.transparent();
    // Each call advances the generator by one step, so the order of calls (rows from the top, then
    // red, green, blue, alpha) decides the picture a seed gives.
    auto value = [&] { return lo + random.next() % range; };
    for (int32_t y = 0; y < core.height(); ++y) {
        uint32_t* row = core.row(y);
        for (int32_t x = 0; x < core.width(); ++x) {
            uint32_t r = 0, g = 0, b = 0;
            // Grey draws one value for the three colours and ignores their channel bits. Otherwise
            // an unselected channel stays 0 and draws nothing, which shifts the numbers the later
            // channels get.
            if (grey == Grey::Yes) {
                r = g = b = value();
            } else {
                if (channels & 1)
                    r = value();
                if (channels & 2)
                    g = value();
                if (channels & 4)
                    b = value();
            }
            // An opaque bitmap draws no alpha value, so with bit 8 set the same seed gives it
            // other colours than a transparent one.
            uint32_t a = (channels & 8) && transparent ? value() : 255;
            uint32_t color = 0xFF000000u | r << 16 | g << 8 | b;
            row[x] = transparent ? premultiplyPixel(color, a) : color;
        }
    }
}

void scrollSurfacePixels(BitmapDataCore& core, int32_t dx, int32_t dy) {
    if (!core.isValid())
        return;
    int64_t w = core.width(), h = core.height();
    // A move by the full width or height leaves no pixel in view, so the bitmap stays as it is.
    // Past this check the offsets are smaller than the bitmap, so negating them cannot overflow.
    if (dx <= -w || dx >= w || dy <= -h || dy >= h)
        return;
    // Example: width 10 and dx 3 move 7 pixels, columns 0 to 6 going to 3 to 9. Columns 0 to 2
    // keep their old pixels; nothing clears the strip left behind.
    int32_t width = int32_t(w - (dx < 0 ? -int64_t(dx) : dx));
    int32_t fromX = dx < 0 ? -dx : 0, toX = dx < 0 ? 0 : dx;
    auto moveRow = [&](int32_t from, int32_t to) {
        // With dy 0 both ranges lie in the same row and overlap, hence memmove.
        std::memmove(core.row(to) + toX, core.row(from) + fromX, size_t(width) * 4);
    };
    // Moving down goes from the bottom row up, and moving up or sideways from the top down, so
    // that a row is read before it is overwritten.
    if (dy > 0) {
        for (int32_t y = int32_t(h) - 1; y >= dy; --y)
            moveRow(y - dy, y);
    } else {
        for (int32_t y = 0; y < h + dy; ++y)
            moveRow(y - dy, y);
    }
}

SRECT floodFill(BitmapDataCore& core, int32_t x, int32_t y, uint32_t storedColor) {
    if (!core.isValid() || x < 0 || y < 0 || x >= core.width() || y >= core.height())
        return SRECT::empty();
    uint32_t target = core.row(y)[x];
    // Needed for the loop to end: with equal colours, filled pixels would still match the target
    // and be pushed again without end.
    if (target == storedColor)
        return SRECT::empty();
    SRECT changed{x, x + 1, y, y + 1};
    std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        uint32_t* row = core.row(sy);
        // A start point may have been filled since it was pushed, through another run that reached
        // it.
        if (row[sx] != target)
            continue;
        // The run is widened in both directions from the start point, so a start may be any pixel
        // of its run.
        int32_t left = sx, right = sx;
        while (left > 0 && row[left - 1] == target)
            --left;
        while (right + 1 < core.width() && row[right + 1] == target)
            ++right;
        std::fill(row + left, row + right + 1, storedColor);
        changed = {std::min(changed.xmin, left), std::max(changed.xmax, right + 1), std::min(changed.ymin, sy),
                   std::max(changed.ymax, sy + 1)};
        // Only the rows directly above and below are searched, between the run's own ends, so the
        // fill does not cross diagonal gaps.
        for (int32_t ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= core.height())
                continue;
            const uint32_t* next = core.row(ny);
            for (int32_t i = left; i <= right; ++i) {
                // Pushes just the first pixel of each matching stretch. Example: under a run from
                // 2 to 6 with matches at 2, 3 and 5, it pushes 2 and 5.
                if (next[i] == target && (i == left || next[i - 1] != target))
                    stack.push_back({i, ny});
            }
        }
    }
    return changed;
}

SRECT colorBounds(const BitmapDataCore& core, uint32_t mask, uint32_t storedColor, FindColor find) {
    if (!core.isValid())
        return SRECT::empty();
    // Colour bits outside the mask are dropped so they cannot prevent a match. With mask 0 every
    // pixel matches.
    uint32_t wanted = storedColor & mask;
    int32_t xmin = INT32_MAX, xmax = -1, ymin = INT32_MAX, ymax = -1;
    for (int32_t y = 0; y < core.height(); ++y) {
        const uint32_t* row = core.row(y);
        for (int32_t x = 0; x < core.width(); ++x) {
            bool equal = (row[x] & mask) == wanted;
            // FindColor::Yes bounds the pixels that match, the other choice those that do not.
            if (equal != (find == FindColor::Yes))
                continue;
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
    }
    // xmax keeps its starting -1 when no pixel qualified.
    if (xmax < 0)
        return SRECT::empty();
    // The upper edges are exclusive: a single hit at (3, 4) gives {3, 4, 4, 5}.
    return {xmin, xmax + 1, ymin, ymax + 1};
}

BitmapDataCore* differenceOf(const BitmapDataCore& a, const BitmapDataCore& b, bool* failed) {
    *failed = false;
    // Stays null, with *failed false, when the bitmaps are equal. Both must be valid and b at
    // least as large as a, as the loops run over a's size unchecked. A returned bitmap is the
    // caller's to release.
    BitmapDataCore* difference = nullptr;
    for (int32_t y = 0; y < a.height(); ++y) {
        const uint32_t* ra = a.row(y);
        const uint32_t* rb = b.row(y);
        for (int32_t x = 0; x < a.width(); ++x) {
            // Opaque words compare with alpha 255 (they store it anyway).
            if (ra[x] == rb[x])
                continue;
            // Created at the first differing pixel, so comparing equal bitmaps allocates nothing.
            if (!difference) {
                difference = new BitmapDataCore();
                if (!difference->construct(a.width(), a.height(), true, 0)) {
                    difference->release();
                    *failed = true;
                    return nullptr;
                }
            }
            uint32_t p = a.scriptColor(ra[x]), q = b.scriptColor(rb[x]);
            uint32_t result;
            if ((p & 0xFFFFFF) != (q & 0xFFFFFF)) {
                // Differences wrap within a byte: 0x10 - 0x20 gives 0xF0. An alpha difference does
                // not show here, as the result is opaque whenever the colours differ.
                uint32_t r = (((p >> 16) & 0xFF) - ((q >> 16) & 0xFF)) & 0xFF;
                uint32_t g = (((p >> 8) & 0xFF) - ((q >> 8) & 0xFF)) & 0xFF;
                uint32_t bl = ((p & 0xFF) - (q & 0xFF)) & 0xFF;
                result = 0xFF000000u | r << 16 | g << 8 | bl;
            } else {
                // Same colour, so alpha differs: 0x80 against 0xFF gives 0x81, stored with white
                // as 0x81FFFFFF.
                result = ((((p >> 24) - (q >> 24)) & 0xFF) << 24) | 0xFFFFFF;
            }
            difference->setPixel32(x, y, result);
        }
    }
    return difference;
}

}  // namespace tuvo
