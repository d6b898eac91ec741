// The statistics of the frame loop: the average frame rate's rounding, the
// line the statistics log gets every ten seconds while file logging asks
// for it, and none while it does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/FrameLoop.h"
#include "player/core/MovieStatistics.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

TEST(MovieStatistics, AverageFrameRate) {
    struct Case {
        int32_t frames, interval;
        double fps;
    } cases[] = {
        {300, 10000, 30}, {299, 10000, 29.9}, {1, 3, 333.33}, {2, 3, 666.67},
        // The first line may come in the tick that started the count, or
        // before it: no rate rather than a division by zero.
        {5, 0, 0}, {5, -16, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MovieStatistics::averageFrameRate(c.frames, c.interval), c.fps) << c.frames << "/" << c.interval;
}

TEST(MovieStatistics, FirstLineInTheTickThatStartedTheCount) {
    MovieStatistics s;
    // The first accumulation at 12000: the line is due at once, with no
    // time counted yet.
    EXPECT_TRUE(s.accumulate(12005, 12003, 12000));
    MovieFacts facts;
    facts.swfVersion = 51;
    facts.width = 480;
    facts.height = 320;
    facts.frameRate = 24;
    facts.url = "app:/main.swf";
    EXPECT_EQ(s.line(facts, 12000, 1, 0),
              "ver=51,mode=cpu,vm=3,w=480,h=320,expfps=24,avgfps=0,time=0,frames=1,skips=0,heap=0,script=3,"
              "render=2,url=\"app:/main.swf\"\r\n");
}

class Content : public FrameContent {
public:
    void advanceTimelines() override {}
    void broadcastFrame(FrameBroadcast) override {}
    void constructPlacedObjects() override {}
    void drawAllStages() override {}
    void describeMovie(MovieFacts& facts) override {
        facts.width = 320;
        facts.height = 240;
    }
};

std::vector<std::string> statisticsLines(const std::string& config) {
    VirtualClock clock{1.7e12};
    setPlatformClock(&clock);
    testing::TempApplication app;
    app.write("kvs.cfg", config);
    AppRuntime* host = AppRuntime::instance();
    Content content;
    std::vector<std::string> lines;
    if (host->launch(app.options())) {
        CorePlayer* player = host->player();
        player->setFrameContent(&content);
        player->frameSettings().setRate(25);
        player->frameSettings().setPlaying(true);
        enterPlayer(player, [&] { player->frameLoop()->startPlaying(); });
        for (uint64_t t = 40; t <= 21000; t += 40) {
            clock.set(t);
            EXPECT_TRUE(runPlayerTick(player));
        }
        player->setFrameContent(nullptr);
    }
    AppRuntime::destroyInstance();
    setPlatformClock(nullptr);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.path)) {
        if (entry.path().filename() != "playerstats.txt")
            continue;
        std::vector<std::string> more = testing::logFileLines(entry.path().string());
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

TEST(MovieStatistics, ALineEveryTenSecondsWhileFileLoggingAsks) {
    std::vector<std::string> lines = statisticsLines("EnableFileLogging=1\n");
    // Counted from the first screen update (at 40 ms): lines at the first
    // ticks 10001 ms past the clock's origin and past the previous line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("ver=51,mode=cpu,vm=3,w=320,h=240,expfps=25,avgfps=25.1,time=10000,frames=251,skips=0,"),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find(",url=\"app:/main.swf\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].find("ver=51,mode=cpu,vm=3,w=320,h=240,expfps=25,avgfps=25.05,time=20040,frames=502,"), 0u)
        << lines[1];
}

TEST(MovieStatistics, NoLinesWithoutTheStatisticsCategory) {
    EXPECT_TRUE(statisticsLines("EnableFileLogging=0\n").empty());
    EXPECT_TRUE(statisticsLines("EnableFileLogging=256\n").empty());
    EXPECT_TRUE(statisticsLines("EnableFileLogging=2\n").empty());
}

}  // namespace
}  // namespace tuvo
