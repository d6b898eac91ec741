// The frame loop's own cost per processed frame: a headless player on its
// virtual clock playing content that does nothing (no timelines, no
// listeners, nothing to draw), one frame per due tick. What the display
// tree and the renderers add is theirs to measure. Goal: far inside 1 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "tools/moviec/MovieCompiler.h"

namespace {

using namespace tuvo;

class IdleContent : public FrameContent {
public:
    void advanceTimelines() override {}
    void broadcastFrame(FrameBroadcast) override {}
    void constructPlacedObjects() override {}
    void drawAllStages() override {}
};

void BM_IdleFrame(benchmark::State& state) {
    std::string dir = "/tmp/tuvo_bench_frame_loop_app";
    std::filesystem::path descriptorDir = std::filesystem::path(dir) / "META-INF" / "TUVO";
    std::filesystem::create_directories(descriptorDir);
    std::ofstream(descriptorDir / "application.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
           "  <id>com.example.idle</id>\n  <filename>Idle</filename>\n"
           "  <versionNumber>1.0.0</versionNumber>\n</application>\n";
    DriverOptions options;
    options.target = dir;
    PlayerDriver driver(options);
    IdleContent content;
    if (!driver.launch()) {
        state.SkipWithError(driver.error().c_str());
        return;
    }
    CorePlayer* player = driver.player();
    player->setFrameContent(&content);
    player->frameSettings().setRate(60);
    player->frameSettings().setPlaying(true);
    driver.runUntilMovieReady();
    for (auto _ : state)
        driver.nextFrame();
    state.counters["frames"] = driver.framesProcessed();
    player->setFrameContent(nullptr);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// The idle frame of a whole movie: 1,000 shapes that stay where they are
// and one that moves each frame, played headless with the software display
// drawing every frame. Goal: at most 1 ms per frame.
void BM_IdleFrameOfAThousandObjects(benchmark::State& state) {
    std::string text = "movie width=550 height=400 rate=60 version=13\n"
                       "shape box\n  fill f solid #3060c0\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n"
                       "frame\n";
    for (int i = 0; i < 1000; ++i)
        text += "place box depth=" + std::to_string(i + 1) + " x=" + std::to_string(12 * (i % 40)) +
                " y=" + std::to_string(12 * (i / 40)) + "\n";
    text += "place box depth=1001 x=0 y=380\n";
    for (int f = 1; f < 60; ++f)
        text += "frame\nmove depth=1001 x=" + std::to_string(f * 8) + " y=380\n";
    std::string path = "/tmp/tuvo_bench_idle_thousand.swf";
    moviec::CompiledMovie movie = moviec::compileMovie(text, "idle.movie", moviec::CompileOptions{});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.bytes.data()),
                                                std::streamsize(movie.bytes.size()));
    DriverOptions options;
    options.target = path;
    PlayerDriver driver(options);
    if (!driver.launch() || !driver.runUntilMovieReady()) {
        state.SkipWithError(driver.error().c_str());
        return;
    }
    driver.frames(2);
    for (auto _ : state)
        driver.nextFrame();
    state.counters["frames"] = driver.framesProcessed();
}
BENCHMARK(BM_IdleFrameOfAThousandObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
