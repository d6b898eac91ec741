// A load into a clip: the clip's place in its parent goes to a new movie
// that keeps what the placement gave the clip (depth, name, matrix, colour
// transform), and the loaded movie's frames play there once its data
// arrives (the loader seeks its first frame), whatever the collector frees
// meanwhile. A level's root is its
// level's load; the root movie is not replaced.
#include <gtest/gtest.h>

#include "player/movie/ClipDuplication.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "vm/gc/GC.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char kHostMovie[] = "movie width=100 height=100 version=8\n"
                          "sprite clip\n  frame\nend\n"
                          "place clip depth=3 name=target x=12 alpha=0.5\n"
                          "place clip depth=4 name=other\n";

const char kLoadedMovie[] = "movie width=50 height=50 version=8\n"
                            "shape Box\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n"
                            "place Box depth=1 name=box\n";

TEST(ClipLoad, TheLoadedMovieTakesTheClipsPlaceAndPlaysThere) {
    MoviePlayer p;
    p.useLegacyContext(8);
    p.load(test::compileDescription(kHostMovie));
    SwfMovie* movie = nullptr;
    DisplayNode* parent = nullptr;
    int32_t tx = 0;
    double alpha = 0;
    p.enter([&] {
        parent = p.root()->node;
        DisplayNode* target = parent->childNamed("target");
        ASSERT_NE(target, nullptr);
        tx = target->matrix.tx;
        alpha = target->colorTransform().alphaMultiplier;
        movie = loadIntoClip(p.player, target);
        ASSERT_NE(movie, nullptr);
        DisplayNode* at = parent->childAtDepth(3);
        ASSERT_NE(at, nullptr);
        EXPECT_NE(at, target);
        EXPECT_EQ(static_cast<DisplayNode*>(movie->node), at);
        EXPECT_EQ(static_cast<Timeline*>(at->timeline), movie);
        EXPECT_EQ(at->name, "target");
        EXPECT_EQ(at->matrix.tx, tx);
        EXPECT_EQ(at->colorTransform().alphaMultiplier, alpha);
        // Its neighbour stays.
        EXPECT_NE(parent->childNamed("other"), nullptr);
    });
    ASSERT_NE(movie, nullptr);
    // Only the display list holds the new movie now.
    p.enter([&] { p.player->collector()->collect(); });
    p.enter([&] {
        std::vector<uint8_t> bytes = test::compileDescription(kLoadedMovie);
        movie->setUrl("app:/loaded.swf");
        movie->setSecurityContext(p.legacyContext("app:/loaded.swf", 8));
        movie->dataReceived(bytes.data(), static_cast<int64_t>(bytes.size()));
        movie->endOfData();
        movie->loadComplete(true);
        // The loader shows the first frame once the header is read.
        seekFrame(*movie, 0, SeekKind::Goto);
    });
    p.advance(2);
    p.enter([&] {
        DisplayNode* at = parent->childAtDepth(3);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(static_cast<DisplayNode*>(movie->node), at);
        EXPECT_EQ(MoviePlayer::childList(at), "1:box");
        EXPECT_EQ(at->name, "target");
        EXPECT_EQ(at->matrix.tx, tx);
    });
}

TEST(ClipLoad, ALevelsRootIsItsLevelAndTheRootMovieStays) {
    MoviePlayer p;
    p.useLegacyContext(8);
    p.load(test::compileDescription(kHostMovie));
    p.enter([&] {
        EXPECT_EQ(loadIntoClip(p.player, nullptr), nullptr);
        // The root movie's own node: a load there is a load into level 0,
        // which resets the player and empties the root movie (the same
        // object) for the new content.
        SwfMovie* root = p.root();
        EXPECT_EQ(loadIntoClip(p.player, root->node), root);
        EXPECT_EQ(p.stage()->childAtDepth(0), nullptr);
        EXPECT_FALSE(root->headerRead);
        // A level's root: the load fills the level's new movie.
        SwfMovie* level = levelMovie(p.player, 5, LevelContent::Replace, LevelLimit::ScriptLevels);
        ASSERT_NE(level, nullptr);
        level->setDisplayList(p.player->displayList());
        std::vector<uint8_t> bytes = test::compileDescription(kLoadedMovie);
        level->dataReceived(bytes.data(), static_cast<int64_t>(bytes.size()));
        level->endOfData();
        seekFrame(*level, 0, SeekKind::Goto);
        DisplayNode* levelRoot = p.stage()->childAtDepth(5);
        ASSERT_NE(levelRoot, nullptr);
        SwfMovie* next = loadIntoClip(p.player, levelRoot);
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next, level);
        EXPECT_EQ(movieAtLevel(p.player, 5), next);
    });
}

}  // namespace
}  // namespace tuvo
