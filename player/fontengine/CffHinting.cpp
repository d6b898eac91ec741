/*
 * Builds the maps that carry y coordinates from font units to hinted device positions.
 * BlueZones::build prepares the alignment zones for one scale; HintMap::build then places the
 * stems chosen by the mask, those already fixed or caught by a zone first, and HintMap::mapY
 * interpolates between the resulting edges. An initial map, built on demand with every stem
 * enabled, gives later maps starting positions for their free stems. Placed stems are written back
 * to the shared stem array, so a later map puts the same stem at the same height.
 */
#include "player/fontengine/CffHinting.h"

#include <cstdlib>
#include <cstring>
#include <climits>
#include <initializer_list>

#include "player/fontengine/CffCharstring.h"
#include "player/fontengine/FixedPoint.h"

namespace tuvo {

namespace {

constexpr int32_t kHalf = 0x8000;
constexpr int32_t kOne = 0x10000;

// Halves go up: 1.5 becomes 2 and -1.5 becomes -1. The sum is 64-bit so that adding the half
// cannot overflow.
int32_t roundPixel(int32_t v) { return int32_t((int64_t(v) + kHalf) & ~int64_t(0xFFFF)); }
// Measured from the whole pixel below, for negative values too: -0.25 gives 0.75.
int32_t fraction(int32_t v) { return v & 0xFFFF; }

bool isTop(const HintEdge& e) { return (e.flags & (kEdgeGhostTop | kEdgePairTop)) != 0; }
bool isLocked(const HintEdge& e) { return (e.flags & kEdgeLocked) != 0; }

// The edges of stem i for the map's scale.
void stemEdges(const CffStem& s, int32_t index, int32_t scale, int32_t darkenY, HintEdge* bottom, HintEdge* top) {
    *bottom = {0, index, 0, 0, scale};
    *top = {0, index, 0, 0, scale};
    // Widths -21 and -20 are the Type 2 notation for a lone bottom or top edge: lower 21 and upper
    // 0 mean a bottom edge at 0. The absent edge keeps flags 0, which the callers test. Top edges
    // carry the same darkening shift as the top zones, so the two still meet.
    int32_t width = s.upper - s.lower;
    if (width == -21 * kOne) {
        *bottom = {kEdgeGhostBottom, index, s.upper, 0, scale};
    } else if (width == -20 * kOne) {
        *top = {kEdgeGhostTop, index, s.lower + 2 * darkenY, 0, scale};
    } else {
        *bottom = {kEdgePairBottom, index, s.lower < s.upper ? s.lower : s.upper, 0, scale};
        *top = {kEdgePairTop, index, (s.lower < s.upper ? s.upper : s.lower) + 2 * darkenY, 0, scale};
    }
    for (HintEdge* e : {bottom, top}) {
        if (!e->flags) continue;
        // A stem placed by an earlier map keeps that position and is locked, otherwise one stem
        // could land at two heights within a glyph.
        if (s.used) {
            e->ds = isTop(*e) ? s.hintedUpper : s.hintedLower;
            e->flags |= kEdgeLocked;
        } else {
            e->ds = fixedMul(e->cs, scale);
        }
    }
}

// Keeps the edges sorted in font units and in device space, and silently skips a stem that would
// break this. Earlier insertions win, so callers insert the more binding edges first.
void insertEdges(HintMap* map, HintMap* initial, HintEdge bottom, HintEdge top) {
    bool pair = bottom.flags && top.flags;
    if (pair && top.cs < bottom.cs) return;
    HintEdge first = bottom.flags ? bottom : top;
    if (!first.flags) return;
    int32_t index = 0;
    while (index < map->count && map->edges[index].cs < first.cs) index++;
    if (index < map->count) {
        const HintEdge& at = map->edges[index];
        // Refuses a stem that repeats an edge, reaches the next edge or starts inside a pair
        // already present; in the last case the next edge is that pair's top.
        if (at.cs == first.cs || (pair && top.cs >= at.cs) || (at.flags & kEdgePairTop)) return;
    }
    // A free pair is centred where the initial map puts its middle, while its width is scaled
    // plainly. At scale 0.05 a stem from 100 to 140 gets one pixel on either side of the mapped
    // 120.
    if (initial && initial->valid && !isLocked(first)) {
        if (pair) {
            int32_t mid = int32_t((int64_t(bottom.cs) + top.cs) / 2);
            int32_t half = fixedMul((top.cs - bottom.cs) / 2, map->scale);
            int32_t centre = HintMap::mapY(initial, mid);
            bottom.ds = centre - half;
            top.ds = centre + half;
            first = bottom;
        } else {
            first.ds = HintMap::mapY(initial, first.cs);
        }
    }
    const HintEdge& last = pair ? top : first;
    // Device positions may not run backwards, or the map would fold the outline over itself.
    if (index > 0 && first.ds < map->edges[index - 1].ds) return;
    if (index < map->count && map->edges[index].ds < last.ds) return;
    int32_t n = pair ? 2 : 1;
    if (map->count + n > kMaxHintEdges) return;
    std::memmove(&map->edges[index + n], &map->edges[index], sizeof(HintEdge) * size_t(map->count - index));
    map->edges[index] = first;
    if (pair) map->edges[index + 1] = top;
    map->count += n;
}

// Gives an edge the slope towards the next one; the last edge keeps the map's plain scale. Edges
// at the same font height are passed over, as their distance would be a zero divisor.
void refreshScales(HintMap* map) {
    for (int32_t k = 0; k < map->count; k++) {
        HintEdge& e = map->edges[k];
        e.scale = map->scale;
        if (k + 1 < map->count && map->edges[k + 1].cs != e.cs)
            e.scale = fixedDiv(map->edges[k + 1].ds - e.ds, map->edges[k + 1].cs - e.cs);
    }
}

// Fonts of one family align their zones: a flat edge within one device
// pixel of the family's matching edge takes the family's value, so that
// the family's members agree on baseline and heights at small sizes.
void alignToFamily(BlueZones* z, const CffFont* f, int32_t scale, int32_t darkenY) {
    if (scale <= 0) return;
    // One device pixel in font units: 20 units at scale 0.05.
    int32_t pixel = fixedDiv(kOne, scale);
    const CffBlues& family = f->familyBlues;
    const CffBlues& familyOther = f->familyOtherBlues;
    for (int32_t i = 0; i < z->count; i++) {
        BlueZone& zone = z->zones[i];
        // A copy, because csFlat changes during the search while distances must still count from
        // the original edge.
        const int32_t flat = zone.csFlat;
        int32_t best = INT32_MAX;
        // The nearest candidate under a pixel wins; the result is true for an exact match, which
        // ends the search.
        auto consider = [&](int32_t candidate) {
            int64_t diff = std::abs(int64_t(flat) - candidate);
            if (diff < best && diff < pixel) {
                zone.csFlat = candidate;
                best = int32_t(diff);
            }
            return diff == 0;
        };
        if (zone.bottom) {
            for (int32_t j = 0; j + 1 < familyOther.count; j += 2)
                if (consider(familyOther.values[j + 1])) break;
            if (family.count >= 2) consider(family.values[1]);
        } else {
            // Starts at 2 because the first family pair is the baseline zone, a bottom zone.
            for (int32_t j = 2; j + 1 < family.count; j += 2)
                if (consider(family.values[j] + 2 * darkenY)) break;
        }
    }
}

}  // namespace

void BlueZones::build(BlueZones* z, const CffFont* f, int32_t scale, int32_t ascender, int32_t descender,
                      int32_t unitsPerEm, int32_t darkenY, bool darkening) {
    std::memset(z, 0, sizeof(*z));
    z->scale = scale;
    z->blueScale = f->blueScale;
    z->blueShift = f->blueShift;
    z->blueFuzz = f->blueFuzz;
    z->darkenY = darkenY;
    // Group 1 is used by CJK fonts, which often have no useful blue values. The edges of the em
    // box then serve as two locked hints, and no zones are set up.
    if (f->languageGroup == 1) {
        int32_t upem = unitsPerEm ? unitsPerEm : 1000;
        int32_t boxBottom = -120, boxTop = 880;
        // The given ascender and descender count only if together they span exactly one em;
        // otherwise the box is -120 to 880.
        if (ascender - descender == upem) {
            boxBottom = descender;
            boxTop = ascender;
        }
        const CffBlues& b = f->blueValues;
        int32_t lo = boxBottom * kOne, hi = boxTop * kOne;
        if (b.count == 0 ||
            (b.count == 4 && b.values[0] < lo && b.values[1] < lo && b.values[2] > hi && b.values[3] > hi)) {
            z->useEmBox = true;
            int32_t cs = lo - 1;
            // Rounded to a pixel and then moved half a pixel outwards; the top edge below goes the
            // other way.
            z->emBottom = {kEdgeGhostBottom | kEdgeLocked | kEdgeSynthetic, -1, cs,
                           roundPixel(fixedMul(cs, scale)) - kHalf, scale};
            cs = (hi | 1) + 2 * darkenY;
            z->emTop = {kEdgeGhostTop | kEdgeLocked | kEdgeSynthetic, -1, cs, roundPixel(fixedMul(cs, scale)) + kHalf,
                        scale};
            return;
        }
    }
    int32_t maxHeight = 0;
    // The first blue pair is the baseline's bottom zone; the other blue
    // values are top zones, the other blues bottom zones.
    enum class Zone : uint8_t { Top, Bottom };
    auto add = [&](int32_t bottom, int32_t top, Zone zone) {
        bool isBottomZone = zone == Zone::Bottom;
        if (top < bottom || z->count >= 12) return;
        if (!isBottomZone) {
            bottom += 2 * darkenY;
            top += 2 * darkenY;
        }
        // The flat edge is the one that faces the glyph's body: the top of a bottom zone, the
        // bottom of a top zone. A baseline zone from -15 to 0 has its flat edge at 0.
        z->zones[z->count++] = {bottom, top, isBottomZone ? top : bottom, 0, isBottomZone};
        if (top - bottom > maxHeight) maxHeight = top - bottom;
    };
    for (int32_t i = 0; i + 1 < f->blueValues.count; i += 2)
        add(f->blueValues.values[i], f->blueValues.values[i + 1], i == 0 ? Zone::Bottom : Zone::Top);
    for (int32_t i = 0; i + 1 < f->otherBlues.count; i += 2)
        add(f->otherBlues.values[i], f->otherBlues.values[i + 1], Zone::Bottom);
    // Has to come before the device heights are computed below, since it may change csFlat.
    alignToFamily(z, f, scale, darkenY);
    // Lowers the limit so that the tallest zone spans no more than a pixel where suppression ends:
    // a height of 30 units caps it at about 0.033.
    if (maxHeight > 0 && fixedDiv(kOne, maxHeight) < z->blueScale) z->blueScale = fixedDiv(kOne, maxHeight);
    if (scale < z->blueScale) {
        z->suppressOvershoot = true;
        const int32_t sixTenths = 39322;
        z->boost = sixTenths - mulDiv27(sixTenths, scale, z->blueScale);
        // Just under half a pixel, so that rounding cannot push an edge off a whole pixel it
        // already sits on.
        if (z->boost > 0x7FFF) z->boost = 0x7FFF;
        // Darkened stems grow upward; a boosted flat edge would thin them again.
        if (darkening) z->boost = 0;
    }
    for (int32_t i = 0; i < z->count; i++) {
        BlueZone& zone = z->zones[i];
        // The boost pushes flat edges outwards before rounding: with 0.3, a top at 10.3 becomes
        // 10.6 and lands on 11.
        int32_t v = fixedMul(zone.csFlat, scale) + (zone.bottom ? -z->boost : z->boost);
        zone.dsFlat = roundPixel(v);
    }
}

// The first matching zone decides. Both edges move by the same amount, so the stem keeps its
// width, and both are locked against later adjustment.
bool BlueZones::capture(const BlueZones* z, HintEdge* bottom, HintEdge* top) {
    for (int32_t i = 0; i < z->count; i++) {
        const BlueZone& zone = z->zones[i];
        HintEdge* e = zone.bottom ? bottom : top;
        if (!e->flags) continue;
        if (e->cs < zone.csBottom - z->blueFuzz || e->cs > zone.csTop + z->blueFuzz) continue;
        int32_t moved;
        if (z->suppressOvershoot) {
            moved = zone.dsFlat;
        } else {
            moved = roundPixel(e->ds);
            // An overshoot of at least blueShift is shown as at least one full pixel beyond the
            // flat edge; a smaller one is simply rounded.
            if (zone.bottom && zone.csTop - e->cs >= z->blueShift && moved > zone.dsFlat - kOne)
                moved = zone.dsFlat - kOne;
            if (!zone.bottom && e->cs - zone.csBottom >= z->blueShift && moved < zone.dsFlat + kOne)
                moved = zone.dsFlat + kOne;
        }
        int32_t delta = moved - e->ds;
        for (HintEdge* edge : {bottom, top})
            if (edge->flags) {
                edge->ds += delta;
                edge->flags |= kEdgeLocked;
            }
        return true;
    }
    return false;
}

// The caller sets the map's scale and hinted flag beforehand. Edges go in by priority, free ones
// are then fitted to pixels, and the slopes come last.
void HintMap::build(HintMap* map, HintMap* initial, GrowableArray* stems, HintMask* mask, Kind kind,
                    const BlueZones* zones) {
    const bool isInitial = kind == Kind::Initial;
    // The initial map must exist before free stems are inserted below. The recursion goes one
    // level deep, as an initial build skips this branch.
    if (!isInitial && initial && !initial->valid) {
        HintMask all;
        std::memset(all.bytes, 0xFF, sizeof(all.bytes));
        all.valid = true;
        initial->scale = map->scale;
        initial->hinted = map->hinted;
        build(initial, nullptr, stems, &all, Kind::Initial, zones);
    }
    map->count = 0;
    map->lastIndex = 0;
    if (zones->useEmBox) {
        insertEdges(map, nullptr, zones->emBottom, HintEdge{});
        insertEdges(map, nullptr, HintEdge{}, zones->emTop);
    }
    // A copy whose bits are cleared as stems are placed, so the second pass sees just the rest and
    // the caller's mask bits stay intact.
    uint8_t working[12];
    std::memcpy(working, mask->bytes, sizeof(working));
    auto* s = stems->items<CffStem>();
    int32_t n = int32_t(stems->count < kMaxHintStems ? stems->count : kMaxHintStems);
    for (int32_t i = 0; i < n; i++) {
        // Bits run from the high end: stem 10 is 0x20 in byte 1.
        if (!(working[i / 8] & (0x80 >> (i % 8)))) continue;
        HintEdge bottom, top;
        stemEdges(s[i], i, map->scale, zones->darkenY, &bottom, &top);
        bool locked = (bottom.flags && isLocked(bottom)) || (top.flags && isLocked(top));
        if (locked || BlueZones::capture(zones, &bottom, &top)) {
            insertEdges(map, nullptr, bottom, top);
            working[i / 8] &= uint8_t(~(0x80 >> (i % 8)));
        }
    }
    if (isInitial) {
        // Without edges on both sides of the baseline, or one on it, an edge fixed at 0 holds the
        // baseline in place.
        bool allAbove = true, allBelow = true;
        for (int32_t k = 0; k < map->count; k++) {
            if (map->edges[k].cs <= 0) allAbove = false;
            if (map->edges[k].cs >= 0) allBelow = false;
        }
        if (map->count == 0 || allAbove || allBelow)
            insertEdges(map, nullptr, HintEdge{kEdgeGhostBottom | kEdgeLocked | kEdgeSynthetic, -1, 0, 0, map->scale},
                        HintEdge{});
    } else {
        for (int32_t i = 0; i < n; i++) {
            if (!(working[i / 8] & (0x80 >> (i % 8)))) continue;
            HintEdge bottom, top;
            stemEdges(s[i], i, map->scale, zones->darkenY, &bottom, &top);
            insertEdges(map, initial, bottom, top);
        }
    }
    // Unlocked edges move to whole pixels where the neighbours leave room.
    struct Saved {
        // Pairs whose upward move was blocked: j is the upper edge, amount the distance still
        // wanted.
        int32_t j, amount;
    } saved[kMaxHintEdges];
    int32_t savedCount = 0;
    HintEdge* e = map->edges;
    for (int32_t i = 0; i < map->count;) {
        int32_t j = (e[i].flags & kEdgePairBottom) && i + 1 < map->count ? i + 1 : i;
        if (isLocked(e[i])) {
            i = j + 1;
            continue;
        }
        // A pair moves as a whole until one of its edges meets a pixel boundary, whichever is
        // nearer. Edges at 3.3 and 5.6 could go up by 0.4 or down by 0.3, so with room on both
        // sides they become 3.0 and 5.3.
        int32_t fracDown = fraction(e[i].ds), fracUp = fraction(e[j].ds);
        int32_t upI = fracDown ? kOne - fracDown : 0, upJ = fracUp ? kOne - fracUp : 0;
        int32_t moveUp = upI < upJ ? upI : upJ;
        int32_t moveDown = -(fracDown < fracUp ? fracDown : fracUp);
        // Half a pixel must remain between the moved edges and their neighbours.
        bool roomUp = j == map->count - 1 || int64_t(e[j + 1].ds) >= int64_t(e[j].ds) + moveUp + kHalf;
        bool roomDown = i == 0 || int64_t(e[i - 1].ds) <= int64_t(e[i].ds) + moveDown - kHalf;
        int32_t move = 0;
        bool save = false;
        if (roomUp && roomDown) move = -moveDown < moveUp ? moveDown : moveUp;
        else if (roomUp) move = moveUp;
        else if (roomDown) {
            move = moveDown;
            save = moveUp < -moveDown;
        } else {
            save = true;
        }
        // Worth a second try only if the edge above is free, since a locked one will not make
        // room.
        if (save && j < map->count - 1 && !isLocked(e[j + 1])) saved[savedCount++] = {j, moveUp - move};
        e[i].ds += move;
        if (j != i) e[j].ds += move;
        i = j + 1;
    }
    // Runs from the top down, so that an edge that has just moved up makes room for the one below
    // it.
    for (int32_t k = savedCount - 1; k >= 0; k--) {
        int32_t j = saved[k].j;
        if (int64_t(e[j + 1].ds) >= int64_t(e[j].ds) + saved[k].amount + kHalf) {
            e[j].ds += saved[k].amount;
            if ((e[j].flags & kEdgePairTop) && j > 0) e[j - 1].ds += saved[k].amount;
        }
    }
    // Has to follow the last change of device positions, from which the slopes derive.
    refreshScales(map);
    // The initial map stays out of this: writing its positions back would lock stems before the
    // glyph's own maps are built. Synthetic edges belong to no stem.
    if (!isInitial) {
        for (int32_t k = 0; k < map->count; k++) {
            if (e[k].flags & kEdgeSynthetic || e[k].stem < 0) continue;
            CffStem& stem = s[e[k].stem];
            if (isTop(e[k])) stem.hintedUpper = e[k].ds;
            else stem.hintedLower = e[k].ds;
            stem.used = 1;
        }
    }
    map->valid = true;
    mask->isNew = false;
}

// Finds the edge at or below cs and continues from it with that edge's slope; below the first edge
// the plain scale applies. With edges at 0 and 500 mapped to 0 and 26 pixels, 250 gives 13.
int32_t HintMap::mapY(HintMap* map, int32_t cs) {
    if (map->count == 0 || !map->hinted) return fixedMul(cs, map->scale);
    // The search resumes at the edge used last, as neighbouring points tend to be close; this
    // cache is why the map is not const.
    int32_t i = map->lastIndex < map->count ? map->lastIndex : 0;
    while (i + 1 < map->count && cs >= map->edges[i + 1].cs) i++;
    while (i > 0 && cs < map->edges[i].cs) i--;
    map->lastIndex = i;
    const HintEdge& e = map->edges[i];
    // A hostile charstring's coordinates reach the ends of the 16.16 range:
    // the offsets from the edge and the mapped result saturate.
    if (cs < e.cs)
        return saturate32(int64_t(fixedMul(saturate32(int64_t(cs) - map->edges[0].cs), map->scale)) +
                          map->edges[0].ds);
    return saturate32(int64_t(fixedMul(saturate32(int64_t(cs) - e.cs), e.scale)) + e.ds);
}

}  // namespace tuvo
