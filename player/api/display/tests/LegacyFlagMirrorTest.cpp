// The interaction switches script stores reach the legacy object of the
// timeline the display object drives: made for it when it had none, with
// the values script set; an object without a timeline of its own writes no
// legacy object (not even its parent's).
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"

namespace tuvo {
namespace {

const char kMirrorMovie[] =
    "movie width=40 height=30 rate=12 version=13 class=Doc\n"
    "sprite kidclip\n  frame\nend\n"
    "frame\n  place kidclip depth=1 name=kid\n";

// The document clip turns its switches off (and trackAsMenu on); its
// placed child only stores enabled; a plain Sprite on top stores them all.
const char kMirrorProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class Doc extends MovieClip {\n"
    "    public var kid:MovieClip;\n"
    "    public function Doc() {\n"
    "      enabled = false; trackAsMenu = true; tabEnabled = false; useHandCursor = false;\n"
    "      MovieClip(getChildByName('kid')).enabled = false;\n"
    "      var s:Sprite = new Sprite(); addChild(s);\n"
    "      s.useHandCursor = true; s.tabEnabled = true;\n"
    "      trace('ok');\n"
    "    }\n"
    "  }\n"
    "}\n";

// The legacy value of a member as text: "true", "false" or "undefined".
std::string member(CorePlayer* player, Raz1Object* object, const char* name) {
    Raz1Value v;
    if (!object || !player->raz1()->getMemberByName(object, name, &v, 0, nullptr) || v.isUndefined())
        return "undefined";
    return player->raz1()->toBoolean(v) ? "true" : "false";
}

TEST(LegacyFlagMirror, ScriptSwitchesReachTheTimelinesLegacyObject) {
    testing::MovieFile file(kMirrorProgram, kMirrorMovie);
    auto driver = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(driver);
    driver->frames(2);
    EXPECT_EQ(driver->takeTrace(), std::vector<std::string>{"ok"});
    CorePlayer* player = driver->player();
    enterPlayer(player, [&] {
        SwfMovie* movie = player->mainMovie();
        ASSERT_TRUE(movie && movie->node);
        auto* object = static_cast<Raz1Object*>(movie->scriptObject.get());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(member(player, object, "enabled"), "false");
        EXPECT_EQ(member(player, object, "trackAsMenu"), "true");
        EXPECT_EQ(member(player, object, "tabEnabled"), "false");
        EXPECT_EQ(member(player, object, "useHandCursor"), "false") << "the plain Sprite wrote none of its own";
        DisplayNode* kid = nullptr;
        for (DisplayNode* c = movie->node->firstChild; c; c = c->nextSibling)
            if (c->timeline && c->timeline->node == c)
                kid = c;
        ASSERT_NE(kid, nullptr);
        Raz1Object* kidObject = static_cast<Raz1Object*>(kid->timeline->scriptObject.get());
        ASSERT_NE(kidObject, nullptr) << "made for the store";
        EXPECT_EQ(kidObject->securityContext(), movie->securityContext());
        EXPECT_EQ(member(player, kidObject, "enabled"), "false");
        EXPECT_EQ(member(player, kidObject, "trackAsMenu"), "undefined");
    });
}

}  // namespace
}  // namespace tuvo
