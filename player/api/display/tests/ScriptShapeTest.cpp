// A Shape script makes shows its movie's one empty shape, which the first
// such Shape creates and the later ones share; what script draws into it is
// what it shows, measures and hits. A movie whose data was found invalid
// fails the next Shape made in it with InvalidSWFError, once.
#include <gtest/gtest.h>

#include "player/api/display/tests/DisplayTestHost.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {
namespace {

class ScriptShape : public testing::DisplayTestHost {
protected:
    DisplayNode* keptNode(int index) {
        DisplayNode* n = nullptr;
        enterPlayer(player, [&] { n = static_cast<DisplayObject*>(static_cast<ScriptObject*>(kept(index)))->node(); });
        return n;
    }
};

TEST_F(ScriptShape, ShapesOfAMovieShareOneEmptyShapeMadeByTheFirst) {
    SwfMovie* movie = host->rootMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->findCharacter(kIdScriptShape), nullptr);
    run("Sprite.prototype.keep = [new Shape()];\n");
    CharacterDef* first = movie->findCharacter(kIdScriptShape);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 0xFFF8);
    EXPECT_EQ(first->kind, static_cast<uint32_t>(kCharShape));
    EXPECT_EQ(first->dataLength, 16);
    EXPECT_EQ(first->owner, movie);
    run("Sprite.prototype.keep.push(new Shape());\n"
        "class Marker extends Shape {}\n"
        "Sprite.prototype.keep.push(new Marker(), new Sprite());\n");
    EXPECT_EQ(movie->findCharacter(kIdScriptShape), first);
    EXPECT_EQ(keptNode(0)->def, first);
    EXPECT_EQ(keptNode(1)->def, first);
    EXPECT_EQ(keptNode(2)->def, first);
    EXPECT_NE(keptNode(3)->def, first);
    EXPECT_TRUE(keptNode(0)->flags & DisplayNode::kCreatedByScript);
}

// The shared shape adds nothing: an empty Shape measures and hits as
// nothing, a drawn one as its drawing; scale and the drawing's own
// stroke count as for any drawing.
TEST_F(ScriptShape, AShapeShowsOnlyWhatScriptDrawsIntoIt) {
    EXPECT_EQ(run("var empty:Shape = new Shape();\n"
                  "trace(empty.width, empty.height, empty.getBounds(empty));\n"
                  "trace(empty.hitTestPoint(0, 0, true), empty.hitTestPoint(0, 0, false));\n"
                  "var s:Shape = new Shape();\n"
                  "s.graphics.beginFill(0xff0000); s.graphics.drawRect(10, 20, 30, 40); s.graphics.endFill();\n"
                  "trace(s.width, s.height, s.getBounds(s));\n"
                  "trace(s.hitTestPoint(15, 25, true), s.hitTestPoint(5, 5, true), s.hitTestPoint(45, 25, false));\n"
                  "var l:Shape = new Shape();\n"
                  "l.graphics.lineStyle(4); l.graphics.moveTo(0, 0); l.graphics.lineTo(100, 0);\n"
                  "l.scaleX = 0.5;\n"
                  "trace(l.width, l.height, l.getBounds(l), l.getRect(l));\n"
                  "s.graphics.clear(); trace(s.width, s.height);\n"),
              (Lines{"0 0 (x=0, y=0, w=0, h=0)", "false false", "30 40 (x=10, y=20, w=30, h=40)",
                     "true false false", "52 4 (x=-2, y=-2, w=104, h=4) (x=0, y=0, w=100, h=0)", "0 0"}));
}

TEST_F(ScriptShape, AMovieMarkedInvalidFailsTheNextShapeOnce) {
    SwfMovie* movie = host->rootMovie();
    ASSERT_NE(movie, nullptr);
    run("Sprite.prototype.keep = [new Shape()];\n");
    EXPECT_FALSE(player->contentError().isRaised());
    movie->holdsInvalidData = true;
    EXPECT_EQ(run("import zarvel.errors.InvalidSWFError;\n"
                  "try { new Sprite(); trace('sprite made'); new Shape(); trace('made'); }\n"
                  "catch (e:Error) { trace(e.errorID, e is InvalidSWFError, e.message.indexOf('" +
                  movie->url + "') >= 0); }\n"),
              (Lines{"sprite made", "2136 true true"}));
    EXPECT_FALSE(movie->holdsInvalidData);
    EXPECT_TRUE(player->contentError().isRaised());
    player->contentError().clear();
    EXPECT_EQ(run("new Shape(); trace('made');\n"), (Lines{"made"}));
}

}  // namespace
}  // namespace tuvo
