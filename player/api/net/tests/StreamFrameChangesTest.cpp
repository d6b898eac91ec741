// A Sorenson stream played through a NetStream on a Video, nothing else on
// the stage: each new picture repaints only the macroblocks that changed
// (and what the filter and the conversion carry around them), into stage
// pixels that still hold the picture before. After every frame the stage
// must show the whole conversion of the picture the Video holds, across
// seeks and a damaged picture, with the filter off and on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace stream_frame_changes {

constexpr int32_t kWidth = 320, kHeight = 240;

// The file with the payload of its video tag `which` (from 0) overwritten
// in its middle: the picture decodes as damage, or fails.
std::string damagedCopy(const std::string& path, int which) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 9 + 4;
    int video = 0;
    while (at + 11 <= bytes.size()) {
        uint8_t type = uint8_t(bytes[at]);
        size_t size = (size_t(uint8_t(bytes[at + 1])) << 16) | (size_t(uint8_t(bytes[at + 2])) << 8) |
                      size_t(uint8_t(bytes[at + 3]));
        size_t data = at + 11;
        if (data + size > bytes.size())
            break;
        if (type == 9 && video++ == which && size > 40) {
            for (size_t k = size / 3; k < size / 3 + 24; ++k)
                bytes[data + k] = char(0xA5 ^ k);
            std::string out = path + ".damaged.flv";
            std::ofstream(out, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
            return out;
        }
        at = data + size + 4;
    }
    return std::string();
}

// A Video filling the stage at the level asked; seeks back and forth while
// it plays.
std::string program(const std::string& path, int32_t deblocking) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n    public var frame:int = 0;\n"
           "    public function Main() {\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc);\n"
           "      var v:Video = new Video(320, 240); v.deblocking = " +
           std::to_string(deblocking) +
           "; addChild(v);\n"
           "      v.attachNetStream(stream);\n"
           "      stream.play('file://" +
           path +
           "');\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++;\n"
           "        if (frame == 25) stream.seek(3.1);\n"
           "        if (frame == 45) stream.seek(0.7);\n"
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

DisplayNode* findVideo(DisplayNode* node) {
    if (!node)
        return nullptr;
    if (node->def && node->def->kind == kCharVideo)
        return node;
    for (DisplayNode* child = node->firstChild.get(); child; child = child->nextSibling.get())
        if (DisplayNode* found = findVideo(child))
            return found;
    return nullptr;
}

struct Level {
    int32_t deblocking;
    const char* name;
};

TEST(StreamFrameChanges, StageShowsEachPictureConvertedWholeAcrossSeeksAndDamage) {
    std::string clean = test::ffmpegFixture(
        "spark_changes_320.flv", "-f lavfi -i testsrc2=size=320x240:rate=10 -t 5 -c:v flv -g 12 -qscale:v 5 -f flv");
    ASSERT_FALSE(clean.empty());
    std::string path = damagedCopy(clean, 17);
    ASSERT_FALSE(path.empty());
    YuvConverter* converter = createYuvConverter(0, 0);
    for (const Level& level : {Level{1, "unfiltered"}, Level{2, "filtered"}}) {
        SCOPED_TRACE(level.name);
        testing::MovieFile movie(program(path, level.deblocking),
                                 "movie width=320 height=240 rate=10 version=20 class=Main\nframe count=1\n");
        ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
        DriverOptions options;
        options.target = movie.moviePath;
        PlayerDriver driver(options);
        ASSERT_TRUE(driver.launch()) << driver.error();
        ASSERT_TRUE(driver.runUntilMovieReady());
        int32_t compared = 0, partial = 0;
        uint32_t lastRevision = 0;
        for (int32_t frame = 0; frame < 70; ++frame) {
            driver.frames(1);
            std::vector<uint32_t> whole;
            uint32_t revision = 0;
            EXPECT_TRUE(enterPlayer(driver.player(), [&] {
                DisplayList* list = driver.player()->displayList();
                DisplayNode* node = list ? findVideo(list->root.get()) : nullptr;
                VideoDecoder* video = node ? node->mediaSource() : nullptr;
                FramePlanes planes;
                int32_t ls = 0, cs = 0, as = 0;
                if (!video || !video->planes(planes, ls, cs, as) || video->width() != kWidth ||
                    video->height() != kHeight)
                    return;
                revision = video->revision();
                whole.assign(size_t(kWidth) * kHeight, 0);
                PixelTarget target;
                target.width = kWidth;
                target.rows = uint32_t(kHeight);
                target.stride = uint32_t(kWidth) * 4;
                target.pixels = reinterpret_cast<uint8_t*>(whole.data());
                convertYuv420ToArgb(converter, planes.luma, planes.cb, planes.cr, ls, cs, kWidth, kHeight, target);
            }));
            PixelRect changed;
            driver.stageChanges(&changed);
            PixelFrame stage = driver.captureStage();
            if (whole.empty())
                continue;
            ASSERT_EQ(stage.width, kWidth);
            ASSERT_EQ(stage.height, kHeight);
            size_t differing = 0;
            for (size_t k = 0; k < whole.size(); ++k)
                differing += stage.pixels[k] != whole[k] ? 1 : 0;
            EXPECT_EQ(differing, 0u) << "frame " << frame;
            if (revision != lastRevision) {
                ++compared;
                if (changed.width > 0 && int64_t(changed.width) * changed.height < int64_t(kWidth) * kHeight)
                    ++partial;
            }
            lastRevision = revision;
        }
        // Pictures from before and after both seeks, most of them repainted
        // in part.
        EXPECT_GE(compared, 40);
        EXPECT_GE(partial, compared / 4);
    }
    destroyYuvConverter(converter);
}

}  // namespace stream_frame_changes
}  // namespace tuvo
