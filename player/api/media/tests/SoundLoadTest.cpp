// Sound.load of a tagged MP3 from the application's files and over HTTP
// (python's server on loopback): the events come in the order open,
// progress, id3, complete; id3 holds the tags ffprobe reads from the file
// (ffmpeg writes the comment as a TXXX frame, and in the ID3v1 tag);
// the sound's length is its frames'; and it plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A second of MP3 with ID3v2 (version 3 or 4) and ID3v1 tags.
std::string makeTaggedMp3(const test::TempDirectory& dir, const std::string& name, int id3Version) {
    std::string path = dir.file(name);
    EXPECT_TRUE(test::ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" -c:a libmp3lame -b:a 64k "
                             "-id3v2_version " + std::to_string(id3Version) + " -write_id3v1 1 "
                             "-metadata title='Schön Lied' -metadata artist='Künstler' -metadata album='Das Album' "
                             "-metadata date=2024 -metadata track=7 -metadata genre=Rock "
                             "-metadata comment='ein Kommentar' '" + path + "'"));
    return path;
}

// One tag as ffprobe reads it.
std::string probeTag(const std::string& file, const std::string& tag) {
    std::string out = file + ".tag";
    runCommand("ffprobe -v error -show_entries format_tags=" + tag + " -of default=nw=1:nk=1 '" + file + "' > '" + out +
               "'");
    std::vector<uint8_t> bytes = test::readFileBytes(out);
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

const char kLoadMovie[] = "movie width=20 height=20 rate=10 version=20 class=Main\nframe count=40\n";

// Loads the URL; traces each event type (a run of one type once), then the
// tags, the length and the channel's position a while after it played.
std::string loadProgram(const std::string& url) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n  import zarvel.events.*;\n"
           "  public class Main extends MovieClip {\n"
           "    private var last:String;\n"
           "    private var s:Sound;\n"
           "    private function note(e:Event):void {\n"
           "      if (e.type != last) trace(e.type);\n"
           "      last = e.type;\n"
           "      if (e.type == 'complete') {\n"
           "        var i:ID3Info = s.id3;\n"
           "        trace([i.songName, i.artist, i.album, i.year, i.track, i.genre, i.comment].join('|'));\n"
           "        trace('TIT2 ' + i.TIT2 + ', TXXX ' + i.TXXX + ', length ' + Math.round(s.length));\n"
           "        trace('loaded ' + (s.bytesLoaded == s.bytesTotal) + ' ' + s.isBuffering);\n"
           "      }\n"
           "    }\n"
           "    public function Main() {\n"
           "      s = new Sound(new URLRequest('" + url + "'));\n"
           "      for each (var t:String in ['open', 'progress', 'id3', 'complete', 'ioError'])\n"
           "        s.addEventListener(t, note);\n"
           "      var ch:SoundChannel = s.play();\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        if (ch.position > 900 && last != 'played') { trace('played'); last = 'played'; }\n"
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

Lines playLoad(const std::string& url, test::Pcm* mixed = nullptr) {
    test::TempDirectory dir;
    testing::MovieFile file(loadProgram(url), kLoadMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.advance(2500);
        trace = driver.takeTrace();
    });
    if (mixed)
        *mixed = out;
    return trace;
}

struct LoadCase {
    const char* name;
    int id3Version;
    bool http;
};

class SoundLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SoundLoad, EventsComeInOrderWithTheFilesTags) {
    const LoadCase& c = GetParam();
    test::TempDirectory dir;
    std::string mp3 = makeTaggedMp3(dir, "narration.mp3", c.id3Version);
    std::string tags = probeTag(mp3, "title") + "|" + probeTag(mp3, "artist") + "|" + probeTag(mp3, "album") + "|" +
                       probeTag(mp3, "date") + "|" + probeTag(mp3, "track") + "|" + probeTag(mp3, "genre") + "|" +
                       probeTag(mp3, "comment");
    ASSERT_EQ(tags, "Schön Lied|Künstler|Das Album|2024|7|Rock|ein Kommentar");
    // The frames' length: ffprobe's count of them, 1152 samples each.
    std::string count = dir.file("count");
    ASSERT_TRUE(runCommand("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + mp3 +
                           "' > '" + count + "'"));
    std::vector<uint8_t> text = test::readFileBytes(count);
    int64_t packets = std::atoll(std::string(text.begin(), text.end()).c_str());
    ASSERT_GT(packets, 30);
    Lines trace;
    if (c.http) {
        testing::HttpTestServer server({"--files", dir.path});
        ASSERT_GT(server.port(), 0);
        trace = playLoad(server.url("/files/narration.mp3"));
    } else {
        // The application's own file, beside its movie.
        std::string beside = std::filesystem::temp_directory_path().string() + "/tuvo-narration-" +
                             std::to_string(getpid()) + ".mp3";
        std::filesystem::copy_file(mp3, beside, std::filesystem::copy_options::overwrite_existing);
        trace = playLoad(std::filesystem::path(beside).filename().string());
        std::remove(beside.c_str());
    }
    // Each frame of the MP3 (the information frame of lame included) at
    // 1152 samples a frame.
    std::string length = std::to_string(std::llround(double(packets + 1) * 1152 / 44.1));
    ASSERT_GE(trace.size(), 6u);
    // The ID3v2 tag is met in the first bytes, the ID3v1 one at the end
    // (a run of one event type is traced once: when all the bytes came at
    // once, the two "id3" events follow each other).
    Lines expected = {"open", "progress", "id3"};
    if (trace[3] == "progress")
        expected.insert(expected.end(), {"progress", "id3"});
    expected.insert(expected.end(), {"complete", tags, "TIT2 Schön Lied, TXXX ein Kommentar, length " + length,
                                     "loaded true false", "played"});
    EXPECT_EQ(trace, expected);
}

INSTANTIATE_TEST_SUITE_P(Sources, SoundLoad,
                         ::testing::Values(LoadCase{"FileId3v23", 3, false}, LoadCase{"FileId3v24", 4, false},
                                           LoadCase{"HttpId3v23", 3, true}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(SoundLoadFailure, AMissingFileEndsInIoError) {
    Lines trace = playLoad("no-such-narration.mp3");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "ioError");
}

}  // namespace
}  // namespace tuvo
