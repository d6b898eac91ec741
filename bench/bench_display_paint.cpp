// The software paint of a frame beside cairo's image backend filling the
// same paths with the same colours, each scene run interleaved with cairo in
// one process: every round paints a batch of cairo's frames, then a batch
// of ours, and the round's "ratio" is our processor time over cairo's for
// the same frames. The counters give the median ratio of the rounds and the
// least and largest (goal: 1.0 or less, the median of three runs).
// - BM_CurvedShapes: the render pass over 2,000 curved shapes on a
//   1280 x 720 stage, the whole stage invalidated, the shapes' paint data
//   already built (anti-alias factor 4).
// - BM_MovingColourShapes: a whole frame of 1,000 small shapes, each under a
//   colour transform of its own, every one moved by a pixel (800 x 600):
//   the calculation pass, the paint data and the paint.
// - BM_SmallScene: a whole frame of 36 shapes on a 550 x 400 stage, every one
//   moved by a pixel.
// - BM_UnchangedFrame: the same small scene when nothing changed since the
//   last frame (goal: nothing to do); microseconds a frame, no peer.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RasterStage.h"

namespace {

using namespace tuvo;

constexpr int32_t kFactor = 4;
const uint32_t kColours[4] = {0xff0000, 0x20c040, 0x2040c0, 0xc0c020};

// A blob of four curves `size` pixels across, in the four colours, as a
// movie of one frame placing each once (named b0..b3).
std::string blobMovie(int32_t width, int32_t height, int32_t size) {
    auto n = [](double v) { return std::to_string(static_cast<int32_t>(v)); };
    double s = size;
    std::string path = "M 0 0 Q " + n(s / 2) + " " + n(-s / 4) + " " + n(s) + " 0 Q " + n(s * 1.25) + " " + n(s / 2) +
                       " " + n(s) + " " + n(s) + " Q " + n(s / 2) + " " + n(s * 1.25) + " 0 " + n(s) + " Q " +
                       n(-s / 4) + " " + n(s / 2) + " 0 0 Z";
    std::string movie = "movie version=10 width=" + std::to_string(width) + " height=" + std::to_string(height) + "\n";
    char hex[8];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%06x", kColours[i]);
        movie += "shape Blob" + std::to_string(i) + "\n fill f solid #" + hex + "\n path fill=f \"" + path + "\"\nend\n";
    }
    movie += "frame\n";
    for (int i = 0; i < 4; ++i)
        movie += "  place Blob" + std::to_string(i) + " depth=" + std::to_string(i + 1) + " name=b" + std::to_string(i) +
                 "\n";
    return movie;
}

void cairoBlob(cairo_t* cr, double x, double y, double s) {
    auto q = [&](double x0, double y0, double qx, double qy, double x1, double y1) {
        cairo_curve_to(cr, x + x0 + 2.0 / 3 * (qx - x0), y + y0 + 2.0 / 3 * (qy - y0), x + x1 + 2.0 / 3 * (qx - x1),
                       y + y1 + 2.0 / 3 * (qy - y1), x + x1, y + y1);
    };
    double h = s / 2, k = s / 4, w = s * 1.25;
    cairo_move_to(cr, x, y);
    q(0, 0, h, -k, s, 0);
    q(s, 0, w, h, s, s);
    q(s, s, h, w, 0, s);
    q(0, s, -k, h, 0, 0);
    cairo_close_path(cr);
}

// One shape of a scene: where it is (pixels), its base colour and the
// colour transform it is drawn under.
struct Placed {
    int32_t x, y;
    int32_t colour;  // index into kColours
    SCXFORM transform;
};

int32_t channel(int32_t c, int32_t multiplier, int32_t offset) {
    return std::clamp((c * multiplier >> 8) + offset, 0, 255);
}

struct SceneSpec {
    int32_t width, height, size, count;
    bool colourTransforms;
};

std::vector<Placed> placeShapes(const SceneSpec& spec) {
    std::mt19937 random(7);
    std::vector<Placed> out;
    for (int i = 0; i < spec.count; ++i) {
        Placed p{static_cast<int32_t>(random() % uint32_t(spec.width - spec.size - 2)) + 1,
                 static_cast<int32_t>(random() % uint32_t(spec.height - spec.size - 2)) + 1, i % 4, SCXFORM()};
        if (spec.colourTransforms) {
            p.transform.redMultiplier = static_cast<int16_t>(128 + random() % 128);
            p.transform.greenMultiplier = static_cast<int16_t>(128 + random() % 128);
            p.transform.blueMultiplier = static_cast<int16_t>(128 + random() % 128);
            p.transform.redOffset = static_cast<int16_t>(random() % 64);
            p.transform.greenOffset = static_cast<int16_t>(random() % 64);
            p.transform.blueOffset = static_cast<int16_t>(random() % 64);
            p.transform.updateFlags();
        }
        out.push_back(p);
    }
    return out;
}

// cairo's frames of a scene into an image surface of its own.
class CairoScene {
public:
    CairoScene(const SceneSpec& spec, const std::vector<Placed>& shapes) : spec_(spec), shapes_(shapes) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, spec.width, spec.height);
        cr_ = cairo_create(surface_);
    }
    ~CairoScene() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // A frame with every shape moved by `shift` pixels.
    void frame(int32_t shift) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        for (const Placed& p : shapes_) {
            uint32_t c = kColours[p.colour];
            const SCXFORM& t = p.transform;
            int32_t r = channel(c >> 16 & 0xff, t.redMultiplier, t.redOffset);
            int32_t g = channel(c >> 8 & 0xff, t.greenMultiplier, t.greenOffset);
            int32_t b = channel(c & 0xff, t.blueMultiplier, t.blueOffset);
            cairo_set_source_rgb(cr_, r / 255.0, g / 255.0, b / 255.0);
            cairoBlob(cr_, p.x + shift, p.y + shift, spec_.size);
            cairo_fill(cr_);
        }
        cairo_surface_flush(surface_);
    }

private:
    SceneSpec spec_;
    std::vector<Placed> shapes_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Our frames of a scene: a test player whose stage holds one node per
// shape, painted through the render pass into a memory surface.
class PlayerScene {
public:
    PlayerScene(const SceneSpec& spec, const std::vector<Placed>& shapes)
        : stage_(blobMovie(spec.width, spec.height, spec.size), spec.width, spec.height, kFactor) {
        stage_.enter([&] {
            DisplayNode* models[4];
            for (int i = 0; i < 4; ++i)
                models[i] = stage_.rootClip()->childNamed(("b" + std::to_string(i)).c_str());
            int depth = 1;
            for (const Placed& p : shapes) {
                DisplayNode* n = stage_.place(stage_.stage(), models[p.colour]->def, p.x, p.y, depth++);
                if (!p.transform.isIdentity())
                    n->setColorTransform(p.transform);
            }
            for (DisplayNode* m : models)
                m->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
            stage_.player()->displayList()->root->markDirty(DisplayNode::kDirty);
            stage_.render();
        });
    }
    // A frame with every shape moved by `shift` pixels.
    void movedFrame(int32_t shift) { stage_.movedFrame(shift); }
    // The render pass alone over the whole stage, nothing changed.
    void repaintFrame() {
        stage_.enter([&] {
            stage_.player()->displayList()->dirty.invalidateAll(kFactor);
            stage_.render();
        });
    }
    // A frame in which nothing changed.
    void unchangedFrame() {
        stage_.enter([&] { stage_.render(); });
    }

private:
    bench::RasterStage stage_;
};

// Rounds of `batch` frames of cairo's, then `batch` of ours; the counters
// are the per-frame times (ms, processor) and the rounds' ratios.
void interleave(benchmark::State& state, int32_t batch, const std::function<void(int32_t)>& cairoFrame,
                const std::function<void(int32_t)>& ourFrame) {
    std::vector<double> ratios, ours, theirs;
    int32_t frame = 0;
    for (auto _ : state) {
        int32_t first = frame;
        double t0 = bench::threadSeconds();
        for (int32_t i = 0; i < batch; ++i)
            cairoFrame((first + i) & 1);
        double t1 = bench::threadSeconds();
        for (int32_t i = 0; i < batch; ++i)
            ourFrame((first + i) & 1);
        double t2 = bench::threadSeconds();
        frame += batch;
        theirs.push_back((t1 - t0) * 1e3 / batch);
        ours.push_back((t2 - t1) * 1e3 / batch);
        ratios.push_back((t2 - t1) / (t1 - t0));
    }
    state.counters["ratio"] = bench::median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["ours_ms"] = bench::median(ours);
    state.counters["cairo_ms"] = bench::median(theirs);
}

void BM_CurvedShapes(benchmark::State& state) {
    SceneSpec spec{1280, 720, 60, 2000, false};
    std::vector<Placed> shapes = placeShapes(spec);
    CairoScene cairo(spec, shapes);
    PlayerScene ours(spec, shapes);
    interleave(state, 2, [&](int32_t) { cairo.frame(0); }, [&](int32_t) { ours.repaintFrame(); });
}
BENCHMARK(BM_CurvedShapes)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_MovingColourShapes(benchmark::State& state) {
    SceneSpec spec{800, 600, 16, 1000, true};
    std::vector<Placed> shapes = placeShapes(spec);
    CairoScene cairo(spec, shapes);
    PlayerScene ours(spec, shapes);
    interleave(state, 10, [&](int32_t s) { cairo.frame(s); }, [&](int32_t s) { ours.movedFrame(s); });
}
BENCHMARK(BM_MovingColourShapes)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_SmallScene(benchmark::State& state) {
    SceneSpec spec{550, 400, 40, 36, false};
    std::vector<Placed> shapes = placeShapes(spec);
    CairoScene cairo(spec, shapes);
    PlayerScene ours(spec, shapes);
    interleave(state, 50, [&](int32_t s) { cairo.frame(s); }, [&](int32_t s) { ours.movedFrame(s); });
}
BENCHMARK(BM_SmallScene)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

void BM_UnchangedFrame(benchmark::State& state) {
    SceneSpec spec{550, 400, 40, 36, false};
    PlayerScene ours(spec, placeShapes(spec));
    double t0 = bench::threadSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
        ours.unchangedFrame();
        ++frames;
    }
    state.counters["frame_us"] = (bench::threadSeconds() - t0) * 1e6 / double(frames);
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
