// The frame loop's own cost per processed frame: a headless player on its
// virtual clock playing content that does nothing (no timelines, no
// listeners, nothing to draw), one frame per due tick. What the display
// tree and the renderers add is theirs to measure. Goal: far inside 1 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/player/HeadlessDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"

namespace {

using namespace tuvo;

class IdleContent : public FrameContent {
public:
    void advanceTimelines() override {}
    void broadcastFrame(FrameBroadcast) override {}
    void constructPlacedObjects() override {}
    void drawStages() override {}
};

void BM_IdleFrame(benchmark::State& state) {
    std::string dir = "/tmp/tuvo_bench_frame_loop_app";
    std::filesystem::create_directories(dir + "/META-INF/TUVO");
    std::ofstream(dir + "/META-INF/TUVO/application.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
           "  <id>com.example.idle</id>\n  <filename>Idle</filename>\n"
           "  <versionNumber>1.0.0</versionNumber>\n</application>\n";
    HeadlessOptions options;
    options.target = dir;
    HeadlessDriver driver(options);
    IdleContent content;
    if (!driver.launch()) {
        state.SkipWithError(driver.error().c_str());
        return;
    }
    CorePlayer* player = driver.player();
    player->setFrameContent(&content);
    player->setFrameRate(60);
    player->setPlaying(true);
    driver.runUntilMovieReady();
    for (auto _ : state)
        driver.nextFrame();
    state.counters["frames"] = driver.framesProcessed();
    player->setFrameContent(nullptr);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
