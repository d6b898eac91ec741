#include "player/fontengine/GlyphScaler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/TrueTypeHinter.h"

namespace tuvo {

namespace {

bool outOfRange(int32_t v, int32_t limit) {
    // |v| - 1 > limit - 1 in 32-bit arithmetic: 0 passes, INT32_MIN fails.
    int32_t m = v < 0 ? int32_t(0u - uint32_t(v)) : v;
    return int32_t(uint32_t(m) - 1u) > limit - 1;
}

bool transformInRange(const GlyphTransform& t) {
    const int32_t scaleLimit = 2000 << 16;
    const int32_t moveLimit = 24000 << 16;
    return !outOfRange(t.a, scaleLimit) && !outOfRange(t.b, scaleLimit) && !outOfRange(t.c, scaleLimit) &&
           !outOfRange(t.d, scaleLimit) && !outOfRange(t.tx, moveLimit) && !outOfRange(t.ty, moveLimit);
}

// Splits the transform into an axis-aligned scale with skew, applied before
// hinting, and a rotation R applied after it.
void decompose(GlyphScaler* s, const GlyphTransform& t, int32_t factor) {
    if (s->haveCache && s->cachedA == t.a && s->cachedB == t.b && s->cachedC == t.c && s->cachedD == t.d &&
        s->cachedFactor == factor)
        return;
    s->haveCache = true;
    s->cachedA = t.a;
    s->cachedB = t.b;
    s->cachedC = t.c;
    s->cachedD = t.d;
    s->cachedFactor = factor;
    const int32_t one = kFixedOne;
    if (t.b != 0 && t.a != 0) {
        int64_t sum = int64_t(t.a) * t.a + int64_t(t.b) * t.b;
        s->sx = sqrtWide(sum);
        s->skew = divWide((int64_t(t.a) * t.c + int64_t(t.b) * t.d) >> 16, s->sx);
        s->sy = divWide((int64_t(t.a) * t.d - int64_t(t.b) * t.c) >> 16, s->sx);
        s->r00 = fixedDiv(t.a, s->sx);
        s->r01 = fixedDiv(t.b, s->sx);
        s->r10 = -s->r01;
        s->r11 = s->r00;
    } else if (t.b != 0) {
        s->sx = t.b;
        s->skew = t.d;
        s->sy = -t.c;
        s->r00 = 0;
        s->r01 = one;
        s->r10 = -one;
        s->r11 = 0;
    } else {
        s->sx = t.a;
        s->skew = t.c;
        s->sy = t.d;
        s->r00 = one;
        s->r01 = 0;
        s->r10 = 0;
        s->r11 = one;
    }
    if (s->sy < 0) {
        s->sy = -s->sy;
        s->r10 = -s->r10;
        s->r11 = -s->r11;
    }
    if (s->sx < 0) {
        s->sx = -s->sx;
        s->skew = -s->skew;
        s->r00 = -s->r00;
        s->r01 = -s->r01;
    }
    if (factor > 1) {
        s->r00 *= factor;
        s->r10 *= factor;
    }
    if (s->isCff) {
        // The CFF font matrix (2.30) followed by (sx, 0, skew, sy).
        Matrix2x3 m = {s->cff->fontMatrix[0], s->cff->fontMatrix[1], s->cff->fontMatrix[2],
                       s->cff->fontMatrix[3], 0,                      0};
        Matrix2x3 k = {s->sx, 0, s->skew, s->sy, 0, 0};
        Matrix2x3 r;
        composeMatrix30(&r, m, k);
        s->glyphScaleX = r.m00;
        s->glyphSkew = r.m10;
        s->glyphScaleY = r.m11;
    }
}


void toDevice(const GlyphScaler* s, int32_t u, int32_t v, int32_t tx, int32_t ty, int32_t* x, int32_t* y) {
    *x = saturate32(int64_t(fixedMul(s->r00, u)) + fixedMul(s->r10, v) + tx);
    *y = saturate32(int64_t(fixedMul(s->r01, u)) + fixedMul(s->r11, v) + ty);
}

// How much a TrueType stem of the given width (thousandths of an em, 16.16)
// is darkened at ppem (16.16), in thousandths of an em: thin stems at small
// sizes gain the most, and from about 2.3 pixels on nothing is added.
int32_t trueTypeDarkening(int32_t ppem, int32_t stem) {
    int32_t p = fixedMul(stem, ppem);  // thousandths of a pixel
    if (p < (500 << 16)) return fixedDiv(300 << 16, ppem);
    if (p < (1000 << 16)) return fixedDiv(350 << 16, ppem) - fixedMul(6554, stem);
    if ((p >> 16) <= 1666) return fixedDiv(250 << 16, ppem);
    if ((p >> 16) <= 2332) return fixedDiv(875 << 16, ppem) - fixedMul(24576, stem);
    return 0;
}

// The emboldening and darkening amounts of a TrueType glyph at the scaler's
// size, in pixels, and the mono threshold that keeps darkened stems.
void setupTrueTypeDarkening(GlyphScaler* s) {
    const int32_t ppem = s->sy;
    const int32_t ppemFloor = ppem > (4 << 16) ? ppem : (4 << 16);
    int32_t upem = int32_t(FontFile::unitsPerEm(s->font));
    if (upem == 0) upem = 1000;
    const bool darkening = (s->flags & kScaleDarken) != 0;
    const int32_t perMille = fixedDiv(1000 << 16, upem << 16);  // font units to thousandths
    int32_t c = s->emboldenX << 16;
    int32_t onePixel = fixedDiv(upem << 16, ppemFloor);
    if (c > 0 && c < onePixel) c = onePixel;
    int32_t darkenX = c == 0 && darkening ? trueTypeDarkening(ppemFloor, s->weightStem) : 0;
    darkenX = int32_t((int64_t(darkenX) + fixedMul(c, perMille)) / 2);
    int32_t eY = fixedMul(s->emboldenY << 16, perMille) / 2;
    int32_t darkenY = darkening && s->emboldenY == 0 ? trueTypeDarkening(ppemFloor, 110 << 16) / 2 : eY;
    int32_t stemPixels = fixedMul(s->weightStem + darkenX, ppem) / 1000;
    int32_t threshold = int32_t((int64_t(255) * stemPixels / 2 + kFixedOne / 2) >> 16);
    s->monoThreshold = threshold < 128 ? threshold : 128;
    s->darkenX = fixedMul(darkenX, ppem) / 1000;
    s->darkenY = fixedMul(darkenY, ppem) / 1000;
}

// Glyph points beyond 16384 pixels (26.6) are refused: no legitimate glyph
// is that large, and the device conversion has no room beyond it.
constexpr int32_t kMaxGlyphCoordinate26 = 16384 * 64;

// Gray and LCD output hint in the oversampled mode, with x as the
// oversampled axis (the smaller factor of each pair is 1); mono output
// hints to whole pixels.
TrueTypeHintMode hintModeOf(const GlyphScaler* s) {
    if (s->renderMode == kRenderGray) return {kHintOversampled, 8, 1, 0};
    if (s->renderMode == kRenderLcd) return {kHintOversampled, 6, 1, 0};
    return {kHintWholePixels, 1, 1, 0};
}

// Loads, scales (and hints) a TrueType glyph and sends it to the sink.
// The advance (16.16, before the translation) comes back in advanceX/Y.
void runTrueType(GlyphScaler* s, int32_t* err, uint32_t glyph, int32_t tx, int32_t ty, PathSink* sink,
                 int32_t* advanceX, int32_t* advanceY) {
    TrueTypeScaler* tt = &s->trueType;
    // A transformation that cannot be set, and a glyph that cannot be
    // selected, end the build as its other failures do.
    int32_t answer = TrueTypeScaler::newTransformation(tt, s->sx, s->skew, s->sy, hintModeOf(s)) ? kScalerTrueTypeLoadFailed : 0;
    if (!answer) {
        auto hinting = (s->flags & kScaleHint) ? TrueTypeScaler::Hinting::On : TrueTypeScaler::Hinting::Off;
        answer = TrueTypeScaler::newGlyph(tt, glyph, hinting) ? kLoadReadFailed : 0;
    }
    int32_t options = kLoadWholePixelBolding | kLoadMayRetry | (tt->hint ? kLoadHinting : 0);
    int32_t factor = 1;
    TrueTypeBuild load = {};
    while (!answer) {
        answer = buildTrueTypeOutline(tt, options, factor, &s->points, &load);
        if (answer == kLoadWantsUnhinted) {
            // Hinting is off for this glyph; the next one takes it from the
            // flags again.
            answer = TrueTypeScaler::newGlyph(tt, glyph, TrueTypeScaler::Hinting::Off) ? kLoadReadFailed : 0;
            options &= ~kLoadHinting;
        } else if (answer == kLoadWantsLargerScale) {
            if (s->retryCount != -1) s->retryCount++;
            options = 0;
            factor = kRetryFactor;
            answer = 0;
        } else {
            break;
        }
    }
    if (answer == kLoadFailed)
        recordEngineError(err, kScalerTrueTypeGlyphFailed);
    else if (answer == kLoadReadFailed)
        recordEngineError(err, kScalerTrueTypeReadFailed);
    else if (answer)
        recordEngineError(err, kScalerTrueTypeLoadFailed);
    if (*err) return;
    GlyphPoints& p = s->points;
    uint64_t n = p.x.count;
    int32_t* xs = p.x.items<int32_t>();
    int32_t* ys = p.y.items<int32_t>();
    int32_t originX26 = load.originX26, advance26 = load.advance26;
    if (std::abs(int64_t(advance26)) > kMaxGlyphCoordinate26) advance26 = 0;
    setupTrueTypeDarkening(s);
    int32_t boldY = s->darkenY;
    // Hinted heights stay on the pixel grid: the vertical growth (twice
    // the amount) is rounded down to whole pixels.
    if (load.hinted && (options & kLoadWholePixelBolding) && factor == 1) boldY = ((2 * boldY) & ~0xFFFF) / 2;
    const bool embolden = s->darkenX || boldY;
    const bool reshape = s->skew != 0 || tt->hintScaleX != s->sx;
    const bool upright = s->r01 == 0 && s->r10 == 0 && s->r00 == kFixedOne && s->r11 == kFixedOne;
    // A glyph fitted to whole pixels stays on them: its translation is
    // rounded too.
    if (load.hinted && hintModeOf(s).renderMode == kHintWholePixels) {
        tx = int32_t((int64_t(tx) + 0x8000) & ~int64_t(0xFFFF));
        ty = int32_t((int64_t(ty) + 0x8000) & ~int64_t(0xFFFF));
    }
    // An upright glyph that is neither emboldened nor reshaped takes its
    // translation in the same pass (toDevice's products by one and zero
    // are exact); any other takes it after those steps.
    const bool translateNow = upright && !embolden && !reshape;
    const int64_t addX = translateNow ? tx : 0, addY = translateNow ? ty : 0;
    // 26.6 to 16.16 at the scaler's own scale, with phantom point 1 at the
    // origin; emboldening works in this axis-aligned space, before the
    // rotation. A point out of range fails the glyph (the points are then
    // loaded again for the next one).
    // The factor (1 or kRetryFactor) divides 1024: one product per value.
    // The range check is gathered over the pass (no branch per point) and
    // fails the glyph after it: what the pass wrote is then never used.
    const int64_t unit = 1024 / factor;
    const uint64_t range = 2 * uint64_t(kMaxGlyphCoordinate26);
    uint64_t outside = 0;
    for (uint64_t i = 0; i < n; i++) {
        int64_t x = int64_t(xs[i]) - originX26, y = ys[i];
        outside |= uint64_t(uint64_t(x + kMaxGlyphCoordinate26) > range) | uint64_t(uint64_t(y + kMaxGlyphCoordinate26) > range);
        xs[i] = int32_t(std::clamp<int64_t>(x * unit + addX, INT32_MIN, INT32_MAX));
        ys[i] = int32_t(std::clamp<int64_t>(y * unit + addY, INT32_MIN, INT32_MAX));
    }
    if (outside) {
        recordEngineError(err, kGlyphTooLarge);
        return;
    }
    if (embolden) emboldenContours(xs, ys, p.contourEnds.items<int32_t>(), p.contourEnds.count, s->darkenX, boldY);
    // The rest of the transformation, on the hinted (and emboldened) points
    // at the axes' scales: x by sx over its hinting scale, and the skew.
    if (reshape) {
        int32_t xRatio = fixedDiv(s->sx, tt->hintScaleX);
        int32_t skewRatio = s->sy != 0 ? fixedDiv(s->skew, s->sy) : 0;
        for (uint64_t i = 0; i < n; i++)
            xs[i] = saturate32(int64_t(fixedMulSymmetric(xs[i], xRatio)) + fixedMulSymmetric(ys[i], skewRatio));
        advance26 = fixedMulSymmetric(advance26, xRatio);
    }
    if (!translateNow && upright) {
        for (uint64_t i = 0; i < n; i++) {
            xs[i] = int32_t(std::clamp<int64_t>(int64_t(xs[i]) + tx, INT32_MIN, INT32_MAX));
            ys[i] = int32_t(std::clamp<int64_t>(int64_t(ys[i]) + ty, INT32_MIN, INT32_MAX));
        }
    } else if (!upright) {
        for (uint64_t i = 0; i < n; i++) toDevice(s, xs[i], ys[i], tx, ty, &xs[i], &ys[i]);
    }
    emitQuadraticContours(sink, {xs, ys, p.onCurve.items<uint8_t>(), p.contourEnds.items<int32_t>(),
                                 p.contourEnds.count});
    int32_t w = int32_t(int64_t(advance26) * 1024 / factor);
    *advanceX = fixedMul(s->r00, w);
    *advanceY = fixedMul(s->r01, w);
}

// How much a CFF stem (font units, 16.16) is darkened at ppem, in font
// units, plus half the synthetic emboldening: emRatio (16.16) turns font
// units into thousandths of an em. Thin stems at small sizes gain the most.
int32_t cffDarkening(int32_t emRatio, int32_t ppem, int32_t stem, int32_t bolden, bool darkening) {
    if (emRatio <= 654) return 0;  // just under 0.01: no sensible em
    if (bolden == 0 && !darkening) return 0;
    int32_t d = 0;
    if (darkening) {
        int32_t width = fixedMul(saturate32(int64_t(stem) + bolden), emRatio);  // thousandths of an em
        int32_t p = fixedMul(width, ppem);                                       // thousandths of a pixel
        int32_t h;
        if (p < (500 << 16)) h = fixedDiv(400 << 16, ppem);
        else if (p < (1000 << 16)) h = fixedDiv(525 << 16, ppem) - width / 4;
        else if ((p >> 16) <= 1666) h = fixedDiv(275 << 16, ppem);
        else if ((p >> 16) <= 2332) h = fixedDiv(963 << 16, ppem) - fixedMul(27066, width);
        else h = 0;
        d = fixedDiv(h, 2 * emRatio);
    }
    return d + bolden / 2;
}

// The darkening offsets of CFF glyphs at the scaler's size, the blue zones
// that go with them, and the mono threshold that keeps darkened stems.
void setupCffDarkening(GlyphScaler* s) {
    const CffFont* f = s->cff;
    const bool darkening = (s->flags & kScaleDarken) != 0;
    const int32_t ppem = s->sy;
    const int32_t ppemFloor = ppem > (4 << 16) ? ppem : (4 << 16);
    // 1000 x the font matrix's scales (2.30), in 16.16.
    const int32_t emRatio = saturate32((int64_t(1000) * f->fontMatrix[0]) >> 14);
    const int32_t emRatioY = saturate32((int64_t(1000) * f->fontMatrix[3]) >> 14);
    int32_t stemX = f->stdVW > 0 ? f->stdVW : (emRatio > 0 ? fixedDiv(75 << 16, emRatio) : 0);
    int32_t darkenX;
    if (s->emboldenX <= 0) {
        darkenX = cffDarkening(emRatio, ppemFloor, stemX, 0, darkening);
    } else {
        int32_t upem = int32_t(FontFile::unitsPerEm(s->font));
        if (upem == 0) upem = 1000;
        int32_t c = s->emboldenX << 16, onePixel = fixedDiv(upem << 16, ppemFloor);
        if (c < onePixel) c = onePixel;
        darkenX = emRatio >= 655 ? c / 2 : 0;
    }
    int32_t stemY = 0;
    if (emRatioY > 0)
        stemY = fixedDiv((f->stdHW > 0 && 2 * int64_t(f->stdHW) < f->stdVW ? 75 : 110) << 16, emRatioY);
    int32_t darkenY = cffDarkening(emRatioY, ppemFloor, stemY, s->emboldenY << 16, darkening);
    s->cffDarkenX = darkenX;
    s->cffDarkenY = darkenY;
    s->cffDarken = darkenX != 0 || darkenY != 0;
    int32_t pxX = fixedMul(ppem, f->fontMatrix[0] >> 14), pxY = fixedMul(ppem, f->fontMatrix[3] >> 14);
    int32_t stemPxX = fixedMul(stemX + darkenX, pxX), stemPxY = fixedMul(stemY + darkenY, pxY);
    int32_t thinnest = stemPxX / 2 < stemPxY ? stemPxX / 2 : stemPxY;
    int32_t threshold = int32_t((int64_t(255) * thinnest + kFixedOne / 2) >> 16);
    s->monoThreshold = threshold < 128 ? threshold : 128;
}

// Whether a CFF outline goes to the sink as drawn or with its winding reversed.
enum class Winding : uint8_t { AsDrawn, Reversed };

void runCff(GlyphScaler* s, int32_t* err, uint32_t glyph, int32_t tx, int32_t ty, PathSink* sink,
            int32_t* advanceX, int32_t* advanceY, int32_t missingCode, Winding winding) {
    if (glyph >= s->cff->glyphCount()) glyph = 0;
    if (s->cff->selectFontDict(glyph)) s->haveCache = false;
    decompose(s, {s->cachedA, s->cachedB, s->cachedC, s->cachedD, 0, 0}, s->cachedFactor);
    CffRange range;
    std::memset(&range, 0, sizeof(range));
    if (s->cff->openCharstring(glyph, &range)) {
        recordEngineError(err, missingCode);
        return;
    }
    CffGlyphPath path;
    std::memset(&path, 0, sizeof(path));
    path.sink = sink;
    path.err = err;
    path.xScale = s->glyphScaleX;
    path.skew = s->glyphSkew;
    path.yScale = s->glyphScaleY;
    path.r00 = s->r00;
    path.r01 = s->r01;
    path.r10 = s->r10;
    path.r11 = s->r11;
    path.tx = tx;
    path.ty = ty;
    setupCffDarkening(s);
    path.darken = s->cffDarken;
    path.reverseWinding = winding == Winding::Reversed;
    path.xOffset = s->cffDarkenX;
    path.yOffset = s->cffDarkenY;
    path.miterLimit = 2 * (std::abs(s->cffDarkenX) > std::abs(s->cffDarkenY) ? std::abs(s->cffDarkenX)
                                                                             : std::abs(s->cffDarkenY));
    if (s->flags & kScaleHint) {
        BlueZones::build(&s->blueZones, s->cff, s->glyphScaleY, s->font->ascender, s->font->descender,
                         int32_t(FontFile::unitsPerEm(s->font)), s->cffDarkenY, (s->flags & kScaleDarken) != 0);
        for (HintMap* m : {&s->currentMap, &s->initialMap, &s->firstMap}) {
            m->count = 0;
            m->lastIndex = 0;
            m->valid = false;
            m->scale = s->glyphScaleY;
            m->hinted = true;
        }
        s->hintMask = {};
        path.current = &s->currentMap;
        path.initial = &s->initialMap;
        path.first = &s->firstMap;
        path.mask = &s->hintMask;
        path.zones = &s->blueZones;
    }
    int32_t width = 0;
    runCharstring(s->cff, err, &range, &path, &width);
    range.close();
    int32_t w = fixedMul(s->glyphScaleX, width);
    *advanceX = fixedMul(s->r00, w);
    *advanceY = fixedMul(s->r01, w);
}

void failOutline(GlyphOutline* out, const GlyphTransform& t) {
    out->xMin = out->yMin = out->xMax = out->yMax = 0;
    out->wordCount = 0;
    out->contourCount = out->lineCount = out->quadCount = out->cubicCount = 0;
    out->advanceX = t.tx;
    out->advanceY = t.ty;
}

void failBitmap(GlyphBitmap* out, const GlyphTransform& t) {
    out->width = out->height = out->originX = out->originY = out->pitch = 0;
    out->advanceX = t.tx;
    out->advanceY = t.ty;
}

void lcdFilterRow(uint8_t* row, int32_t n, bool light) {
    // In place: each output needs the inputs on both sides, so a small
    // window of originals is carried along.
    int32_t p2 = 0, p1 = 0;
    for (int32_t j = 0; j < n; j++) {
        int32_t c = row[j];
        int32_t n1 = j + 1 < n ? row[j + 1] : 0;
        int32_t n2 = j + 2 < n ? row[j + 2] : 0;
        int32_t v = light ? (2 * (p1 + c + n1) + 3) / 6 : (p2 + 11 * p1 + 12 * c + 11 * n1 + n2 + 18) / 36;
        p2 = p1;
        p1 = c;
        row[j] = uint8_t(v > 255 ? 255 : v);
    }
}

}  // namespace

GlyphScaler* GlyphScaler::create(const EngineAllocator* allocator, int32_t* err, FontFile* font,
                                 const EngineAllocator* bufferAllocator, int32_t renderMode, int32_t flags) {
    if (*err) return nullptr;
    auto* s = static_cast<GlyphScaler*>(engineAllocateZeroed(allocator, sizeof(GlyphScaler)));
    if (!s) {
        recordEngineError(err, kScalerNoMemory);
        return nullptr;
    }
    s->allocator = allocator;
    s->bufferAllocator = bufferAllocator;
    s->font = font;
    s->isCff = FontFile::hasCffOutlines(font);
    s->monoThreshold = 128;
    s->emboldenX = FontFile::boldAdvanceExtra(font);
    s->emboldenY = FontFile::boldStrength(font);
    setRenderMode(s, &s->errorWord, renderMode);
    setFlags(s, &s->errorWord, flags);
    OutlineRecorder::init(&s->recorder, allocator, &s->errorWord);
    ScanConverter::init(&s->converter, allocator, &s->errorWord);
    GlyphPoints::init(&s->points, allocator, &s->errorWord);
    if (s->isCff) {
        s->cff = CffFont::create(allocator, &s->errorWord, font->cff);
    } else if (!font->locaIndex) {
        recordEngineError(&s->errorWord, kScalerNoOutlineKind);
    } else if (!font->maxp) {
        recordEngineError(&s->errorWord, kScalerMaxpMissing);
    } else if (font->maxp->length() != 32 || font->maxp->readU32(&s->errorWord, 0) != 0x00010000) {
        recordEngineError(&s->errorWord, kScalerMaxpBad);
    } else {
        for (int i = 0; i < 14; i++) s->maxp[i] = uint16_t(font->maxp->readU16(&s->errorWord, 4 + 2 * i));
        int32_t weight = FontFile::weightClass(font);
        s->weightStem = (weight >= 50 && weight <= 350 ? 50 : (weight >= 650 && weight <= 950 ? 110 : 75)) << 16;
        // A font the TrueType scaler cannot open (units or counts out of
        // its range) fails every request with the setup error.
        if (!s->errorWord) s->trueTypeUsable = TrueTypeScaler::openFont(&s->trueType, allocator, font, s->maxp) == 0;
    }
    if (s->errorWord) {
        recordEngineError(err, s->errorWord);
        destroy(s);
        return nullptr;
    }
    return s;
}

void GlyphScaler::destroy(GlyphScaler* s) {
    if (!s) return;
    CffFont::destroy(s->cff);
    TrueTypeScaler::close(&s->trueType);
    OutlineRecorder::release(&s->recorder);
    ScanConverter::release(&s->converter);
    GlyphPoints::release(&s->points);
    engineFree(s->allocator, s);
}

void GlyphScaler::setRenderMode(GlyphScaler* s, int32_t* err, int32_t mode) {
    if (mode < 0 || mode > 2) {
        recordEngineError(err, kScalerBadRenderMode);
        return;
    }
    s->renderMode = mode;
}

void GlyphScaler::setFlags(GlyphScaler* s, int32_t* err, int32_t flags) {
    if (flags < 0 || flags > 15) {
        recordEngineError(err, kScalerBadFlags);
        return;
    }
    s->flags = flags;
}

void GlyphScaler::setOutlineForm(GlyphScaler* s, int32_t* err, int32_t form) {
    if (form < 0 || form > 3) {
        recordEngineError(err, kScalerBadForm);
        return;
    }
    s->outlineForm = form;
}

uint32_t GlyphScaler::glyphCount(const GlyphScaler* s) {
    return s->isCff ? s->cff->glyphCount() : s->maxp[0];
}

void GlyphScaler::getOutline(GlyphScaler* s, int32_t* err, uint32_t glyph, const GlyphTransform& t,
                             GlyphOutline* out) {
    s->errorWord = 0;
    int32_t* own = &s->errorWord;
    if (!transformInRange(t)) {
        recordEngineError(err, kScalerTransformRange);
        failOutline(out, t);
        return;
    }
    if (!s->isCff && !s->trueTypeUsable) recordEngineError(own, kScalerTrueTypeSetupFailed);
    if (!s->isCff && glyph >= s->maxp[0]) recordEngineError(own, kTrueTypeGlyphIndex);
    decompose(s, t, 1);
    int32_t form = s->outlineForm == kOutlineNative ? (s->isCff ? kOutlineCubic : kOutlineQuadratic) : s->outlineForm;
    OutlineRecorder::begin(&s->recorder, out, form);
    int32_t ax = 0, ay = 0;
    if (!*own) {
        if (s->isCff) {
            runCff(s, own, glyph, t.tx, t.ty, &s->recorder.sink, &ax, &ay, kScalerCharstringMissing, Winding::AsDrawn);
            // Darkening offsets assume counterclockwise outer contours; a
            // glyph that runs the other way is drawn again with them turned.
            if (!*own && s->cffDarken && s->recorder.sink.windingMomentum < 0) {
                OutlineRecorder::begin(&s->recorder, out, form);
                runCff(s, own, glyph, t.tx, t.ty, &s->recorder.sink, &ax, &ay, kScalerCharstringMissing, Winding::Reversed);
            }
        } else {
            runTrueType(s, own, glyph, t.tx, t.ty, &s->recorder.sink, &ax, &ay);
        }
    }
    if (!*own) OutlineRecorder::finish(&s->recorder, s->bufferAllocator, out);
    if (*own) {
        recordEngineError(err, *own);
        failOutline(out, t);
        return;
    }
    if (s->recorder.sink.boxIsEmpty()) {
        out->xMin = out->yMin = out->xMax = out->yMax = 0;
    } else {
        out->xMin = s->recorder.sink.xMin;
        out->yMin = s->recorder.sink.yMin;
        out->xMax = s->recorder.sink.xMax;
        out->yMax = s->recorder.sink.yMax;
    }
    out->advanceX = t.tx + ax;
    out->advanceY = t.ty + ay;
}

void GlyphScaler::getBitmap(GlyphScaler* s, int32_t* err, uint32_t glyph, const GlyphTransform& t,
                            GlyphBitmap* out) {
    s->errorWord = 0;
    int32_t* own = &s->errorWord;
    if (!transformInRange(t)) {
        recordEngineError(err, kScalerTransformRange);
        failBitmap(out, t);
        return;
    }
    if (!s->isCff && !s->trueTypeUsable) recordEngineError(own, kScalerTrueTypeSetupFailed);
    if (!s->isCff && glyph >= s->maxp[0]) recordEngineError(own, kTrueTypeGlyphIndex);
    int32_t factor = s->renderMode == kRenderLcd ? 3 : 1;
    decompose(s, t, factor);
    // Only the fractional part of the translation reaches the rasterizer;
    // the integer part moves the origin.
    int32_t fracX = (t.tx & 0xFFFF) * factor, fracY = t.ty & 0xFFFF;
    ScanConverter* c = &s->converter;
    ScanConverter::reset(c);
    int32_t ax = 0, ay = 0;
    if (!*own) {
        if (s->isCff) {
            runCff(s, own, glyph, fracX, fracY, &c->sink, &ax, &ay, kScalerCharstringMissingBitmap, Winding::AsDrawn);
            if (!*own && s->cffDarken && c->sink.windingMomentum < 0) {
                ScanConverter::reset(c);
                runCff(s, own, glyph, fracX, fracY, &c->sink, &ax, &ay, kScalerCharstringMissingBitmap, Winding::Reversed);
            }
        }
        else runTrueType(s, own, glyph, fracX, fracY, &c->sink, &ax, &ay);
    }
    ScanConverter::finish(c);
    if (s->renderMode == kRenderLcd && c->x1 > c->x0) {
        int32_t margin = (s->flags & kScaleLightLcdFilter) ? 1 : 2;
        c->x0 = floorToMultipleOf3(c->x0 - margin);
        c->x1 = ceilToMultipleOf3(c->x1 + margin);
    }
    uint64_t bytes = ScanConverter::bytesNeeded(c);
    if (!*own && bytes > out->capacity) {
        auto* grown = static_cast<uint8_t*>(engineReallocate(s->bufferAllocator, out->pixels, bytes));
        if (!grown) recordEngineError(own, s->isCff ? kScalerBitmapCannotGrow : kScalerTrueTypeBitmapCannotGrow);
        else {
            out->pixels = grown;
            out->capacity = bytes;
        }
    }
    int32_t width = c->x1 - c->x0, height = c->y1 - c->y0;
    if (!*own && bytes) ScanConverter::render(c, out->pixels, out->capacity, width);
    if (*own) {
        recordEngineError(err, *own);
        failBitmap(out, t);
        return;
    }
    out->width = width;
    out->height = height;
    out->pitch = width;
    out->originX = c->x0;
    out->originY = c->y0;
    if (s->renderMode == kRenderLcd) {
        if (!(s->flags & kScaleNoLcdFilter))
            for (int32_t r = 0; r < height; r++)
                lcdFilterRow(out->pixels + uint64_t(r) * uint64_t(width), width,
                             (s->flags & kScaleLightLcdFilter) != 0);
        out->width = width / 3;
        out->originX = c->x0 / 3;
        ax = (ax + 2) / 3;
    }
    out->originX += t.tx >> 16;
    out->originY += t.ty >> 16;
    out->advanceX = ax + t.tx;
    out->advanceY = ay + t.ty;
    if (s->renderMode == kRenderMono) {
        int32_t pitch = (out->width + 7) / 8;
        for (int32_t r = 0; r < height; r++) {
            const uint8_t* src = out->pixels + uint64_t(r) * uint64_t(width);
            uint8_t* dst = out->pixels + uint64_t(r) * uint64_t(pitch);
            for (int32_t byte = 0; byte < pitch; byte++) {
                uint8_t bits = 0;
                for (int32_t k = 0; k < 8; k++) {
                    int32_t x = byte * 8 + k;
                    if (x < out->width && src[x] >= s->monoThreshold) bits |= uint8_t(0x80 >> k);
                }
                dst[byte] = bits;  // dst never overtakes src: pitch <= width
            }
        }
        out->pitch = pitch;
    } else if (s->renderMode == kRenderLcd) {
        out->pitch = width;
    }
}

}  // namespace tuvo
