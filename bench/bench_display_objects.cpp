// What each display object costs when there are many of them: the time of
// a frame in which every object moves, and the memory each one holds, for
// 1,000, 10,000 and 100,000 objects.
// - BM_EveryObjectMoves/N: N instances of one small shape (a diamond six
//   pixels across, anti-alias factor 4), children of one sprite on a
//   1280 x 720 stage; every frame each is moved by a pixel and the whole
//   frame is made (the calculation pass, the paint data, the paint).
//   Interleaved with cairo filling the same N diamonds at the same places
//   in one process. Counters: processor microseconds per object, ours and
//   cairo's, and the ratio (goal: at most 2 us per object), and the share
//   of the objects painted on their own, their pixels touching no other's.
// - BM_ScriptMovesEveryObject/N: the same from ActionScript, the way
//   content does it: a Sprite holds N Shapes that each drew the diamond,
//   and an enterFrame listener moves every one by a pixel; a headless
//   player on its virtual clock, each frame drawn by the software display.
//   Counter: the process's processor microseconds per object of a frame.
// - BM_MemoryPerShapeInstance/N, BM_MemoryPerScriptShape/N: the bytes each
//   of those objects holds once drawn: the collector's live bytes after a
//   full collection plus the bytes malloc and FixedMalloc hand out (the
//   heap's own accounting), and the growth of the resident set (goal: at most 1 KB),
//   with what the resident set holds beside them: the page heap's committed
//   and used pages, malloc's bytes taken from the system and kept free, and
//   the process's anonymous resident bytes.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "RasterStage.h"
#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/port/HeapPlatform.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/PageHeap.h"

namespace {

using namespace tuvo;

constexpr int32_t kWidth = 1280, kHeight = 720, kFactor = 4;
constexpr int32_t kSize = 6;  // the diamond's width and height, pixels
constexpr uint32_t kColour = 0x3060c0;

// Where the objects stand (pixels), the same for every renderer.
std::vector<std::pair<int32_t, int32_t>> places(int32_t count) {
    std::mt19937 random(7);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back({static_cast<int32_t>(random() % uint32_t(kWidth - kSize - 2)) + 1,
                       static_cast<int32_t>(random() % uint32_t(kHeight - kSize - 2)) + 1});
    return out;
}

// Bytes malloc has handed out and not had back.
int64_t mallocBytes() { return static_cast<int64_t>(mallinfo2().uordblks + mallinfo2().hblkhd); }

int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// Anonymous resident bytes of the whole process (kB figures of
// smaps_rollup); 0 where the file is missing.
int64_t anonymousResidentBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    int64_t kb = 0;
    while (rollup >> key) {
        if (key == "Anonymous:") {
            rollup >> kb;
            return kb * 1024;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return 0;
}

// The collector's live bytes after a full collection, malloc's bytes and
// the resident set, taken together, with what the resident set holds:
// the page heap's committed and used bytes, malloc's bytes taken from the
// system (its arenas and mapped chunks) and its free bytes in the arenas.
struct MemoryTaken {
    int64_t collected = 0, malloced = 0, fixed = 0, resident = 0;
    int64_t heapCommitted = 0, heapUsed = 0, mallocSystem = 0, mallocFree = 0, anonymous = 0;
};

MemoryTaken takeMemory(CorePlayer* player) {
    MemoryTaken m;
    enterPlayer(player, [&] {
        player->collector()->collect();
        m.collected = static_cast<int64_t>(player->collector()->bytesInUse());
        m.fixed = static_cast<int64_t>(gFixedMalloc->bytesInUse());
    });
    m.malloced = mallocBytes();
    // Pages malloc keeps free (from the benchmarks before) go back first,
    // so that the resident set's growth is what the objects take.
    malloc_trim(0);
    m.resident = residentBytes();
    m.anonymous = anonymousResidentBytes();
    struct mallinfo2 info = mallinfo2();
    m.mallocSystem = static_cast<int64_t>(info.arena + info.hblkhd);
    m.mallocFree = static_cast<int64_t>(info.fordblks);
    if (PageHeap* heap = gPageHeap) {
        m.heapCommitted = static_cast<int64_t>(heap->committedWithoutExternal() * kPageSize);
        m.heapUsed = static_cast<int64_t>(heap->pagesInUse * kPageSize);
    }
    return m;
}

void reportMemory(benchmark::State& state, const MemoryTaken& before, const MemoryTaken& after, int32_t count) {
    double n = count;
    state.counters["gc_bytes_per_object"] = double(after.collected - before.collected) / n;
    state.counters["malloc_bytes_per_object"] = double(after.malloced - before.malloced) / n;
    state.counters["fixed_bytes_per_object"] = double(after.fixed - before.fixed) / n;
    state.counters["heap_bytes_per_object"] =
        double(after.collected - before.collected + after.malloced - before.malloced + after.fixed - before.fixed) / n;
    state.counters["rss_bytes_per_object"] = double(after.resident - before.resident) / n;
    state.counters["anon_bytes_per_object"] = double(after.anonymous - before.anonymous) / n;
    state.counters["pages_committed_per_object"] = double(after.heapCommitted - before.heapCommitted) / n;
    state.counters["pages_used_per_object"] = double(after.heapUsed - before.heapUsed) / n;
    state.counters["malloc_system_per_object"] = double(after.mallocSystem - before.mallocSystem) / n;
    state.counters["malloc_free_per_object"] = double(after.mallocFree - before.mallocFree) / n;
}

// ---- cairo ----

void cairoDiamond(cairo_t* cr, double x, double y) {
    double h = kSize / 2.0;
    cairo_move_to(cr, x + h, y);
    cairo_line_to(cr, x + kSize, y + h);
    cairo_line_to(cr, x + h, y + kSize);
    cairo_line_to(cr, x, y + h);
    cairo_close_path(cr);
}

class CairoObjects {
public:
    explicit CairoObjects(const std::vector<std::pair<int32_t, int32_t>>& at) : at_(at) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr_ = cairo_create(surface_);
    }
    ~CairoObjects() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    void frame(int32_t shift) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_set_source_rgb(cr_, (kColour >> 16 & 0xff) / 255.0, (kColour >> 8 & 0xff) / 255.0,
                             (kColour & 0xff) / 255.0);
        for (const auto& p : at_) {
            cairoDiamond(cr_, p.first + shift, p.second + shift);
            cairo_fill(cr_);
        }
        cairo_surface_flush(surface_);
    }

private:
    std::vector<std::pair<int32_t, int32_t>> at_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// ---- the display list driven directly ----

std::string diamondPath() {
    std::string h = std::to_string(kSize / 2), s = std::to_string(kSize);
    return "M " + h + " 0 L " + s + " " + h + " L " + h + " " + s + " L 0 " + h + " Z";
}

// A test player whose root sprite holds instances of one shape, painted
// through the render pass into a memory surface.
class PlayerObjects {
public:
    PlayerObjects() : stage_(movie(), kWidth, kHeight, kFactor) {
        stage_.enter([&] {
            DisplayNode* model = stage_.rootClip()->childNamed("model");
            model->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
            stage_.player()->displayList()->root->markDirty(DisplayNode::kDirty);
            stage_.render();
        });
    }
    CorePlayer* player() const { return stage_.player(); }

    void add(const std::vector<std::pair<int32_t, int32_t>>& at) {
        stage_.enter([&] {
            DisplayNode* sprite = stage_.rootClip();
            CharacterDef* def = sprite->childNamed("model")->def;
            int32_t depth = 2;
            for (const auto& p : at)
                stage_.place(sprite, def, p.first, p.second, depth++);
            stage_.render();
        });
    }
    void movedFrame(int32_t shift) { stage_.movedFrame(shift); }
    int64_t shapesPaintedAlone() const { return stage_.context()->smallShapesPainted; }

private:
    static std::string movie() {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06x", kColour);
        return "movie version=10 width=" + std::to_string(kWidth) + " height=" + std::to_string(kHeight) +
               "\nshape Diamond\n fill f solid #" + colour + "\n path fill=f \"" + diamondPath() +
               "\"\nend\nframe\n  place Diamond depth=1 name=model\n";
    }
    bench::RasterStage stage_;
};

void BM_EveryObjectMoves(benchmark::State& state) {
    int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<std::pair<int32_t, int32_t>> at = places(count);
    CairoObjects cairo(at);
    PlayerObjects ours;
    ours.add(at);
    // About 40 ms of each renderer a round.
    int32_t batch = std::max(1, 4000 / count);
    std::vector<double> ratios, oursUs, cairoUs;
    int32_t frame = 0;
    int64_t aloneBefore = ours.shapesPaintedAlone();
    for (auto _ : state) {
        double t0 = bench::threadSeconds();
        for (int32_t i = 0; i < batch; ++i)
            cairo.frame((frame + i) & 1);
        double t1 = bench::threadSeconds();
        for (int32_t i = 0; i < batch; ++i)
            ours.movedFrame((frame + i) & 1);
        double t2 = bench::threadSeconds();
        frame += batch;
        cairoUs.push_back((t1 - t0) * 1e6 / batch / count);
        oursUs.push_back((t2 - t1) * 1e6 / batch / count);
        ratios.push_back((t2 - t1) / (t1 - t0));
    }
    state.counters["us_per_object"] = bench::median(oursUs);
    state.counters["cairo_us_per_object"] = bench::median(cairoUs);
    state.counters["ratio"] = bench::median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    // The share of the objects the rasterizer painted on their own, their
    // pixels touching no other's.
    state.counters["alone"] = double(ours.shapesPaintedAlone() - aloneBefore) / (double(frame) * count);
}
BENCHMARK(BM_EveryObjectMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(7)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MemoryPerShapeInstance(benchmark::State& state) {
    int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<std::pair<int32_t, int32_t>> at = places(count);
    for (auto _ : state) {
        PlayerObjects ours;
        MemoryTaken before = takeMemory(ours.player());
        ours.add(at);
        ours.movedFrame(1);
        MemoryTaken after = takeMemory(ours.player());
        reportMemory(state, before, after, count);
    }
}
BENCHMARK(BM_MemoryPerShapeInstance)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- from ActionScript ----

// A Sprite of `count` Shapes, each drawn with the diamond, made at the
// third frame (so that what the player holds before is measured apart);
// from then on every frame moves each Shape by a pixel. The places come
// from a congruential generator whose product stays below 2^53, so that
// the script's Number arithmetic keeps every bit: a larger multiplier
// loses the low bits and repeats after a few thousand places, piling tens
// of Shapes on each.
std::string scriptProgram(int32_t count) {
    std::string h = std::to_string(kSize / 2), s = std::to_string(kSize);
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n"
           "  public class Main extends MovieClip {\n"
           "    private var holder:Sprite;\n"
           "    private var frames:int = 0;\n"
           "    private var shift:int = 1;\n"
           "    public function Main() { addEventListener('enterFrame', onFrame); }\n"
           "    private function build():void {\n"
           "      holder = new Sprite();\n"
           "      var seed:uint = 7;\n"
           "      for (var i:int = 0; i < " + std::to_string(count) + "; i++) {\n"
           "        var shape:Shape = new Shape();\n"
           "        shape.graphics.beginFill(" + std::to_string(kColour) + ");\n"
           "        shape.graphics.moveTo(" + h + ", 0); shape.graphics.lineTo(" + s + ", " + h + ");\n"
           "        shape.graphics.lineTo(" + h + ", " + s + "); shape.graphics.lineTo(0, " + h + ");\n"
           "        shape.graphics.endFill();\n"
           "        seed = seed * 69069 + 1;\n"
           "        shape.x = 1 + (seed >>> 8) % " + std::to_string(kWidth - kSize - 2) + ";\n"
           "        seed = seed * 69069 + 1;\n"
           "        shape.y = 1 + (seed >>> 8) % " + std::to_string(kHeight - kSize - 2) + ";\n"
           "        holder.addChild(shape);\n"
           "      }\n"
           "      addChild(holder);\n"
           "      trace('built');\n"
           "    }\n"
           "    private function onFrame(e:Event):void {\n"
           "      if (++frames == 3) { build(); return; }\n"
           "      if (holder == null) return;\n"
           "      shift = -shift;\n"
           "      var n:int = holder.numChildren;\n"
           "      for (var i:int = 0; i < n; i++) holder.getChildAt(i).x += shift;\n"
           "    }\n"
           "  }\n"
           "}\n";
}

struct ScriptObjects {
    explicit ScriptObjects(int32_t count)
        : movie(scriptProgram(count), "movie width=" + std::to_string(kWidth) + " height=" + std::to_string(kHeight) +
                                          " rate=60 version=20 class=Main\nframe count=1\n") {}
    bool start(benchmark::State& state) {
        if (!movie.compiled->record) {
            state.SkipWithError(movie.compiled->errors.c_str());
            return false;
        }
        DriverOptions options;
        options.target = movie.moviePath;
        driver = std::make_unique<PlayerDriver>(options);
        if (!driver->launch() || !driver->runUntilMovieReady()) {
            state.SkipWithError(driver->error().c_str());
            return false;
        }
        driver->frames(1);
        return true;
    }
    // Plays the frame that builds the Sprite and one after it.
    bool build(benchmark::State& state) {
        std::string seen;
        for (int32_t frame = 0; frame < 10; ++frame) {
            driver->frames(1);
            for (const std::string& line : driver->takeTrace()) {
                if (line == "built") {
                    driver->frames(1);
                    return true;
                }
                seen += line + "\n";
            }
        }
        error = "the script did not build its objects: " + seen + driver->error();
        state.SkipWithError(error.c_str());
        return false;
    }
    tuvo::testing::MovieFile movie;
    std::unique_ptr<PlayerDriver> driver;
    std::string error;
};

void BM_ScriptMovesEveryObject(benchmark::State& state) {
    int32_t count = static_cast<int32_t>(state.range(0));
    ScriptObjects objects(count);
    if (!objects.start(state) || !objects.build(state))
        return;
    int32_t batch = std::max(1, 4000 / count);
    std::vector<double> us;
    for (auto _ : state) {
        double t0 = bench::processCpuMillis();
        objects.driver->frames(batch);
        us.push_back((bench::processCpuMillis() - t0) * 1e3 / batch / count);
    }
    state.counters["us_per_object"] = bench::median(us);
    state.counters["us_per_object_min"] = *std::min_element(us.begin(), us.end());
    state.counters["us_per_object_max"] = *std::max_element(us.begin(), us.end());
}
BENCHMARK(BM_ScriptMovesEveryObject)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPerScriptShape(benchmark::State& state) {
    int32_t count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        ScriptObjects objects(count);
        if (!objects.start(state))
            return;
        MemoryTaken before = takeMemory(objects.driver->player());
        if (!objects.build(state))
            return;
        MemoryTaken after = takeMemory(objects.driver->player());
        reportMemory(state, before, after, count);
    }
}
BENCHMARK(BM_MemoryPerScriptShape)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
