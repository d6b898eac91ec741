// A NetStream playing a 60-second 720p H.264/AAC stream (30 frames a
// second, made by ffmpeg as FLV) from nginx's RTMP module on loopback, on
// a headless player at 30 frames a second whose Video fills the 1280 x 720
// stage: every picture arrives over RTMP, is decoded and presented, and the
// sound is decoded and mixed. The server sends at the stream's own pace,
// so the player's virtual clock is kept with the real one. The figure:
// the processor time of the player's process (every thread) for the whole
// play beside that of `ffmpeg -i rtmp://... -f null -` reading the same
// stream from the same server (goal: ours / ffmpeg 1.5 or less).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "CpuClock.h"
#include "ProcessRun.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/RtmpTestServers.h"
#include "player/core/tests/MovieFileSupport.h"

using namespace tuvo;

namespace {

constexpr int kSeconds = 60;
constexpr const char* kName = "bench720p.flv";

// The folder nginx's "vod" plays, holding the stream's file.
const std::string& folder() {
    static std::string path = [] {
        std::string dir = "/tmp/tuvo_bench_rtmp_" + std::to_string(getpid());
        std::string command = "mkdir -p '" + dir + "' && ffmpeg -nostdin -loglevel error -y -f lavfi "
                              "-i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
                              std::to_string(kSeconds) +
                              " -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 2500k -g 60 -c:a aac -b:a 128k "
                              "-f flv '" + dir + "/" + kName + "'";
        return std::system(command.c_str()) == 0 ? dir : std::string();
    }();
    return path;
}

std::string program(const std::string& url) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var nc:NetConnection;\n    public var stream:NetStream;\n"
           "    public function Main() {\n"
           "      var video:Video = new Video(1280, 720);\n"
           "      addChild(video);\n"
           "      nc = new NetConnection();\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') { trace('stop', e.info.code); return; }\n"
           "        stream = new NetStream(nc);\n"
           "        stream.bufferTime = 1;\n"
           "        video.attachNetStream(stream);\n"
           // The server stops once it sent everything; what it sent ahead
           // plays out until the buffer runs empty.
           "        var sent:Boolean = false;\n"
           "        stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          if (e.info.code == 'NetStream.Play.Stop') sent = true;\n"
           "          if (sent && e.info.code == 'NetStream.Buffer.Empty') trace('stop', stream.decodedFrames);\n"
           "        });\n"
           "        stream.client = {};\n"
           "        stream.play('" + std::string(kName) + "');\n"
           "      });\n"
           "      nc.connect('" + url + "');\n"
           "    }\n"
           "  }\n"
           "}\n";
}

void BM_Play720pFromNginx(benchmark::State& state) {
    if (folder().empty()) {
        state.SkipWithError("ffmpeg could not make the stream's file");
        return;
    }
    tuvo::testing::NginxRtmpServer server(folder());
    if (server.port() == 0) {
        state.SkipWithError("nginx with its RTMP module did not start");
        return;
    }
    tuvo::testing::MovieFile movie(program(server.url("vod")),
                                   "movie width=1280 height=720 rate=30 version=20 class=Main\nframe count=1\n");
    if (!movie.compiled->record) {
        state.SkipWithError(movie.compiled->errors.c_str());
        return;
    }
    double ours = 0, reference = 0, wall = 0;
    std::string frames;
    for (auto _ : state) {
        DriverOptions options;
        options.target = movie.moviePath;
        PlayerDriver driver(options);
        double start = bench::processCpuMillis();
        auto began = std::chrono::steady_clock::now();
        if (!driver.launch() || !driver.runUntilMovieReady()) {
            state.SkipWithError(driver.error().c_str());
            return;
        }
        // The virtual clock kept with the real one, 10 ms at a time, until
        // the stop or 20 s past the stream's length.
        auto deadline = began + std::chrono::seconds(kSeconds + 20);
        auto next = std::chrono::steady_clock::now();
        while (frames.empty() && std::chrono::steady_clock::now() < deadline) {
            driver.advance(10);
            for (const std::string& line : driver.takeTrace())
                if (line.rfind("stop ", 0) == 0)
                    frames = line.substr(5);
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        ours = (bench::processCpuMillis() - start) / 1000.0;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        bench::ProcessRun ffmpeg = bench::runProcess({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-i",
                                                      server.url("vod") + "/" + kName, "-f", "null", "-"},
                                                     "/dev/null");
        reference = ffmpeg.cpuSeconds;
    }
    state.counters["ours_cpu_s"] = ours;
    state.counters["ffmpeg_cpu_s"] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.counters["wall_s"] = wall;
    state.counters["frames"] = frames.empty() || frames[0] < '0' || frames[0] > '9' ? 0 : std::stod(frames);
}

BENCHMARK(BM_Play720pFromNginx)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!folder().empty())
        std::system(("rm -rf '" + folder() + "'").c_str());
    return 0;
}
