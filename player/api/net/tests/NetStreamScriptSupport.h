// The NetStream script tests' fixtures (made by FFmpeg once per build
// folder) and the movie that runs a test's script on the virtual clock
// with its sound written to a WAV sink.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/api/media/tests/SoundScriptSupport.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo::testing {

struct NetStreamFixture {
    const char* name;
    const char* arguments;
};

// Small files of picture and tone: Sorenson video with MP3 or PCM sound,
// at 64x48, 10 frames a second, a key frame every 8 frames; and H.264 with
// AAC in MP4 (the platform decodes the picture and the sound), and H.264
// whose edit list trims the start.
inline std::string netStreamFixture(const std::string& name) {
    static const NetStreamFixture fixtures[] = {
        {"spark_mp3.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v flv -g 8 -c:a libmp3lame -ar 22050 -f flv"},
        {"spark_aac.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v flv -g 8 -c:a aac -ar 22050 -ac 1 -f flv"},
        // Stereo sound at other rates than the files above.
        {"spark_mp3_44k_stereo.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 "
         "-c:v flv -g 8 -c:a libmp3lame -ar 44100 -ac 2 -f flv"},
        {"spark_aac_48k_stereo.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
         "-c:v flv -g 8 -c:a aac -ar 48000 -ac 2 -f flv"},
        {"spark_pcm.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v flv -g 8 -c:a pcm_s16le -f flv"},
        {"spark_only.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 8 -f flv"},
        {"spark_pcm_5s.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 5 "
         "-c:v flv -g 8 -c:a pcm_s16le -f flv"},
        // Pictures alone, their times jumping 12 s ahead after the first
        // second (0 to 0.9 s, then 13 to 13.9 s).
        {"spark_gap.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -vf 'setpts=PTS+gte(T\\,1)*12/TB' "
         "-fps_mode passthrough -c:v flv -g 8 -f flv"},
        // Sound that ends after 0.8 s while the pictures go on to 2 s.
        {"spark_short_sound.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.8 "
         "-c:v flv -g 8 -c:a libmp3lame -ar 22050 -f flv"},
        // Sound that begins 750 ms after the pictures (its first message
        // at 750 ms: PCM has no encoder delay).
        {"spark_late_pcm.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -itsoffset 0.75 -f lavfi "
         "-i sine=frequency=440:sample_rate=22050:duration=1 -c:v flv -g 8 -c:a pcm_s16le -f flv"},
        // Sound whose messages stop for half a second after its first
        // second (0 to 1.02 s, then 1.52 to 2.52 s), beside 2.5 s of
        // pictures.
        {"spark_pcm_gap.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10:duration=2.5 -f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 "
         "-af 'asetpts=PTS+gte(T\\,1)*0.5/TB' -c:v flv -g 8 -c:a pcm_s16le -f flv"},
        {"spark_only_20s.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 20 -c:v flv -g 8 -f flv"},
        {"spark_only_700s.flv", "-f lavfi -i testsrc2=size=32x32:rate=1 -t 700 -c:v flv -g 10 -f flv"},
        {"avc_aac.mp4",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v libx264 -g 8 -c:a aac -f mp4"},
        // One key frame for the whole file (a group of 250 pictures, no
        // scene cuts): a rebuild reads it again from the start. Long
        // enough that its end is not read within the first 5 s.
        {"avc_aac_long_gop.mp4",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 12 "
         "-c:v libx264 -g 250 -sc_threshold 0 -c:a aac -f mp4"},
        {"avc_mp3_long_gop.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 12 "
         "-c:v libx264 -g 250 -sc_threshold 0 -c:a libmp3lame -ar 22050 -f flv"},
        {"pcm_only.flv", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a pcm_s16le -f flv"},
        {"pcm_only_5s.flv", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 5 -c:a pcm_s16le -f flv"},
        {"aac_only.mp4", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a aac -f mp4"},
        // The first half second cut by its edit list: decoded from the key
        // frame at 0, shown from the picture at 0.5 s.
        // 1 s of silence, then a tone, beside the pictures.
        {"avc_delayed_tone.mp4",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050,adelay=1000 "
         "-t 2.5 -c:v libx264 -g 8 -c:a aac -ar 22050 -ac 1 -f mp4"},
        // Three pictures for each frame of a 10 fps movie.
        {"avc_30fps.mp4", "-f lavfi -i testsrc2=size=64x48:rate=30 -t 2 -c:v libx264 -g 15 -bf 0 -f mp4"},
        // libx264's B-frames in FLV: composition offsets in the tags.
        {"avc_aac.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v libx264 -g 8 -c:a aac -f flv"},
        {"avc_cut.mp4",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -t 3 -c:v libx264 -g 8 -bf 0 -output_ts_offset -0.5 -f mp4"},
    };
    for (const NetStreamFixture& f : fixtures)
        if (name == f.name)
            return test::ffmpegFixture(f.name, f.arguments);
    return std::string();
}

inline std::string fileUrl(const std::string& path) { return "file://" + path; }


// The document class's member that keeps the stream while it plays.
inline const char kStreamMember[] = "    public var stream:NetStream;\n";

// The program that plays the file at `path` on a 64 x 48 Video, tracing
// every status code ("status CODE"), with `frameScript` run each frame.
inline std::string statusTracingPlay(const std::string& path, const char* frameScript) {
    return soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc); stream.client = {};\n"
        "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code);\n"
        "      });\n"
        "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(stream);\n"
        "      stream.play('" + fileUrl(path) + "');\n",
        frameScript, kStreamMember);
}

// Plays the movie at moviePath as "app/movie.swf" of dir, beside a kvs.cfg
// that holds config, with its data in "data" of dir and the stage offering
// `planes` StageVideo planes; `play` runs once the movie is ready. False
// (a failure added) when the player did not launch.
inline bool playFromConfiguredFolder(const std::string& moviePath, const test::TempDirectory& dir,
                                     const std::string& config, int32_t planes,
                                     const std::function<void(PlayerDriver&)>& play) {
    std::filesystem::create_directories(dir.file("app"));
    std::filesystem::copy_file(moviePath, dir.file("app/movie.swf"));
    std::ofstream(dir.file("app/kvs.cfg")) << config;
    DriverOptions options;
    options.target = dir.file("app/movie.swf");
    options.dataDirectory = dir.file("data");
    options.stageVideoPlanes = planes;
    PlayerDriver driver(options);
    if (!driver.launch()) {
        ADD_FAILURE() << driver.error();
        return false;
    }
    EXPECT_TRUE(driver.runUntilMovieReady());
    play(driver);
    return true;
}

// Plays the movie of the body (and `each` every frame, with `members`
// beside kStreamMember) on the virtual clock at the pace of the real one
// (a server sends at its own pace), until a trace line holds `until` or
// ms have passed; the trace.
inline Lines playAlongServer(const std::string& body, const std::string& until, uint32_t ms,
                             const std::string& each = "", const std::string& members = "") {
    test::TempDirectory dir;
    MovieFile file(soundScriptProgram(body, each, std::string(kStreamMember) + members), kSoundScriptMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (uint32_t t = 0; t < ms; t += 10) {
            driver.advance(10);
            usleep(10000);
            Lines more = driver.takeTrace();
            trace.insert(trace.end(), more.begin(), more.end());
            if (std::any_of(more.begin(), more.end(), [&](const std::string& l) { return l.find(until) != std::string::npos; }))
                break;
        }
    });
    return trace;
}

// Script that connects nc to the media peer on port and, once it is
// connected, makes ns, a stream on it with an empty client, runs onStatus
// for its first status of code in ns's netStatus listener (e the event)
// and then afterListener (which plays it).
inline std::string mediaPeerStream(int port, const std::string& code, const std::string& onStatus,
                                   const std::string& afterListener) {
    return "      var nc:NetConnection = new NetConnection();\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        var ns:NetStream = new NetStream(nc);\n"
           "        ns.client = {};\n"
           "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          if (e.info.code != '" + code + "') return;\n" +
           onStatus + "        });\n" + afterListener + "      });\n"
           "      nc.connect('rtmp://127.0.0.1:" + std::to_string(port) + "/media');\n";
}

// Script that connects nc to uri and, once it is connected, makes ns, a
// stream on it kept as the movie's stream, and runs onStream (which plays
// it; the script runs in a function where `self` is the movie).
inline std::string serverStream(const std::string& uri, const std::string& onStream) {
    return "      var nc:NetConnection = new NetConnection();\n"
           "      var self:Object = this;\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        var ns:NetStream = new NetStream(nc);\n"
           "        self.stream = ns;\n" +
           onStream +
           "      });\n"
           "      nc.connect('" + uri + "');\n";
}

// Plays a stream of the RTMP test peer that serves the media file at path
// (its application "media"): `before` runs first, then serverStream's
// script with onStream; playAlongServer's trace (empty when the peer did
// not start).
inline Lines playFromMediaPeer(const std::string& path, const std::string& onStream, const std::string& until,
                               uint32_t ms, const std::string& each = "", const std::string& members = "",
                               const std::string& before = "") {
    PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    EXPECT_GT(peer.port(), 0);
    if (peer.port() <= 0)
        return {};
    return playAlongServer(before + serverStream("rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/media", onStream),
                           until, ms, each, members);
}

// The first and last frames louder than the threshold of interleaved
// samples with `channels` channels (-1, -1 when none).
inline std::pair<int64_t, int64_t> soundingSpan(const std::vector<int16_t>& samples, int32_t channels) {
    const int32_t threshold = 256;
    int64_t first = -1, last = -1;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int32_t(samples[i])) > threshold) {
            if (first < 0)
                first = int64_t(i) / channels;
            last = int64_t(i) / channels;
        }
    return {first, last};
}

// When the stream's time passed streamMs by (clock ms, stream time ms)
// pairs taken once a frame, between the two frames around it (where the
// clock runs at the rate of the sound); -1 when it never did.
inline double clockWhenStreamReached(const std::vector<std::pair<double, double>>& clock, double streamMs) {
    for (size_t i = 1; i < clock.size(); ++i) {
        auto [t0, s0] = clock[i - 1];
        auto [t1, s1] = clock[i];
        if (s0 < streamMs && s1 >= streamMs && s1 > s0)
            return t0 + (streamMs - s0) * (t1 - t0) / (s1 - s0);
    }
    return -1;
}

// The codes of the traced "status CODE ..." lines, in order.
inline Lines codesOf(const Lines& trace) {
    Lines codes;
    for (const std::string& line : trace)
        if (line.rfind("status ", 0) == 0)
            codes.push_back(line.substr(7, line.find(' ', 7) - 7));
    return codes;
}

// Every traced line that starts with head, in order.
inline Lines linesStarting(const Lines& trace, const std::string& head) {
    Lines out;
    for (const std::string& line : trace)
        if (line.rfind(head, 0) == 0)
            out.push_back(line);
    return out;
}

// The first traced line that starts with head (empty when none).
inline std::string lineStarting(const Lines& trace, const std::string& head) {
    for (const std::string& line : trace)
        if (line.rfind(head, 0) == 0)
            return line;
    return std::string();
}

}  // namespace tuvo::testing
