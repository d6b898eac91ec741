// Unloading level 0 resets the player with movies on the stage: every
// level above 0 leaves the list and the stage, the root movie's shown
// content goes, the root movie object stays, and the frames after it run
// over the empty stage.
#include <gtest/gtest.h>

#include "player/movie/PlayerLevels.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char kShownMovie[] = "movie width=100 height=100 version=8\n"
                           "sprite clip\n  frame\n  frame\nend\n"
                           "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
                           "place clip depth=1 name=c\n"
                           "place Box depth=2 name=b\n";

TEST(PlayerResetMovies, UnloadingLevelZeroEmptiesTheStageAndTheLevels) {
    MoviePlayer p;
    p.useLegacyContext(8);
    p.load(test::compileDescription(kShownMovie));
    p.advance();
    SwfMovie* root = p.root();
    p.enter([&] {
        // A level movie shown at depth 5.
        SwfMovie* level = levelMovie(p.player, 5, LevelContent::Replace, LevelLimit::ScriptLevels);
        ASSERT_NE(level, nullptr);
        level->setDisplayList(p.player->displayList());
        std::vector<uint8_t> bytes = test::compileDescription(kShownMovie);
        level->dataReceived(bytes.data(), static_cast<int64_t>(bytes.size()));
        level->endOfData();
        level->seekFrame(0, SeekKind::Goto);
    });
    p.enter([&] {
        EXPECT_EQ(MoviePlayer::childList(p.stage()), "0: 5:");
        EXPECT_EQ(MoviePlayer::childList(root->node), "1:c 2:b");
        unloadLevel(p.player, 0);
        EXPECT_EQ(p.player->resetCount(), 1);
        EXPECT_EQ(MoviePlayer::childList(p.stage()), "");
        EXPECT_EQ(movieAtLevel(p.player, 5), nullptr);
        EXPECT_EQ(movieAtLevel(p.player, 0), root);
        EXPECT_EQ(p.root(), root);
    });
    p.enter([&] { p.player->collector()->collect(); });
    p.advance(3);
    p.enter([&] { EXPECT_EQ(MoviePlayer::childList(p.stage()), ""); });
}

}  // namespace
}  // namespace tuvo
