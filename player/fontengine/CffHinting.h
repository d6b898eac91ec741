#pragma once
// Vertical hinting of CFF glyphs: blue zones from the Private DICT, and hint
// maps that take font-unit y coordinates to device y through the stems of
// the current hint mask, with edges captured by blue zones or moved to
// whole pixels. Only y is hinted; x is scaled.

#include <cstdint>

#include "player/fontengine/CffFont.h"
#include "player/fontengine/GrowableArray.h"

namespace tuvo {

enum HintEdgeFlags : uint32_t {
    kEdgeGhostBottom = 1,
    kEdgeGhostTop = 2,
    kEdgePairBottom = 4,
    kEdgePairTop = 8,
    kEdgeLocked = 16,
    kEdgeSynthetic = 32,
};

struct HintEdge {
    uint32_t flags;  // 0: invalid
    int32_t stem;
    int32_t cs;      // font units, 16.16
    int32_t ds;      // device pixels, 16.16
    int32_t scale;   // pixels per font unit up to the next edge, 16.16
};

struct BlueZone {
    int32_t csBottom, csTop, csFlat, dsFlat;
    bool bottom;
};

struct BlueZones {
    int32_t scale;
    BlueZone zones[12];
    int32_t count;
    bool suppressOvershoot, useEmBox;
    int32_t blueScale, blueShift, blueFuzz, boost;
    int32_t darkenY;  // font units: tops of stems and zones rise by twice this
    HintEdge emTop, emBottom;

    // languageGroup box: the font's ascender and descender and units per em.
    // darkenY (font units, 16.16) raises the top zones as darkening raises
    // the tops of stems; darkening also turns the overshoot boost off.
    static void build(BlueZones* z, const CffFont* font, int32_t scale, int32_t ascender, int32_t descender,
                      int32_t unitsPerEm, int32_t darkenY, bool darkening);
    static bool capture(const BlueZones* z, HintEdge* bottom, HintEdge* top);
};

constexpr int kMaxHintEdges = 192;
constexpr int kMaxHintStems = 96;

struct HintMask {
    uint8_t bytes[12];
    bool valid, isNew;
};

struct HintMap {
    HintEdge edges[kMaxHintEdges];
    int32_t count;
    int32_t lastIndex;
    int32_t scale;  // nominal
    bool hinted;
    bool valid;

    // Which map a build makes: the initial one (captured stems only) or one
    // for a hint mask.
    enum class Kind : uint8_t { ForMask, Initial };
    // Builds the map for the mask over the horizontal stems (CffStem). The
    // initial map (captured stems only) is built first when it is not.
    static void build(HintMap* map, HintMap* initial, GrowableArray* stems, HintMask* mask, Kind kind,
                      const BlueZones* zones);
    static int32_t mapY(HintMap* map, int32_t cs);
};

}  // namespace tuvo
