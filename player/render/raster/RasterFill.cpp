/*
 * Turns paint descriptions (solid colours, bitmaps, gradients, shaders, projected bitmaps, glyphs)
 * into the three span procedures the scan converter calls. The setters first undo any earlier
 * build, then store the style in kind data; build later derives steps, offsets, colour tables and
 * ramps for one context, and releaseData gives back what build took. The kind decides how the kind
 * data pointer is read and freed, so the two change together in setKind. The colour transform
 * helpers above the class methods work on 16-bit-lane span pixels and are baked into colours,
 * gradient stops or lookup tables, depending on the kind.
 */
#include "player/render/raster/RasterFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/render/raster/BitmapFetchers.h"
#include "player/render/raster/FillSpans.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/RasterTables.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Must hold the whole 5-5-5 dither pattern that build copies in: 4 rows x 8 pixels x 2 bytes = 64.
constexpr int32_t kSolidDataBytes = 64;

// Runs no constructor: the type must be valid as all zero bytes, and its memory goes back through
// systemFree rather than delete. Kind data relies on the zeroing, since releaseData and
// freeKindData take a null pointer or a clear referenced flag to mean there is nothing to free.
template <typename T>
T* newZeroed() {
    return static_cast<T*>(systemMalloc(sizeof(T), SystemZero));
}

// A matrix coefficient as 16.16 whatever the matrix's mode.
int32_t fixedCoefficient(const SMATRIX& m, int32_t word) {
    // In float mode the word carries the bits of a float, so it is reinterpreted before scaling:
    // 1.5 becomes 98304. A fixed matrix already holds 16.16.
    if (!m.isFloat())
        return word;
    return rintToInt32(static_cast<double>(floatOfBits(word)) * 65536.0);
}

// Halves the linear part and the translation of a texel mapping.
void halveMatrix(SMATRIX& m) {
    // The translation is an integer in both modes, so it is shifted outside the branch. The shifts
    // round towards minus infinity: -3 becomes -2.
    if (m.isFloat())
        m.setFloats(m.af() * 0.5f, m.bf() * 0.5f, m.cf() * 0.5f, m.df() * 0.5f);
    else {
        m.a >>= 1;
        m.b >>= 1;
        m.c >>= 1;
        m.d >>= 1;
    }
    m.tx >>= 1;
    m.ty >>= 1;
}

void identityFixed(SMATRIX& m) { m = {kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed}; }

int32_t halfRounded(double v) { return rintToInt32(v * 0.5); }

}  // namespace

void makeChannelTable(int32_t multiplier, int32_t offset, uint8_t* table) {
    // The offset is raised to the multiplier's 8 fraction bits before the common shift. With
    // multiplier 128 and offset 10, entry 200 is (2560 + 25600) >> 8 = 110. Sums below 0 or above
    // 255 are clamped before narrowing, so they saturate instead of wrapping.
    for (int32_t i = 0; i < 256; ++i) {
        int32_t v = (offset * 256 + multiplier * i) >> 8;
        table[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
}

// Leaves the mode alone; makeColorTransformTables sets it afterwards, because the choice also
// depends on whether the fill is translucent.
void fillColorTransformTables(const SCXFORM& x, ColorTransformTables* out) {
    out->blueMultiplier = x.blueMultiplier;
    out->greenMultiplier = x.greenMultiplier;
    out->redMultiplier = x.redMultiplier;
    out->alphaMultiplier = x.alphaMultiplier;
    out->blueOffset = x.blueOffset;
    out->greenOffset = x.greenOffset;
    out->redOffset = x.redOffset;
    out->alphaOffset = x.alphaOffset;
    makeChannelTable(x.redMultiplier, x.redOffset, out->red);
    makeChannelTable(x.greenMultiplier, x.greenOffset, out->green);
    makeChannelTable(x.blueMultiplier, x.blueOffset, out->blue);
    makeChannelTable(x.alphaMultiplier, x.alphaOffset, out->alpha);
    // Fully transparent stays transparent whatever the offset.
    out->alpha[0] = 0;
}

void applyColorTables(const ColorTransformTables* t, SpanPixel* span, int32_t count) {
    // makeColorTransformTables returns null for a transform that changes nothing, so callers can
    // pass the pointer on unchecked.
    if (!t)
        return;
    if (t->mode == ColorTransformTables::kAlphaFade) {
        // Span pixels are premultiplied, so fading alpha means scaling colour and alpha alike,
        // four lanes in one multiplication. With multiplier 128 a lane of 200 becomes 100. A lane
        // of 255 times 256 is 65280 and still fits 16 bits, so for multipliers up to 256 no lane
        // carries into the next.
        uint64_t m = static_cast<uint16_t>(t->alphaMultiplier);
        for (int32_t i = 0; i < count; ++i)
            span[i] = pixelOfLanes(((lanesOf(span[i]) & kLaneMask) * m >> 8) & kLaneMask);
        return;
    }
    // Skips the division by alpha, which is right just for opaque pixels, whose premultiplied and
    // straight colours are the same.
    if (t->mode == ColorTransformTables::kLookup) {
        for (int32_t i = 0; i < count; ++i) {
            SpanPixel& p = span[i];
            p.blue = t->blue[p.blue & 0xff];
            p.green = t->green[p.green & 0xff];
            p.red = t->red[p.red & 0xff];
            p.alpha = t->alpha[p.alpha & 0xff];
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        SpanPixel& p = span[i];
        uint32_t alpha = p.alpha & 0xff;
        uint32_t a = t->alpha[alpha];
        // A premultiplied pixel without alpha must have no colour either, or compositing would
        // still add that colour to the destination.
        if (a == 0) {
            p = spanPixel(0, 0, 0, 0);
            continue;
        }
        // The tables expect straight colour, so a translucent pixel is divided by its old alpha
        // through the reciprocal table, looked up, and multiplied by the new alpha. The 0xffff
        // mask keeps the index within the 256 entries.
        if (alpha < 255) {
            uint32_t u = unpremultiplyTable[alpha];
            p.blue = static_cast<uint16_t>((a + 1) * t->blue[((p.blue * u) & 0xffff) >> 8] >> 8);
            p.green = static_cast<uint16_t>((a + 1) * t->green[((p.green * u) & 0xffff) >> 8] >> 8);
            p.red = static_cast<uint16_t>((a + 1) * t->red[((p.red * u) & 0xffff) >> 8] >> 8);
        } else {
            // At alpha 255 the colour is already straight, so the division is skipped. The factor
            // is a + 1 so that a new alpha of 255 leaves the looked-up value as it is (256 * v >>
            // 8); with a = 127 a value of 200 becomes 100.
            p.blue = static_cast<uint16_t>((a + 1) * t->blue[p.blue & 0xff] >> 8);
            p.green = static_cast<uint16_t>((a + 1) * t->green[p.green & 0xff] >> 8);
            p.red = static_cast<uint16_t>((a + 1) * t->red[p.red & 0xff] >> 8);
        }
        p.alpha = static_cast<uint16_t>(a);
    }
}

void compositeSpanOver(const SpanPixel* src, SpanPixel* dst, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Two pixels of four 16-bit lanes fill one register. An odd last pixel falls to the scalar
    // loop below, which also does the whole span where SSE2 is absent: 5 pixels take two rounds
    // here and one there.
    for (; i + 2 <= count; i += 2) {
        // The unaligned load lets a span start at any pixel, not just at a 16-byte boundary.
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Copies lane 3 of each pixel, its alpha, into all four lanes of that pixel, so that one
        // multiplication can weigh the whole destination pixel.
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), overLanesOfTwo(s, d, alpha));
    }
#endif
    for (; i < count; ++i)
        dst[i] = pixelOfLanes(overLanes(lanesOf(src[i]), lanesOf(dst[i])));
}

// Works on the lanes as given, without dividing by alpha. The setters therefore call it on
// straight colours, before they premultiply.
void applyTransformToSpan(const SCXFORM& transform, SpanPixel* span, int32_t count) {
    if (transform.isIdentity())
        return;
    for (int32_t i = 0; i < count; ++i) {
        Color16 c;
        c.blue = span[i].blue;
        c.green = span[i].green;
        c.red = span[i].red;
        c.alpha = span[i].alpha;
        transform.applyToSpan(&c, 1);
        span[i] = spanPixel(c.blue, c.green, c.red, c.alpha);
    }
}

// The colour tables of a fill's own colour transform, or null when it
// needs none.
ColorTransformTables* makeColorTransformTables(RasterContext* context, const SCXFORM* x, uint8_t translucent) {
    // A null result means the span procedures have no colour work to do, which is also a condition
    // for the direct and fast bitmap paths. Otherwise the caller owns the tables, and releaseData
    // frees them.
    if (!x || x->isIdentity())
        return nullptr;
    if (context->swfVersion >= 7 && x->isAlphaFadeOnly()) {
        // A multiplier of 256 is a factor of one, so the fade would change nothing and needs no
        // tables.
        if (static_cast<uint16_t>(x->alphaMultiplier) == 256)
            return nullptr;
        // The channel tables stay zero here: applyColorTables returns from its fade branch before
        // it reads any of them.
        auto* t = newZeroed<ColorTransformTables>();
        t->mode = ColorTransformTables::kAlphaFade;
        t->alphaMultiplier = x->alphaMultiplier;
        return t;
    }
    auto* t = newZeroed<ColorTransformTables>();
    fillColorTransformTables(*x, t);
    // Straight lookups need pixels that are opaque before and after. With a multiplier of at least
    // 256 and an offset of at least 0, table entry 255 is still 255, so an opaque fill stays
    // opaque. If alpha can fall, or the fill is translucent already, the colour has to be divided
    // and multiplied again.
    t->mode = (x->alphaMultiplier < 256 || x->alphaOffset < 0 || translucent) ? ColorTransformTables::kPremultiplied
                                                                               : ColorTransformTables::kLookup;
    return t;
}

// Leaves the fill's colour untouched. It is the per-pixel procedure of clip fills, which paint
// nothing themselves.
void noOpPixelColor(RasterFill*, int32_t) {}

namespace {

// The item size a fill takes from FixedMalloc: a multiple of the cache line,
// so that every item of its class starts one.
constexpr size_t kFixedFillBytes = 192;
// The aligned new and its matching delete must name the same alignment, so both take it from here.
constexpr size_t kCacheLine = 64;

// The storage operator new handed out on this thread and how, until the
// constructor that runs in it takes the note (the two run back to back on
// one thread; storage given to placement new is never noted).
struct FillStorageNote {
    void* storage = nullptr;
    uint8_t kind = RasterFill::kStorageOther;
};
// One note per thread, so fills made at the same time on two threads cannot take each other's
// storage kind.
thread_local FillStorageNote fillStorageNote;

// Takes the kind as an argument because the fill that recorded it has already been destroyed when
// this runs.
void freeFillStorage(void* p, uint8_t kind) {
    if (kind == RasterFill::kStorageFixed) {
        // Made in a heap that is gone: its pages went with it.
        if (gFixedMalloc)
            gFixedMalloc->free(p);
    } else {
        ::operator delete (p, std::align_val_t{kCacheLine});
    }
}

}  // namespace

void* RasterFill::operator new(size_t size) {
    static_assert(sizeof(RasterFill) <= kFixedFillBytes, "a fill must fit its FixedMalloc item");
    void* p = nullptr;
    uint8_t kind = kStorageAligned;
    // The size test matters for derived classes, which may be larger than one item; those go to
    // the aligned allocation.
    if (size <= kFixedFillBytes && gFixedMalloc) {
        p = gFixedMalloc->alloc(kFixedFillBytes, FixedMayFail);
        kind = kStorageFixed;
    }
    // Reached with null when there is no heap, when the size is too large, or when the heap
    // declined, which FixedMayFail permits. The kind is set back to aligned here, since the failed
    // attempt had changed it.
    if (!p) {
        p = ::operator new (size, std::align_val_t{kCacheLine});
        kind = kStorageAligned;
    }
    fillStorageNote = {p, kind};
    return p;
}

void RasterFill::operator delete(RasterFill* fill, std::destroying_delete_t) {
    // Has to be read before the destructor runs, since the field ends its life with the object. A
    // destroying delete must also call the destructor itself.
    uint8_t kind = fill->storage;
    fill->~RasterFill();
    freeFillStorage(fill, kind);
}

void RasterFill::operator delete(void* p) {
    uint8_t kind = fillStorageNote.storage == p ? fillStorageNote.kind : kStorageAligned;
    fillStorageNote = {};
    freeFillStorage(p, kind);
}

RasterFill::RasterFill(CloneSlots slots) {
    // The address must match, so a fill built in place or on the stack does not pick up a note
    // left for another address and keeps kStorageOther. The note is cleared once taken, so it
    // cannot apply to a later fill.
    if (fillStorageNote.storage == this) {
        storage = fillStorageNote.kind;
        fillStorageNote = {};
    }
    initRasterTables();
    installNoOpProcedures();
    if (slots == CloneSlots::Without)
        cloneFlag = kOwnerWithoutSlots;
}

// Skips initRasterTables. The clone flag is what makes the destructor and freeLayers leave alone
// data that belongs to the original fill.
RasterFill::RasterFill(CloneTag) {
    installNoOpProcedures();
    cloneFlag = kCloneOfFill;
}

RasterFill::~RasterFill() {
    // A clone owns none of what its pointers name; freeing it here would free it a second time
    // when the original goes.
    if (cloneFlag == kCloneOfFill)
        return;
    // The order matters: releaseData reads the kind data to unlock bitmaps and release ramps, so
    // it must come before freeKindData. freeLayers is still needed after it, because releaseData
    // returns early for a fill that was not built.
    releaseData();
    freeKindData();
    freeLayers();
}

// Keeps all three pointers callable from construction on, so the scan converter needs no null test
// for a fill that has not been built.
void RasterFill::installNoOpProcedures() {
    directWrite = noOpDirectWrite;
    spanSource = noOpSpanSource;
    pixelColor = erasePixel;
}

void* RasterFill::setKind(uint8_t newKind) {
    // Data of the same kind is handed back with its old contents, including the edge bounds. The
    // setters therefore overwrite each field they depend on.
    if (newKind == kind)
        return kindData;
    // Asking for erase twice does not lose the saved kind, because the second call has already
    // returned above.
    if (newKind == kFillErase)
        savedKind = kind;
    // Must run before kind changes: freeKindData uses the old kind to tell what the pointer is. It
    // also leaves the pointer null, which a solid fill relies on.
    freeKindData();
    kind = newKind;
    switch (newKind) {
    case kFillSolid:
        // Made by build where a target needs it (5-5-5 pixels).
        break;
    case kFillBitmap: {
        auto* d = newZeroed<BitmapFillData>();
        // A zeroed matrix would map every pixel to one texel, so the matrices and the transform
        // start as identities.
        identityFixed(d->matrix);
        identityFixed(d->texelMatrix);
        d->transform.setIdentity();
        kindData = d;
        break;
    }
    case kFillGradient:
        kindData = newZeroed<GradientFillData>();
        break;
    case kFillPerspective:
        kindData = newZeroed<PerspectiveFillData>();
        break;
    case kFillShader:
        kindData = newZeroed<ShaderFillData>();
        break;
    // Glyph kinds land here too; setGlyphs stores its source as the kind data afterwards.
    default:
        kindData = nullptr;
        break;
    }
    return kindData;
}

void RasterFill::freeKindData() {
    if (!kindData)
        return;
    switch (kind) {
    case kFillBitmap:
        // The bounds hang off the kind data, so they have to go first.
        if (bitmapData()->bounds)
            systemFree(bitmapData()->bounds);
        systemFree(kindData);
        break;
    case kFillGradient:
        if (gradientData()->bounds)
            systemFree(gradientData()->bounds);
        systemFree(kindData);
        break;
    // Glyph sources are C++ objects handed over by setGlyphs, so they are deleted, unlike the
    // zeroed blocks of the other kinds.
    case kFillGlyphsSubpixel:
    case kFillGlyphImages:
        delete glyphs();
        break;
    case kFillSolid:
    case kFillPerspective:
    case kFillShader:
        systemFree(kindData);
        break;
    default:
        break;
    }
    // Makes a second call harmless, such as setKind followed by the destructor.
    kindData = nullptr;
}

FillEdgeBounds* RasterFill::edgeBounds() {
    // Points at the bounds field of whichever data the kind has, so one piece of code below can
    // create the record for both. The record survives releaseData and goes with the kind data.
    FillEdgeBounds** slot = nullptr;
    if (kind == kFillBitmap && kindData)
        slot = &bitmapData()->bounds;
    else if (kind == kFillGradient && kindData)
        slot = &gradientData()->bounds;
    if (!slot)
        return nullptr;
    if (!*slot) {
        *slot = newZeroed<FillEdgeBounds>();
        (*slot)->edges = SRECT::empty();
        (*slot)->extra = SRECT::empty();
    }
    return *slot;
}

void RasterFill::setSolidColor(const SCXFORM* transform, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    // The old colour may already be baked into a target word or dither pattern, so the build is
    // undone before the colour changes.
    releaseData();
    if (kind != kFillSolid)
        setKind(kFillSolid);
    SpanPixel c = spanPixel(blue & 0xff, green & 0xff, red & 0xff, alpha & 0xff);
    if (transform && !transform->isIdentity())
        applyTransformToSpan(*transform, &c, 1);
    // Premultiplies after the transform, which needs straight colour. With alpha 128 a red of 255
    // becomes 129 * 255 >> 8 = 128. Alpha 255 is left out since its factor of 256 / 256 changes
    // nothing.
    if (c.alpha <= 254) {
        uint32_t a = c.alpha + 1u;
        c.blue = static_cast<uint16_t>(a * c.blue >> 8);
        c.green = static_cast<uint16_t>(a * c.green >> 8);
        c.red = static_cast<uint16_t>(a * c.red >> 8);
    }
    colour = c;
    // Judged by the transformed alpha, so an opaque colour faded by the transform is blended.
    blend = c.alpha < 255 ? kFillTranslucent : kFillOpaque;
}

void RasterFill::setBitmap(const SCXFORM* transform, RasterBitmap* bitmap, const SMATRIX& matrix, uint32_t bitmapFlags,
                           Smoothing smoothing) {
    releaseData();
    colour = spanPixel(0, 0, 0, 0);
    blend = kFillTranslucent;
    // A missing or empty bitmap becomes a solid fill of transparent black, so later steps can rely
    // on a width and height other than 0.
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) {
        setKind(kFillSolid);
        return;
    }
    auto* d = static_cast<BitmapFillData*>(setKind(kFillBitmap));
    // The bitmap is stored here without being locked; build pins it for the paint and releaseData
    // lets it go.
    d->bitmap = bitmap;
    d->matrix = matrix;
    d->flags = bitmapFlags | kBitmapFlagAlways | (smoothing == Smoothing::Off ? uint32_t(kBitmapNoSmoothing) : 0u);
    d->hasTransform = transform && !transform->isIdentity();
    if (d->hasTransform)
        d->transform = *transform;
    else
        d->transform.setIdentity();
    // Both tests ask whether alpha can drop below 255. An opaque result lets build choose a
    // procedure that overwrites the target instead of blending.
    bool translucent = bitmap->hasTransparency ||
                       (d->hasTransform && (d->transform.alphaMultiplier < 256 || d->transform.alphaOffset < 0));
    blend = translucent ? kFillTranslucent : kFillOpaque;
}

void RasterFill::setTexelMatrix(const SMATRIX& matrix, int32_t overrideX, int32_t overrideY) {
    // Ignored for other kinds, including a bitmap fill that setBitmap or build has turned into a
    // transparent solid one. Call it after setBitmap and before build, which works from its own
    // copy.
    if (kind != kFillBitmap || !kindData)
        return;
    BitmapFillData* d = bitmapData();
    d->texelMatrix = matrix;
    d->overrideX = overrideX;
    d->overrideY = overrideY;
}

void RasterFill::setGradient(const SCXFORM& transform, GradientShape shape, uint8_t mode, int32_t focal,
                             const SMATRIX& matrix, const GradientRecord& record) {
    releaseData();
    colour = spanPixel(0, 0, 255, 255);
    auto* d = static_cast<GradientFillData*>(setKind(kFillGradient));
    // Sign-extends the low 9 bits: 0x1F0 ^ 0x100 is 0x0F0, and less 0x100 that gives -16.
    int16_t focal9 = static_cast<int16_t>(((focal & 0x1ff) ^ 0x100) - 0x100);
    d->focal = focal9;
    d->mode = mode;
    bool radial = shape == GradientShape::Radial;
    // A focal ratio other than zero picks the focal selector even for a linear shape. A centred
    // radial gradient gets it too when its spread is not pad.
    if (focal9 != 0 || (radial && gradientModeSpread(mode) != kSpreadPad))
        d->selector = kGradientFocal;
    else
        d->selector = radial ? kGradientRadial : kGradientLinear;
    d->matrix = matrix;
    // The data may be left from an earlier gradient, so stops beyond the new count are cleared
    // rather than kept.
    std::memset(&d->record, 0, sizeof(d->record));
    d->record.count = std::min<uint8_t>(record.count, GradientRecord::kMaxStops);
    bool translucent = false;
    for (int i = 0; i < d->record.count; ++i) {
        d->record.ratios[i] = record.ratios[i];
        uint32_t c = record.colors[i];
        // The transform is applied to the stops, so the ramp is built from final colours and
        // painting a gradient needs no colour tables.
        if (!transform.isIdentity()) {
            SpanPixel p = pixelOfLanes(lanesOfWord(c));
            applyTransformToSpan(transform, &p, 1);
            c = wordOfLanes(lanesOf(p));
        }
        d->record.colors[i] = c;
        // One stop that is not opaque is enough to make the whole fill blend.
        if ((c >> 24) != 255)
            translucent = true;
    }
    blend = translucent ? kFillTranslucent : kFillOpaque;
}

void RasterFill::setShader(const SCXFORM* transform, const SMATRIX& matrix, RasterShader* program) {
    releaseData();
    auto* d = static_cast<ShaderFillData*>(setKind(kFillShader));
    d->shader = program;
    d->matrix = matrix;
    if (program)
        program->resetInputs();
    d->hasTransform = transform && !transform->isIdentity();
    if (d->hasTransform)
        d->transform = *transform;
    // Set whatever the transform says, as the alpha a shader yields is not known here.
    blend = kFillTranslucent;
}

void RasterFill::setPerspectiveBitmap(const SCXFORM* transform, RasterBitmap* bitmap, const float mapping[3][3],
                                      uint32_t bitmapFlags, Smoothing smoothing) {
    releaseData();
    colour = spanPixel(0, 0, 0, 0);
    blend = kFillTranslucent;
    auto* d = static_cast<PerspectiveFillData*>(setKind(kFillPerspective));
    d->bitmap = bitmap;
    d->flags = bitmapFlags | kBitmapFlagAlways | (smoothing == Smoothing::Off ? uint32_t(kBitmapNoSmoothing) : 0u);
    std::memcpy(d->m, mapping, sizeof(d->m));
    d->hasTransform = transform && !transform->isIdentity();
    if (d->hasTransform)
        d->transform = *transform;
    // Without a bitmap the kind stays perspective until build, which finds nothing to sample and
    // turns the fill transparent.
    if (bitmap) {
        // Clamping works in 16.16 texels and needs the last valid position: a width of 100 gives
        // 99 << 16. Repeating uses fractions of the size, so it keeps the plain width and height.
        if (d->flags & kBitmapClamp) {
            d->boundX = std::max(bitmap->width() - 1, 0) << 16;
            d->boundY = std::max(bitmap->height() - 1, 0) << 16;
        } else {
            d->boundX = bitmap->width();
            d->boundY = bitmap->height();
        }
        bool translucent = bitmap->hasTransparency ||
                           (d->hasTransform && (d->transform.alphaMultiplier < 256 || d->transform.alphaOffset < 0));
        blend = translucent ? kFillTranslucent : kFillOpaque;
    }
}

void RasterFill::setGlyphs(uint8_t glyphKind, RasterGlyphSource* source) {
    releaseData();
    setKind(glyphKind == kFillGlyphsSubpixel ? kFillGlyphsSubpixel : kFillGlyphImages);
    kindData = source;
    blend = kFillTranslucent;
}

// Called by build when a bitmap cannot be sampled. Both bitmap builders fail before they make
// colour tables and with the bitmap unlocked again, so freeing the kind data loses nothing. The
// change is lasting: the fill stays transparent until a setter runs.
void RasterFill::becomeTransparent() {
    setKind(kFillSolid);
    colour = spanPixel(0, 0, 0, 0);
    blend = kFillTranslucent;
}

bool RasterFill::buildBitmap(RasterContext* context) {
    BitmapFillData* d = bitmapData();
    RasterBitmap* bm = d->bitmap;
    int32_t format = bm ? bm->format() : -1;
    bool video = format == kBitmapVideo;
    // Pixels that are still to be decoded are accepted for still bitmaps, since locking may
    // produce them. Video must have its pixels already.
    if (!bm || (!video && !bm->hasPixels() && !bm->hasDeferredSource()) || (video && !bm->hasPixels()))
        return false;
    // The steps of the texel mapping.
    d->sampleMatrix = d->texelMatrix;
    d->sampleOverrideX = d->overrideX;
    d->sampleOverrideY = d->overrideY;
    const SMATRIX& t = d->sampleMatrix;
    int32_t a = fixedCoefficient(t, t.a), b = fixedCoefficient(t, t.b);
    int32_t c = fixedCoefficient(t, t.c), dd = fixedCoefficient(t, t.d);
    RasterBitmap* level = bm;
    d->mipLevel = 0;
    if (format >= kBitmapIndexed8 && format <= kBitmap8888) {
        double A = a, B = b, C = c, D = dd;
        // The shortest row or column of the matrix, that is, the least shrinking in any of those
        // directions. Going by the smallest keeps a bitmap squeezed along one axis from losing
        // detail along the other.
        double v = std::sqrt(std::min({A * A + B * B, C * C + D * D, A * A + C * C, B * B + D * D}));
        // Drops a level while a target pixel spans about two texels or more. At 5 texels per pixel
        // v is 327680, then 163840, then 81920, so two levels are taken and the step ends at 1.25
        // texels.
        while (v > 0x1FFFF) {
            RasterBitmap* next = level->nextMipLevel();
            // Tested before anything is halved, so the level and the mapping stay in step when the
            // chain of levels ends.
            if (!next)
                break;
            level = next;
            a >>= 1;
            b >>= 1;
            c >>= 1;
            dd >>= 1;
            halveMatrix(d->sampleMatrix);
            d->sampleOverrideX >>= 1;
            d->sampleOverrideY >>= 1;
            ++d->mipLevel;
            v *= 0.5;
        }
    }
    bm->noteUsed();
    // The lock is taken on the fill's own bitmap, not on the mip level, because releaseData
    // unlocks that one.
    bm->lockBits();
    // Checked again because the lock may have failed to bring in deferred pixels. Each failure
    // from here on must unlock first.
    if (!video && !bm->hasPixels()) {
        bm->unlockBits();
        return false;
    }
    if (video && bm->video && bm->video->hasHardwareFrame()) {
        bm->unlockBits();
        return false;
    }
    // Tells releaseData that there is a lock to undo, so set it just after the last way to fail.
    d->referenced = 1;
    d->sampling = level;
    d->a = a;
    d->b = b;
    d->c = c;
    d->d = dd;
    d->context = context;
    d->tables = makeColorTransformTables(context, d->hasTransform ? &d->transform : nullptr, blend != kFillOpaque);
    d->buildFlags = 0;
    d->offsetX = d->offsetY = 0;
    bool swf8 = context->swfVersion >= 8;
    if (swf8) {
        d->buildFlags |= kBuildHalfPixel;
        if (context->qualityFlags & kQualityHigh)
            d->buildFlags |= kBuildHighQuality;
        // A negative step runs backwards through the texels, so the start moves by one whole step;
        // the half step added below then lands on the pixel's centre.
        d->offsetX = std::min(std::min(a, c), 0);
        d->offsetY = std::min(std::min(b, dd), 0);
    }
    int32_t levelFormat = level->format();
    int32_t absA = a < 0 ? -a : a;
    // Allows for rounding in the matrix: a magnitude from 65521 to 65552 counts as a scale of one.
    bool oneToOne = absA + 15 >= 0x10000 && absA + 15 <= 0x1001F && b == 0 && c == 0;
    bool noSmoothing = (d->flags & kBitmapNoSmoothing) != 0;
    // Video and low quality always take the nearest texel. Otherwise the fill must have smoothing
    // off or be drawn at a scale of one, and from SWF 8 on the latter also needs both translation
    // overrides to be zero.
    bool nearest = video || !(context->qualityFlags & kQualitySmoothBitmaps) ||
                   ((noSmoothing || oneToOne) &&
                    (!swf8 || noSmoothing || (d->sampleOverrideX == 0 && d->sampleOverrideY == 0)));
    double lengthX = std::sqrt(static_cast<double>(a) * a + static_cast<double>(c) * c);
    double lengthY = std::sqrt(static_cast<double>(b) * b + static_cast<double>(dd) * dd);
    d->direct = nullptr;
    if (nearest) {
        if (video)
            d->buildFlags = 0;
        d->fetch = bitmapSpanProcs[levelFormat];
        // The direct procedures write target pixels, leaving no span on which colour tables could
        // be applied.
        if (!d->tables)
            d->direct = bitmapPixelProcsByTarget[context->pixelFormat][levelFormat];
        // Moves the sample from the pixel's corner to its centre. At a scale of one the offset is
        // 32768, half a texel; mirrored, it is -65536 + 32768 = -32768.
        if (swf8 && !video) {
            d->offsetX += halfRounded(lengthX);
            d->offsetY += halfRounded(lengthY);
        }
    } else {
        d->buildFlags |= kBuildBilinear;
        d->fetch = bitmapSmoothSpanProcs[levelFormat];
        if (swf8) {
            // Bilinear weights are measured from texel centres, so half a texel comes off the
            // centred position. At a scale of one nothing changes; enlarged twice, with a length
            // of 32768, the offset is -16384: the pixel's centre at 0.25 less 0.5.
            d->offsetX -= halfRounded(65536.0 - lengthX);
            d->offsetY -= halfRounded(65536.0 - lengthY);
        }
        if (context->pixelFormat != kRaster555 && !d->tables && !(context->qualityFlags & kQualityHigh))
            d->direct = bitmapBilinearProcs32[levelFormat];
    }
    directWrite = bitmapPaintRun;
    // Layers need the composited form even when the fill is opaque.
    spanSource = blend == kFillOpaque && !layers ? bitmapSampleRun : bitmapCompositeRun;
    pixelColor = bitmapPixel;
    // With a step of exactly one texel along the row and no colour work, a run reads neighbouring
    // 32-bit texels, so the per-pixel stepping can be skipped.
    if (spanSource == bitmapCompositeRun && a == 0x10000 && b == 0 && nearest && !d->tables &&
        levelFormat == kBitmap8888)
        spanSource = bitmapFastCompositeRun;
    return true;
}

bool RasterFill::buildPerspective(RasterContext* context) {
    PerspectiveFillData* d = perspectiveData();
    RasterBitmap* bm = d->bitmap;
    // Unlike buildBitmap this wants pixels at once and does not wait for a deferred source.
    if (!bm || !bm->hasPixels())
        return false;
    bool video = bm->format() == kBitmapVideo;
    bm->noteUsed();
    bm->lockBits();
    // The lock may change whether pixels are there, so they are tested again; both ways out below
    // here keep lock and unlock paired.
    if (!bm->hasPixels() || (video && bm->video->hasHardwareFrame())) {
        bm->unlockBits();
        return false;
    }
    d->referenced = 1;
    d->fill = this;
    d->context = context;
    d->tables = makeColorTransformTables(context, d->hasTransform ? &d->transform : nullptr, blend != kFillOpaque);
    d->buildFlags = 0;
    d->offsetX = d->offsetY = 0;
    if (context->swfVersion >= 8) {
        d->buildFlags |= kBuildHalfPixel;
        if (context->qualityFlags & kQualityHigh)
            d->buildFlags |= kBuildHighQuality;
    }
    bool nearest = video || !(context->qualityFlags & kQualitySmoothBitmaps) || (d->flags & kBitmapNoSmoothing);
    if (nearest) {
        d->fetch = bitmapSpanProcs[bm->format()];
    } else {
        d->buildFlags |= kBuildBilinear;
        d->fetch = bitmapSmoothSpanProcs[bm->format()];
    }
    directWrite = perspectivePaintRun;
    spanSource = blend == kFillOpaque && !layers ? perspectiveSampleRun : perspectiveCompositeRun;
    // The fast run is for 32-bit texels that need no colour tables, and for sampling that is
    // nearest or clamped. The stride test makes sure a row really holds four bytes for each texel
    // of its width.
    if (spanSource == perspectiveCompositeRun && (nearest || (d->flags & kBitmapClamp)) && !d->tables &&
        bm->format() == kBitmap8888 && bm->rowBytes() >= 4 * bm->width())
        spanSource = perspectiveFastCompositeRun;
    pixelColor = perspectivePixel;
    return true;
}

void RasterFill::buildGradient(RasterContext* context) {
    GradientFillData* d = gradientData();
    // Kept because the ramp must go back to the cache it came from, and releaseData has no context
    // argument. The context must have a player here.
    d->player = context->player;
    d->ramp = context->player->gradientCache().acquireGradientRamp(d->record, d->mode);
    d->rampF = nullptr;
    directWrite = gradientDirectWrite;
    spanSource = gradientSpanSource;
    pixelColor = gradientPixelColor;
    // Above a factor of 4 pixel colours come from a float ramp of four values per entry. This fill
    // owns that ramp, while the integer one is shared through the cache.
    if (context->aaFactor > 4) {
        d->rampF = static_cast<float*>(systemMalloc(sizeof(float) * 4 * kGradientRampEntries));
        buildGradientRampF(d->record, d->rampF, d->mode & 3);
        pixelColor = gradientPixelColorF;
    }
}

void RasterFill::buildShader(RasterContext* context) {
    ShaderFillData* d = shaderData();
    const SMATRIX& m = d->matrix;
    d->a = fixedCoefficient(m, m.a);
    d->b = fixedCoefficient(m, m.b);
    d->c = fixedCoefficient(m, m.c);
    d->d = fixedCoefficient(m, m.d);
    double lengthX = std::sqrt(static_cast<double>(d->a) * d->a + static_cast<double>(d->c) * d->c);
    double lengthY = std::sqrt(static_cast<double>(d->b) * d->b + static_cast<double>(d->d) * d->d);
    // The same centring as for a smoothed bitmap: nothing at a scale of one, and 32768 for a
    // length of 131072. The negative steps are then added as buildBitmap does.
    d->offsetX = -halfRounded(65536.0 - lengthX);
    d->offsetY = -halfRounded(65536.0 - lengthY);
    if (std::min(d->a, d->c) < 0)
        d->offsetX += std::min(d->a, d->c);
    if (std::min(d->b, d->d) < 0)
        d->offsetY += std::min(d->b, d->d);
    // Passes translucent, so straight lookups are not chosen for shader output, which may carry
    // any alpha.
    d->tables = makeColorTransformTables(context, d->hasTransform ? &d->transform : nullptr, 1);
    directWrite = shaderDirectWrite;
    spanSource = shaderSpanSource;
    pixelColor = shaderPixelColor;
}

void RasterFill::build(RasterContext* context) {
    // Goes round again only after a bitmap failed. The fill is solid by then and that case cannot
    // fail, so there are at most two passes.
    for (;;) {
        if (flags & kFillBuilt)
            return;
        owner = context;
        // Returns without setting kFillBuilt, so a later call with a real surface still builds the
        // fill.
        if (!context || !context->surface) {
            installNoOpProcedures();
            return;
        }
        bool restart = false;
        switch (kind) {
        case kFillSolid: {
            // A 32-bit target's colour is kept in the fill: a paint of many
            // shapes allocates nothing for their solid fills.
            if (context->pixelFormat == kRaster555) {
                // The block may be there already, so it is reused rather than allocated over.
                if (!kindData)
                    kindData = systemMalloc(kSolidDataBytes);
                uint16_t pattern[4][8];
                makeDitherPattern555(colour.red, colour.green, colour.blue, pattern);
                std::memcpy(kindData, pattern, sizeof(pattern));
            } else {
                solidWord = wordOfLanes(lanesOf(colour));
            }
            directWrite = spanSolidProcs[context->pixelFormat];
            spanSource = solidCompositeRun;
            pixelColor = erasePixel;
            break;
        }
        case kFillBitmap:
            if (!buildBitmap(context)) {
                becomeTransparent();
                restart = true;
            }
            break;
        case kFillGradient:
            buildGradient(context);
            break;
        case kFillGlyphsSubpixel:
            directWrite = noOpDirectWrite;
            spanSource = textCompositeRunA;
            pixelColor = textPixelA;
            break;
        case kFillGlyphImages:
            directWrite = noOpDirectWrite;
            spanSource = textCompositeRunB;
            pixelColor = textPixelB;
            break;
        case kFillClip:
            directWrite = noOpDirectWrite;
            spanSource = noOpSpanSource;
            pixelColor = noOpPixelColor;
            break;
        case kFillPerspective:
            if (!buildPerspective(context)) {
                becomeTransparent();
                restart = true;
            }
            break;
        case kFillShader:
            buildShader(context);
            break;
        case kFillErase:
            directWrite = eraseRun;
            spanSource = eraseCompositeRun;
            pixelColor = eraseColour;
            break;
        default:
            installNoOpProcedures();
            break;
        }
        if (restart)
            continue;
        // Comes after the kind's own choice on purpose, since it replaces opaque and fast
        // procedures with ones that composite.
        if (layers)
            installLayeredProcedures();
        flags |= kFillBuilt;
        // Resets the row and column of the cached pixel colour, so that a colour worked out for an
        // earlier build is not taken for this one.
        cacheKey = static_cast<int32_t>(0x80008000u);
        return;
    }
}

void RasterFill::releaseData() {
    // A fill that was not built holds no locks, tables or ramp. Its layers are kept as well, ready
    // for the build to come.
    if (!(flags & kFillBuilt))
        return;
    flags &= static_cast<uint8_t>(~kFillBuilt);
    switch (kind) {
    case kFillSolid:
        if (kindData)
            systemFree(kindData);
        // A later build may target another pixel format, where a solid fill keeps no block, so the
        // pattern goes rather than waiting for reuse.
        kindData = nullptr;
        break;
    case kFillBitmap: {
        BitmapFillData* d = bitmapData();
        // Undoes exactly the one lock that buildBitmap took. The bitmap pointer and matrices stay,
        // so the fill can be built again without calling its setter.
        if (d->referenced && d->bitmap)
            d->bitmap->unlockBits();
        d->referenced = 0;
        if (d->tables)
            systemFree(d->tables);
        d->tables = nullptr;
        break;
    }
    case kFillPerspective: {
        PerspectiveFillData* d = perspectiveData();
        if (d->referenced && d->bitmap)
            d->bitmap->unlockBits();
        d->referenced = 0;
        if (d->tables)
            systemFree(d->tables);
        d->tables = nullptr;
        break;
    }
    case kFillGradient: {
        GradientFillData* d = gradientData();
        // The ramp belongs to the player's cache and is handed back, not freed; the float ramp
        // below is the fill's own.
        if (d->ramp && d->player)
            d->player->gradientCache().releaseGradientRamp(d->ramp);
        d->ramp = nullptr;
        if (d->rampF)
            systemFree(d->rampF);
        d->rampF = nullptr;
        break;
    }
    case kFillGlyphsSubpixel:
    case kFillGlyphImages:
        // Drops what the source holds for painting; the source itself lives until freeKindData
        // deletes it.
        if (glyphs())
            glyphs()->release();
        break;
    case kFillShader: {
        ShaderFillData* d = shaderData();
        if (d->tables)
            systemFree(d->tables);
        d->tables = nullptr;
        break;
    }
    default:
        break;
    }
    // Layers last for one build: whoever wants them in the next paint has to attach them again.
    freeLayers();
    forgetClones();
    owner = nullptr;
}

void RasterFill::clearLayerShaders() {
    if (!layers)
        return;
    for (int i = 0; i < RasterLayerStack::kMaxEntries; ++i)
        layers->shaders[i] = nullptr;
}

void RasterFill::freeLayers() {
    // A clone may point at its original's stack, so only the original frees it.
    if (!layers || cloneFlag == kCloneOfFill)
        return;
    // The shader pointers are cleared first, so freeLayerEntries finds none of them in the stack.
    clearLayerShaders();
    freeLayerEntries(layers);
    systemFree(layers);
    layers = nullptr;
}

void RasterFill::forgetClones() {
    // The slots live in an arena the paint that made them rewinds.
    clones = nullptr;
}

void RasterFill::installLayeredProcedures() {
    switch (kind) {
    case kFillSolid:
        // The owner is null before the first build and after releaseData, so there may be no pixel
        // format to choose by.
        directWrite = owner ? spanSolidProcs[owner->pixelFormat] : noOpDirectWrite;
        spanSource = solidCompositeRun;
        pixelColor = erasePixel;
        break;
    case kFillBitmap:
        directWrite = bitmapPaintRun;
        // Always the general compositing run, even where buildBitmap chose the plain or the fast
        // one.
        spanSource = bitmapCompositeRun;
        pixelColor = bitmapPixel;
        break;
    case kFillGradient:
        directWrite = gradientDirectWrite;
        spanSource = gradientSpanSource;
        // Must follow the same limit as buildGradient, since the float ramp exists only above a
        // factor of 4.
        pixelColor = (owner && owner->aaFactor > 4) ? gradientPixelColorF : gradientPixelColor;
        break;
    case kFillGlyphsSubpixel:
        directWrite = noOpDirectWrite;
        spanSource = textCompositeRunA;
        pixelColor = textPixelA;
        break;
    case kFillGlyphImages:
        directWrite = noOpDirectWrite;
        spanSource = textCompositeRunB;
        pixelColor = textPixelB;
        break;
    case kFillPerspective:
        directWrite = perspectivePaintRun;
        spanSource = perspectiveCompositeRun;
        pixelColor = perspectivePixel;
        break;
    case kFillShader:
        directWrite = shaderDirectWrite;
        spanSource = shaderSpanSource;
        pixelColor = shaderPixelColor;
        break;
    case kFillErase:
        directWrite = eraseRun;
        spanSource = eraseCompositeRun;
        pixelColor = eraseColour;
        break;
    default:
        directWrite = noOpDirectWrite;
        spanSource = noOpSpanSource;
        pixelColor = noOpPixelColor;
        break;
    }
}

}  // namespace tuvo
