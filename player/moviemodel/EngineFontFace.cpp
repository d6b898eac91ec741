/*
 * Reads the outlines, bitmaps and character maps of engine fonts through a face that a font
 * definition makes on demand. The calls build on one another: fontFile opens the file, glyphScaler
 * makes a scaler on it, and outlines, bitmaps and the reverse map need that scaler. A failure to
 * open the file or make the scaler is stored in the face and not retried. The face has one outline
 * buffer with its cursor and pen, and one bitmap buffer, so reading another glyph replaces the
 * last one.
 */
#include "player/moviemodel/EngineFontFace.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "player/base/geom/SCURVE.h"
#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

// Brackets every scaler call and the reading of an outline buffer: the
// scalers and buffers of engine fonts are shared by whoever draws them.
std::recursive_mutex& engineFontLock() {
    // Recursive because the methods nest: glyphToCode holds the lock while it calls glyphScaler,
    // which takes it again and calls fontFile, which takes it a third time.
    static std::recursive_mutex lock;
    return lock;
}

constexpr uint16_t kNoGlyph = 0xffff;
// 1024 pixels per em (16.16): outlines read at this size come out in
// twips of a 20480-twip em, the em of DefineFont3 glyphs.
constexpr int32_t kOutlineScale = 1024 << 16;

const EngineAllocator* allocatorOf(const CharacterDef* def) {
    return def->payload.font.engineAllocator ? def->payload.font.engineAllocator : defaultEngineAllocator();
}

EngineFontFace* faceOf(const CharacterDef* def) {
    auto* self = const_cast<CharacterDef*>(def);
    if (self->kind != kCharFont)
        return nullptr;
    auto& f = self->payload.font;
    // Made even for a const definition, since the face is a cache. The caller holds the
    // engine-font lock, so two threads cannot both make one.
    if (!f.engineFace)
        f.engineFace = new EngineFontFace();
    return f.engineFace;
}

// The engine transforms are built from the fixed-point members, so a float matrix is converted
// first, on a copy.
SMATRIX fixedOf(const SMATRIX& matrix) {
    SMATRIX m = matrix;
    if (m.isFloat())
        m.toFixed();
    return m;
}

// The scaler's outlines point y up; the definition's point y down, as
// shapes do.
GlyphTransform outlineTransformOf(const SMATRIX& matrix) {
    SMATRIX m = fixedOf(matrix);
    // Negating b and d flips y: at the outline scale a point 700 pixels above the baseline comes
    // out at -700. The translation is dropped, because placement is left to the matrix given to
    // nextOutlineSegment.
    return {m.a, -m.b, m.c, -m.d, 0, 0};
}

// A 16.16 pixel coordinate of a 1024-pixel em in twips.
int32_t twipsOf(int32_t v) { return ((v >> 8) * 20 + 128) >> 8; }

}  // namespace

// Tears down in the reverse order of creation: the scaler works on the file and the file reads
// from the data source, so each goes before what it depends on. A file handed in through
// initEngineFont is not closed here.
void EngineFontFace::destroy(EngineFontFace* face, const EngineAllocator* allocator) {
    if (!face)
        return;
    engineFree(allocator, face->outline.words);
    engineFree(allocator, face->glyphBitmap.pixels);
    face->outline = {};
    face->glyphBitmap = {};
    GlyphScaler::destroy(face->glyphScaler);
    if (face->ownsFontFile)
        FontFile::close(face->fontFile);
    if (face->dataSource)
        face->dataSource->base.destroy(&face->dataSource->base);
    delete[] face->reverseMap;
    delete face;
}

uint32_t CharacterDef::engineFontId(const void* file) {
    // Unsigned 64-bit arithmetic wraps by definition, so the mixing has no overflow case. The id
    // depends on the address alone and is cut to 24 bits, so it means something only while the
    // file stays open, and two files may share one.
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(file)) * 0x3ffffu - 1;
    a ^= a >> 31;
    a *= 21;
    a ^= a >> 11;
    a *= 65;
    return uint32_t((a ^ (a >> 22)) & 0xffffff);
}

void CharacterDef::initEngineFont(const EngineAllocator* allocator, FontFile* file) {
    std::memset(&payload, 0, sizeof payload);
    kind = kCharFont;
    tagCode = kTagDefineFont4;
    auto& f = payload.font;
    f.engineAllocator = allocator;
    f.fontFlags = 0x04;  // wide codes
    f.fontId = engineFontId(file);
    f.csmTableHint = 1;
    f.isFontFile = true;
    if (file) {
        f.engineFace = new EngineFontFace();
        // ownsFontFile is not set, as the caller keeps the file. With a null file no face is made,
        // and fontFile then depends on the definition's data.
        f.engineFace->fontFile = file;
    }
}

FontFile* CharacterDef::fontFile() const {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    if (kind != kCharFont)
        return nullptr;
    const auto& f = payload.font;
    // One return serves both cases: after a failed open the stored file is still null.
    if (f.engineFace && (f.engineFace->fontFile || f.engineFace->openFailed))
        return f.engineFace->fontFile;
    // Only a DefineFont4 definition with its font data opens a file.
    if (tagCode != kTagDefineFont4 || !data || dataLength <= 0 || dataLength == kLengthUnknown)
        return nullptr;
    EngineFontFace* face = faceOf(this);
    const EngineAllocator* allocator = allocatorOf(this);
    int32_t err = 0;
    face->dataSource = createMemoryFontSource(allocator, &err, data, uint64_t(dataLength), kMemoryFontSource, nullptr);
    FontFile* file = face->dataSource && !err ? FontFile::open(allocator, &err, &face->dataSource->base, 0, nullptr)
                                              : nullptr;
    if (!file || err) {
        // The file is closed before the source it reads from is destroyed.
        FontFile::close(file);
        if (face->dataSource)
            face->dataSource->base.destroy(&face->dataSource->base);
        face->dataSource = nullptr;
        face->openFailed = true;
        return nullptr;
    }
    FontFile::setUserData(file, const_cast<CharacterDef*>(this), nullptr);
    face->fontFile = file;
    // Opened here, so destroy has to close it.
    face->ownsFontFile = true;
    return file;
}

GlyphScaler* CharacterDef::glyphScaler() const {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    FontFile* file = fontFile();
    if (!file)
        return nullptr;
    // A non-null file proves that this is a font and that its face exists, so no check is needed.
    EngineFontFace* face = payload.font.engineFace;
    if (!face->glyphScaler && !face->scalerFailed) {
        const EngineAllocator* allocator = allocatorOf(this);
        int32_t err = 0;
        face->glyphScaler = GlyphScaler::create(allocator, &err, file, allocator, kRenderGray, 0);
        if (!face->glyphScaler || err) {
            GlyphScaler::destroy(face->glyphScaler);
            face->glyphScaler = nullptr;
            face->scalerFailed = true;
            return nullptr;
        }
        // Capping the count at 0xffff makes 0xfffe the highest usable glyph, which keeps 0xffff
        // free to mean no glyph.
        const_cast<CharacterDef*>(this)->payload.font.glyphCount =
            uint16_t(std::min<uint32_t>(GlyphScaler::glyphCount(face->glyphScaler), 0xffff));
        // Outlines in quadratic pieces: the edges of the rasterizer take no
        // cubics.
        GlyphScaler::setOutlineForm(face->glyphScaler, &err, kOutlineQuadratic);
        // The scaler stays in the face until destroy frees it, but callers get null from now on.
        if (err)
            face->scalerFailed = true;
    }
    return face->scalerFailed ? nullptr : face->glyphScaler;
}

uint16_t CharacterDef::glyphIndex(uint32_t code) const {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    FontFile* file = fontFile();
    if (!file)
        return kNoGlyph;
    int32_t err = 0;
    uint32_t glyph = FontFile::glyphForChar(&err, file, code);
    // Glyph 0 is the font's missing-glyph shape, so it counts as no mapping.
    return err || glyph == 0 || glyph >= kNoGlyph ? kNoGlyph : uint16_t(glyph);
}

uint16_t CharacterDef::glyphToCode(uint32_t glyph) const {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    // The scaler is asked for, not just the file, because making it sets glyphCount, which sizes
    // the map below.
    if (!glyphScaler())
        return kNoGlyph;
    EngineFontFace* face = payload.font.engineFace;
    if (!face->reverseMap && !face->reverseFailed) {
        uint32_t count = payload.font.glyphCount;
        auto* map = new uint16_t[count ? count : 1];
        std::fill(map, map + (count ? count : 1), kNoGlyph);
        int32_t err = 0;
        // From the top down, so that the lowest code point of a glyph is
        // the one left in the map.
        for (int32_t code = 0xffff; code >= 0 && !err; --code) {
            uint32_t g = FontFile::glyphForChar(&err, face->fontFile, uint32_t(code));
            // If codes 0x391 and 0x41 both map to glyph 36, 0x391 is written first and 0x41 then
            // replaces it. Glyph 0 is skipped, so it keeps kNoGlyph.
            if (!err && g != 0 && g < count)
                map[g] = uint16_t(code);
        }
        if (err) {
            // A partial map is useless: the scan stopped before the lower codes, so its entries
            // might not be the lowest ones.
            delete[] map;
            face->reverseFailed = true;
        } else {
            face->reverseMap = map;
            face->reverseCount = count;
        }
    }
    if (!face->reverseMap || glyph >= face->reverseCount)
        return kNoGlyph;
    return face->reverseMap[glyph];
}

bool CharacterDef::beginGlyphOutline(uint32_t glyph, const SMATRIX& matrix) {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    GlyphScaler* scaler = glyphScaler();
    EngineFontFace* face = scaler ? payload.font.engineFace : nullptr;
    if (face) {
        // Reset before the checks below, so that after a failure nextOutlineSegment reports the
        // end instead of replaying the previous glyph.
        face->outlineCursor = face->outlineEnd = 0;
        face->pen = {0, 0};
    }
    // A glyph past the font's own has no outline (the compact scaler would
    // answer one).
    if (!scaler || glyph >= payload.font.glyphCount)
        return false;
    int32_t err = 0;
    GlyphScaler::getOutline(scaler, &err, glyph, outlineTransformOf(matrix), &face->outline);
    if (err)
        return false;
    face->outlineEnd = face->outline.words ? face->outline.wordCount : 0;
    return true;
}

int CharacterDef::nextOutlineSegment(const SMATRIX* matrix, SCURVE& out) {
    // No lock is taken here, so the caller must keep other users off the face from
    // beginGlyphOutline to the last segment.
    EngineFontFace* face = kind == kCharFont ? payload.font.engineFace : nullptr;
    if (!face || face->outlineCursor >= face->outlineEnd)
        return kSegmentsEnd;
    const int32_t* words = face->outline.words;
    int32_t op = words[face->outlineCursor];
    int32_t points = op == kSegmentMove || op == kSegmentLine ? 1 : op == kSegmentQuad ? 2 : 0;
    // A record is an operation word followed by x and y pairs: 3 words for a move or line, 5 for a
    // quadratic. With the cursor at 10 and the end at 14, a quadratic would need words up to 15,
    // so the outline ends there. Moving the cursor to the end makes later calls stop too.
    if (points == 0 || face->outlineCursor + 1 + 2 * points > face->outlineEnd) {
        face->outlineCursor = face->outlineEnd;
        return kSegmentsEnd;
    }
    const int32_t* at = words + face->outlineCursor + 1;
    face->outlineCursor += 1 + 2 * points;
    auto point = [&](int k) {
        // twipsOf rounds to whole twips: one pixel is 65536, which becomes 256, then 256 * 20 +
        // 128 = 5248, then 20. Shifting before the multiplication keeps large coordinates within
        // 32 bits.
        SPOINT p{twipsOf(at[2 * k]), twipsOf(at[2 * k + 1])};
        return matrix ? matrix->transformPoint(p) : p;
    };
    if (op == kSegmentMove) {
        // The pen holds the point after conversion and transform, so the next segment starts
        // exactly where this one ended. For a move only the end point of out is written.
        face->pen = point(0);
        out.x2 = face->pen.x;
        out.y2 = face->pen.y;
        return kSegmentMoveTo;
    }
    SPOINT start = face->pen;
    if (op == kSegmentLine) {
        face->pen = point(0);
        makeLineCurve(out, start, face->pen);
    } else {
        SPOINT control = point(0);
        face->pen = point(1);
        out.set(start, control, face->pen);
    }
    return kSegmentCurve;
}

bool CharacterDef::drawGlyph(ShapeEdgeBuilder& edges, uint32_t glyph, const SMATRIX& matrix) const {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    auto* self = const_cast<CharacterDef*>(this);
    SMATRIX scale{};
    scale.setFixedScale(kOutlineScale, kOutlineScale);
    // Failure returns before any edge is added, so the builder is left as it was.
    if (!self->beginGlyphOutline(glyph, scale))
        return false;
    // Contours are closed here when the font leaves them open: a fill
    // needs every contour closed.
    SPOINT contourStart{0, 0}, last{0, 0};
    bool open = false;
    auto close = [&]() {
        // Runs at each move and once after the last segment. It does nothing before the first
        // contour, and adds no zero-length edge when the contour already ends where it began.
        if (open && !(last == contourStart)) {
            SCURVE c;
            makeLineCurve(c, last, contourStart);
            edges.addCurve(c);
        }
        open = false;
    };
    SCURVE curve;
    for (;;) {
        // The matrix applies to twips already read at the fixed outline scale, so the engine never
        // sees the placement.
        int step = self->nextOutlineSegment(&matrix, curve);
        if (step == kSegmentsEnd)
            break;
        if (step == kSegmentMoveTo) {
            close();
            contourStart = last = curve.end();
            open = true;
            continue;
        }
        edges.addCurve(curve);
        last = curve.end();
    }
    close();
    return true;
}

bool CharacterDef::renderGlyphBitmap(uint32_t glyph, const SMATRIX& matrix, int32_t renderMode, GlyphHinting hinting) {
    std::lock_guard<std::recursive_mutex> hold(engineFontLock());
    GlyphScaler* scaler = glyphScaler();
    if (!scaler || glyph >= payload.font.glyphCount)
        return false;
    EngineFontFace* face = payload.font.engineFace;
    int32_t err = 0;
    // These settings stay on the scaler that outlines also use, which is why they are put back
    // below, even after an error.
    GlyphScaler::setRenderMode(scaler, &err, renderMode);
    GlyphScaler::setFlags(scaler, &err, hinting == GlyphHinting::On ? kScaleHint : 0);
    SMATRIX m = fixedOf(matrix);
    if (!err)
        GlyphScaler::getBitmap(scaler, &err, glyph, {m.a, m.b, m.c, m.d, m.tx, m.ty}, &face->glyphBitmap);
    // Back to what outlines are read with.
    int32_t restore = 0;
    // Errors from restoring go to their own variable, so the result speaks for the rendering
    // alone.
    GlyphScaler::setRenderMode(scaler, &restore, kRenderGray);
    GlyphScaler::setFlags(scaler, &restore, 0);
    return err == 0;
}

const GlyphBitmap* CharacterDef::glyphBitmap() const {
    const EngineFontFace* face = kind == kCharFont ? payload.font.engineFace : nullptr;
    // Points into the face, so the next render overwrites the bitmap and release ends its life. It
    // is non-null as soon as a face exists, even before anything was rendered.
    return face ? &face->glyphBitmap : nullptr;
}

}  // namespace tuvo
