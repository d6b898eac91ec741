// The NetStream script tests' fixtures (made by FFmpeg once per build
// folder) and the movie that runs a test's script on the virtual clock
// with its sound written to a WAV sink.
#pragma once

#include <string>
#include <vector>

#include "player/api/media/tests/SoundScriptSupport.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo::testing {

struct NetStreamFixture {
    const char* name;
    const char* arguments;
};

// Small files of picture and tone: Sorenson video with MP3 or PCM sound,
// at 64x48, 10 frames a second, a key frame every 8 frames.
inline std::string netStreamFixture(const std::string& name) {
    static const NetStreamFixture fixtures[] = {
        {"spark_mp3.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v flv -g 8 -c:a libmp3lame -ar 22050 -f flv"},
        {"spark_pcm.flv",
         "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 "
         "-c:v flv -g 8 -c:a pcm_s16le -f flv"},
        {"spark_only.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 8 -f flv"},
    };
    for (const NetStreamFixture& f : fixtures)
        if (name == f.name)
            return test::ffmpegFixture(f.name, f.arguments);
    return std::string();
}

inline std::string fileUrl(const std::string& path) { return "file://" + path; }

}  // namespace tuvo::testing
