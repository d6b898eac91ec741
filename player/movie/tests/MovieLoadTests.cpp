// Movies loaded into a headless player: however the bytes are cut and
// whatever their compression, the same header and frames; the root movie
// starts and plays its frames into the display tree; a load ends with
// exactly one of complete or an error.

#include <gtest/gtest.h>

#include "player/movie/FrameNavigation.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovieHandle.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// The box goes through one state per frame: placed at 10,20, moved to x 30, then removed. The
// tests depend on these numbers in twips, 20 to a pixel, so x=10 reads back as 200 and x=30 as
// 600. Changing a position, label or frame here means changing the expectations below.
const char kThreeFrames[] =
    "movie width=320 height=240 rate=12 version=13\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
    "frame label=one\n"
    "  place Box depth=1 name=box x=10 y=20\n"
    "frame label=two\n"
    "  move depth=1 x=30\n"
    "frame label=three\n"
    "  remove depth=1\n";

// Plain values copied out of a loaded movie, with the children as text, so that they can still be
// compared after the player that held the movie is gone.
struct LoadFacts {
    SRECT frame;
    double rate;
    int32_t frameCount;
    int32_t framesLoaded;
    int definitions;
    std::string children;
};

// Each call launches its own player and destroys it on return, so nothing carries over between
// loads. A null `pieces` feeds all the bytes in one call.
LoadFacts loadFacts(const std::vector<uint8_t>& bytes, const std::function<size_t()>& pieces) {
    MoviePlayer p;
    p.load(bytes, pieces);
    SwfMovie* m = p.root();
    return {m->frameRect, m->frameRate, m->frameCount, m->framesLoaded, m->definitionCount(),
            MoviePlayer::childList(m->node)};
}

// One uncompressed load in a single piece gives the reference. Each of the three forms is then
// loaded twice, first byte by byte and then in random pieces, and must give the same facts.
TEST(MovieLoad, PiecesAndCompressionGiveTheSameMovie) {
    moviec::CompileOptions zlib, lzma;
    zlib.compression = "zlib";
    lzma.compression = "lzma";
    std::vector<uint8_t> forms[] = {test::compileDescription(kThreeFrames), test::compileDescription(kThreeFrames, zlib),
                                    test::compileDescription(kThreeFrames, lzma)};
    LoadFacts reference = loadFacts(forms[0], nullptr);
    // The rectangle holds the x range first and then the y range, in twips: 320 * 20 = 6400 and
    // 240 * 20 = 4800.
    EXPECT_EQ(reference.frame, (SRECT{0, 6400, 0, 4800}));
    EXPECT_EQ(reference.rate, 12.0);
    EXPECT_EQ(reference.frameCount, 3);
    EXPECT_EQ(reference.framesLoaded, SwfMovie::kAllFramesLoaded);
    EXPECT_EQ(reference.children, "1:box");
    // The fixed seed repeats the same cuts on every run, so a failure can be reproduced. The
    // generator runs on across the forms, so each form is cut differently.
    std::mt19937 random(7);
    for (const std::vector<uint8_t>& bytes : forms) {
        // The first byte is the signature letter that differs by compression, which tells the
        // forms apart in a failure message.
        SCOPED_TRACE(static_cast<char>(bytes[0]));
        for (int cut = 0; cut < 2; ++cut) {
            // The random size lies between 1 and 97. It must not be 0, because the loader moves
            // forward by the piece size and would never reach the end.
            LoadFacts f = loadFacts(bytes, [&]() -> size_t { return cut == 0 ? 1 : 1 + random() % 97; });
            EXPECT_EQ(f.frame, reference.frame);
            EXPECT_EQ(f.rate, reference.rate);
            EXPECT_EQ(f.frameCount, reference.frameCount);
            EXPECT_EQ(f.framesLoaded, reference.framesLoaded);
            EXPECT_EQ(f.definitions, reference.definitions);
            EXPECT_EQ(f.children, reference.children);
        }
    }
}

TEST(MovieLoad, FramesLoadedCountsShowFramesAsTheyArrive) {
    std::vector<uint8_t> bytes = test::compileDescription(kThreeFrames);
    MoviePlayer p;
    // Everything but the last bytes: the frames present are counted.
    std::vector<uint8_t> most(bytes.begin(), bytes.end() - 4);
    // The last argument leaves the load open: neither the end of data nor completion is told to
    // the movie, so the next call can continue the same stream.
    p.load(most, [] { return size_t{16}; }, false);
    // The value is the index of the last complete frame, not a count: two complete frames read as
    // 1.
    EXPECT_EQ(p.root()->framesLoaded, 1);  // frames 0 and 1 complete (third ShowFrame cut)
    std::vector<uint8_t> rest(bytes.end() - 4, bytes.end());
    // These four bytes continue where the first call stopped, and this call also ends the load,
    // after which the index gives way to the all-loaded marker.
    p.load(rest);
    EXPECT_EQ(p.root()->framesLoaded, SwfMovie::kAllFramesLoaded);
}

TEST(MovieLoad, TheRootMoviePlaysItsFrames) {
    MoviePlayer p;
    p.load(test::compileDescription(kThreeFrames));
    SwfMovie* m = p.root();
    ASSERT_NE(m->node, nullptr);
    EXPECT_EQ(m->node->name, "root1");
    EXPECT_EQ(m->node->parent, p.stage());
    // The first frame is already shown when the load ends, without an advance. Each later advance
    // moves on by exactly one frame.
    EXPECT_EQ(m->currentFrame, 0);
    DisplayNode* box = m->node->childNamed("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->matrix.tx, 200);
    EXPECT_EQ(box->matrix.ty, 400);
    EXPECT_EQ(std::string(m->frameLabel), "one");
    p.advance();
    EXPECT_EQ(m->currentFrame, 1);
    // The move changes the node found earlier instead of making a new one, so the old pointer sees
    // the new position. After the next frame removes the box, only the child list is checked and
    // the pointer is no longer read.
    EXPECT_EQ(box->matrix.tx, 600);
    p.advance();
    EXPECT_EQ(m->currentFrame, 2);
    EXPECT_EQ(MoviePlayer::childList(m->node), "");
    // The movie loops: back to the first frame, where the box is placed
    // again.
    p.advance();
    EXPECT_EQ(m->currentFrame, 0);
    EXPECT_EQ(MoviePlayer::childList(m->node), "1:box");
    EXPECT_EQ(m->frameLabelAt(2), std::string("three"));
    // Labels are found by frame index from zero. The stored label is lower case, so "TWO" matches
    // frame 1 only when case is ignored, and a failed search gives -1.
    EXPECT_EQ(m->findFrameWithLabel("TWO", 0, Timeline::LabelCase::Ignore), 1);
    EXPECT_EQ(m->findFrameWithLabel("TWO", 0, Timeline::LabelCase::Match), -1);
}

TEST(MovieLoad, AGotoBackKeepsChildrenPlacedAgain) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=13\n"
        "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
        "sprite Clip\n  frame\n  frame\nend\n"
        "frame\n  place Clip depth=1 name=clip\n  place Box depth=2 name=box\n"
        "frame\n  move depth=1 x=50\n"
        "frame\n  place Box depth=3 name=late\n"));
    SwfMovie* m = p.root();
    p.advance(2);
    // The pointer is kept to compare identity after the goto: a new clip under the same name would
    // have another address.
    DisplayNode* clip = m->node->childNamed("clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(MoviePlayer::childList(m->node), "1:clip 2:box 3:late");
    p.enter([&] { gotoFrame(*m, 0); });
    // The clip survives (same depth and definition) and takes the frame's
    // transform; the late box is gone.
    EXPECT_EQ(m->node->childNamed("clip"), clip);
    // The second frame had moved the clip to x=50. The first frame's placement gives no position,
    // so going back must reset the offset to 0 and not leave the moved one.
    EXPECT_EQ(clip->matrix.tx, 0);
    EXPECT_EQ(MoviePlayer::childList(m->node), "1:clip 2:box");
    // A goto made this way also stops the timeline.
    EXPECT_FALSE(m->isPlaying());
}

TEST(MovieLoad, ALoadEndsWithOneReport) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // `opened` tells whether a response began and `success` is the result passed at the end.
        // With neither the error is 2035; a response that opened and then failed gives 2036.
        bool opened;
        bool success;
        std::string expected;
    };
    // These bytes serve two cases. They complete when the load succeeds, but give an error when
    // the response fails, even though the whole movie arrived.
    std::vector<uint8_t> good = test::compileDescription("movie version=10\nframe\n");
    std::vector<uint8_t> badHeader = {'F', 'X', 'S', 10, 30, 0, 0, 0, 1, 2, 3, 4};
    std::vector<uint8_t> badZlib = {'C', 'W', 'S', 10, 100, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const Case cases[] = {
        {"a movie", good, true, true, "complete"},
        {"a bad header", badHeader, true, true, "error 2124"},
        {"a failed decompression", badZlib, true, true, "error 2124"},
        {"something unknown", text, true, true, "error 2124"},
        {"no response", {}, false, false, "error 2035"},
        {"a broken response", good, true, false, "error 2036"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoviePlayer p;
        test::RecordingListener listener;
        p.enter([&] {
            auto* movie = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
            movie->setListener(&listener);
            if (c.opened)
                movie->markOpened();
            if (!c.bytes.empty())
                movie->dataReceived(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
            movie->endOfData();
            movie->loadComplete(c.success);
            movie->loadComplete(c.success);  // a second end reports nothing
        });
        // The count goes by prefix, so "error" matches whatever number follows it, and the "open"
        // event is left out of the sum.
        EXPECT_EQ(listener.count("complete") + listener.count("error"), 1);
        EXPECT_EQ(listener.events.back(), c.expected);
    }
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(MovieHandles, OutliveTheirMovie) {
    test::MoviePlayer p;
    p.enter([&] {
        auto* movie = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
        SwfMovieHandle* handle = movie->getHandle();
        EXPECT_EQ(movie->getHandle(), handle);
        EXPECT_EQ(handle->movie, movie);
        // This extra count keeps the handle alive past the movie. Deleting the movie clears the
        // handle's pointer and gives up the movie's own count, leaving 1, and the release below
        // drops the last one.
        handle->retain();  // a loader's count
        delete movie;
        EXPECT_EQ(handle->movie, nullptr);
        EXPECT_EQ(handle->count, 1);
        handle->release();
    });
}

TEST(MovieHandles, ScratchTableGrowsZeroFilledAndIsKept) {
    test::MoviePlayer p;
    p.enter([&] {
        SwfMovie* movie = p.root();
        uint64_t* t = movie->scratchTable(0);
        ASSERT_NE(t, nullptr);
        // A request for 0 entries still gives a table of 64.
        EXPECT_EQ(movie->scratchTableCount(), 64u);
        t[63] = 7;
        EXPECT_EQ(movie->scratchTable(64), t);  // large enough: kept as it is
        EXPECT_EQ(t[63], 7u);
        // Growing gives exactly the 100 entries asked for, all zero: the 7 written at index 63 is
        // not carried over.
        uint64_t* bigger = movie->scratchTable(100);
        EXPECT_EQ(movie->scratchTableCount(), 100u);
        for (uint32_t i = 0; i < 100; ++i)
            ASSERT_EQ(bigger[i], 0u) << i;
        movie->unload();
        EXPECT_EQ(movie->scratchTableCount(), 0u);
    });
}

TEST(MovieLoad, ApiVersionsByTheMovieVersion) {
    // Each pair is a movie version and the expected API version. Versions 10 and 44 fit "version
    // minus 9" (1 and 35), but 45 already gives 37, and 50 drops back to 36 between 49 and 51. The
    // mapping does not rise steadily, so a simple clamp would not replace it.
    const int cases[][2] = {{9, 0}, {10, 1}, {44, 35}, {45, 37}, {49, 37}, {50, 36}, {51, 37}, {255, 37}};
    for (const auto& c : cases) {
        MoviePlayer p;
        p.enter([&] { p.root()->swfVersionByte = static_cast<uint32_t>(c[0]); });
        EXPECT_EQ(p.root()->apiVersion(), c[1]) << c[0];
    }
}

TEST(MovieHandles, TeardownAfterThePlayerClosedKeepsNoRecord) {
    CorePlayer* closed = nullptr;
    {
        MoviePlayer p;
        closed = p.player;
        p.load(test::compileDescription(kThreeFrames));
        // Seeing the record while the player lives proves that the null after the scope comes from
        // its removal, not from a record that was never made.
        EXPECT_NE(existingMovieState(closed), nullptr);
    }
    // The movies went with the heap after the player's record was dropped.
    EXPECT_EQ(existingMovieState(closed), nullptr);
}

TEST(MovieHandles, DebugInfoUrls) {
    // A ".swf" that ends the path, before any "?", is replaced; otherwise ".swd" is added there.
    // The match is case-sensitive, so "movie.SWF" gets a second ending, and a ".swf" in a folder
    // name or in the query stays untouched.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b.swf", "a/b.swd"},
        {"a/b.swf?x=1", "a/b.swd?x=1"},
        {"a/b", "a/b.swd"},
        {"a/b?x", "a/b.swd?x"},
        {"movie.SWF", "movie.SWF.swd"},
        {"a.swf/b?c.swf", "a.swf/b.swd?c.swf"},
        {"", ".swd"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(SwfMovie::debugInfoUrl(url), expected) << url;
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

struct RefusingListener : test::RecordingListener {
    bool refusesCodeImport() override { return true; }
};

// A loader that imports no code refuses movie data whether its first piece
// shows the signature or it arrives a byte at a time: one error, no frame
// parsed, nothing reported after it.
TEST(MovieLoad, ALoaderWithoutCodeImportRefusesTheMovieHoweverItIsCut) {
    std::vector<uint8_t> bytes = test::compileDescription(kThreeFrames);
    for (size_t first : {bytes.size(), size_t(1), size_t(2)}) {
        SCOPED_TRACE(first);
        MoviePlayer p;
        RefusingListener listener;
        p.enter([&] {
            auto* movie = new (p.player->collector(), AllocWithPointers) SwfMovie(p.player);
            movie->setListener(&listener);
            movie->markOpened();
            size_t at = 0;
            // With a first piece of 2, the pieces are 2 bytes, 1 byte and the rest, so the
            // three-letter signature is completed by the second piece. When the first piece is the
            // whole movie, the later sizes shrink to 0 and are skipped.
            for (size_t piece : {first, size_t(1), bytes.size()}) {
                size_t n = std::min(piece, bytes.size() - at);
                if (n)
                    movie->dataReceived(bytes.data() + at, static_cast<int64_t>(n));
                at += n;
            }
            movie->endOfData();
            // Success is passed although the movie was refused, so this call must not add a
            // "complete" after the error.
            movie->loadComplete(true);
            EXPECT_LE(movie->framesLoaded, 0);
        });
        EXPECT_EQ(listener.count("error"), 1);
        EXPECT_EQ(listener.count("complete"), 0);
        EXPECT_EQ(listener.events.back(), "error 3226");
    }
}

}  // namespace
}  // namespace tuvo
