// Glyph outlines and coverage bitmaps against FreeType: TrueType and CFF
// glyphs point for point in font units, scaled outlines within 1/64 pixel,
// and anti-aliased coverage within a few levels of FreeType's renderer.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// One drawing command. The points lie in p in drawing order with the end point last, so a move or
// line ends at p[0], p[1], a quad at p[2], p[3] and a cubic at p[4], p[5]. The unit is whatever
// the producer scaled to, font units or pixels, and two paths can be compared only when both use
// the same one.
struct Segment {
    int kind;  // 1 move, 2 line, 3 quad, 4 cubic
    double p[6];
};

using Path = std::vector<Segment>;

// Lines shorter than the rounding of either side say nothing about the
// shape: FreeType closes every contour with a zero-length line (the engine
// only when the contour ends elsewhere) and rounds CFF points to 1/64 pixel,
// which can turn a short line into none.
void addSegment(Path& path, Segment s, double lastX, double lastY) {
    // Both axes must be under 2.5/64, about 0.039, for the line to be dropped; moves and curves
    // are kept whatever their size. In font units a line one unit long is far above the limit and
    // stays. The callers advance their pen even when the line is dropped, so the next line is
    // measured from the real end point and not from the last one stored.
    if (s.kind == 2 && std::fabs(s.p[0] - lastX) < 2.5 / 64 && std::fabs(s.p[1] - lastY) < 2.5 / 64) return;
    path.push_back(s);
}

// State that FT_Outline_Decompose hands to the four callbacks below through its user pointer. x
// and y are the pen position after scaling, kept because the short-line test needs the previous
// end point, which FreeType does not pass along.
struct Decomposer {
    Path path;
    // Has no default, so it must be set before the decomposition starts.
    double scale;
    double x = 0, y = 0;
};

// The move goes straight into the path, past the short-line filter, so each contour keeps its
// start. Returning 0 here and in the other callbacks tells FreeType to go on; another value would
// end the decomposition early.
int ftMove(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->x = to->x * d->scale;
    d->y = to->y * d->scale;
    d->path.push_back({1, {d->x, d->y}});
    return 0;
}
int ftLine(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    // The pen still holds the previous end point at this call. Updating it first would make the
    // line look zero-length, and it would be dropped.
    addSegment(d->path, {2, {to->x * d->scale, to->y * d->scale}}, d->x, d->y);
    d->x = to->x * d->scale;
    d->y = to->y * d->scale;
    return 0;
}
int ftConic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    // Control point first, end point last, the same order the engine's word stream is read in;
    // pathDistance compares the arrays entry by entry and relies on it.
    d->path.push_back({3, {c->x * d->scale, c->y * d->scale, to->x * d->scale, to->y * d->scale}});
    d->x = to->x * d->scale;
    d->y = to->y * d->scale;
    return 0;
}
int ftCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->path.push_back({4,
                       {c1->x * d->scale, c1->y * d->scale, c2->x * d->scale, c2->y * d->scale, to->x * d->scale,
                        to->y * d->scale}});
    // The pen moves to the end point, not to a control point, since that is where a following line
    // starts.
    d->x = to->x * d->scale;
    d->y = to->y * d->scale;
    return 0;
}

// Loads the glyph into the face's slot and converts its outline. The slot keeps the glyph
// afterwards, and the scaled outline test reads the advance from it. If the load fails the path is
// empty, which cannot match an engine path that starts with a move.
Path freeTypePath(FT_Face face, uint32_t glyph, FT_Int32 flags, double scale) {
    Decomposer d;
    // 1.0 leaves the integers of an unscaled load in font units; 1/64 turns the 26.6 values of a
    // scaled load into pixels, so 96 becomes 1.5.
    d.scale = scale;
    if (FT_Load_Glyph(face, glyph, flags) != 0) return {};
    // The two zeros are FreeType's shift and delta, so the callbacks receive the coordinates
    // unchanged.
    FT_Outline_Funcs funcs = {ftMove, ftLine, ftConic, ftCubic, 0, 0};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
    return d.path;
}

// Our outline's word stream as segments, in pixels.
Path enginePath(const GlyphOutline& o) {
    Path path;
    double lastX = 0, lastY = 0;
    // The loop header has no increment because the body consumes a whole command: one word for the
    // kind and two for each point. That is 3 words for a move or line, 5 for a quad and 7 for a
    // cubic.
    for (int32_t i = 0; i < o.wordCount;) {
        int kind = o.words[i++];
        int points = kind == 4 ? 3 : (kind == 3 ? 2 : 1);
        Segment s = {kind, {}};
        // The words are 16.16 fixed point, so 98304 becomes 1.5.
        for (int k = 0; k < 2 * points; k++) s.p[k] = o.words[i++] / 65536.0;
        if (kind == 1) path.push_back(s);
        else addSegment(path, s, lastX, lastY);
        // Taken from the segment just read, even if addSegment dropped it, so both sides measure
        // short lines in the same way.
        lastX = s.p[2 * points - 2];
        lastY = s.p[2 * points - 1];
    }
    return path;
}

// Measures the line from the end of the segment stored before it, whose last coordinate pair sits
// at n - 2 and n - 1. The first segment has no predecessor and is not skippable.
bool isShortLine(const Path& path, size_t i) {
    if (path[i].kind != 2 || i == 0) return false;
    const Segment& prev = path[i - 1];
    int n = prev.kind == 4 ? 6 : (prev.kind == 3 ? 4 : 2);
    // Wider than the 2.5/64 of addSegment on purpose of the comparison: a line may measure 3/64 on
    // one side and stay, but 2/64 on the other and be dropped. The limit of 4/64 lets the
    // surviving one be skipped.
    return std::fabs(path[i].p[0] - prev.p[n - 2]) < 4.0 / 64 && std::fabs(path[i].p[1] - prev.p[n - 1]) < 4.0 / 64;
}

// Compares two paths segment for segment, letting either side skip a line
// shorter than the rounding of the other; returns the largest coordinate
// difference, or infinity when the command sequences differ.
double pathDistance(const Path& a, const Path& b, std::string* why) {
    double worst = 0;
    size_t i = 0, j = 0;
    // The largest difference along one axis over the control and end points, not a Euclidean
    // distance. The count comes from x alone, so the kinds must be known to be equal before the
    // result means anything.
    auto distance = [](const Segment& x, const Segment& y) {
        int n = x.kind == 4 ? 6 : (x.kind == 3 ? 4 : 2);
        double d = 0;
        for (int k = 0; k < n; k++) d = std::max(d, std::fabs(x.p[k] - y.p[k]));
        return d;
    };
    while (i < a.size() && j < b.size()) {
        // Pairing is tried before skipping, so short lines present on both sides match each other.
        // A pair must be closer than 4/64, hence a finite result is below 0.0625 and the caller's
        // own tolerance is applied on top of that.
        if (a[i].kind == b[j].kind && distance(a[i], b[j]) < 4.0 / 64) {
            worst = std::max(worst, distance(a[i], b[j]));
            i++;
            j++;
        } else if (isShortLine(a, i)) {
            i++;
        } else if (isShortLine(b, j)) {
            j++;
        } else {
            *why = "segment " + std::to_string(i) + " kinds " + std::to_string(a[i].kind) + " and " +
                   std::to_string(b[j].kind);
            // The reason is written only together with an infinite result; for a finite distance
            // the caller's string stays as it was.
            return INFINITY;
        }
    }
    while (i < a.size() && isShortLine(a, i)) i++;
    while (j < b.size() && isShortLine(b, j)) j++;
    // Once trailing short lines are skipped, anything left on either side has no partner. Two
    // empty paths get here with both indices at 0 and count as equal.
    if (i != a.size() || j != b.size()) {
        *why = "segment counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return INFINITY;
    }
    return worst;
}

// A font, its scaler and the two output buffers, which are reused from call to call and freed once
// at the end. The destructor body runs before the members are destroyed, so the scaler is gone
// before the font it was created from.
struct ScalerFixture {
    OpenedFont font;
    GlyphScaler* scaler = nullptr;
    GlyphOutline outline = {};
    GlyphBitmap bitmap = {};
    explicit ScalerFixture(const char* path, int flags = 0) : font(readWholeFile(path)) {
        // When the font does not open, the scaler stays null, which the tests check before they
        // use it. A failing create reports through the font's own error field, so one variable
        // covers both steps.
        if (font.font)
            scaler = GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(),
                                         kRenderGray, flags);
    }
    ~ScalerFixture() {
        GlyphScaler::destroy(scaler);
        std::free(outline.words);
        std::free(bitmap.pixels);
    }
};

// The scale in 16.16 on both axes with the other fields zero; 12 pixels per em gives 786432.
GlyphTransform pixelsPerEm(int ppem) { return {ppem << 16, 0, 0, ppem << 16, 0, 0}; }

TEST(TrueTypeOutline, PointsEqualFreeTypesInFontUnits) {
    for (const char* path : {kDejaVuSans, kLiberationSans, kDejaVuSerifBold}) {
        SCOPED_TRACE(path);
        OpenedFont ours(readWholeFile(path));
        ASSERT_NE(ours.font, nullptr);
        FreeTypeFace ft(ours.bytes);
        TrueTypeLimits limits = trueTypeLimitsOf(ours.font, &ours.err);
        GlyphPoints points;
        GlyphPoints::init(&points, defaultEngineAllocator(), &ours.err);
        int bad = 0;
        // Stops after three differing glyphs, so a systematic fault does not flood the log.
        for (FT_Long g = 0; g < ft.face->num_glyphs && bad < 3; g++) {
            ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_NO_SCALE), 0);
            const FT_Outline& o = ft.face->glyph->outline;
            loadTrueTypeGlyph(ours.font, &ours.err, uint32_t(g), limits, nullptr, &points);
            // Checked for each glyph, so that a failure names the glyph that caused it.
            ASSERT_EQ(ours.err, 0) << "glyph " << g;
            // FreeType puts phantom point 1 at the origin.
            bool same = points.x.count == uint64_t(o.n_points) && points.contourEnds.count == uint64_t(o.n_contours);
            // The counts were compared first, so when they differ same is false and neither array
            // is indexed. Only the lowest tag bit is compared, the one that marks a point on the
            // curve; FreeType keeps other information in the higher bits.
            for (int i = 0; same && i < o.n_points; i++)
                same = points.x.items<int32_t>()[i] - points.originX == o.points[i].x && points.y.items<int32_t>()[i] == o.points[i].y &&
                       (points.onCurve.items<uint8_t>()[i] & 1) == (o.tags[i] & 1);
            // Both sides store the index of a contour's last point, so a first contour of four
            // points ends at 3.
            for (int i = 0; same && i < o.n_contours; i++) same = points.contourEnds.items<int32_t>()[i] == o.contours[i];
            if (!same) {
                ADD_FAILURE() << "glyph " << g << " differs from FreeType's points";
                bad++;
            }
        }
        GlyphPoints::release(&points);
    }
}

TEST(CffOutline, CurvesEqualFreeTypesInFontUnits) {
    for (const char* path : {kFreeSans, kFreeSerifBoldItalic}) {
        SCOPED_TRACE(path);
        OpenedFont ours(readWholeFile(path));
        ASSERT_NE(ours.font, nullptr);
        FreeTypeFace ft(ours.bytes);
        CffFont* cff = CffFont::create(defaultEngineAllocator(), &ours.err, ours.font->cff);
        ASSERT_NE(cff, nullptr) << std::hex << ours.err;
        EXPECT_EQ(cff->glyphCount(), uint32_t(ft.face->num_glyphs));
        OutlineRecorder recorder;
        OutlineRecorder::init(&recorder, defaultEngineAllocator(), &ours.err);
        GlyphOutline outline = {};
        int bad = 0;
        for (FT_Long g = 0; g < ft.face->num_glyphs && bad < 3; g++) {
            CffRange range = {};
            // The range is opened for one glyph and closed right after its charstring has run.
            ASSERT_EQ(cff->openCharstring(uint32_t(g), &range), 0);
            // begin and finish bracket the run: the charstring draws into the recorder's sink, and
            // the outline is read only after finish.
            OutlineRecorder::begin(&recorder, &outline, kOutlineCubic);
            // Identity: font units straight through, as 16.16.
            CffGlyphPath glyphPath = {};
            glyphPath.sink = &recorder.sink;
            glyphPath.err = &ours.err;
            glyphPath.xScale = glyphPath.yScale = kFixedOne;
            glyphPath.r00 = glyphPath.r11 = kFixedOne;
            int32_t width = 0;
            runCharstring(cff, &ours.err, &range, &glyphPath, &width);
            range.close();
            OutlineRecorder::finish(&recorder, defaultEngineAllocator(), &outline);
            ASSERT_EQ(ours.err, 0) << "glyph " << g;
            Path want = freeTypePath(ft.face, FT_UInt(g), FT_LOAD_NO_SCALE, 1.0);
            FT_Fixed advance = 0;
            FT_Get_Advance(ft.face, FT_UInt(g), FT_LOAD_NO_SCALE, &advance);
            // The width comes back in 16.16, while FreeType gives an unscaled advance in whole
            // font units; 600 << 16 compares as 600.
            EXPECT_EQ(width >> 16, advance) << "glyph " << g;
            std::string why;
            double d = pathDistance(enginePath(outline), want, &why);
            // In font units nothing needs rounding, so any difference in a paired segment counts
            // as a failure, as does the infinity of mismatched commands.
            if (d > 0) {
                ADD_FAILURE() << "glyph " << g << ": " << why << " distance " << d;
                bad++;
            }
        }
        std::free(outline.words);
        OutlineRecorder::release(&recorder);
        CffFont::destroy(cff);
    }
}

TEST(GlyphScaler, ScaledOutlinesWithinOneSixtyFourthOfFreeType) {
    for (const char* path : {kDejaVuSans, kLiberationSans, kFreeSans}) {
        SCOPED_TRACE(path);
        ScalerFixture f(path);
        ASSERT_NE(f.scaler, nullptr) << std::hex << f.font.err;
        FreeTypeFace ft(f.font.bytes);
        for (int ppem : {12, 24, 96}) {
            // A width of 0 tells FreeType to use the height for both axes, which matches the equal
            // scales of pixelsPerEm.
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            int bad = 0;
            for (FT_Long g = 0; g < ft.face->num_glyphs && bad < 3; g += 3) {
                GlyphScaler::getOutline(f.scaler, &f.font.err, uint32_t(g), pixelsPerEm(ppem), &f.outline);
                ASSERT_EQ(f.font.err, 0) << "glyph " << g;
                // Hinting would move the points and an embedded bitmap would replace the outline,
                // so both are turned off.
                Path want = freeTypePath(ft.face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, 1 / 64.0);
                std::string why;
                double d = pathDistance(enginePath(f.outline), want, &why);
                // 1.5/64 is about 0.023 pixel. Segments up to 4/64 apart still pair up in
                // pathDistance, so a larger deviation shows here as a number with an empty reason.
                if (d > 1.5 / 64) {
                    ADD_FAILURE() << "glyph " << g << " at " << ppem << ": " << why << " distance " << d;
                    bad++;
                }
                // Relies on freeTypePath having left this same glyph in the slot. Both advances
                // are 16.16 pixels.
                EXPECT_NEAR(f.outline.advanceX / 65536.0, ft.face->glyph->linearHoriAdvance / 65536.0, 1.0 / 64);
            }
        }
    }
}

// Our bitmap (rows from the bottom) against FreeType's (rows from the top)
// over the union of both boxes.
struct CoverageDifference {
    int worst = 0;
    int worstAbove = 0;  // the most a pixel of ours exceeds theirs
    double mean = 0;
};

// left and top follow FreeType's slot: top is the upper edge of the first row, with y growing
// upwards. The upper bounds x1 and y1 are exclusive.
CoverageDifference compareCoverage(const GlyphBitmap& ours, const FT_Bitmap& theirs, int left, int top) {
    int x0 = std::min(ours.originX, left), x1 = std::max(ours.originX + ours.width, left + int(theirs.width));
    int y0 = std::min(ours.originY, top - int(theirs.rows)), y1 = std::max(ours.originY + ours.height, top);
    CoverageDifference d;
    long total = 0, count = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            // A pixel outside a bitmap's own box counts as blank, so ink that only one side has
            // enters with its full value.
            int a = 0, b = 0;
            int ox = x - ours.originX, oy = y - ours.originY;
            if (ox >= 0 && ox < ours.width && oy >= 0 && oy < ours.height) a = ours.pixels[oy * ours.pitch + ox];
            // Turns the upward y into a row counted from the top: with top 10 and 3 rows, y = 9 is
            // row 0 and y = 7 is row 2.
            int tx = x - left, ty = top - 1 - y;
            if (tx >= 0 && tx < int(theirs.width) && ty >= 0 && ty < int(theirs.rows))
                b = theirs.buffer[ty * theirs.pitch + tx];
            d.worst = std::max(d.worst, std::abs(a - b));
            d.worstAbove = std::max(d.worstAbove, a - b);
            total += std::abs(a - b);
            count++;
        }
    // The mean is taken over the whole union box, blank pixels included. An empty union gives 0
    // instead of a division by zero.
    d.mean = count ? double(total) / double(count) : 0;
    return d;
}

// FreeType's rendering of our own flattened outline (the line form of the
// recorder, which flattens exactly as the scan converter does): both
// compute exact area coverage of the same polygon, so the bitmaps agree to
// a few levels (FreeType takes the points at 1/64 pixel and its byte scale
// differs slightly), except where contours overlap: FreeType adds their
// areas, the engine covers their union.
FT_Outline polygonOf(const GlyphOutline& o, std::vector<FT_Vector>& points, std::vector<char>& tags,
                     std::vector<short>& contours) {
    // Reads three words per command, which holds only for moves and lines. The caller must
    // therefore have set the line form before it fetched the outline.
    for (int32_t i = 0; i < o.wordCount;) {
        int kind = o.words[i++];
        // A move ends the contour before it, at the last point pushed so far; the very first move
        // has nothing to end.
        if (kind == 1 && !points.empty()) contours.push_back(short(points.size() - 1));
        // From 16.16 to 26.6: 65536 becomes 64. The shift rounds towards minus infinity.
        points.push_back({FT_Pos(o.words[i] >> 10), FT_Pos(o.words[i + 1] >> 10)});
        tags.push_back(FT_CURVE_TAG_ON);
        i += 2;
    }
    // No move follows the last contour, so it is ended here.
    if (!points.empty()) contours.push_back(short(points.size() - 1));
    FT_Outline outline = {};
    outline.n_points = short(points.size());
    outline.n_contours = short(contours.size());
    // The outline only borrows the three vectors, which is why they belong to the caller: they
    // must outlive it and must not grow while it is in use.
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    outline.flags = FT_OUTLINE_NONE;
    return outline;
}

TEST(GlyphScaler, CoverageOfTheSamePolygonEqualsFreeTypes) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const char* path : {kDejaVuSans, kFreeSans}) {
        SCOPED_TRACE(path);
        ScalerFixture f(path);
        ASSERT_NE(f.scaler, nullptr);
        // polygonOf depends on this form, and it stays in force for the getOutline calls that
        // follow.
        GlyphScaler::setOutlineForm(f.scaler, &f.font.err, kOutlineLines);
        int glyphs = 0, overlapping = 0;
        for (int ppem : {9, 12, 24, 96}) {
            for (uint32_t g = 1; g < GlyphScaler::glyphCount(f.scaler); g += 7) {
                GlyphScaler::getOutline(f.scaler, &f.font.err, g, pixelsPerEm(ppem), &f.outline);
                GlyphScaler::getBitmap(f.scaler, &f.font.err, g, pixelsPerEm(ppem), &f.bitmap);
                ASSERT_EQ(f.font.err, 0);
                if (f.bitmap.width == 0) continue;
                std::vector<FT_Vector> points;
                std::vector<char> tags;
                std::vector<short> contours;
                FT_Outline polygon = polygonOf(f.outline, points, tags, contours);
                FT_BBox box;
                FT_Outline_Get_CBox(&polygon, &box);
                // The box is in 1/64 pixel. The low edges round down and the high edges up to
                // whole pixels: an xMin of -70 gives -2, an xMax of 130 gives 3.
                int left = int(box.xMin >> 6), bottom = int(box.yMin >> 6);
                int right = int((box.xMax + 63) >> 6), top = int((box.yMax + 63) >> 6);
                // Starts out zeroed, so pixels the polygon does not touch compare as blank.
                std::vector<uint8_t> buffer(size_t(right - left) * size_t(top - bottom));
                FT_Bitmap target = {};
                target.rows = unsigned(top - bottom);
                target.width = unsigned(right - left);
                // A positive pitch makes FreeType write the top row first, the order
                // compareCoverage expects.
                target.pitch = right - left;
                target.buffer = buffer.data();
                target.num_grays = 256;
                target.pixel_mode = FT_PIXEL_MODE_GRAY;
                // Moves the box's lower left corner to the bitmap's origin. The shift is in whole
                // pixels, so coverage does not change, and left and top put the bitmap back in
                // place for the comparison.
                FT_Outline_Translate(&polygon, -left * 64, -bottom * 64);
                ASSERT_EQ(FT_Outline_Get_Bitmap(library, &polygon, &target), 0);
                CoverageDifference d = compareCoverage(f.bitmap, target, left, top);
                // Only an excess over FreeType is bounded for each glyph. Where ours is lighter,
                // as with overlapping contours, the glyph is counted below and limited as a share
                // of the font.
                EXPECT_LE(d.worstAbove, 8) << "glyph " << g << " at " << ppem;
                glyphs++;
                overlapping += d.worst > 8;
            }
        }
        // The few glyphs whose contours overlap (accents and ligatures
        // built of parts) differ more, always below FreeType's values.
        EXPECT_LE(overlapping * 100, glyphs * 2) << overlapping << " of " << glyphs;
    }
    FT_Done_FreeType(library);
}

// Against FreeType's own rendering of the curves: FreeType flattens with
// chords up to a quarter pixel inside the curve, the engine to about a
// fifth of a pixel, so curved edges differ by a few levels on average; from 12 pixels per em
// no pixel differs by more than 64 and no glyph by more than 16 on average
// (cubic CFF curves differ most); over a whole font the average stays
// below 3.5 levels.
// At 9 pixels thin curved strokes of a few glyphs differ more; there only
// the average over the font is bounded. Where contours overlap FreeType adds
// their coverage (clamped) and the engine takes their union, so a few
// glyphs are lighter there.
TEST(GlyphScaler, CoverageWithinStatedToleranceOfFreeTypesRenderer) {
    for (const char* path : {kDejaVuSans, kFreeSans}) {
        SCOPED_TRACE(path);
        ScalerFixture f(path);
        ASSERT_NE(f.scaler, nullptr);
        FreeTypeFace ft(f.font.bytes);
        for (int ppem : {9, 12, 24, 96}) {
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            double meanSum = 0;
            int glyphs = 0, overlapping = 0;
            for (FT_Long g = 1; g < ft.face->num_glyphs; g += 7) {
                GlyphScaler::getBitmap(f.scaler, &f.font.err, uint32_t(g), pixelsPerEm(ppem), &f.bitmap);
                ASSERT_EQ(f.font.err, 0);
                ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                // Replaces the slot's outline image with a bitmap, so the glyph has to be loaded
                // anew for each rendering.
                ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL), 0);
                const FT_GlyphSlot slot = ft.face->glyph;
                CoverageDifference d = compareCoverage(f.bitmap, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
                if (ppem >= 12) {
                    EXPECT_LE(d.worstAbove, 64) << "glyph " << g << " at " << ppem;
                    EXPECT_LE(d.mean, 16.0) << "glyph " << g << " at " << ppem;
                    overlapping += d.worst > 64;
                }
                // Sums the means of the glyphs, so a small glyph weighs as much as a large one in
                // the font's average.
                meanSum += d.mean;
                glyphs++;
            }
            EXPECT_LE(meanSum / glyphs, 3.5) << "average over the font at " << ppem;
            // At most 2 glyphs in 100. At 9 pixels nothing is added to overlapping, so the limit
            // has an effect only from 12 pixels up.
            EXPECT_LE(overlapping * 100, glyphs * 2) << overlapping << " of " << glyphs << " at " << ppem;
        }
    }
}

// Mono output is the gray coverage at a threshold (half a pixel for regular
// stems); FreeType's mono rasterizer samples pixel centres and adds dropout
// pixels. The two agree on all but a small share of the ink, and disagree
// only on pixels the gray coverage shows as partly covered.
TEST(GlyphScaler, MonoBitmapsAgreeWithFreeTypesMonoRasterizer) {
    for (const char* path : {kDejaVuSans, kFreeSans}) {
        SCOPED_TRACE(path);
        // Two scalers on the same font, since the render mode is a setting of the scaler: one
        // gives the mono bitmap under test, the other the gray levels that explain its
        // differences.
        ScalerFixture gray(path);
        ScalerFixture mono(path);
        ASSERT_NE(mono.scaler, nullptr);
        GlyphScaler::setRenderMode(mono.scaler, &mono.font.err, kRenderMono);
        FreeTypeFace ft(gray.font.bytes);
        for (int ppem : {12, 24, 48}) {
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            long ink = 0, differing = 0;
            int histogram[5] = {};  // by gray coverage, in steps of 52
            for (FT_Long g = 1; g < ft.face->num_glyphs; g += 7) {
                GlyphScaler::getBitmap(gray.scaler, &gray.font.err, uint32_t(g), pixelsPerEm(ppem), &gray.bitmap);
                GlyphScaler::getBitmap(mono.scaler, &mono.font.err, uint32_t(g), pixelsPerEm(ppem), &mono.bitmap);
                // The combined value is zero only if both codes are.
                ASSERT_EQ(gray.font.err | mono.font.err, 0);
                ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_MONO), 0);
                const FT_Bitmap& theirs = ft.face->glyph->bitmap;
                int left = ft.face->glyph->bitmap_left, top = ft.face->glyph->bitmap_top;
                const GlyphBitmap& ours = mono.bitmap;
                const GlyphBitmap& level = gray.bitmap;
                int x0 = std::min(ours.originX, left), x1 = std::max(ours.originX + ours.width, left + int(theirs.width));
                int y0 = std::min(ours.originY, top - int(theirs.rows)), y1 = std::max(ours.originY + ours.height, top);
                for (int y = y0; y < y1; y++)
                    for (int x = x0; x < x1; x++) {
                        int ox = x - ours.originX, oy = y - ours.originY;
                        // Eight pixels to a byte, leftmost in the highest bit: ox = 10 is byte 1,
                        // mask 0x20. The box tests come first, so no byte outside the bitmap is
                        // read.
                        bool a = ox >= 0 && ox < ours.width && oy >= 0 && oy < ours.height &&
                                 (ours.pixels[oy * ours.pitch + ox / 8] & (0x80 >> (ox % 8)));
                        int tx = x - left, ty = top - 1 - y;
                        bool b = tx >= 0 && tx < int(theirs.width) && ty >= 0 && ty < int(theirs.rows) &&
                                 (theirs.buffer[ty * theirs.pitch + tx / 8] & (0x80 >> (tx % 8)));
                        // Counts pixels set on either side, so the share below is relative to the
                        // union of the two inks.
                        ink += a || b;
                        if (a == b) continue;
                        differing++;
                        int lx = x - level.originX, ly = y - level.originY;
                        // The gray bitmap has a box of its own, so the pixel is located again from
                        // its origin; outside that box the level is 0.
                        int v = lx >= 0 && lx < level.width && ly >= 0 && ly < level.height ? level.pixels[ly * level.pitch + lx] : 0;
                        // A level of 130 falls into step 2, which spans 104 to 155.
                        histogram[std::min(v / 52, 4)]++;
                    }
            }
            // At 12 pixels FreeType's dropout pixels make up most of the
            // difference; by 48 pixels it is a thin fringe.
            double share = double(differing) / double(ink);
            EXPECT_LE(share, ppem == 12 ? 0.20 : ppem == 24 ? 0.08 : 0.03) << ppem << " px";
            // Nine out of ten differing pixels must have a gray level from 52 to 155, around half
            // coverage. Differences on blank or solid pixels would point to a misplaced shape and
            // not to another sampling rule.
            EXPECT_GE((histogram[1] + histogram[2]) * 10, differing * 9) << ppem << " px";
        }
    }
}

TEST(GlyphScaler, EmptyGlyphGivesEmptyOutlineAndBitmap) {
    ScalerFixture f(kDejaVuSans);
    ASSERT_NE(f.scaler, nullptr);
    uint32_t space = FontFile::glyphForChar(&f.font.err, f.font.font, ' ');
    GlyphScaler::getOutline(f.scaler, &f.font.err, space, pixelsPerEm(20), &f.outline);
    EXPECT_EQ(f.outline.wordCount, 0);
    EXPECT_EQ(f.outline.xMax, 0);
    // A space draws nothing but still moves the pen, so the advance must survive the empty
    // outline.
    EXPECT_GT(f.outline.advanceX, 0);
    GlyphScaler::getBitmap(f.scaler, &f.font.err, space, pixelsPerEm(20), &f.bitmap);
    EXPECT_EQ(f.bitmap.width, 0);
    EXPECT_EQ(f.bitmap.height, 0);
    EXPECT_EQ(f.font.err, 0);
}

TEST(GlyphScaler, SettingsOutOfRangeReportAndChangeNothing) {
    ScalerFixture f(kDejaVuSans);
    ASSERT_NE(f.scaler, nullptr);
    struct Case {
        // The three setters share one signature, so one loop can run them all.
        void (*set)(GlyphScaler*, int32_t*, int32_t);
        int32_t value, code;
    } cases[] = {{GlyphScaler::setFlags, 16, kScalerBadFlags},
                 {GlyphScaler::setRenderMode, 3, kScalerBadRenderMode},
                 {GlyphScaler::setOutlineForm, 4, kScalerBadForm}};
    for (const Case& c : cases) {
        int32_t err = 0;
        c.set(f.scaler, &err, c.value);
        EXPECT_EQ(err, c.code);
    }
    // The fixture starts with flags 0 and gray rendering; finding both unchanged shows that the
    // refused values were not stored.
    EXPECT_EQ(f.scaler->flags, 0);
    EXPECT_EQ(f.scaler->renderMode, kRenderGray);
    int32_t err = 0;
    GlyphTransform huge = {2001 << 16, 0, 0, 12 << 16, 0, 0};
    GlyphScaler::getOutline(f.scaler, &err, 36, huge, &f.outline);
    EXPECT_EQ(err, kScalerTransformRange);
    // Cleared so that the next code can come only from the second call.
    err = 0;
    GlyphScaler::getOutline(f.scaler, &err, 60000, pixelsPerEm(12), &f.outline);
    EXPECT_EQ(err, kTrueTypeGlyphIndex);
}

TEST(GlyphScaler, MirroredTransformMirrorsTheOutline) {
    ScalerFixture f(kDejaVuSans);
    ASSERT_NE(f.scaler, nullptr);
    uint32_t g = FontFile::glyphForChar(&f.font.err, f.font.font, 'L');
    GlyphScaler::getOutline(f.scaler, &f.font.err, g, pixelsPerEm(20), &f.outline);
    // Saved now because the second call writes into the same outline.
    int32_t yMax = f.outline.yMax, yMin = f.outline.yMin;
    GlyphScaler::getOutline(f.scaler, &f.font.err, g, {20 << 16, 0, 0, -(20 << 16), 0, 0}, &f.outline);
    // Flipping y swaps the extremes as well as their signs: a glyph from 0 to 14 becomes one from
    // -14 to 0.
    EXPECT_EQ(f.outline.yMin, -yMax);
    EXPECT_EQ(f.outline.yMax, -yMin);
    EXPECT_EQ(f.font.err, 0);
}

TEST(GlyphScaler, OutlineFormsConvertCurves) {
    ScalerFixture f(kFreeSans);
    ASSERT_NE(f.scaler, nullptr);
    uint32_t g = FontFile::glyphForChar(&f.font.err, f.font.font, 'S');
    // For each form, the kinds of segment the letter must contain. Native keeps the CFF cubics,
    // quadratic replaces them with quads, and the line form leaves no curves at all.
    struct Case {
        int32_t form;
        bool lines, quads, cubics;
    } cases[] = {{kOutlineNative, true, false, true}, {kOutlineQuadratic, true, true, false},
                 {kOutlineLines, true, false, false}};
    for (const Case& c : cases) {
        GlyphScaler::setOutlineForm(f.scaler, &f.font.err, c.form);
        GlyphScaler::getOutline(f.scaler, &f.font.err, g, pixelsPerEm(40), &f.outline);
        // Compares presence, not number, since how many pieces a curve is split into depends on
        // the size.
        EXPECT_EQ(f.outline.lineCount > 0, c.lines) << c.form;
        EXPECT_EQ(f.outline.quadCount > 0, c.quads) << c.form;
        EXPECT_EQ(f.outline.cubicCount > 0, c.cubics) << c.form;
    }
    EXPECT_EQ(f.font.err, 0);
}

}  // namespace
}  // namespace tuvo
