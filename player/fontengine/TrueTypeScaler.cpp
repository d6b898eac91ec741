#include "player/fontengine/TrueTypeScaler.h"

#include <algorithm>
#include <cstdlib>

#include "player/fontengine/FixedPoint.h"

namespace tuvo {

namespace {

// Fits hinted x positions v back toward the unhinted ones u (26.6, n > 0
// points) with one scale and offset: the least-squares scale, kept within
// bounds that depend on the glyph's width, and an offset of at most a
// pixel. Oversampled hinting moves stems at a fine grid; this keeps the
// glyph's overall proportions.
void fitOversampledAxis(const int32_t* u, int32_t* v, int64_t n) {
    int64_t su = 0, sv = 0, suv = 0, suu = 0;
    int32_t lo = v[0], hi = v[0];
    for (int64_t i = 0; i < n; i++) {
        su += u[i];
        sv += v[i];
        suv += int64_t(u[i]) * v[i];
        suu += int64_t(u[i]) * u[i];
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
    int64_t cov = (suv - su * sv / n) >> 6;
    int64_t var = suu - su * su / n;
    int64_t s0 = cov != 0 ? var / cov : 64;
    int64_t w = (int64_t(hi) - lo) >> 6;
    int64_t f = w != 0 ? (int64_t(hi) - lo + 64) / w : 64;
    int64_t g = f < 72 ? f : 72;
    if (g >= s0) g = f == 0 ? s0 : std::max(4096 / g, s0);
    int64_t offset = (su - g * sv / 64) / n;
    offset = std::clamp<int64_t>(offset, -64, 64);
    for (int64_t i = 0; i < n; i++) v[i] = saturate32((g * v[i] >> 6) + offset);
}

// Whether a hinted glyph is complex enough for its size (its x path over
// ppem, against the option byte) to be hinted again at a larger scale.
bool wantsLargerScale(GlyphPoints& p, int32_t options, int32_t size) {
    const int32_t* xs = p.x.items<int32_t>();
    const int32_t* ends = p.contourEnds.items<int32_t>();
    int64_t path = 0, first = 0;
    for (uint64_t c = 0; c < p.contourEnds.count; c++) {
        int64_t last = ends[c];
        // Each step along the contour, then the one that closes it.
        if (last - first >= 1) {
            for (int64_t i = first; i < last; i++) path += std::llabs(int64_t(xs[i + 1]) - xs[i]);
            path += std::llabs(int64_t(xs[first]) - xs[last]);
        }
        first = last + 1;
    }
    int64_t q = path / (size > 0 ? size : 1);
    int64_t byte = std::min<int64_t>(255, (q + 2) >> 2);
    int64_t side = size > 6 ? size : 6;
    return (options & 0xFF) < byte * 256 / (side * side);
}

}  // namespace

int32_t TrueTypeScaler::openFont(TrueTypeScaler* t, const EngineAllocator* allocator, FontFile* font,
                                 const uint16_t maxp[14]) {
    close(t);
    t->font = font;
    std::copy(maxp, maxp + 14, t->maxp);
    t->unitsPerEm = FontFile::unitsPerEm(font);
    if (t->unitsPerEm < 16 || t->unitsPerEm > 16384) return kTrueTypeUnitsPerEm;
    // Point and contour counts the loader cannot index.
    if (maxp[1] > 0xFFF7 || maxp[3] > 0xFFF7 || maxp[2] >= 0x8000 || maxp[4] >= 0x8000) return kTrueTypeCountsOutOfRange;
    int32_t err = 0;
    t->limits = trueTypeLimitsOf(font, &err);
    if (err) return err;
    t->hinter = createTrueTypeHinter(allocator, &err, font, maxp);
    if (err) return err;
    t->state = kTrueTypeFontOpened;
    return 0;
}

void TrueTypeScaler::close(TrueTypeScaler* t) {
    destroyTrueTypeHinter(t->hinter);
    t->hinter = nullptr;
    t->state = 0;
}

int32_t TrueTypeScaler::newTransformation(TrueTypeScaler* t, int32_t sx, int32_t skew, int32_t sy,
                                          const TrueTypeHintMode& mode) {
    if (!(t->state & kTrueTypeFontOpened)) return kTrueTypeStageOrder;
    int32_t skewSize = skew == INT32_MIN ? INT32_MAX : std::abs(skew);
    int32_t hintScaleX = std::max(sx, skewSize);
    if (!(t->state & kTrueTypeTransformationSet) || hintScaleX != t->hintScaleX || sy != t->sy) {
        t->xScale = mulDivWide(hintScaleX, 64, int32_t(t->unitsPerEm));
        t->yScale = mulDivWide(sy, 64, int32_t(t->unitsPerEm));
    }
    t->sx = sx;
    t->skew = skew;
    t->sy = sy;
    t->hintScaleX = hintScaleX;
    t->mode = mode;
    t->state = kTrueTypeFontOpened | kTrueTypeTransformationSet;
    return 0;
}

int32_t TrueTypeScaler::newGlyph(TrueTypeScaler* t, uint32_t glyph, Hinting hinting) {
    const bool hint = hinting == Hinting::On;
    if ((t->state & (kTrueTypeFontOpened | kTrueTypeTransformationSet)) !=
        (kTrueTypeFontOpened | kTrueTypeTransformationSet))
        return kTrueTypeStageOrder;
    if (glyph >= t->maxp[0]) return kTrueTypeGlyphRange;
    t->glyph = glyph;
    t->hint = hint && t->hinter;
    t->state = kTrueTypeFontOpened | kTrueTypeTransformationSet | kTrueTypeGlyphSelected;
    return 0;
}

int32_t buildTrueTypeOutline(TrueTypeScaler* t, int32_t options, int32_t factor, GlyphPoints* points,
                             TrueTypeBuild* out) {
    const uint32_t needed = kTrueTypeFontOpened | kTrueTypeTransformationSet | kTrueTypeGlyphSelected;
    if ((t->state & needed) != needed) return kTrueTypeStageOrder;
    t->state |= kTrueTypeOutlineBuilt;
    FontFile* f = t->font;
    int32_t upem = int32_t(t->unitsPerEm);
    int32_t xScale = factor == 1 ? t->xScale : mulDivWide(t->hintScaleX, 64 * factor, upem);
    int32_t yScale = factor == 1 ? t->yScale : mulDivWide(t->sy, 64 * factor, upem);
    // The points are scaled while loading, element by element (and hinted
    // when asked), at the axes' scales.
    TrueTypeScaling scaling = {xScale, yScale, false, nullptr, nullptr};
    TrueTypeHintMode mode = t->mode;
    mode.variant = factor != 1 ? 1 : 0;
    int32_t err = 0;
    setTrueTypeHintSkewed(t->hinter, t->skew != 0);
    if (t->hint) prepareTrueTypeHinting(t->hinter, &err, &scaling, t->hintScaleX * factor, t->sy * factor, mode);
    loadTrueTypeGlyph(f, &err, t->glyph, t->limits, &scaling, points);
    if (err && scaling.hint) {
        // A glyph program that fails leaves the glyph unhinted.
        err = 0;
        scaling = {xScale, yScale, false, nullptr, nullptr};
        loadTrueTypeGlyph(f, &err, t->glyph, t->limits, &scaling, points);
    }
    // A read of the font's tables that failed, or the glyph's own damage.
    if (err) return engineErrorModule(err) == kTrueTypeModule ? kLoadFailed : kLoadReadFailed;
    GlyphPoints& p = *points;
    out->hinted = scaling.hint != nullptr;
    if (p.hinted) {
        out->originX26 = p.hintedOriginX;
        out->advance26 = p.hintedAdvanceEndX - p.hintedOriginX;
    } else if (scaling.hint) {
        // A hinted composite without a program of its own: its phantom
        // points are placed as a hinted glyph's are.
        out->originX26 = (fixedMulSymmetric(p.originX, xScale) + 32) & -64;
        out->advance26 = roundHintedAdvance(
            fixedMulSymmetric(p.advanceEndX, xScale) - fixedMulSymmetric(p.originX, xScale), mode.xFactor);
    } else {
        out->originX26 = fixedMulSymmetric(p.originX, xScale);
        out->advance26 = fixedMulSymmetric(p.advanceEndX, xScale) - out->originX26;
    }
    if (!scaling.hint || mode.renderMode != kHintOversampled) return 0;
    TrueTypeHintOutcome outcome = trueTypeHintOutcome(t->hinter);
    if ((options & kLoadHinting) && outcome.hadInstructions && !outcome.snappedWholePixels) return kLoadWantsUnhinted;
    uint64_t n = p.x.count;
    if (n > 0 && p.unhintedX.count == n) fitOversampledAxis(p.unhintedX.items<int32_t>(), p.x.items<int32_t>(), int64_t(n));
    int32_t size = (t->sy + 0x8000) >> 16;
    if ((options & kLoadMayRetry) && size <= kMaxRetrySize && wantsLargerScale(p, options, size))
        return kLoadWantsLargerScale;
    return 0;
}

}  // namespace tuvo
