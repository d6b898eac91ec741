// A NetStream playing a 60-second 720p H.264/AAC MP4 (30 frames a second,
// made by ffmpeg) on a headless player at 30 frames a second, its Video on
// a 1280 x 720 stage, so every picture is decoded and presented and the
// sound is decoded and mixed. BM_Play720pH264Aac: the processor time of
// the whole play (every thread of the process) beside `ffmpeg -i FILE -f
// null -` decoding the same file (its process time, all its threads); the
// ratio ours / ffmpeg is the figure (goal 1.5 or less). The memory held
// while playing: the most the stream held of the file's data at any
// tenth of a second (what its file stream read ahead, its media buffer and
// the sound its mixer channel still reads), beside the stream's buffer
// time of data (goal: twice that or less); and the growth of the resident
// set from just before `play` to its peak (the decoders' frames among it). BM_Play720pH264AacNative: the same file on a
// StageVideo of the stage, the native video road (the platform's movie
// player decodes it; the stage draws its picture on the plane).
// BM_Play720pSparkMp3: the same minute as a Sorenson Spark FLV with MP3
// sound (what older movies stream), through the player's own decoders on a
// Video, beside ffmpeg decoding that file.
// `--seconds=N` makes the files N seconds long instead of a minute, for a
// run under callgrind (the ratio then compares instructions only when
// ffmpeg runs under it too).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CpuClock.h"
#include "ProcessRun.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/net/netstream/NetStreamService.h"

using namespace tuvo;

namespace {

int fileSeconds = 60;                // the files' length; --seconds=N sets it
constexpr double kBufferTime = 1.0;  // the script's bufferTime, s

enum class Media { H264Aac, SparkMp3 };

// The file of a kind, made by ffmpeg once per process.
std::string makeFixture(const char* extension, const char* codecs) {
    std::string p = "/tmp/tuvo_bench_netstream_" + std::to_string(getpid()) + extension;
    std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
        std::to_string(fileSeconds) + " " + codecs + " '" + p + "'";
    return std::system(command.c_str()) == 0 ? p : std::string();
}

std::string& fixturePath(Media media) {
    static std::string paths[2];
    return paths[media == Media::H264Aac ? 0 : 1];
}

const std::string& fixture(Media media) {
    std::string& path = fixturePath(media);
    if (path.empty())
        path = media == Media::H264Aac
                   ? makeFixture(".mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 2500k -c:a aac -b:a 128k")
                   : makeFixture(".flv", "-c:v flv1 -b:v 2500k -c:a libmp3lame -b:a 128k");
    return path;
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string program(const std::string& path, bool native) {
    std::string show = native ? "      var plane:StageVideo = stage.stageVideos[0];\n"
                                "      plane.viewPort = new Rectangle(0, 0, 1280, 720);\n"
                                "      plane.attachNetStream(stream);\n"
                              : "      var video:Video = new Video(1280, 720);\n"
                                "      addChild(video);\n"
                                "      video.attachNetStream(stream);\n";
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n  import zarvel.net.*;\n"
           "  import zarvel.geom.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n"
           "    public function Main() {\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc);\n"
           "      stream.bufferTime = " + std::to_string(kBufferTime) + ";\n" +
           show +
           "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code == 'NetStream.Play.Stop') trace('stop', stream.decodedFrames);\n"
           "      });\n"
           "      stream.play('file://" + path + "');\n"
           "    }\n"
           "  }\n"
           "}\n";
}

void play(benchmark::State& state, bool native, Media media) {
    const std::string& path = fixture(media);
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    tuvo::testing::MovieFile movie(program(path, native), "movie width=1280 height=720 rate=30 version=20 class=Main\nframe count=1\n");
    if (!movie.compiled->record) {
        state.SkipWithError(movie.compiled->errors.c_str());
        return;
    }
    double ours = 0, reference = 0, grownMb = 0, heldPeakMb = 0;
    std::string frames;
    for (auto _ : state) {
        DriverOptions options;
        options.target = movie.moviePath;
        options.stageVideoPlanes = native ? 1 : 0;
        PlayerDriver driver(options);
        double before = residentMb();
        double start = bench::processCpuMillis();
        if (!driver.launch() || !driver.runUntilMovieReady()) {
            state.SkipWithError(driver.error().c_str());
            return;
        }
        double peak = before;
        heldPeakMb = 0;
        // A tenth of a second at a time, up to the stop and a little past.
        for (int t = 0; t < (fileSeconds + 3) * 10 && frames.empty(); ++t) {
            driver.advance(100);
            heldPeakMb = std::max(heldPeakMb, NetStreamService::bufferedBytes(driver.player()) / (1024.0 * 1024.0));
            if (t % 10 == 9)
                peak = std::max(peak, residentMb());
            for (const std::string& line : driver.takeTrace())
                if (line.rfind("stop ", 0) == 0)
                    frames = line.substr(5);
        }
        ours = (bench::processCpuMillis() - start) / 1000.0;
        grownMb = peak - before;
        bench::ProcessRun ffmpeg = bench::runProcess(
            {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "null", "-"}, "/dev/null");
        reference = ffmpeg.cpuSeconds;
    }
    double fileMb = 0;
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        fileMb = double(in.tellg()) / (1024.0 * 1024.0);
    }
    state.counters["ours_cpu_s"] = ours;
    state.counters["ffmpeg_cpu_s"] = reference;
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.counters["frames"] = frames.empty() ? 0 : std::stod(frames);
    state.counters["rss_growth_mb"] = grownMb;
    state.counters["held_peak_mb"] = heldPeakMb;
    state.counters["buffer_data_mb"] = fileMb / fileSeconds * kBufferTime;
}

void BM_Play720pH264Aac(benchmark::State& state) { play(state, false, Media::H264Aac); }
void BM_Play720pH264AacNative(benchmark::State& state) { play(state, true, Media::H264Aac); }
void BM_Play720pSparkMp3(benchmark::State& state) { play(state, false, Media::SparkMp3); }
BENCHMARK(BM_Play720pH264Aac)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Play720pH264AacNative)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Play720pSparkMp3)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg.rfind("--seconds=", 0) == 0 && std::atoi(arg.c_str() + 10) > 0)
            fileSeconds = std::atoi(arg.c_str() + 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (Media media : {Media::H264Aac, Media::SparkMp3})
        if (!fixturePath(media).empty())
            std::remove(fixturePath(media).c_str());
    return 0;
}
