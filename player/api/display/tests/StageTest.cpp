// The Stage's script half: the setters it refuses, the permission check of
// its owner, and the stage of display objects on and off the display list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/display/ChildList.h"
#include "player/security/SecurityContext.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

using StageScript = testing::DisplayTestHost;

// The stage is its own stage and takes children, but the setters it inherits as a display object
// throw 2071. x already reads 0, so refusing x = 0 shows that the refusal does not wait for a real
// change of value.
TEST_F(StageScript, TheStageRefusesItsSettersAndIsFoundFromItsChildren) {
    // What a later program needs is kept on Sprite.prototype. Index 0 is the sprite found on the
    // stage after makeStage(), together with its child; index 1 stays off the display list.
    run("var s:Sprite = new Sprite(), off:Sprite = new Sprite(); s.addChild(new Sprite());\n"
        "trace(s.stage);\n"
        "Sprite.prototype.keep = [s, off];\n");
    ASSERT_NE(makeStage(), nullptr);
    // refused() turns an outcome into text, the error's number or 'set' when the assignment went
    // through, so an accepted setter shows up at its own place in the line. addChild then raises
    // numChildren from 1 to 2, and k[1], whose stage read null before, answers the stage.
    EXPECT_EQ(run("var k:Array = Sprite.prototype.keep, s:Sprite = k[0], st:Stage = s.stage;\n"
                  "trace((st != null) + ' ' + (s.getChildAt(0).stage == st) + ' ' + k[1].stage + ' ' + (st.stage == st));\n"
                  "function refused(f:Function):String { try { f(); return 'set'; } catch (e:Error) { return e.errorID + ''; } return ''; }\n"
                  "trace(refused(function():void { st.x = 0; }) + ' ' + refused(function():void { st.name = 'n'; }) + ' ' +\n"
                  "      refused(function():void { st.width = 5; }) + ' ' + refused(function():void { st.alpha = 1; }) + ' ' +\n"
                  "      refused(function():void { st.blendMode = 'normal'; }) + ' ' + refused(function():void { st.visible = true; }));\n"
                  "trace(st.x + ' ' + st.width + ' ' + st.numChildren);\n"
                  "st.addChild(k[1]); trace(st.numChildren + ' ' + (k[1].stage == st));\n"
                  "trace(StageScaleMode.NO_SCALE + ' ' + StageAlign.TOP_LEFT + ' ' + StageQuality.HIGH_16X16_LINEAR + ' ' +\n"
                  "      StageOrientation.ROTATED_LEFT + ' ' + FocusDirection.NONE + ' ' + StageDisplayState.NORMAL + ' ' +\n"
                  "      StageAspectRatio.ANY + ' ' + Stage.kInvalidParamError);\n"),
              (Lines{"true true null true", "2071 2071 2071 2071 2071 2071", "0 0 1", "2 true",
                     "noScale TL 16x16linear rotatedLeft none normal any 2004"}));
}

// Reading, adding a child, listening and asking for listeners are refused alike with 2070, so
// hasEventListener throws instead of answering false. x is read outside any try block and still
// answers 0.
TEST_F(StageScript, AStageOfOtherContentIsGuarded) {
    run("var s:Sprite = new Sprite();\n"
        "Sprite.prototype.keep = [s];\n");
    DisplayObject* stage = makeStage();
    ASSERT_NE(stage, nullptr);
    // The stage belongs to the application; the program runs as content
    // from another site, which gets the stage through its own realm.
    SecurityContext* app = host->movieSecurityContext();
    stage->setSecurityContext(app);
    // The two contexts have to differ, or the refusals below would prove nothing about foreign
    // content.
    SecurityContext* other = host->createMovieSecurityContext("http://example.test/other.swf");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, app);
    // stageRef goes on the Sprite prototype of the other context's own toplevel. The program below
    // finds the stage through it, which works because its Sprite is that realm's class.
    enterPlayer(player, [&] {
        PlayerTopScope* scope = core()->toplevelForContext(other, nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
        scope->setPublicProperty(proto, core()->internStringLatin1("stageRef"), objectToValue(stage));
    });
    EXPECT_EQ(run("var st:* = Sprite.prototype.stageRef;\n"
                  "for each (var f:Function in [function():* { return st.numChildren; },\n"
                  "                             function():* { return st.addChild(new Sprite()); },\n"
                  "                             function():* { st.addEventListener('x', function(e:*):void {}); },\n"
                  "                             function():* { return st.hasEventListener('x'); },\n"
                  "                             function():* { return st.width; }]) {\n"
                  "    try { f(); trace('allowed'); } catch (e:Error) { trace(e.errorID); }\n"
                  "}\n"
                  "trace(st.x);\n"),
              (Lines{"2070", "2070", "2070", "2070", "2070", "0"}));
}

// The stage's focus reads null for content that may not reach the focused
// object's, and isFocusInaccessible says so; with nothing focused it says
// false.
TEST_F(StageScript, TheFocusOfOtherContentReadsNull) {
    run("var s:Sprite = new Sprite();\n"
        "Sprite.prototype.keep = [s];\n");
    DisplayObject* stage = makeStage();
    ASSERT_NE(stage, nullptr);
    SecurityContext* app = host->movieSecurityContext();
    stage->setSecurityContext(app);
    // The stage host keeps the focus.
    std::unique_ptr<StageHost> stageHost;
    // The player is given a bare pointer while the unique_ptr outside the lambda keeps the
    // ownership, so the host lives on across the programs below.
    enterPlayer(player, [&] {
        stageHost = std::make_unique<StageHost>(player, player->displayList());
        setMainStageHost(player, stageHost.get());
    });
    // This runs before the other context is created. With no focus the pair is null and false;
    // after the assignment the owner reads its own sprite back.
    EXPECT_EQ(run("var st:Stage = Sprite.prototype.keep[0].stage;\n"
                  "trace(st.focus + ' ' + st.isFocusInaccessible());\n"
                  "st.focus = Sprite.prototype.keep[0];\n"
                  "trace((st.focus == Sprite.prototype.keep[0]) + ' ' + st.isFocusInaccessible());\n"),
              (Lines{"null false", "true false"}));
    SecurityContext* other = host->createMovieSecurityContext("http://example.test/other.swf");
    ASSERT_NE(other, nullptr);
    enterPlayer(player, [&] {
        PlayerTopScope* scope = core()->toplevelForContext(other, nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
        scope->setPublicProperty(proto, core()->internStringLatin1("stageRef"), objectToValue(stage));
    });
    // The focus is still set from the program before. A null paired with true is how content tells
    // a hidden focus from none at all.
    EXPECT_EQ(run("var st:* = Sprite.prototype.stageRef;\n"
                  "trace(st.focus + ' ' + st.isFocusInaccessible());\n"),
              (Lines{"null true"}));
    // The player's pointer is cleared before the host is destroyed, so it does not dangle.
    enterPlayer(player, [&] {
        setMainStageHost(player, nullptr);
        stageHost.reset();
    });
}

}  // namespace
}  // namespace tuvo
