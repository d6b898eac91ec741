// Unloading level 0 resets the player with movies on the stage: every
// level above 0 leaves the list and the stage, the root movie's shown
// content goes, the root movie object stays, and the frames after it run
// over the empty stage.
#include <gtest/gtest.h>

#include "player/api/display/LegacyClipProperties.h"
#include "player/legacy/LegacyCapabilities.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/PlayerLevels.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "vm/gc/HeapInstance.h"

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
        seekFrame(*level, 0, SeekKind::Goto);
    });
    p.enter([&] {
        EXPECT_EQ(MoviePlayer::childList(p.stage()), "0: 5:");
        EXPECT_EQ(MoviePlayer::childList(root->node), "1:c 2:b");
        unloadLevel(p.player, 0);
        EXPECT_EQ(p.player->reset().count(), 1);
        EXPECT_EQ(MoviePlayer::childList(p.stage()), "");
        EXPECT_EQ(movieAtLevel(p.player, 5), nullptr);
        EXPECT_EQ(movieAtLevel(p.player, 0), root);
        EXPECT_EQ(p.root(), root);
    });
    p.enter([&] { p.player->collector()->collect(); });
    p.advance(3);
    p.enter([&] { EXPECT_EQ(MoviePlayer::childList(p.stage()), ""); });
}

// What content did to the root clip goes with a reset the player survives:
// its rotation and scale are put back and "$version" holds the player's
// version again. After a quit, which ends the player, they stay.
TEST(PlayerResetMovies, AResetPutsBackTheRootClipsTransformAndVersion) {
    for (bool quit : {false, true}) {
        MoviePlayer p;
        p.useLegacyContext(8);
        p.load(test::compileDescription(kShownMovie));
        p.advance();
        SwfMovie* root = p.root();
        auto member = [&](const char* name) {
            std::string out = "(none)";
            Raz1Value v;
            if (p.player->raz1()->getMemberByName(root->raz1Object(), name, &v, 0, nullptr) && !v.isUndefined()) {
                char* text = p.player->raz1()->toCString(v);
                out = text;
                systemFree(text);
            }
            return out;
        };
        p.enter([&] {
            ASSERT_NE(root->node, nullptr);
            ASSERT_NE(root->raz1Object(), nullptr);
            EXPECT_EQ(member("$version"), kPlayerVersionText);
            setNumericProperty(p.player, root->node, 10, 30);
            setNumericProperty(p.player, root->node, 2, 50);
            setNumericProperty(p.player, root->node, 3, 25);
            root->raz1Object()->setMemberByName("$version", p.player->raz1()->newString("content's own"), 0);
            if (quit) {
                p.player->reset().requestQuit();
                p.player->reset().serviceQuit();
            } else {
                unloadLevel(p.player, 0);
            }
            EXPECT_EQ(p.player->reset().count(), 1);
            ASSERT_NE(root->node, nullptr);
            EXPECT_DOUBLE_EQ(numericPropertyValue(p.player, root->node, 10), quit ? 30 : 0) << quit;
            EXPECT_DOUBLE_EQ(numericPropertyValue(p.player, root->node, 2), quit ? 50 : 100) << quit;
            EXPECT_DOUBLE_EQ(numericPropertyValue(p.player, root->node, 3), quit ? 25 : 100) << quit;
            EXPECT_EQ(member("$version"), quit ? std::string("content's own") : std::string(kPlayerVersionText))
                << quit;
        });
    }
}

}  // namespace
}  // namespace tuvo
