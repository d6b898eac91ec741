// The Stage's members over its display list and player: frame-rate
// clamps, quality names, scale mode and alignment (each change laying the
// stage view out again), the stage's size, colour and switches, and the
// errors of the members this platform refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/tests/DisplayTestHost.h"
#include "player/core/CoreGlobals.h"
#include "player/display/StageView.h"

namespace tuvo {
namespace {

using StageMembers = testing::DisplayTestHost;

// A movie of 100 x 60 pixels laid out in a window of 200 x 90 at factor 4.
void layOutStage(CorePlayer* player) {
    enterPlayer(player, [&] {
        player->displayList()->setView(SRECT{0, 2000, 0, 1200}, SRECT{0, 200, 0, 90}, 2, kScaleShowAll);
    });
}

TEST_F(StageMembers, FrameRateAndQuality) {
    run("var s:Sprite = new Sprite(); Sprite.prototype.keep = [s];\n");
    ASSERT_NE(makeStage(), nullptr);
    layOutStage(player);
    EXPECT_EQ(run("var st:Stage = Sprite.prototype.keep[0].stage;\n"
                  "var rates:Array = [];\n"
                  "for each (var r:Number in [0, -5, NaN, 0.005, 30, 999.5, 1000, 5000]) { st.frameRate = r; rates.push(st.frameRate); }\n"
                  "trace(rates.join(' '));\n"
                  "var names:Array = [];\n"
                  "for each (var q:String in ['high', 'High', 'low', 'best', 'MEDIUM', '8x8linear', 'autohigh', '16X16', 'nonsense', 'x']) {\n"
                  "    st.quality = q; names.push(st.quality);\n"
                  "}\n"
                  "trace(names.join(' '));\n"
                  "try { st.quality = null; } catch (e:Error) { trace(e.errorID + ' ' + st.quality); }\n"),
              (Lines{"0.01 0.01 0.01 0.005 30 999.5 1000 1000", "HIGH HIGH LOW BEST MEDIUM 8X8 HIGH 16X16 16X16 16X16",
                     "2007 16X16"}));
    // The quality decides the stage's anti-alias factor.
    EXPECT_EQ(player->displayList()->aaFactor, 16);
    run("Sprite.prototype.keep[0].stage.quality = 'low';\n");
    EXPECT_EQ(player->displayList()->aaFactor, 1);
    EXPECT_EQ(player->displayList()->stageMatrix.tx % 1, 0);
}

TEST_F(StageMembers, ScaleModeAndAlignmentLayTheViewOut) {
    run("var s:Sprite = new Sprite(); Sprite.prototype.keep = [s];\n");
    ASSERT_NE(makeStage(), nullptr);
    layOutStage(player);
    DisplayList* list = player->displayList();
    // Show all: 1.5 on both axes, centred horizontally.
    EXPECT_FLOAT_EQ(list->stageMatrix.af(), 1.5f * 4 / 20);
    EXPECT_FLOAT_EQ(list->stageMatrix.df(), 1.5f * 4 / 20);
    EXPECT_EQ(list->stageMatrix.tx, 25 * 4);
    EXPECT_EQ(run("var st:Stage = Sprite.prototype.keep[0].stage;\n"
                  "trace(st.scaleMode + ' [' + st.align + ']');\n"
                  "st.scaleMode = StageScaleMode.EXACT_FIT; trace(st.scaleMode);\n"
                  "for each (var bad:* in ['NOSCALE', 'noscale', '', null]) {\n"
                  "    try { st.scaleMode = bad; trace('accepted'); } catch (e:Error) { trace(e.errorID + ' ' + st.scaleMode); }\n"
                  "}\n"
                  "var aligns:Array = [];\n"
                  "for each (var a:String in ['BRT', 'tl', 'R', '', 'xyz', 'LB', 'TLRB']) { st.align = a; aligns.push('[' + st.align + ']'); }\n"
                  "trace(aligns.join(' '));\n"
                  "try { st.align = null; } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"showAll []", "exactFit", "2008 exactFit", "2008 exactFit", "2008 exactFit", "2007 exactFit",
                     "[TBR] [TL] [R] [] [] [BL] [TBLR]", "2007"}));
    // Exact fit: 2 across, 1.5 down.
    EXPECT_FLOAT_EQ(list->stageMatrix.af(), 2.0f * 4 / 20);
    EXPECT_FLOAT_EQ(list->stageMatrix.df(), 1.5f * 4 / 20);
    // No scale at the bottom right: one pixel a pixel, the movie's corner
    // on the window's; the stage's size is the window's.
    run("var st:Stage = Sprite.prototype.keep[0].stage; st.scaleMode = 'noScale'; st.align = 'BR';\n");
    EXPECT_FLOAT_EQ(list->stageMatrix.af(), 4.0f / 20);
    EXPECT_EQ(list->stageMatrix.tx, 100 * 4);
    EXPECT_EQ(list->stageMatrix.ty, 30 * 4);
    EXPECT_EQ(list->stageWidth, 200);
    EXPECT_EQ(list->stageHeight, 90);
    run("Sprite.prototype.keep[0].stage.scaleMode = 'showAll';\n");
    EXPECT_EQ(list->stageWidth, 100);
    EXPECT_EQ(list->stageHeight, 60);
}

TEST_F(StageMembers, ColourSwitchesAndRefusedMembers) {
    run("var s:Sprite = new Sprite(); Sprite.prototype.keep = [s];\n");
    ASSERT_NE(makeStage(), nullptr);
    EXPECT_EQ(run("var st:Stage = Sprite.prototype.keep[0].stage;\n"
                  "st.color = 0x00112233; trace(st.color.toString(16));\n"
                  "st.stageFocusRect = false; st.showDefaultContextMenu = false;\n"
                  "trace(st.stageFocusRect + ' ' + st.showDefaultContextMenu + ' ' + st.colorCorrection + ' ' +\n"
                  "      st.colorCorrectionSupport + ' ' + st.contentsScaleFactor + ' ' + st.browserZoomFactor);\n"
                  "trace(st.displayState + ' ' + st.fullScreenSourceRect + ' ' + st.allowsFullScreen + ' ' + st.wmodeGPU + ' ' +\n"
                  "      st.mouseLock + ' ' + st.vsyncEnabled + ' ' + st.softKeyboardRect + ' ' + st.displayContextInfo);\n"
                  "function code(f:Function):String { try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); } return ''; }\n"
                  "trace(code(function():void { st.mouseLock = true; }) + ' ' +\n"
                  "      code(function():void { st.displayState = StageDisplayState.FULL_SCREEN; }) + ' ' +\n"
                  "      code(function():void { st.displayState = 'huge'; }) + ' ' +\n"
                  "      code(function():void { st.displayState = null; }) + ' ' +\n"
                  "      code(function():void { st.displayState = 'normal'; }) + ' ' +\n"
                  "      code(function():void { st.removeChildAt(-1); }) + ' ' +\n"
                  "      code(function():void { st.stageWidth = 0; }));\n"
                  "st.fullScreenSourceRect = new Rectangle(10, 20, 300, 200); trace(st.fullScreenSourceRect);\n"
                  "trace(st.removeChildAt(0) == Sprite.prototype.keep[0]);\n"),
              // The context menu's switch reaches the shell as an fscommand;
              // content newer than version 16 cannot set a full-screen
              // source rectangle.
              (Lines{"ff112233", "fscommand: showmenu false", "false false null unsupported 1 1",
                     "normal null true false false false (x=0, y=0, w=0, h=0) null", "ok ok 2008 2007 ok 2006 ok",
                     "null", "true"}));
    EXPECT_EQ(player->displayList()->backgroundColor, 0xff112233u);
    EXPECT_FALSE(player->displayList()->showFocusRect);
}

// FullScreenDisable and FullScreenInteractiveDisable in the configuration
// files refuse their modes to ordinary content only (the queries' own test
// holds that table): the application's content keeps both.
TEST_F(StageMembers, ConfigurationFilesLeaveTheApplicationsFullScreen) {
    run("var s:Sprite = new Sprite(); Sprite.prototype.keep = [s];\n");
    ASSERT_NE(makeStage(), nullptr);
    CoreSettings& settings = player->globals()->settings();
    settings.fullScreenDisable = settings.fullScreenInteractiveDisable = true;
    EXPECT_EQ(run("import zarvel.system.Security;\n"
                  "var st:Stage = Sprite.prototype.keep[0].stage;\n"
                  "function code(f:Function):String { try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); } return ''; }\n"
                  "trace(Security.sandboxType + ' ' + st.allowsFullScreen + ' ' + st.allowsFullScreenInteractive + ' ' +\n"
                  "      code(function():void { st.displayState = 'fullScreen'; }) + ' ' +\n"
                  "      code(function():void { st.displayState = 'fullScreenInteractive'; }) + ' ' +\n"
                  "      code(function():void { st.displayState = 'normal'; }));\n"),
              Lines{"application true true ok ok ok"});
    settings.fullScreenDisable = settings.fullScreenInteractiveDisable = false;
}

// The Stage swaps its children by index after checking both; a bad index
// is refused by the container.
TEST_F(StageMembers, SwappingTheStagesChildrenByIndex) {
    run("var a:Sprite = new Sprite(); a.name = 'a'; var b:Sprite = new Sprite(); b.name = 'b';\n"
        "Sprite.prototype.keep = [a, b];\n");
    ASSERT_NE(makeStage(), nullptr);
    EXPECT_EQ(run("var st:Stage = Sprite.prototype.keep[0].stage;\n"
                  "st.addChild(Sprite.prototype.keep[1]);\n"
                  "function names():String { var s:String = ''; for (var i:int = 0; i < st.numChildren; i++) s += st.getChildAt(i).name; return s; }\n"
                  "trace(names()); st.swapChildrenAt(0, 1); trace(names());\n"
                  "try { st.swapChildrenAt(0, 5); } catch (e:Error) { trace(e.errorID + ' ' + names()); }\n"
                  "try { st.swapChildrenAt(-1, 0); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"ab", "ba", "2006 ba", "2006"}));
}

}  // namespace
}  // namespace tuvo
