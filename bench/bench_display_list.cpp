// The display list's two hot paths: the hit test of a tap over a stage of
// 2,000 curved shapes, beside cairo's in_fill over the same paths (cairo is
// the reference only, linked into this benchmark); and the calculation pass
// of a frame in which 100 of 10,000 objects move, beside a plain
// recomputation of every object's bounds. The "ratio" counter is the time
// of ours over the reference's for the same work. Goals: a tap within 50 us,
// the pass within 1 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace {

using namespace tuvo;

// A blob of four curves, 60 pixels across (twips in the movie).
const char* const kMovie =
    "movie version=10 width=1600 height=1200\n"
    "shape Blob\n fill f solid #ff0000\n"
    " path fill=f \"M 0 0 Q 30 -15 60 0 Q 75 30 60 60 Q 30 75 0 60 Q -15 30 0 0 Z\"\nend\n"
    "frame\n  place Blob depth=1 name=model\n";

struct Scene {
    std::unique_ptr<test::MoviePlayer> player;
    std::vector<DisplayNode*> nodes;
    CharacterDef* def = nullptr;

    explicit Scene(int count) : player(std::make_unique<test::MoviePlayer>()) {
        player->load(test::compileDescription(kMovie));
        std::mt19937 random(7);
        player->enter([&] {
            DisplayNode* model = player->root()->node->childNamed("model");
            def = model->def;
            DisplayNode* root = player->stage();
            for (int i = 0; i < count; ++i) {
                auto* n = new (player->player->collector(), AllocWithPointers) DisplayNode();
                n->setDefinition(def);
                n->flags |= DisplayNode::kVisible;
                n->matrix.tx = static_cast<int32_t>(random() % 1540) * 20;
                n->matrix.ty = static_cast<int32_t>(random() % 1140) * 20;
                insertChild(player->player, n, root, i, TreeEvents::Skip);
                nodes.push_back(n);
            }
            player->player->displayList()->calculate();
        });
    }
};

// The blob's path in cairo, at a node's translation (twips).
void addBlob(cairo_t* cr, double x, double y) {
    auto q = [&](double x0, double y0, double qx, double qy, double x1, double y1) {
        cairo_curve_to(cr, x + (x0 + 2.0 / 3 * (qx - x0)) * 20, y + (y0 + 2.0 / 3 * (qy - y0)) * 20,
                       x + (x1 + 2.0 / 3 * (qx - x1)) * 20, y + (y1 + 2.0 / 3 * (qy - y1)) * 20, x + x1 * 20,
                       y + y1 * 20);
    };
    cairo_move_to(cr, x, y);
    q(0, 0, 30, -15, 60, 0);
    q(60, 0, 75, 30, 60, 60);
    q(60, 60, 30, 75, 0, 60);
    q(0, 60, -15, 30, 0, 0);
    cairo_close_path(cr);
}

double& cairoTapSeconds() {
    static double seconds = 0;
    return seconds;
}

std::vector<SPOINT> taps(int count) {
    std::mt19937 random(11);
    std::vector<SPOINT> out;
    for (int i = 0; i < count; ++i)
        out.push_back({static_cast<int32_t>(random() % 1600) * 20, static_cast<int32_t>(random() % 1200) * 20});
    return out;
}

// cairo: every shape whose box holds the point is tested with in_fill, the
// topmost hit kept.
void BM_TapCairoInFill(benchmark::State& state) {
    Scene scene(2000);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    std::vector<std::pair<SRECT, cairo_path_t*>> paths;
    for (DisplayNode* n : scene.nodes) {
        cairo_new_path(cr);
        addBlob(cr, n->matrix.tx, n->matrix.ty);
        paths.push_back({n->bounds, cairo_copy_path(cr)});
    }
    std::vector<SPOINT> points = taps(256);
    size_t at = 0;
    int64_t done = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SPOINT p = points[at++ % points.size()];
        int hit = -1;
        for (size_t i = 0; i < paths.size(); ++i) {
            const SRECT& b = paths[i].first;
            if (p.x < b.xmin || p.x > b.xmax || p.y < b.ymin || p.y > b.ymax)
                continue;
            cairo_new_path(cr);
            cairo_append_path(cr, paths[i].second);
            if (cairo_in_fill(cr, p.x, p.y))
                hit = static_cast<int>(i);
        }
        benchmark::DoNotOptimize(hit);
        ++done;
    }
    cairoTapSeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / done;
    for (auto& entry : paths)
        cairo_path_destroy(entry.second);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_TapCairoInFill)->Unit(benchmark::kMicrosecond);

void BM_TapHitTest(benchmark::State& state) {
    Scene scene(2000);
    std::vector<SPOINT> points = taps(256);
    DisplayList* list = scene.player->player->displayList();
    size_t at = 0;
    int64_t done = 0;
    auto start = std::chrono::steady_clock::now();
    scene.player->enter([&] {
        for (auto _ : state) {
            SPOINT p = points[at++ % points.size()];
            // Device pixels of the stage (identity stage matrix: twips).
            benchmark::DoNotOptimize(findNodeUnderPoint(list, p));
            ++done;
        }
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / done;
    if (cairoTapSeconds() > 0)
        state.counters["ratio"] = seconds / cairoTapSeconds();
}
BENCHMARK(BM_TapHitTest)->Unit(benchmark::kMicrosecond);

double& plainBoundsSeconds() {
    static double seconds = 0;
    return seconds;
}

// Every bounds recomputed, whatever moved.
void BM_FramePlainBounds(benchmark::State& state) {
    Scene scene(10000);
    int64_t done = 0;
    size_t at = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            scene.nodes[at++ % scene.nodes.size()]->matrix.tx += 20;
        for (DisplayNode* n : scene.nodes)
            n->bounds = nodeToDeviceMatrix(n).transformRect(n->def->bounds);
        benchmark::DoNotOptimize(scene.nodes.back()->bounds);
        ++done;
    }
    plainBoundsSeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / done;
}
BENCHMARK(BM_FramePlainBounds)->Unit(benchmark::kMicrosecond);

void BM_FrameCalculation(benchmark::State& state) {
    Scene scene(10000);
    DisplayList* list = scene.player->player->displayList();
    int64_t done = 0;
    size_t at = 0;
    auto start = std::chrono::steady_clock::now();
    scene.player->enter([&] {
        for (auto _ : state) {
            for (int i = 0; i < 100; ++i) {
                DisplayNode* n = scene.nodes[at++ % scene.nodes.size()];
                n->matrix.tx += 20;
                n->markDirty(DisplayNode::kDirty);
            }
            list->calculate();
            list->dirty.clear();
            ++done;
        }
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / done;
    if (plainBoundsSeconds() > 0)
        state.counters["ratio"] = seconds / plainBoundsSeconds();
}
BENCHMARK(BM_FrameCalculation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
