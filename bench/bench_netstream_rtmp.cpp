// A NetStream playing a 60-second 720p H.264/AAC stream (30 frames a
// second, made by ffmpeg as FLV) from nginx's RTMP module on loopback, on
// a headless player at 30 frames a second whose Video fills the 1280 x 720
// stage: every picture arrives over RTMP, is decoded and presented, and the
// sound is decoded and mixed. The server sends at the stream's own pace,
// so the player's virtual clock is kept with the real one. The figure:
// the processor time of the player's process (every thread) for the whole
// play beside that of `ffmpeg -i rtmp://... -f null -` reading the same
// stream from the same server (goal: ours / ffmpeg 1.5 or less).
//
// And the publish path: the headless player's synthetic camera at 1280 x
// 720 and 15 frames a second (its largest mode) and its microphone,
// published to nginx for 60 s of the real clock (the player's clock kept
// with it), the pictures encoded (Sorenson) and the sound (Nellymoser) on
// the way. The figures: the player's processor time beside the wall time
// (goal: within one core, 1.0 or less) and what nginx recorded: the
// pictures beside the 900 the camera made in the minute, and the
// recording's length (keeping up: none lost, none left behind).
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
#include "player/media/tests/MediaTestSupport.h"
#include "player/sound/MicrophoneDeviceRegistry.h"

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

constexpr int kCameraRate = 15;

std::string publisher(const std::string& url) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var nc:NetConnection = new NetConnection();\n"
           "    public var ns:NetStream;\n"
           "    public var cam:Camera;\n    public var mic:Microphone;\n"
           "    public function Main() {\n"
           "      cam = Camera.getCamera();\n"
           "      mic = Microphone.getMicrophone();\n"
           "      cam.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "        mic.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "          cam.setMode(1280, 720, " + std::to_string(kCameraRate) + ");\n"
           "          cam.setQuality(0, 80);\n"
           "          nc.connect('" + url + "');\n"
           "        });\n"
           "        mic.requestPermission();\n"
           "      });\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') { trace('stop', e.info.code); return; }\n"
           "        ns = new NetStream(nc);\n"
           "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          if (e.info.code == 'NetStream.Publish.Start') trace('publishing');\n"
           "        });\n"
           "        ns.attachCamera(cam);\n"
           "        ns.attachAudio(mic);\n"
           "        ns.publish('bench');\n"
           "      });\n"
           "      cam.requestPermission();\n"
           "    }\n"
           "  }\n"
           "}\n";
}

void BM_Publish720pToNginx(benchmark::State& state) {
    tuvo::testing::NginxRtmpServer server;
    if (server.port() == 0) {
        state.SkipWithError("nginx with its RTMP module did not start");
        return;
    }
    MicrophoneDeviceRegistry::instance().clear();
    tuvo::testing::MovieFile movie(publisher(server.url("live")),
                                   "movie width=320 height=240 rate=30 version=30 class=Main\nframe count=1\n");
    if (!movie.compiled->record) {
        state.SkipWithError(movie.compiled->errors.c_str());
        return;
    }
    double cpu = 0, wall = 0;
    bool published = false;
    for (auto _ : state) {
        DriverOptions options;
        options.target = movie.moviePath;
        options.permissions = "camera=granted,microphone=granted";
        auto driver = std::make_unique<PlayerDriver>(options);
        if (!driver->launch() || !driver->runUntilMovieReady()) {
            state.SkipWithError(driver->error().c_str());
            return;
        }
        // Up to the publishing's start (bounded), then the minute measured.
        for (int i = 0; i < 1000 && !published; ++i) {
            driver->advance(10);
            for (const std::string& line : driver->takeTrace())
                published |= line == "publishing";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!published) {
            state.SkipWithError("the stream did not start publishing");
            return;
        }
        double start = bench::processCpuMillis();
        auto began = std::chrono::steady_clock::now();
        auto next = began;
        auto end = began + std::chrono::seconds(kSeconds);
        while (std::chrono::steady_clock::now() < end) {
            driver->advance(10);
            driver->takeTrace();
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        cpu = (bench::processCpuMillis() - start) / 1000.0;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        driver.reset();
    }
    server.stop();
    std::string recording = server.folder() + "/record/bench.flv";
    double pictures = 0, seconds = 0;
    for (auto& [index, fields] : test::probeStreams(recording, "-count_frames"))
        if (fields["codec_type"] == "video")
            pictures = std::atof(fields["nb_read_frames"].c_str());
    std::string duration =
        test::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + recording + "'");
    seconds = std::atof(duration.c_str());
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["pictures"] = pictures;
    state.counters["pictures_made"] = double(kSeconds * kCameraRate);
    state.counters["recorded_s"] = seconds;
}

BENCHMARK(BM_Publish720pToNginx)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!folder().empty())
        std::system(("rm -rf '" + folder() + "'").c_str());
    return 0;
}
