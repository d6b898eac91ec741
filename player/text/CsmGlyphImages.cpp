/*
 * Turns a character of a face into a positioned, cached glyph image. A request is first rounded to
 * a coarse size and position, then looked up among the finished images; on a miss the normalized
 * outline is found or built, placed, rasterized and stored. Caches, font alignments and reference
 * counts are shared through the settings registry and touched only under the cache lock. Each
 * image handed out carries a reference that the caller gives back through release().
 */
#include "player/text/CsmGlyphImages.h"

#include <cmath>
#include <mutex>

#include "player/text/DistanceFieldRasterizer.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/FontAlignment.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

namespace {

// Outlines are kept unhinted at 1024 units per em.
constexpr float kHintSize = 1024;
// Images larger than this (pixels, either way) are not drawn.
constexpr int32_t kLargestImage = 1023;

// Converts to 16.16 fixed point, rounding to nearest; negatives keep their two's complement bits,
// so -0.5 gives 0xFFFF8000.
uint32_t fixedWord(double v) { return uint32_t(int32_t(std::lrint(v * 65536.0))); }

}  // namespace

// Reads the data as little-endian 16-bit halves built from single bytes, so the hash does not
// depend on the machine's byte order or on alignment. A length of 0 returns 0 without reading
// data.
uint32_t fontHashBytes(const uint8_t* data, size_t length) {
    uint32_t h = uint32_t(length);
    auto unit = [&](size_t at) { return uint32_t(data[at] | data[at + 1] << 8); };
    size_t at = 0;
    for (; at + 4 <= length; at += 4) {
        h += unit(at);
        uint32_t t = (unit(at + 2) << 11) ^ h;
        h = (h << 16) ^ t;
        h += h >> 11;
    }
    switch (length - at) {
        case 3:
            h += unit(at);
            h ^= h << 16;
            h ^= uint32_t(data[at + 2]) << 18;
            h += h >> 11;
            break;
        case 2:
            h += unit(at);
            h ^= h << 11;
            h += h >> 17;
            break;
        case 1:
            h += data[at];
            h ^= h << 10;
            h += h >> 1;
            break;
        default:
            break;
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    return h;
}

// Accepts lines up to 256 pixels and matrices that are only rotation, scale and mirror. The matrix
// is split into an angle and two lengths, rebuilt and compared, which exposes shear: a = 1, b = 0,
// c = 0.5, d = 1 rebuilds c as 0, off by 32768 where 256 is allowed. NaN fails the comparisons and
// is refused.
bool glyphImagesFit(double a, double b, double c, double d, double tallestLinePx) {
    if (!(tallestLinePx * 20 <= 5120))
        return false;
    double fa = a * 65536, fb = b * 65536, fc = c * 65536, fd = d * 65536;
    double xs = std::hypot(fa, fb), ys = std::hypot(fc, fd);
    if (xs == 0 || ys == 0)
        return false;
    // A mirror keeps its rotation on the x axis and flips y.
    if (fa * fd - fb * fc < 0)
        ys = -ys;
    double r = std::atan2(fb, fa);
    double tolerance = std::max(16.0, std::min(std::fabs(xs), std::fabs(ys)) / 256);
    return std::fabs(xs * std::cos(r) - fa) <= tolerance && std::fabs(xs * std::sin(r) - fb) <= tolerance &&
           std::fabs(-ys * std::sin(r) - fc) <= tolerance && std::fabs(ys * std::cos(r) - fd) <= tolerance;
}

CsmGlyphImages::CsmGlyphImages(const CsmTextSettings& settings, uint32_t swfVersion, const CsmFontList* movieTables)
    : settings_(settings), swfVersion_(swfVersion), movieTables_(movieTables) {
    // Settings a script left as NaN move nothing.
    if (!std::isfinite(settings_.thickness))
        settings_.thickness = 0;
    if (!std::isfinite(settings_.sharpness))
        settings_.sharpness = 0;
}

// Replaces the top byte of each pixel with the number of empty pixels that follow before the next
// non-empty one, or 255 when none does. Top bytes 0, 0, 9, 0 become 1, 0, 0, 255. The original
// values are lost, so this must run exactly once per image.
void markEmptyRuns(GlyphImage& image) {
    if (image.format != 1)
        return;
    for (int32_t r = 0; r < image.height; ++r) {
        uint32_t counter = 255;
        for (int32_t c = int32_t(image.width) - 1; c >= 0; --c) {
            uint8_t& top = image.pixels[(size_t(r) * image.width + size_t(c)) * 4 + 3];
            if (top == 0) {
                top = uint8_t(counter);
                counter = std::min<uint32_t>(counter + 1, 255);
            } else {
                top = 0;
                counter = 0;
            }
        }
    }
}

CsmPlacedGlyph CsmGlyphImages::glyph(const CsmFace& face, uint32_t codePoint, double sizePx, double x, double y,
                                      uint32_t color, bool subpixel, double rotation) {
    CsmPlacedGlyph out;
    CsmSettingsRegistry& registry = CsmSettingsRegistry::instance();
    CsmGlyphCaches& caches = registry.glyphCaches();
    // Quarter-pixel steps let nearby sizes share images: 12.3 becomes 12.25. Sizes of 0.125 or
    // less round to 0 and are refused below, as is NaN.
    float sizeQ = float(std::rint(sizePx * 4) / 4);
    if ((!face.face && !face.embedded) || !(sizeQ > 0) || sizeQ > 4096 || !std::isfinite(x) || !std::isfinite(y))
        return out;
    int32_t gridFit = settings_.effectiveGridFitType(registry);
    if (!std::isfinite(rotation) || (gridFit != CsmTextSettings::kGridNone && std::fabs(rotation) < 0.001))
        rotation = 0;
    // Turned glyphs are neither fitted nor sub-pixel.
    if (rotation != 0) {
        gridFit = CsmTextSettings::kGridNone;
        subpixel = false;
    }
    // Positions snap to an eighth of a pixel across (pixel fitting) or a
    // half, and to whole (fitted) or half pixels down.
    x = gridFit == CsmTextSettings::kGridPixel ? std::rint(8 * x) / 8 : std::rint(2 * x) / 2;
    y = gridFit != CsmTextSettings::kGridNone ? std::rint(y) : std::rint(2 * y) / 2;

    // The cutoffs of the font's table at this size, for light or dark text.
    int32_t colorType = csmColorTypeOf(color & 0xFFFFFF);
    const CsmRecord *lower = nullptr, *upper = nullptr;
    registry.findRecords(movieTables_, face.name, face.style, colorType, sizeQ, &lower, &upper);
    if (!lower && !upper)
        registry.findRecords(movieTables_, face.name, face.style, 1 - colorType, sizeQ, &lower, &upper);
    CsmRecord cutoffs = computeCsmCutoffs(settings_, lower, upper, sizeQ);

    // Held until return, because the cache lookups yield bare pointers that another thread's
    // ageing could otherwise evict during use.
    std::lock_guard<std::mutex> hold(caches.lock());
    uint32_t stamp = caches.clock;
    // Only the fraction of the position enters the key, so one image serves every whole-pixel
    // offset. With y flipped to point up, y = 3.5 gives iy = -4 and a fraction of 0.5.
    int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(-y));
    uint32_t fx = fixedWord(x - ix) & 0xFFFF, fy = fixedWord(-y - iy) & 0xFFFF;
    uint32_t fit = uint32_t(gridFit) & 0xFF;
    uint32_t mode = subpixel ? 1 : 0;
    // Whatever changes the pixels must be in this key. The colour counts only through the cutoffs
    // chosen for it.
    uint32_t imageKey[CsmGlyphCaches::kImageKeyWords] = {
        (fit << 8 | mode) & 0xFFFF,  // the display mode and the grid fit, byte-swapped
        face.hash,
        codePoint,
        fx << 16 | fy,
        fixedWord(sizeQ),
        fixedWord(1),
        fixedWord(1),
        fixedWord(cutoffs.finalInside),
        fixedWord(cutoffs.finalOutside),
        swfVersion_ << 16 | (swfVersion_ & 0xFFFF),
        0,
        fixedWord(float(rotation)),
    };
    GlyphImage* image = caches.images().findImage(imageKey, GlyphDataTouch::Use, stamp);
    if (!image) {
        uint32_t outlineKey[CsmGlyphCaches::kOutlineKeyWords] = {face.hash, codePoint, fixedWord(kHintSize)};
        const NormalizedOutline* normalized = caches.outlines().findOutline(outlineKey, GlyphDataTouch::Use, stamp);
        if (!normalized) {
            auto outlineOf = [&](uint32_t code) {
                return face.embedded ? face.embedded->csmOutlineOf(code) : outlines_.outlineOf(face.face, code);
            };
            std::unique_ptr<CsmGlyphOutline> outline = outlineOf(codePoint);
            if (!outline || outline->elements.size() < 2)
                return out;
            // The font is measured on its first glyph, each glyph on its
            // own first use.
            std::unique_ptr<FontAlignment>& alignment = caches.alignments[face.hash];
            if (!alignment)
                alignment = analyzeFont(outlineOf);
            analyzeGlyph(alignment.get(), *outline);
            std::unique_ptr<NormalizedOutline> made = normalizeOutline(outline.get());
            if (!made)
                return out;
            // Taken before the move, which passes on ownership but leaves the outline at the same
            // address.
            const NormalizedOutline* kept = made.get();
            if (caches.outlines().insertOutline(outlineKey, std::move(made), stamp))
                return out;  // larger than the whole budget
            normalized = kept;
        }
        GlyphPlacementRequest request;
        request.originX = float(x);
        request.originY = float(-y);
        request.size = sizeQ;
        request.gridFit = uint32_t(gridFit);
        request.outsideCutoff = cutoffs.finalOutside;
        request.insideCutoff = cutoffs.finalInside;
        request.rotation = float(rotation);
        request.rotationCenterX = request.originX;
        request.rotationCenterY = request.originY;
        if (subpixel)
            request.layout = kLayoutAcrossRgb;
        PlacedGlyph placed =
            placeGlyph(*normalized, request, swfVersion_ >= 9 ? SampleOrigin::PixelCenter : SampleOrigin::PixelCorner);
        if (placed.placement.width > kLargestImage || placed.placement.height > kLargestImage ||
            placed.placement.width == 0 || placed.placement.height == 0)
            return out;
        std::unique_ptr<GlyphImage> made = GlyphImage::create(subpixel ? 1 : 0, placed.placement.width,
                                                              placed.placement.height, CsmGlyphCaches::kImageKeyWords);
        rasterizeGlyph(normalized, placed.params, *made);
        markEmptyRuns(*made);
        made->extra[2] = uint32_t(placed.placement.phase);
        // Where the image lies from the whole pixel of the origin.
        made->extra[0] = uint32_t(placed.placement.left - ix);
        // Offsets may be negative and are stored as wrapped unsigned values: a top one row below
        // iy is kept as 0xFFFFFFFF and read back as -1 through the int32_t cast.
        made->extra[1] = uint32_t(placed.placement.top - iy);
        image = made.release();
        // On success the cache owns the image; on refusal it is still ours to delete.
        if (!caches.images().insertImage(imageKey, image, stamp)) {
            delete image;
            return out;
        }
    }
    // Counted for new and cached images alike while the lock is held, since the caller goes on
    // using the image after it is dropped.
    image->references += 1;
    out.image = image;
    out.left = ix + int32_t(image->extra[0]);
    // Image rows count up from y-up row `top`; target rows count down.
    out.bottomRow = -(iy + int32_t(image->extra[1])) - 1;
    out.phase = int32_t(image->extra[2]);
    return out;
}

void CsmGlyphImages::release(CsmPlacedGlyph& placed) {
    if (!placed.image)
        return;
    std::lock_guard<std::mutex> hold(CsmSettingsRegistry::instance().glyphCaches().lock());
    releaseGlyphImage(placed.image);
    // Cleared so that a second release of the same glyph returns early and does not drop a
    // reference twice.
    placed.image = nullptr;
}

}  // namespace tuvo
