// The device bounds of stroked outlines under a table of movie versions,
// stroke-scaling modes and matrices. Whatever the rule, the bounds must hold
// every pixel cairo paints when it strokes the same path under the same
// matrix: with the pen scaled by the matrix, and for strokes that keep
// their width also with the pen at its unscaled width. Old content takes
// its stroked box through the matrix as a whole; newer content takes its
// outline through the matrix and grows it by a margin for the strokes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodeContent.h"
#include "player/display/tests/AffineBox.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
// Named, not anonymous: the test files are compiled in batches.
namespace transformed_bounds_test {

using test::MoviePlayer;

constexpr int32_t kFactor = 4;
constexpr int32_t kStageWidth = 400, kStageHeight = 300;
constexpr double kLineWidth = 8;  // pixels

using test::Affine;

// The outline, in pixels around the shape's origin.
constexpr double kLeft = -60, kRight = 60, kTop = -40, kBottom = 40;

const char* const kModes[] = {"none", "horizontal", "vertical", "both"};

Affine rotation(double degrees, double scale, double tx, double ty) {
    double r = degrees * M_PI / 180;
    return {scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r), tx, ty};
}

const Affine kMatrices[] = {
    {1, 0, 0, 1, 200, 150},    rotation(45, 1, 200, 150), rotation(30, 1.5, 200, 150),
    {2, 0, 0, 0.5, 200, 150},  {0.1, 0, 0, 0.1, 200, 150}, {0.5, 0, 0, 3, 200, 150},
};

std::string matrixText(const Affine& m) {
    char out[160];
    std::snprintf(out, sizeof out, "%.6f,%.6f,%.6f,%.6f,%.2f,%.2f", m.a, m.b, m.c, m.d, m.tx, m.ty);
    return out;
}

std::string text(const SRECT& r) {
    return std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax);
}

// The box of the pixels cairo paints when it strokes the outline under m
// (in supersampled device pixels): with the pen under the matrix, or at
// its unscaled width on the device.
SRECT cairoInk(const Affine& m, bool penScales) {
    const int32_t w = kStageWidth * kFactor, h = kStageHeight * kFactor;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kFactor, kFactor);
    cairo_matrix_t node;
    cairo_matrix_init(&node, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(cr, &node);
    cairo_rectangle(cr, kLeft, kTop, kRight - kLeft, kBottom - kTop);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 3);
    cairo_set_line_width(cr, kLineWidth);
    if (!penScales) {
        cairo_identity_matrix(cr);
        cairo_set_line_width(cr, kLineWidth * kFactor);
    }
    cairo_stroke(cr);
    cairo_surface_flush(s);
    SRECT ink = SRECT::empty();
    const uint8_t* data = cairo_image_surface_get_data(s);
    int32_t stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (data[y * stride + x])
                ink = uniteBounds(ink, SRECT{x, x + 1, y, y + 1});
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ink;
}

bool holds(const SRECT& outer, const SRECT& inner) {
    return outer.xmin <= inner.xmin && outer.xmax >= inner.xmax && outer.ymin <= inner.ymin &&
           outer.ymax >= inner.ymax;
}

SRECT boxThrough(const Affine& m, double l, double t, double r, double b) {
    return test::boxThrough(m, l, t, r, b, kFactor);
}

bool near(const SRECT& a, const SRECT& b, int32_t tolerance) {
    return std::abs(a.xmin - b.xmin) <= tolerance && std::abs(a.xmax - b.xmax) <= tolerance &&
           std::abs(a.ymin - b.ymin) <= tolerance && std::abs(a.ymax - b.ymax) <= tolerance;
}

std::string movieText(int version) {
    std::string description = "movie version=" + std::to_string(version) + " width=400 height=300\n";
    char path[160];
    std::snprintf(path, sizeof path, "\"M %g %g H %g V %g H %g Z\"", kLeft, kTop, kRight, kBottom, kLeft);
    for (const char* mode : kModes)
        description += std::string("shape S_") + mode + " version=4\n  line l width=" + std::to_string(int(kLineWidth)) +
                       " color=#000000ff joins=miter miter=3 noscale=" + mode + "\n  path line=l " + path + "\nend\n";
    description += "frame\n";
    int depth = 1;
    for (const char* mode : kModes)
        for (const Affine& m : kMatrices)
            description += std::string("  place S_") + mode + " depth=" + std::to_string(depth++) +
                           " matrix=" + matrixText(m) + "\n";
    return description;
}

void calculateAll(MoviePlayer& p) {
    DisplayList* list = p.player->displayList();
    list->aaFactor = kFactor;
    list->stageMatrix = {kFixedOne * kFactor / 20, 0, 0, kFixedOne * kFactor / 20, 0, 0, kMatrixFixed};
    list->setStageSize(kStageWidth, kStageHeight);
    list->root->markDirty(DisplayNode::kDirty);
    list->calculate();
}

TEST(TransformedBounds, StrokedOutlinesHoldWhatCairoPaintsByVersionModeAndMatrix) {
    std::vector<SRECT> scaledInk, unscaledInk;
    for (const Affine& m : kMatrices) {
        scaledInk.push_back(cairoInk(m, true));
        unscaledInk.push_back(cairoInk(m, false));
    }
    const double half = kLineWidth / 2;
    for (int version : {7, 8, 10}) {
        MoviePlayer p;
        p.load(test::compileDescription(movieText(version)));
        p.enter([&] {
            calculateAll(p);
            DisplayNode* main = p.root()->node;
            int32_t running = p.player->runningSwfVersion();
            int depth = 1;
            for (int mode = 0; mode < 4; ++mode) {
                for (size_t i = 0; i < std::size(kMatrices); ++i) {
                    DisplayNode* n = main->childAtDepth(depth++);
                    ASSERT_NE(n, nullptr);
                    const Affine& m = kMatrices[i];
                    std::string where = "version " + std::to_string(version) + " noscale=" + kModes[mode] +
                                        " matrix " + std::to_string(i) + ": " + text(n->bounds);
                    EXPECT_EQ(getSwfVersion(n), version) << where;
                    SRECT stroked = boxThrough(m, kLeft - half, kTop - half, kRight + half, kBottom + half);
                    if (version <= 7) {
                        // The stroked box through the matrix as a whole
                        // (strokes that keep their width came later; the
                        // dirty region's growth covers the edge pixels
                        // anti-aliasing touches).
                        EXPECT_TRUE(near(n->bounds, stroked, 2)) << where << " against " << text(stroked);
                        continue;
                    }
                    EXPECT_TRUE(holds(n->bounds, scaledInk[i])) << where << " against " << text(scaledInk[i]);
                    if (mode != 0) {
                        EXPECT_TRUE(holds(n->bounds, unscaledInk[i])) << where << " against " << text(unscaledInk[i]);
                    }
                    // The outline through the matrix, grown on every side
                    // by the same margin, and half a device pixel more to
                    // the right and down from SWF 9 on.
                    SRECT outline = boxThrough(m, kLeft, kTop, kRight, kBottom);
                    int32_t extra = running >= 9 ? kFactor / 2 : 0;
                    int32_t left = outline.xmin - n->bounds.xmin, top = outline.ymin - n->bounds.ymin;
                    EXPECT_NEAR(n->bounds.xmax - outline.xmax, left + extra, 2) << where;
                    EXPECT_NEAR(n->bounds.ymax - outline.ymax, top + extra, 2) << where;
                    EXPECT_NEAR(left, top, 2) << where;
                    // Under a rotation the margin is the stroke's half width
                    // grown by 142/100 (scaled as the pen is).
                    if (i == 1 && mode == 0) {
                        EXPECT_NEAR(left, half * 1.42 * kFactor, 1.5) << where;
                    }
                    // Scaled far down, a stroke that keeps its width keeps
                    // its unscaled half width on the device.
                    if (i == 4) {
                        if (mode == 0)
                            EXPECT_LT(left, half * kFactor / 2) << where;
                        else
                            EXPECT_GE(left, half * kFactor - 1) << where;
                    }
                }
            }
        });
    }
}

TEST(TransformedBounds, TheRunningVersionDecidesTheHalfPixelAndNodesWithoutATimelineFollowTheNewestRules) {
    for (int version : {8, 10}) {
        MoviePlayer p;
        p.load(test::compileDescription(movieText(version)));
        p.enter([&] {
            calculateAll(p);
            DisplayNode* n = p.root()->node->childAtDepth(1);
            ASSERT_NE(n, nullptr);
            SMATRIX m = nodeToDeviceMatrix(n);
            SRECT at8 = getTransformedBounds(n, m, kFactor, 8);
            SRECT at9 = getTransformedBounds(n, m, kFactor, 9);
            EXPECT_EQ(at9.xmin, at8.xmin);
            EXPECT_EQ(at9.ymin, at8.ymin);
            EXPECT_EQ(at9.xmax, at8.xmax + kFactor / 2);
            EXPECT_EQ(at9.ymax, at8.ymax + kFactor / 2);
            // A timeline without a movie reads version 0 and keeps the
            // legacy rule; a node no timeline holds reads 51.
            Timeline* saved = n->timeline;
            n->timeline = nullptr;
            EXPECT_EQ(getSwfVersion(n), 51);
            EXPECT_EQ(getTransformedBounds(n, m, kFactor, 9), at9);
            n->timeline = saved;
        });
    }
}

// A filled outline without strokes: its box through the matrix, and under
// a running version of 9 or later half a pixel more on its right and
// bottom, whatever the matrix and the movie's version.
TEST(TransformedBounds, FilledOutlinesWithoutStrokesTakeTheirBoxAndTheHalfPixel) {
    for (int version : {8, 10}) {
        std::string description = "movie version=" + std::to_string(version) + " width=400 height=300\n";
        char path[160];
        std::snprintf(path, sizeof path, "\"M %g %g H %g V %g H %g Z\"", kLeft, kTop, kRight, kBottom, kLeft);
        description += std::string("shape F\n  fill f solid #2040c0\n  path fill=f ") + path + "\nend\nframe\n";
        int depth = 1;
        for (const Affine& m : kMatrices)
            description += "  place F depth=" + std::to_string(depth++) + " matrix=" + matrixText(m) + "\n";
        MoviePlayer p;
        p.load(test::compileDescription(description));
        p.enter([&] {
            calculateAll(p);
            for (int32_t i = 0; i < int32_t(std::size(kMatrices)); ++i) {
                DisplayNode* n = p.root()->node->childAtDepth(i + 1);
                ASSERT_NE(n, nullptr);
                SMATRIX m = nodeToDeviceMatrix(n);
                std::string where = "version " + std::to_string(version) + ", matrix " + std::to_string(i);
                SRECT at8 = getTransformedBounds(n, m, kFactor, 8);
                SRECT at9 = getTransformedBounds(n, m, kFactor, 9);
                EXPECT_TRUE(near(at8, boxThrough(kMatrices[i], kLeft, kTop, kRight, kBottom), 1))
                    << where << ": " << text(at8);
                EXPECT_EQ(text(at9), text(SRECT{at8.xmin, at8.xmax + kFactor / 2, at8.ymin, at8.ymax + kFactor / 2}))
                    << where;
            }
        });
    }
}

// A laid-out content standing for a text field with a box of 40 x 20
// pixels and a border on its last twips.
struct BoxContent : NodeContent {
    int32_t past = 0;
    SRECT localBounds() override { return {0, 800, 0, 400}; }
    int32_t pixelsPastFarEdges() override { return past; }
    NodePaintData* paintData(const SMATRIX&, const SCXFORM&, RasterContext*) override { return nullptr; }
};

TEST(TransformedBounds, TextFieldsReachAPixelPastTheirBoxOnEverySide) {
    MoviePlayer p;
    p.load(test::compileDescription(movieText(10)));
    p.enter([&] {
        DisplayNode* n = p.root()->node->childAtDepth(1);
        ASSERT_NE(n, nullptr);
        auto* content = new BoxContent;
        NodeContent* before = n->content;
        n->content = content;
        SMATRIX m{kFixedOne * kFactor / 20, 0, 0, kFixedOne * kFactor / 20, 100, 60, kMatrixFixed};
        for (int32_t past : {0, 1, 3}) {
            content->past = past;
            SRECT b = getTransformedBounds(n, m, kFactor, 10);
            int32_t far = std::max(1, past) * kFactor;
            EXPECT_EQ(text(b), text(SRECT{100 - kFactor, 100 + 160 + far, 60 - kFactor, 60 + 80 + far})) << past;
        }
        n->content = before;
        delete content;
    });
}

}  // namespace transformed_bounds_test
}  // namespace tuvo
