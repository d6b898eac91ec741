#pragma once
// The only way glyph shapes leave the font engine: device-space outlines and
// coverage bitmaps of one font's glyphs for a transform given with each
// request. CFF fonts run the Type 2 path, every other font the TrueType
// path; both feed the outline recorder or the scan converter.

#include <cstdint>

#include "player/fontengine/CffCharstring.h"
#include "player/fontengine/CffFont.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/PathSink.h"
#include "player/fontengine/ScanConverter.h"
#include "player/fontengine/TrueTypeGlyph.h"
#include "player/fontengine/TrueTypeScaler.h"

namespace tuvo {

// A point (x, y) of the em square (1 em = 1.0) goes to
// (a x + c y + tx, b x + d y + ty); all 16.16.
struct GlyphTransform {
    int32_t a, b, c, d, tx, ty;
};

enum GlyphRenderMode : int32_t { kRenderMono = 0, kRenderGray = 1, kRenderLcd = 2 };
enum GlyphScalerFlags : int32_t { kScaleHint = 1, kScaleDarken = 2, kScaleNoLcdFilter = 4, kScaleLightLcdFilter = 8 };

struct GlyphScaler {
    bool isCff;
    const EngineAllocator* allocator;
    const EngineAllocator* bufferAllocator;
    int32_t errorWord;
    FontFile* font;
    int32_t renderMode, flags, outlineForm;
    // The transform part and oversampling the derived values are for.
    int32_t cachedA, cachedB, cachedC, cachedD, cachedFactor;
    bool haveCache;
    int32_t sx, skew, sy;  // decomposition; sy is the pixels per em
    int32_t r00, r01, r10, r11;
    int32_t monoThreshold;
    OutlineRecorder recorder;
    ScanConverter converter;
    // CFF
    CffFont* cff;
    int32_t glyphScaleX, glyphSkew, glyphScaleY;
    BlueZones blueZones;
    HintMap currentMap, initialMap, firstMap;
    int32_t cffDarkenX, cffDarkenY;  // font units, 16.16: the offset of each edge
    bool cffDarken;
    HintMask hintMask;
    // Synthetic emboldening of the font, in font units.
    int32_t emboldenX, emboldenY;
    // TrueType
    int32_t weightStem;          // thousandths of an em, 16.16, from the weight class
    int32_t darkenX, darkenY;    // pixels, 16.16: what the outline grows by on each side
    uint16_t maxp[14];
    bool trueTypeUsable;  // the TrueType scaler opened the font
    TrueTypeScaler trueType;
    GlyphPoints points;
    // Glyphs hinted again at a larger scale because they were too complex
    // for their size (-1 stops the count).
    int32_t retryCount;

    static GlyphScaler* create(const EngineAllocator* allocator, int32_t* err, FontFile* font,
                               const EngineAllocator* bufferAllocator, int32_t renderMode, int32_t flags);
    static void destroy(GlyphScaler* scaler);
    static void setRenderMode(GlyphScaler* s, int32_t* err, int32_t mode);
    static void setFlags(GlyphScaler* s, int32_t* err, int32_t flags);
    static void setOutlineForm(GlyphScaler* s, int32_t* err, int32_t form);
    static uint32_t glyphCount(const GlyphScaler* s);
    static void getOutline(GlyphScaler* s, int32_t* err, uint32_t glyph, const GlyphTransform& t, GlyphOutline* out);
    static void getBitmap(GlyphScaler* s, int32_t* err, uint32_t glyph, const GlyphTransform& t, GlyphBitmap* out);
};

constexpr int kScalerModule = 49;
constexpr int32_t kScalerNoOutlineKind = engineErrorCode(118, kScalerModule, kEngineUnsupportedFormat);
constexpr int32_t kScalerNoMemory = engineErrorCode(128, kScalerModule, kEngineOutOfMemory);
constexpr int32_t kScalerBadRenderMode = engineErrorCode(846, kScalerModule, kEngineBadArgument);
constexpr int32_t kScalerBadFlags = engineErrorCode(880, kScalerModule, kEngineBadArgument);
constexpr int32_t kScalerBadForm = engineErrorCode(865, kScalerModule, kEngineBadArgument);
constexpr int32_t kScalerTransformRange = engineErrorCode(288, kScalerModule, kEngineSizeOverflow);
// A TrueType glyph point farther than 16384 pixels from the glyph's origin.
constexpr int32_t kGlyphTooLarge = engineErrorCode(290, kScalerModule, kEngineSizeOverflow);
constexpr int32_t kScalerOutlineFailed = engineErrorCode(330, kScalerModule, kEngineUnsupportedFormat);
constexpr int32_t kScalerCharstringMissing = engineErrorCode(329, 46, kEngineMissingTable);
constexpr int32_t kScalerCharstringMissingBitmap = engineErrorCode(444, 46, kEngineMissingTable);
constexpr int32_t kScalerBitmapCannotGrow = engineErrorCode(527, 46, kEngineBufferTooSmall);
constexpr int32_t kScalerMaxpMissing = engineErrorCode(811, 52, kEngineNoOutline);
constexpr int32_t kScalerMaxpBad = engineErrorCode(818, 52, kEngineMissingTable);
constexpr int32_t kScalerTrueTypeSetupFailed = engineErrorCode(204, 52, kEngineMissingTable);
constexpr int32_t kScalerTrueTypeBitmapCannotGrow = engineErrorCode(622, 52, kEngineBufferTooSmall);
// The TrueType scaler could not build a glyph: its data is damaged, a read
// of the font's tables (or the glyph's selection) failed, or its
// transformation could not be set.
constexpr int32_t kScalerTrueTypeGlyphFailed = engineErrorCode(489, 52, kEngineLimitExceeded);
constexpr int32_t kScalerTrueTypeReadFailed = engineErrorCode(495, 52, kEngineOutOfMemory);
constexpr int32_t kScalerTrueTypeLoadFailed = engineErrorCode(520, 52, kEngineBadArgument);

}  // namespace tuvo
