// One movie per fault of the movie reader that this player mends: short
// records, record starts, script limits, scene offsets, placement fields,
// import loops, stage sizes, wrapped bitmap sizes and the log of the first
// content failure.

#include <gtest/gtest.h>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/movie/SceneTable.h"
#include "player/movie/StreamSound.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/ContentWrapper.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char kBox[] = "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n";

TEST(MovieFaults, AShortRecordFailsInsteadOfReadingTheNextOne) {
    // A PlaceObject2 that announces a character and a matrix but holds only
    // its flags and depth; the next record is a complete placement whose
    // bytes must not be taken for the missing fields.
    std::string d = std::string("movie version=10\n") + kBox +
                    "frame\n  tag 26 hex=\"06 01 00\"\n  tag 26 hex=\"02 02 00 01 00\"\n";
    std::vector<uint8_t> swf = test::compileDescription(d);
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    const test::TagRecord* shortPlace = test::findTag(tags, kTagPlaceObject2);
    ASSERT_NE(shortPlace, nullptr);
    MoviePlayer p;
    ::testing::internal::CaptureStderr();
    p.load(swf);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(p.player->contentError().isRaised());
    PlayerMovieState& state = movieStateOf(p.player);
    EXPECT_EQ(state.failedTagCode, kTagPlaceObject2);
    EXPECT_EQ(state.failedTagOffset, shortPlace->start);
    EXPECT_NE(log.find("record 26 at offset " + std::to_string(shortPlace->start)), std::string::npos) << log;
    // Nothing was placed from the short record.
    EXPECT_EQ(p.root()->node->childAtDepth(1), nullptr);
}

TEST(MovieFaults, ACorruptRecordHeaderFailsTheContent) {
    std::vector<uint8_t> swf = test::compileDescription("movie version=10\nframe\nframe\n");
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    const test::TagRecord* show = test::findTag(tags, kTagShowFrame, 1);
    ASSERT_NE(show, nullptr);
    // The second ShowFrame becomes a long header whose length has its top bit.
    std::vector<uint8_t> broken(swf.begin(), swf.begin() + show->start);
    uint8_t bad[] = {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    broken.insert(broken.end(), bad, bad + sizeof bad);
    broken.insert(broken.end(), swf.begin() + show->start + 2, swf.end());
    uint32_t n = static_cast<uint32_t>(broken.size());
    for (int i = 0; i < 4; ++i)
        broken[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    MoviePlayer p;
    p.load(broken);
    p.advance();
    EXPECT_TRUE(p.player->contentError().isRaised());
    EXPECT_FALSE(p.root()->isPlaying());
}

TEST(MovieFaults, ScriptLimitsKeepDefaultsAndClampTheDepth) {
    struct Case {
        const char* hex;
        uint16_t depth;
        int32_t timeout;
    };
    const Case cases[] = {
        {"05 00", CorePlayer::kRootRecursionDepth, -1},  // truncated: the defaults stay
        {"05 00 78 00", 16, PlayerScriptTimeout::kMaxMs},
        {"88 13 0A 00", 1024, 10000},
        {"00 02 00 00", 512, -2},  // a time-out of 0 is the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        MoviePlayer p;
        int32_t before = p.player->scriptTimeout().limitMs();
        p.load(test::compileDescription(std::string("movie version=10\ntag 65 hex=\"") + c.hex + "\"\nframe\n"));
        EXPECT_EQ(p.player->maxRecursionDepth(), c.depth);
        if (c.timeout == -1)
            EXPECT_EQ(p.player->scriptTimeout().limitMs(), before);
        else if (c.timeout == -2)
            EXPECT_EQ(p.player->scriptTimeout().limitMs(), p.player->platform().defaultScriptTimeout());
        else
            EXPECT_EQ(p.player->scriptTimeout().limitMs(), c.timeout);
    }
}

TEST(MovieFaults, SceneOffsetsMustIncreaseWithinTheFrames) {
    struct Case {
        const char* hex;
        bool fails;
        size_t scenes;
    };
    // Scene count, then (offset, name) pairs, then the label count.
    const Case cases[] = {
        {"02 00 61 00 02 62 00 00", false, 2},
        {"02 00 61 00 00 62 00 00", true, 1},   // the same offset twice
        {"02 00 61 00 09 62 00 00", true, 1},   // past the three frames
        {"01 00 61 00 05", true, 1},            // a label count that the record cannot hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        MoviePlayer p;
        p.load(test::compileDescription(std::string("movie version=10\nattributes as3\n") + "frame\n  tag 86 hex=\"" +
                                        c.hex + "\"\nframe\nframe\n"));
        EXPECT_EQ(p.player->contentError().isRaised(), c.fails);
        SceneTable* scenes = p.root()->scenes;
        ASSERT_NE(scenes, nullptr);
        EXPECT_EQ(scenes->scenes.size(), c.scenes);
    }
}

TEST(MovieFaults, PlaceObject3ReadsTheIdWithAClassName) {
    MoviePlayer p;
    p.load(test::compileDescription(std::string("movie version=10\n") + kBox +
                                    "frame\n  place Box depth=1 classname=game.Thing x=5 name=thing\n"));
    DisplayNode* thing = p.root()->node->childNamed("thing");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->kind, static_cast<int32_t>(kCharShape));
    EXPECT_EQ(thing->matrix.tx, 100);
    EXPECT_FALSE(p.player->contentError().isRaised());
}

TEST(MovieFaults, BitmapsAndStreamBlocksStartAtTheirRecord) {
    // A DefineBitsJPEG2 and a SoundStreamBlock with short headers.
    std::string jpeg = "01 00 FF D8 FF D9 00 00 00 00 00 00";
    std::string d = "movie version=10\n"
                    "tag 21 hex=\"" + jpeg + "\"\n"
                    "frame\n"
                    "  tag 18 hex=\"0E 3E 10 00\"\n"  // uncompressed stream head, 44 kHz 16-bit stereo
                    "  tag 19 hex=\"00 00 00 00\"\n";
    std::vector<uint8_t> swf = test::compileDescription(d);
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    const test::TagRecord* bits = test::findTag(tags, kTagDefineBitsJpeg2);
    const test::TagRecord* block = test::findTag(tags, kTagSoundStreamBlock);
    ASSERT_TRUE(bits && block);
    ASSERT_FALSE(bits->longHeader);
    MoviePlayer p;
    p.load(swf);
    CharacterDef* def = p.root()->findCharacter(1);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->data, p.root()->reader.block->data + bits->start);
    EXPECT_EQ(def->dataLength, bits->bodyStart + bits->length - bits->start);
    StreamSoundState* stream = p.root()->streamSound;
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->channel, nullptr);
    // The read-ahead began at the block's record: its bytes are the block
    // queued first.
    ASSERT_FALSE(stream->channel->streamBlocks.empty());
    const StreamBlock& first = stream->channel->streamBlocks.front();
    EXPECT_EQ(first.data, p.root()->reader.block->data + block->bodyStart);
    EXPECT_EQ(first.length, block->length);
}

TEST(MovieFaults, ImportLoopsEndTheSearch) {
    MoviePlayer p;
    p.enter([&] {
        auto* a = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
        auto* b = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
        a->importSources.insert(b);
        b->importSources.insert(a);
        a->fallbackMovie.set(a, b);
        b->fallbackMovie.set(b, a);
        EXPECT_EQ(a->findExport("nothing"), nullptr);
        EXPECT_EQ(a->findFont("Nothing", 0, SwfMovie::FontTable::Classic, SwfMovie::StyleMatch::Nearest), nullptr);
    });
}

TEST(MovieFaults, StageSizesAreComputedIn64BitsAndClamped) {
    struct Case {
        SRECT frame;
        int32_t width, height;
    };
    const Case cases[] = {
        {{0, 11000, 0, 8000}, 550, 400},
        {{-2000000000, 2000000000, 0, 20}, 16383, 1},  // the difference exceeds 32 bits
        {{100, 0, 0, 8000}, 0, 400},                    // inverted
        {{0, 19, 0, 39}, 0, 1},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        stageSizeFromFrame(c.frame, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // And from a movie's header.
    MoviePlayer p;
    p.load(test::compileDescription("movie width=2000000 height=30 version=10\nframe\n"));
    EXPECT_EQ(p.root()->stageWidth, 16383);
    EXPECT_EQ(p.root()->stageHeight, 30);
    // The display list, whose host set no view, takes the root movie's size.
    p.enter([&] {
        EXPECT_EQ(p.player->displayList()->stageWidth, 16383);
        EXPECT_EQ(p.player->displayList()->stageHeight, 30);
    });
}

TEST(MovieFaults, EveryWrappedImageKeepsToTheBitmapLimit) {
    // PNG and GIF headers declaring 10000 x 20 pixels.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0,    0,   0x27, 0x10, 0, 0, 0, 20, 8, 6, 0, 0, 0};
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x27, 20, 0, 0, 0, 0};
    for (int type : {kWrapPng, kWrapGif}) {
        const std::vector<uint8_t>& image = type == kWrapPng ? png : gif;
        SwfWriter w;
        ASSERT_TRUE(writeWrappedContent(w, type, image.data(), static_cast<int64_t>(image.size()), 10, true, 8191, 8191));
        std::vector<uint8_t> swf(w.buffer, w.buffer + w.length);
        EXPECT_EQ(test::readMovieHeader(swf).frame, (SRECT{0, 8191 * 20, 0, 400}));
    }
}

TEST(MovieFaults, TagStreamLengths) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t length;  // -1: unbounded
        int32_t expected;
        bool fails;
    };
    const Case cases[] = {
        {{0x40, 0x00, 0x00, 0x00}, 4, 2, false},                          // ShowFrame, End
        {{0x43, 0x02, 0x10, 0x20, 0x30, 0x40, 0x00, 0x00, 0x00}, -1, 7, false},  // SetBackgroundColor, ShowFrame, End
        {{0x00, 0x00}, 2, 0, false},
        {{0x40, 0x00, 0x43, 0x02, 0x10}, 5, 2, false},                   // stops inside a record
        {{0x40, 0x00, 0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 8, 0, true},   // a length with its top bit
    };
    for (const Case& c : cases) {
        MoviePlayer p;
        p.enter([&] {
            EXPECT_EQ(readTagStreamLength(p.player, c.bytes.data(), c.length), c.expected);
            EXPECT_EQ(p.player->contentError().isRaised(), c.fails);
        });
    }
}

}  // namespace
}  // namespace tuvo
