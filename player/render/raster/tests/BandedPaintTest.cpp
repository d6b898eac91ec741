// A paint split into bands on background threads gives exactly the pixels
// of the same paint on one thread: bands share edges and fills read-only
// and write only their own rows, clones and records.
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/render/raster/tests/RasterTestSupport.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

using namespace rastertest;

// A gradient across [x0, x1) pixels, horizontal, or a radial one of that
// radius centred at (x0, y) for Radial.
std::unique_ptr<RasterFill> gradientFill(RasterFill::GradientShape shape, double x0, double x1, double y,
                                         uint8_t spread) {
    GradientRecord record{};
    record.count = 3;
    record.ratios[0] = 0;
    record.ratios[1] = 128;
    record.ratios[2] = 255;
    record.colors[0] = 0xffff0000;
    record.colors[1] = 0x8000ff00;
    record.colors[2] = 0xff0000ff;
    // Gradient space spans 2^23 units per ratio range; pixel coordinates
    // enter multiplied by 256.
    double span = shape == RasterFill::GradientShape::Linear ? x1 - x0 : 2 * (x1 - x0);
    double scale = 8388608.0 / span;
    double cx = shape == RasterFill::GradientShape::Linear ? (x0 + x1) / 2 : x0;
    SMATRIX m = {static_cast<int32_t>(scale * 256), 0, 0, static_cast<int32_t>(scale * 256),
                 static_cast<int32_t>(-cx * scale), static_cast<int32_t>(-y * scale), kMatrixFixed};
    auto fill = std::make_unique<RasterFill>();
    SCXFORM identity{};
    fill->setGradient(identity, shape, gradientMode(spread, 0), 0, m, record);
    return fill;
}

// Overlapping opaque and translucent shapes, gradients and strokes over the
// whole target, so that every band holds edges that began above it.
void drawBusyScene(Scene& scene) {
    const int32_t w = scene.target.width(), h = scene.target.height();
    scene.fillPath(snapToFactor(rectanglePath(0, 0, w, h), scene.factor()), scene.solid(0xff202830));
    for (int i = 0; i < 14; ++i) {
        double cx = 20 + (i * 53) % (w - 40), cy = 15 + (i * 37) % (h - 30);
        uint32_t colour = 0x80000000u | ((i * 0x3f1d27u) & 0xffffff);
        if (i % 3 == 0)
            scene.fillPath(circlePath(cx, cy, 14 + i % 5 * 6), scene.solid(colour | 0xff000000u));
        else if (i % 3 == 1)
            scene.fillPath(starPath(cx, cy, 30 + i % 4 * 9, 7), scene.solid(colour), kRuleEvenOdd);
        else
            scene.strokePath(circlePath(cx, cy, 22), scene.solid(colour), 3 * scene.factor(), strokeJoinFlags(kJoinRound), 0);
    }
    scene.fillPath(rectanglePath(10.5, h * 0.1, w - 10.5, h * 0.35),
                   scene.adopt(gradientFill(RasterFill::GradientShape::Linear, 30, w - 30, 0, kSpreadReflect)));
    scene.fillPath(circlePath(w * 0.6, h * 0.7, h * 0.28),
                   scene.adopt(gradientFill(RasterFill::GradientShape::Radial, w * 0.6, w * 0.6 + h * 0.28, h * 0.7,
                                            kSpreadPad)));
    Path tall;
    moveTo(tall, 3, 1);
    quadTo(tall, w * 0.5, h * 1.6, w - 3, 2);
    scene.strokePath(tall, scene.solid(0xc0e0e0ff), 5 * scene.factor(), strokeJoinFlags(kJoinMiter), 1024);
}

// Worker threads run inside the heap's entry pattern: without a heap they
// end at once and every band is painted by the caller, one after another.
class BandedPaint : public ::testing::Test {
protected:
    void SetUp() override { launchShellHeap(); }
    void TearDown() override { shutdownShellHeap(); }

    // The pool's workers still run: the bands were painted beside the
    // caller, not by it.
    static void expectWorkersRunning(BackgroundThreadPool& pool) {
        BackgroundThread* workers[BackgroundThreadPool::kMaxWorkers];
        int32_t n = pool.acquireIdle(BackgroundThreadPool::kMaxWorkers, workers, ClaimScope::All);
        EXPECT_EQ(n, pool.workerCount());
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(workers[i]->threadRunning());
            workers[i]->waitDone();
        }
    }
};

TEST_F(BandedPaint, BandsGiveTheSinglePaintsPixels) {
    SpinLock claimLock;
    BackgroundThreadPool pool(&claimLock, false);
    if (pool.workerCount() == 0)
        GTEST_SKIP() << "no background threads on one processor";
    const int32_t w = 320, h = 240;
    struct Case {
        int32_t format, factor, version;
    } cases[] = {
        {kRaster32Alpha, 1, 51}, {kRaster32Alpha, 2, 51}, {kRaster32Alpha, 4, 51}, {kRaster32Alpha, 4, 10},
        {kRaster32Alpha, 8, 51}, {kRaster32Alpha, 16, 51}, {kRaster32, 4, 51}, {kRaster555, 4, 51},
        {kRaster555, 1, 10},
    };
    for (const Case& c : cases) {
        Scene single(w, h, c.format, c.factor, c.version, nullptr);
        drawBusyScene(single);
        single.paint();
        // Two paints of the same scene: each may take a different number of
        // idle threads, and any number must agree.
        for (int repeat = 0; repeat < 2; ++repeat) {
            Scene banded(w, h, c.format, c.factor, c.version, &pool);
            drawBusyScene(banded);
            banded.paint();
            ASSERT_TRUE(banded.target.bytes() == single.target.bytes())
                << "format " << c.format << " factor " << c.factor << " version " << c.version;
        }
    }
    expectWorkersRunning(pool);
}

// Painting twice into the same context with bands (pools rewound and reused
// between paints) repeats the first result.
TEST_F(BandedPaint, RepeatedPaintsOfOneContextAgree) {
    SpinLock claimLock;
    BackgroundThreadPool pool(&claimLock, false);
    if (pool.workerCount() == 0)
        GTEST_SKIP() << "no background threads on one processor";
    Scene scene(256, 256, kRaster32Alpha, 4, 51, &pool);
    drawBusyScene(scene);
    scene.paint();
    std::vector<uint8_t> first = scene.target.bytes();
    scene.target.clear();
    drawBusyScene(scene);
    scene.paint();
    EXPECT_TRUE(scene.target.bytes() == first);
}

}  // namespace
}  // namespace tuvo
