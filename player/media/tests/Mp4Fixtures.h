// The MP4 files FFmpeg makes for the media tests (H.264 and AAC with the
// movie box first and last, two audio tracks, a timed-text track, MP3 in a
// QuickTime file) and the lavfi sources they start from.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "player/media/tests/MediaTestSupport.h"

namespace tuvo::test {

inline const char* const kPicture = "-f lavfi -i testsrc2=size=160x120:rate=25 ";
inline const char* const kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100 ";

// The subtitles of the timed-text fixture: written once, and renamed into
// place whole, since test processes running side by side read it through
// FFmpeg while another may be making it.
inline std::string subtitleFile() {
    std::string path = mediaFixtureDir() + "/captions.srt";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string tmp = mediaFixtureDir() + "/tmp." + std::to_string(getpid()) + ".captions.srt";
    std::ofstream(tmp) << "1\n00:00:00,200 --> 00:00:00,900\nFirst line\n\n"
                          "2\n00:00:01,000 --> 00:00:01,600\nSecond <b>bold</b> line\n\n";
    rename(tmp.c_str(), path.c_str());
    return path;
}

struct Mp4File {
    const char* name;
    std::string arguments;
    // Tracks ffprobe lists that do not play (a second audio track).
    std::vector<int32_t> silentTracks;
};

inline std::vector<Mp4File> mp4Files() {
    std::string avc = std::string(kPicture) + kTone + "-t 2 -c:v libx264 -g 12 -bf 2 -c:a aac ";
    return {
        {"avc_aac_moov_first.mp4", avc + "-movflags +faststart", {}},
        {"avc_aac_moov_last.mp4", avc, {}},
        {"two_aac_tracks.mp4",
         std::string(kPicture) + kTone + "-f lavfi -i sine=frequency=660:sample_rate=22050 -map 0 -map 1 -map 2 -t 2 "
                                         "-c:v libx264 -g 10 -c:a aac",
         {2}},
        {"timed_text.mp4",
         std::string(kPicture) + kTone + "-i '" + subtitleFile() + "' -map 0 -map 1 -map 2 -t 2 -c:v libx264 -g 25 "
                                         "-c:a aac -c:s mov_text",
         {}},
        {"mp3_audio.mov", std::string(kPicture) + kTone + "-t 1.5 -c:v libx264 -g 8 -c:a libmp3lame -f mov", {}},
        // Bit-exact: no encoder tag; the only track is audio.
        {"aac_only.mp4", std::string(kTone) + "-t 1 -c:a aac -fflags +bitexact -map_metadata -1", {}},
        {"tagged.mp4",
         std::string(kPicture) + kTone + "-t 1 -c:v libx264 -g 5 -c:a aac -metadata title='Harbour at dusk' "
                                         "-metadata artist='Ana Lima' -metadata comment='Café, 12°'",
         {}},
    };
}

inline void PrintTo(const Mp4File& file, std::ostream* out) { *out << file.name; }

// The path of the fixture of that name (made once).
inline std::string mp4Fixture(const std::string& name) {
    for (const Mp4File& file : mp4Files()) {
        if (name == file.name)
            return ffmpegFixture(file.name, file.arguments);
    }
    return std::string();
}

}  // namespace tuvo::test
