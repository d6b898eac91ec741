// Pixel rows scanned once for all their sub-rows against the same scenes
// scanned sub-row by sub-row: every byte of the target must be the same.
// The scenes put line edges at every sub-pixel phase and slope, under and
// over each other, with opaque and translucent solid fills, rotated and
// projected bitmaps, both crossing rules, fixed and float edges, factors 2
// and 4, and targets painted over and composed onto.
#include <random>

#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

// Premultiplied texels with every fifth one transparent.
std::vector<uint32_t> holedTexels(int32_t w, int32_t h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t a = (x + 2 * y) % 5 == 0 ? 0 : (x * y) % 3 == 0 ? 160 : 255;
            uint32_t r = (x * 37 % 256) * a / 255, g = (y * 53 % 256) * a / 255, b = ((x ^ y) * 29 % 256) * a / 255;
            px[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return px;
}

struct SceneKind {
    const char* name;
    bool perspective;  // a projected bitmap quad over the shapes
    bool bitmaps;      // rotated bitmap fills among the shapes
    bool prefilled;    // the target holds pixels already (no background)
    bool compose;      // composed onto them
    bool evenOdd;
};

struct Rendering {
    std::vector<uint8_t> bytes;
    int64_t rowsAtOnce;
};

Rendering render(const SceneKind& kind, int32_t factor, int32_t swfVersion, uint32_t seed, bool atOnce) {
    const int32_t w = 71, h = 53, iw = 19, ih = 15;
    bool was = useRowAtOnceScan(atOnce);
    std::vector<uint32_t> texels = holedTexels(iw, ih);
    RasterBitmap bitmap(kBitmap8888, iw, ih, iw * 4, reinterpret_cast<uint8_t*>(texels.data()));
    bitmap.hasTransparency = true;
    // The same texels in a bitmap that counts as opaque: its fills are
    // drawn as opaque whatever the texels' alpha.
    RasterBitmap opaqueBitmap(kBitmap8888, iw, ih, iw * 4, reinterpret_cast<uint8_t*>(texels.data()));
    opaqueBitmap.hasTransparency = false;
    Scene scene(w, h, kRaster32Alpha, factor, swfVersion);
    if (kind.prefilled) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v = (x * 7 + y * 13) % 256;
                uint32_t word = 0xc0000000u | (v * 3 / 4) << 16 | (v / 2) << 8 | v / 4;
                std::memcpy(scene.target.surface()->pixels() + y * scene.target.surface()->rowBytes() + 4 * x, &word, 4);
            }
        scene.context->composeOverTarget = kind.compose;
    }
    std::mt19937 random(seed);
    auto coordinate = [&](double extent) { return std::uniform_real_distribution<double>(-6, extent + 6)(random); };
    EdgeRule rule = kind.evenOdd ? kRuleEvenOdd : kRuleNonZero;
    if (!kind.prefilled)
        scene.fillPath(rectanglePath(0, 0, w, h), scene.solid(0xff204060));
    for (int32_t i = 0; i < 7; ++i) {
        // Quadrilaterals and triangles, some with vertical sides at a
        // sub-pixel offset.
        Path path;
        int32_t corners = 3 + static_cast<int32_t>(random() % 2);
        double x0 = coordinate(w), y0 = coordinate(h);
        moveTo(path, x0, y0);
        for (int32_t k = 1; k < corners; ++k) {
            if (random() % 3 == 0)
                lineTo(path, x0 + 0.25 * (random() % 5), coordinate(h));
            else
                lineTo(path, coordinate(w), coordinate(h));
        }
        lineTo(path, x0, y0);
        RasterFill* fill;
        if (kind.bitmaps && i % 2 == 1) {
            auto bitmapFill = std::make_unique<RasterFill>();
            SMATRIX identity = {kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
            bitmapFill->setBitmap(nullptr, i % 3 == 0 ? &opaqueBitmap : &bitmap, identity, i % 4 == 1 ? 0u : uint32_t(kBitmapClamp),
                                  RasterFill::Smoothing::Off);
            bitmapFill->setTexelMatrix({19000 + 900 * i, 7000, -6500, 21000, -40000 * i, 30000, kMatrixFixed});
            fill = scene.adopt(std::move(bitmapFill));
        } else {
            uint32_t alpha = i % 3 == 0 ? 0xff : 0x50 + 0x30 * static_cast<uint32_t>(i % 3);
            fill = scene.solid(alpha << 24 | (0x30 * i + 0x20) << 16 | (0xe0 - 0x20 * i) << 8 | 0x80);
        }
        scene.fillPath(path, fill, rule);
    }
    if (kind.perspective) {
        // A plane turned away about the vertical axis: two vertical sides at
        // a sub-pixel column, two slanted ones.
        double left = 9.25 + 0.25 * (seed % 4), right = 60.0 + 0.5 * (seed % 3);
        Path quad;
        moveTo(quad, left, 12);
        lineTo(quad, right, 2.5);
        lineTo(quad, right, 50.25);
        lineTo(quad, left, 41);
        lineTo(quad, left, 12);
        const double m[3][3] = {{0.31, 0.0, -2.8}, {-0.012, 0.36, -4.3}, {-0.006, 0.0, 1.0}};
        float mapping[3][3];
        for (int k = 0; k < 3; ++k) {
            mapping[0][k] = static_cast<float>(m[0][k] * 65536.0);
            mapping[1][k] = static_cast<float>(m[1][k] * 65536.0);
            mapping[2][k] = static_cast<float>(m[2][k]);
        }
        auto projected = std::make_unique<RasterFill>();
        projected->setPerspectiveBitmap(nullptr, &bitmap, mapping, kBitmapClamp, RasterFill::Smoothing::Off);
        scene.fillPath(quad, scene.adopt(std::move(projected)));
    }
    scene.paint();
    Rendering out{scene.target.bytes(), scene.context->rowsScannedAtOnce};
    useRowAtOnceScan(was);
    return out;
}

TEST(RowScan, RowsScannedAtOnceGiveTheSubRowScansPixels) {
    const SceneKind kinds[] = {
        {"solid shapes", false, false, false, false, false},
        {"solid shapes, even-odd", false, false, false, false, true},
        {"bitmaps among the shapes", false, true, false, false, false},
        {"a projected bitmap over the shapes", true, false, false, false, false},
        {"a projected bitmap and bitmaps over pixels", true, true, true, false, false},
        {"a projected bitmap and bitmaps composed onto pixels", true, true, true, true, false},
        {"shapes composed onto pixels, even-odd", false, false, true, true, true},
    };
    int64_t rowsAtOnce = 0, rows = 0;
    for (const SceneKind& kind : kinds)
        for (int32_t factor : {2, 4})
            for (int32_t swfVersion : {10, 51})
                for (uint32_t seed = 1; seed <= 12; ++seed) {
                    Rendering each = render(kind, factor, swfVersion, seed, false);
                    Rendering once = render(kind, factor, swfVersion, seed, true);
                    ASSERT_EQ(each.rowsAtOnce, 0);
                    rowsAtOnce += once.rowsAtOnce;
                    rows += 53;
                    size_t differ = 0, first = 0;
                    for (size_t b = 0; b < each.bytes.size(); ++b)
                        if (each.bytes[b] != once.bytes[b] && differ++ == 0)
                            first = b;
                    EXPECT_EQ(differ, 0u) << kind.name << ", factor " << factor << ", version " << swfVersion
                                          << ", seed " << seed << ": first at pixel (" << first / 4 % 71 << ","
                                          << first / 4 / 71 << ")";
                }
    // Enough of the rows took the single scan for the comparison to mean
    // something.
    EXPECT_GT(rowsAtOnce, rows / 5);
}

// The benchmark's case: a translucent picture in perspective whose rows
// between its slanted sides have only vertical edges, one on a sub-pixel
// column: every such row is scanned once.
TEST(RowScan, APictureInPerspectiveIsScannedOnceARow) {
    const int32_t iw = 8, ih = 8;
    std::vector<uint32_t> texels = holedTexels(iw, ih);
    RasterBitmap bitmap(kBitmap8888, iw, ih, iw * 4, reinterpret_cast<uint8_t*>(texels.data()));
    bitmap.hasTransparency = true;
    Scene scene(40, 30, kRaster32Alpha, 4);
    scene.fillPath(rectanglePath(0, 0, 40, 30), scene.solid(0xffffffff));
    Path quad;
    moveTo(quad, 5.75, 4);
    lineTo(quad, 35, 0);
    lineTo(quad, 35, 30);
    lineTo(quad, 5.75, 26);
    lineTo(quad, 5.75, 4);
    const float mapping[3][3] = {{0.25f * 65536, 0, 0}, {0, 0.25f * 65536, 0}, {0.001f, 0, 1}};
    auto projected = std::make_unique<RasterFill>();
    projected->setPerspectiveBitmap(nullptr, &bitmap, mapping, kBitmapClamp, RasterFill::Smoothing::Off);
    scene.fillPath(quad, scene.adopt(std::move(projected)));
    scene.paint();
    // Rows 4 .. 25 lie between the slanted sides.
    EXPECT_GE(scene.context->rowsScannedAtOnce, 22);
}

// Crowded rows, where the single scan groups the edges into stretches and
// scans the stretches whose edges share pixels sub-row by sub-row: many
// small shapes side by side (more edges than a short row scan would take),
// shapes meeting and overlapping at a stretch's ends, slivers whose two
// edges share a pixel, a shallow edge whose pixels reach back over many
// others, shapes crossing themselves inside a row and overlapping copies of
// one shape under the non-zero rule.
struct Crowd {
    const char* name;
    void (*build)(Scene& scene, std::mt19937& random);
};

Path diamondPath(double x, double y, double size) {
    Path p;
    moveTo(p, x + size / 2, y);
    lineTo(p, x + size, y + size / 2);
    lineTo(p, x + size / 2, y + size);
    lineTo(p, x, y + size / 2);
    lineTo(p, x + size / 2, y);
    return p;
}

double jitter(std::mt19937& random) { return 0.125 * static_cast<double>(random() % 8); }

// A row of diamonds `size` across (even, so that their corners lie on
// pixel rows, where the single scan takes rows), one every `step` pixels,
// in turn opaque and translucent when asked.
void diamondRow(Scene& scene, std::mt19937& random, double size, double step, bool translucent) {
    int32_t i = 0;
    for (double x = 1 + jitter(random); x + size < scene.target.width() - 1; x += step, ++i) {
        uint32_t alpha = translucent && i % 2 ? 0x90 : 0xff;
        uint32_t colour = alpha << 24 | (0x20 + 0x1d * (i % 7)) << 16 | (0xd0 - 0x13 * (i % 9)) << 8 | 0x40;
        scene.fillPath(diamondPath(x, 2 + i % 3, size), scene.solid(colour));
    }
}

const Crowd kCrowds[] = {
    {"diamonds apart, more than 64 edges a row",
     [](Scene& scene, std::mt19937& random) { diamondRow(scene, random, 4, 5, false); }},
    {"diamonds meeting at their corners",
     [](Scene& scene, std::mt19937& random) { diamondRow(scene, random, 4, 4, false); }},
    {"overlapping translucent diamonds",
     [](Scene& scene, std::mt19937& random) { diamondRow(scene, random, 6, 3.25, true); }},
    {"slivers whose edges share a pixel",
     [](Scene& scene, std::mt19937& random) {
         for (double x = 1 + jitter(random); x < scene.target.width() - 2; x += 0.875) {
             Path p;
             moveTo(p, x, 1);
             lineTo(p, x + 0.375, 1);
             lineTo(p, x + 0.25 + jitter(random), 15);
             lineTo(p, x, 1);
             scene.fillPath(p, scene.solid(x < 60 ? 0xff2080c0 : 0xc0c08020));
         }
     }},
    {"a shallow edge across many shapes",
     [](Scene& scene, std::mt19937& random) {
         diamondRow(scene, random, 4, 4.5, false);
         Path p;
         // Its lower edge runs leftwards: a row's first crossing of it
         // lies right of the shapes whose pixels it reaches back over.
         moveTo(p, 1 + jitter(random), 3);
         lineTo(p, scene.target.width() - 1.5, 5);
         lineTo(p, 1, 9);
         lineTo(p, 1 + jitter(random), 3);
         scene.fillPath(p, scene.solid(0xa0e04010));
     }},
    {"bow ties crossing themselves inside a row, even-odd",
     [](Scene& scene, std::mt19937& random) {
         for (double x = 1 + jitter(random); x + 5 < scene.target.width(); x += 3.5) {
             Path p;
             moveTo(p, x, 2);
             lineTo(p, x + 4, 3);
             lineTo(p, x + 0.5 + jitter(random), 13);
             lineTo(p, x + 4.5, 12);
             lineTo(p, x, 2);
             scene.fillPath(p, scene.solid(0xff30a050), kRuleEvenOdd);
         }
     }},
    {"translucent shapes side by side (alone where composed)",
     [](Scene& scene, std::mt19937& random) {
         int32_t i = 0;
         for (double x = 1 + jitter(random); x + 3 < scene.target.width(); x += 2.5, ++i) {
             double right = x + 2.5 + (i % 3 == 2 ? 0.25 : 0);
             scene.fillPath(rectanglePath(x, 2, right, 16),
                            scene.solid(0x80000000u | (0x40 + 0x21 * (i % 5)) << 16 | 0x30a0));
         }
     }},
    {"overlapping copies of a shape, non-zero",
     [](Scene& scene, std::mt19937& random) {
         for (double x = 1 + jitter(random); x + 7 < scene.target.width(); x += 5.5) {
             Path p = diamondPath(x, 2, 6);
             for (const PathStep& step : diamondPath(x + 1.25 + jitter(random), 4, 6))
                 p.push_back(step);
             scene.fillPath(p, scene.solid(x < 80 ? 0xff6030c0 : 0x806030c0));
         }
     }},
};

struct CrowdRendering {
    std::vector<uint8_t> bytes;
    int64_t rowsAtOnce, sharedStretches, summedStretches;
};

CrowdRendering renderCrowd(const Crowd& crowd, int32_t factor, int32_t swfVersion, bool compose, uint32_t seed,
                           bool atOnce) {
    const int32_t w = 200, h = 18;
    bool was = useRowAtOnceScan(atOnce);
    Scene scene(w, h, kRaster32Alpha, factor, swfVersion);
    if (compose) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t v = (x * 11 + y * 5) % 256;
                uint32_t word = 0xb0000000u | (v * 2 / 3) << 16 | (v / 3) << 8 | v / 2;
                std::memcpy(scene.target.surface()->pixels() + y * scene.target.surface()->rowBytes() + 4 * x, &word,
                            4);
            }
        scene.context->composeOverTarget = 1;
    } else {
        scene.fillPath(rectanglePath(0, 0, w, h), scene.solid(0xfff0f0e0));
    }
    std::mt19937 random(seed);
    crowd.build(scene, random);
    scene.paint();
    CrowdRendering out{scene.target.bytes(), scene.context->rowsScannedAtOnce, scene.context->sharedStretchesScanned,
                       scene.context->sharedStretchesSummed};
    useRowAtOnceScan(was);
    return out;
}

TEST(RowScan, CrowdedRowsScannedAtOnceGiveTheSubRowScansPixels) {
    int64_t allShared = 0, allSummed = 0;
    for (const Crowd& crowd : kCrowds) {
        int64_t rowsAtOnce = 0, sharedStretches = 0, renderings = 0;
        for (int32_t factor : {2, 4})
            for (int32_t swfVersion : {10, 51})
                for (bool compose : {false, true})
                    for (uint32_t seed = 1; seed <= 4; ++seed) {
                        CrowdRendering each = renderCrowd(crowd, factor, swfVersion, compose, seed, false);
                        CrowdRendering once = renderCrowd(crowd, factor, swfVersion, compose, seed, true);
                        ASSERT_EQ(each.rowsAtOnce, 0);
                        ++renderings;
                        rowsAtOnce += once.rowsAtOnce;
                        sharedStretches += once.sharedStretches;
                        allShared += once.sharedStretches;
                        allSummed += once.summedStretches;
                        size_t differ = 0, first = 0;
                        for (size_t b = 0; b < each.bytes.size(); ++b)
                            if (each.bytes[b] != once.bytes[b] && differ++ == 0)
                                first = b;
                        EXPECT_EQ(differ, 0u)
                            << crowd.name << ", factor " << factor << ", version " << swfVersion
                            << (compose ? ", composed" : "") << ", seed " << seed << ": first at pixel ("
                            << first / 4 % 200 << "," << first / 4 / 200 << ")";
                    }
        // The scenes' rows take the single scan, and some of their edges
        // share pixels, or the comparison would mean nothing.
        EXPECT_GE(rowsAtOnce, 5 * renderings) << crowd.name;
        EXPECT_GE(sharedStretches, 10 * renderings) << crowd.name;
    }
    // Both ways of painting such a stretch were taken: from its samples'
    // sums where every span shows one opaque solid fill, from coverage
    // runs elsewhere.
    EXPECT_GT(allSummed, 0);
    EXPECT_GT(allShared - allSummed, 0);
}

}  // namespace
}  // namespace tuvo
