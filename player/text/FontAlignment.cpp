/*
 * Finds where the stems and heights of glyphs lie, by drawing an outline as a distance field and
 * looking for peaks in the strength of its edges. analyzeFont measures a few sample characters to
 * fill a font's reference values. analyzeGlyph then measures one glyph as its character class
 * demands, takes the references for what is not measured or not found, and encodes the result into
 * the outline. Both work through findEdges, which borrows the alignment's work buffer, so one
 * FontAlignment cannot serve two analyses at once.
 */
#include "player/text/FontAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/text/DistanceFieldRasterizer.h"
#include "player/text/GlyphOutlineHolder.h"

namespace tuvo {

namespace {

// How a character is measured: how many vertical edges (0: the font's
// reference stem) and horizontal edges (0: the font's height) to find, and
// whether it takes the lowercase references.
struct StemClass {
    uint8_t vertical;
    uint8_t horizontal;
    bool lowercase;
};

// Classes A to L of the characters 33 to 511, with their codes.
const struct {
    StemClass kind;
    // Decimal codes and inclusive ranges, separated by commas: "40-42,44" names 40, 41, 42 and 44.
    const char* codes;
} kClassCodes[] = {
    {{1, 0, false},
     "33,36,40-42,44,46,49,52,53,63,64,67,69-71,73-75,80,82,84,89,91,93,123-125,161,163,165,166,169,174,180,182,"
     "185,191,198-207,221,262,264,266,268,274,276,278,280,282,284,286,288,290,296,298,300,302,304,308,310,313,315,"
     "317,319,321,340,342,344,354,356,358,374,376,399,463,508"},
    {{2, 1, false}, "34,168"},
    {{0, 2, false}, "35,61"},
    {{2, 0, false},
     "37,48,66,68,72,77-79,81,85,164,167,208-214,216-220,223,270,272,292,294,306,323,325,327,330,332,334,336,338,"
     "360,362,364,366,368,370,416,431,465,467,469,471,473,475,510"},
    {{0, 0, false},
     "38,39,47,50,51,54-57,60,62,65,76,83,86-88,90,92,170,171,176,178,179,184,186-190,192-197,215,256,258,260,346,"
     "348,350,352,372,377,379,381,461,506"},
    {{1, 1, false}, "43,96,172,183,247"},
    {{0, 1, false}, "45,94,95,126,173,175"},
    {{1, 2, false}, "58,59,177"},
    {{1, 0, true},
     "97-103,105-107,112-114,116,162,222,224-229,231-240,253,254,257,259,261,263,265,267,269,271,273,275,277,279,"
     "281,283,285,287,289,291,297,299,301,303,305,309,311,312,314,316,318,320,322,341,343,345,355,357,359,383,402,"
     "462,464,507"},
    {{2, 0, true},
     "104,110,111,117,181,230,241-246,248-252,293,295,307,324,326,328,329,331,333,335,337,339,361,363,365,367,369,"
     "371,417,432,466,468,470,472,474,476,509,511"},
    {{0, 0, true}, "108,115,118-122,255,347,349,351,353,373,375,378,380,382"},
    {{3, 0, true}, "109"},
};

constexpr uint8_t kUnclassified = 0xFF;

// Expands the code lists into one row index for each character, so that classifying a character
// below 512 is a single array read.
struct ClassTable {
    uint8_t index[512];
    ClassTable() {
        std::fill(index, index + 512, kUnclassified);
        for (uint8_t k = 0; k < std::size(kClassCodes); ++k) {
            const char* p = kClassCodes[k].codes;
            while (*p) {
                char* end = nullptr;
                long first = std::strtol(p, &end, 10);
                long last = first;
                // strtol stops at the first character that is not a digit: a dash means that the
                // end of a range follows, while a comma or the end of the string leaves a range of
                // one code.
                if (*end == '-')
                    last = std::strtol(end + 1, &end, 10);
                for (long c = first; c <= last && c < 512; ++c)
                    index[c] = k;
                // Steps over a comma, or stays on the terminator, which ends the loop.
                p = *end == ',' ? end + 1 : end;
            }
        }
    }
};

bool in(uint32_t c, uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; }
bool arabic(uint32_t c) {
    return in(c, 0x600, 0x6FF) || in(c, 0x750, 0x77F) || in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF);
}
bool hebrew(uint32_t c) { return in(c, 0x5D0, 0x5F4) || in(c, 0xFB1F, 0xFB4F); }
bool devanagari(uint32_t c) { return in(c, 0x900, 0x97F); }

StemClass classify(uint32_t c) {
    static const ClassTable table;
    if (c < 512) {
        uint8_t k = table.index[c];
        // A character in no list is treated as having nothing to measure, so it takes the font's
        // uppercase references.
        return k == kUnclassified ? StemClass{0, 0, false} : kClassCodes[k].kind;
    }
    // The Thai codes left out, such as the marks at 0xE34 to 0xE3A, fall through to the class that
    // measures nothing.
    bool thaiStems = in(c, 0xE01, 0xE30) || c == 0xE32 || c == 0xE33 || in(c, 0xE40, 0xE46) || in(c, 0xE4F, 0xE5B);
    if (devanagari(c) || hebrew(c) || thaiStems)
        return {2, 0, false};
    if (arabic(c))
        return {1, 0, false};
    return {0, 0, false};
}

FontAlignmentValue baseOf(uint32_t c) {
    if (arabic(c))
        return kArabicBase;
    if (devanagari(c))
        return kDevanagariBase;
    if (hebrew(c))
        return kHebrewBase;
    if (in(c, 0xE01, 0xE5B))
        return kThaiBase;
    return kLatinBase;
}

FontAlignmentValue capitalHeightOf(uint32_t c) {
    if (devanagari(c))
        return kDevanagariHeadline;
    if (hebrew(c))
        return kHebrewHeight;
    if (in(c, 0xE01, 0xE5B))
        return kThaiHeight;
    // Arabic ends up here as well: it has a base line of its own, but shares the capital height.
    return kCapHeight;
}

// The axis being measured gets 220 samples and the other 100, which makes the found positions
// finer where it matters.
constexpr int32_t kShortSide = 100;
constexpr int32_t kLongSide = 220;
constexpr float kAnalysisBand = 4.0f;
// Below this (normalized units) a measured width or height is no zone.
constexpr float kSmallestZone = 0.13f;

// The edges of a grid of the given direction: horizontal edges on a tall
// grid, vertical ones on a wide grid.
int32_t edgesOf(FontAlignment& al, const NormalizedOutline& n, EdgeDirection direction, int32_t wanted,
                float* positions) {
    bool horizontal = direction == EdgeDirection::Horizontal;
    return findEdges(al, &n, direction, horizontal ? kShortSide : kLongSide, horizontal ? kLongSide : kShortSide,
                     wanted, positions);
}

}  // namespace

// Draws the outline so that the normalized range 0 to 1 covers the whole grid in both directions.
// On a grid of 100 by 220, m is 100, yStep is 100 / 220 and yScale is 2.2, so the long side has
// more samples over the same extent. Samples that the band does not reach keep the far-outside
// value.
void renderAnalysisGrid(const NormalizedOutline& outline, SampleBuffer& buffer, float band) {
    float m = float(std::min(buffer.width, buffer.height));
    buffer.xStep = m / float(buffer.width);
    buffer.yStep = m / float(buffer.height);
    buffer.xScale = float(buffer.width) / m;
    buffer.yScale = float(buffer.height) / m;
    buffer.values.assign(size_t(buffer.width) * size_t(buffer.height), SampleBuffer::kFarOutside);
    RasterParams p;
    p.a = m;
    p.d = m;
    p.outsideCutoff = -band;
    p.insideCutoff = band;
    std::unique_ptr<DevicePath> path = buildDevicePath(outline, p);
    if (!path)
        return;
    // Stroke distances are taken from the centre line, so half the width is added to move zero to
    // the stroke's edge. The cutoffs are shifted the other way first, to keep the band centred on
    // that edge: with a width of 6 and a band of 4 they are -7 and 1, which become -4 and 4.
    if (path->stroke) {
        float half = path->strokeWidth / 2;
        p.outsideCutoff -= half;
        p.insideCutoff -= half;
        addDistanceBand(*path, p, buffer);
        for (float& v : buffer.values)
            v += half;
    } else {
        addDistanceBand(*path, p, buffer);
        applyWinding(*path, buffer);
    }
}

// Writes up to wanted positions in ascending order and returns how many there are; positions needs
// room for wanted values, and entries past the returned count are left untouched. Results are
// fractions of the longer side, so the measured direction should be the longer one, as edgesOf
// arranges.
int32_t findEdges(FontAlignment& al, const NormalizedOutline* outline, EdgeDirection direction, int32_t width,
                  int32_t height, int32_t wanted, float* positions) {
    // An edge is judged from a sample and its two neighbours, which takes at least three samples.
    if (!outline || width < 3 || height < 3 || wanted <= 0)
        return 0;
    int32_t span = std::max(width, height);
    // The grid and the profile live in the alignment's work buffer.
    SampleBuffer grid;
    grid.width = width;
    grid.height = height;
    // Swapping borrows the buffer's storage instead of allocating on each call. It has to be
    // swapped back before the function returns.
    grid.values.swap(al.work);
    renderAnalysisGrid(*outline, grid, kAnalysisBand);
    std::vector<float> profile(size_t(span), 0.0f);

    // The cap of 1e9 keeps the conversion to int32_t in range for very large coordinates.
    auto toSample = [](float v, int32_t count) { return v <= 0 ? 0 : int32_t(std::min(v * float(count), 1e9f)); };
    // The scan covers the ink's bounds with two samples of margin, cut to the grid: an xmin of
    // 0.25 on 100 samples starts at 23.
    int32_t x0 = std::max(0, toSample(outline->xmin, width) - 2);
    int32_t x1 = std::min(width - 1, toSample(outline->xmax, width) + 2);
    int32_t y0 = std::max(0, toSample(outline->ymin, height) - 2);
    int32_t y1 = std::min(height - 1, toSample(outline->ymax, height) + 2);
    if (direction == EdgeDirection::Horizontal) {
        // Tops of ink: inside below, outside above.
        for (int32_t i = x0 + 1; i < x1; ++i)
            for (int32_t j = y0 + 1; j <= y1 - 1; ++j) {
                float a = grid.at(i, j - 1), c = grid.at(i, j), b = grid.at(i, j + 1);
                // The value is large where the distance changes sign steeply and the middle sample
                // is close to the edge. With a = 1, c = 0.1 and b = -0.8 it is 1 - 0.3 + 0.8 =
                // 1.5. At the bottom of ink the signs are reversed, v is negative and nothing is
                // added.
                float v = a - 3 * std::fabs(c) - b;
                if (a * b < 0 && v > 0)
                    profile[size_t(j)] += v;
            }
        // Dividing by the number of columns turns the sum into an average, so the threshold below
        // does not depend on how wide the glyph is.
        float scale = float(height) / float(2 * (x1 - x0 + 1));
        for (int32_t j = y0 + 1; j <= y1 - 1; ++j)
            profile[size_t(j)] *= scale;
    } else {
        // Left sides of ink: outside left, inside right.
        for (int32_t i = x0 + 1; i < x1; ++i)
            for (int32_t j = y0; j <= y1; ++j) {
                float a = grid.at(i - 1, j), c = grid.at(i, j), b = grid.at(i + 1, j);
                // The same test along x, with the signs exchanged because ink begins on the right.
                float v = b - 3 * std::fabs(c) - a;
                if (a * b < 0 && v > 0)
                    profile[size_t(i)] += v;
            }
        float scale = float(width) / float(2 * (y1 - y0 + 1));
        for (int32_t i = x0 + 1; i < x1; ++i)
            profile[size_t(i)] *= scale;
    }
    grid.values.swap(al.work);

    // Peaks: an entry above 0.04 opens one, a larger entry moves it, and a
    // smaller one more than 0.13 (normalized) past it closes it.
    std::vector<int32_t> peaks;
    // With 220 samples the closing distance is 29, since 28 / 220 is 0.127. A peak opened at 40
    // and moved to a stronger 42 is closed by a smaller entry at 71. Edges closer together than
    // this merge into the stronger one.
    int32_t open = -1;
    for (int32_t k = 0; k < span; ++k) {
        float v = profile[size_t(k)];
        if (open < 0) {
            if (v > 0.04f)
                open = k;
        } else if (v >= profile[size_t(open)]) {
            open = k;
        } else if (float(k - open) / float(span) > kSmallestZone) {
            peaks.push_back(open);
            open = -1;
        }
    }
    // A peak still open when the profile ends has met no closing entry, but it counts as well.
    if (open >= 0 && profile[size_t(open)] != 0)
        peaks.push_back(open);
    if (int32_t(peaks.size()) > wanted) {
        // The strongest peaks are kept, the lower position winning a tie, and then put back in
        // order of position, because callers read the first entry as the leftmost edge and the
        // last as the highest.
        std::vector<int32_t> strongest = peaks;
        std::stable_sort(strongest.begin(), strongest.end(),
                         [&](int32_t a, int32_t b) { return profile[size_t(a)] > profile[size_t(b)]; });
        strongest.resize(size_t(wanted));
        std::sort(strongest.begin(), strongest.end());
        peaks = strongest;
    }
    for (size_t k = 0; k < peaks.size(); ++k)
        positions[k] = float(peaks[k]) / float(span);
    return int32_t(peaks.size());
}

// Base lines come first, because the heights are measured from them. A reference that cannot be
// measured stays 0.
std::unique_ptr<FontAlignment> analyzeFont(const GlyphOutlineFetch& fetch) {
    auto al = std::make_unique<FontAlignment>();
    float* v = al->values;
    // The outlines the pass built stay in its table until it ends, so a
    // glyph measured twice is built once.
    PassOutlineScope pass;
    auto outlineOf = [&](uint32_t code) -> const CsmGlyphOutline* {
        if (const CsmGlyphOutline* kept = pass.find(code))
            return kept;
        GlyphOutlineHolder holder{uint16_t(code)};
        holder.fill(fetch(code));
        return holder.handOver();
    };
    // A base line: the bottom of a stroke outline's ink; 0 for filled ones.
    auto baseOfGlyph = [&](uint32_t code) {
        const CsmGlyphOutline* g = outlineOf(code);
        if (!g || g->strokeFlag != 1)
            return 0.0f;
        return g->ymin - g->strokeWidth / 2;
    };
    v[kLatinBase] = baseOfGlyph('Z');
    v[kArabicBase] = baseOfGlyph(0x637);
    v[kDevanagariBase] = 0;
    v[kHebrewBase] = baseOfGlyph(0x5D1);
    v[kThaiBase] = baseOfGlyph(0xE1A);
    // A height above a base line: the last of exactly `wanted` tops of ink,
    // and at least 0.7 of the glyph's own height.
    auto heightOf = [&](uint32_t code, int32_t wanted, float base) {
        const CsmGlyphOutline* g = outlineOf(code);
        std::unique_ptr<NormalizedOutline> n = normalizeOutline(g);
        float edges[2] = {0, 0};
        // Both bars of a Z have a top edge, and the second is the height. If just one is found, it
        // may be the lower bar's, so fewer than wanted gives 0.
        if (!n || n->scale == 0 || edgesOf(*al, *n, EdgeDirection::Horizontal, wanted, edges) != wanted)
            return 0.0f;
        // A normalized value is the outline value times scale plus offset, which is undone here.
        // With scale 0.0005, oy 0.2 and base 0, an edge at 0.55 is a height of 700.
        float height = (edges[wanted - 1] - (base * n->scale + n->oy)) / n->scale;
        // A result far below the glyph's own extent comes from some other edge: a glyph 700 high
        // has to give at least 490.
        return height < 0.7f * (g->ymax - g->ymin) ? 0.0f : height;
    };
    // Gives the x position of the stem's left side in outline units, not the width of the stem.
    auto stemOf = [&](uint32_t code) {
        const CsmGlyphOutline* g = outlineOf(code);
        std::unique_ptr<NormalizedOutline> n = normalizeOutline(g);
        float edge = 0;
        if (!n || n->scale == 0 || edgesOf(*al, *n, EdgeDirection::Vertical, 1, &edge) < 1)
            return 0.0f;
        return (edge - n->ox) / n->scale;
    };
    v[kCapHeight] = heightOf('Z', 2, v[kLatinBase]);
    v[kDevanagariHeadline] = heightOf(0x915, 1, v[kDevanagariBase]);
    v[kHebrewHeight] = heightOf(0x5D3, 1, v[kHebrewBase]);
    v[kThaiHeight] = heightOf(0xE1E, 1, v[kThaiBase]);
    v[kXHeight] = heightOf('z', 2, v[kLatinBase]);
    v[kCapitalStem] = stemOf('L');
    v[kLowercaseStem] = stemOf('l');
    return al;
}

void analyzeGlyph(FontAlignment* al, CsmGlyphOutline& outline) {
    // Cleared before the early returns, so that an outline that cannot be analysed does not keep
    // flags from before.
    outline.alignmentFlags = 0;
    if (!al || outline.emSize == 0)
        return;
    uint32_t c = outline.characterCode;
    StemClass kind = classify(c);
    float base = al->values[baseOf(c)];
    std::unique_ptr<NormalizedOutline> n = normalizeOutline(&outline);
    if (!n || n->scale == 0)
        return;
    float s = n->scale;
    float stem = al->values[kind.lowercase ? kLowercaseStem : kCapitalStem];
    // The reference stem holds unless an edge is found, and a width of 0 says that there was no
    // second one.
    float position = stem, width = 0;
    if (kind.vertical > 0) {
        float edges[3] = {0, 0, 0};
        // A class with three stems uses the first two. Asking for all three keeps the second from
        // being dropped in favour of a stronger third.
        int32_t found = edgesOf(*al, *n, EdgeDirection::Vertical, kind.vertical, edges);
        if (found >= 1)
            position = (edges[0] - n->ox) / s;
        if (found >= 2) {
            width = (edges[1] - edges[0]) / s;
            if (s * width < kSmallestZone)
                width = 0;
        }
    }
    float height = al->values[kind.lowercase ? kXHeight : capitalHeightOf(c)];
    if (kind.horizontal > 0) {
        float edges[2] = {0, 0};
        int32_t found = edgesOf(*al, *n, EdgeDirection::Horizontal, kind.horizontal, edges);
        if (found > 0) {
            // The last edge found is the topmost. The distance is taken without sign, as the edge
            // may lie below the base line.
            height = std::fabs(edges[found - 1] - (base * s + n->oy)) / s;
            // The underscore may keep a height this small; for other characters it counts as none.
            if (s * height < kSmallestZone && c != '_')
                height = 0;
        }
    }
    // The stored values are fractions of the em, independent of the outline's units: 512 of 1024
    // is 0.5.
    float em = outline.emSize;
    n->left = position / em;
    n->base = base / em;
    n->width = width / em;
    n->height = height / em;
    // Replaces the low byte and keeps the higher bits: 0x1F0 becomes 0x103.
    n->flags = (n->flags & ~0xFFu) | 3u;
    encodeAlignment(*n, outline);
}

}  // namespace tuvo
