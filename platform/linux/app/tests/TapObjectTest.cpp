// Naming objects by instance path in the headless shell: "tap-object"
// taps the centre of the visible object at a path, hit tested like any tap,
// and "query" reports what scripts see of an object, hidden or not (and how
// many display objects lie below it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

// Two panels hold a clip named "ok": the first is hidden. A clip script
// makes (so the player names it "instance" and a number) holds "deep"; a
// sheet placed over "covered" takes the taps at its centre; "pair" is two
// squares with a gap where its centre is.
const char kTapProgram[] =
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  public dynamic class ProbeDoc extends MovieClip {\n"
    "    public function ProbeDoc() {\n"
    "      var holder:Sprite = new Sprite();\n"
    "      holder.x = 100;\n"
    "      var deep:Sprite = new Sprite();\n"
    "      deep.name = 'deep';\n"
    "      deep.graphics.beginFill(0xff0000);\n"
    "      deep.graphics.drawRect(0, 0, 20, 20);\n"
    "      holder.addChild(deep);\n"
    "      addChild(holder);\n"
    "      addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void {\n"
    "        trace('click ' + e.target.name + ' ' + e.target.parent.name);\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

const char kMovie[] =
    "movie width=200 height=120 rate=24 version=51 class=ProbeDoc\n"
    "shape Square\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
    "shape Sheet\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 60 V 60 H 0 Z\"\nend\n"
    "sprite Ok\n  frame\n    place Square depth=1\nend\n"
    "sprite Panel\n  frame\n    place Ok depth=1 name=ok x=10 y=10\nend\n"
    "edittext Label rect=0,0,80,40 text=\"two\\rlines\"\n"
    "sprite Cover\n  frame\n    place Sheet depth=1\nend\n"
    "sprite Pair\n  frame\n    place Square depth=1\n    place Square depth=2 x=50\nend\n"
    "frame\n"
    "  place Panel depth=1 name=hidden visible=no\n"
    "  place Panel depth=2 name=shown x=0 y=60\n"
    "  place Label depth=3 name=label x=100 y=70\n"
    "  place Ok depth=4 name=covered x=150 y=0\n"
    "  place Cover depth=5 name=cover x=135 y=0\n"
    "  place Pair depth=6 name=pair x=0 y=0\n"
    "  place Panel depth=7 name=half x=60 y=75 scale=0.5\n";

struct ProbeRun {
    testing::MovieFile movie{kTapProgram, kMovie};
    std::unique_ptr<PlayerDriver> driver = testing::launchHeadlessMovie(movie);

    // Runs one action; its line, or the reason it failed after "failed: ".
    std::string run(const char* word, const char* argument) {
        HeadlessAction action{};
        std::string error;
        if (!parseHeadlessAction(word, argument, action, error))
            return "unparsed: " + error;
        std::string out;
        bool done = runHeadlessAction(*driver, action, &out);
        return done ? out : "failed: " + out;
    }
};

TEST(TapObject, TapsTheVisibleObjectOfThePathAtItsCentre) {
    ProbeRun probe;
    ASSERT_TRUE(probe.driver);
    probe.driver->frames(1);
    probe.driver->takeTrace();
    // "ok" of the hidden panel comes first in paint order; the shown one is
    // tapped.
    EXPECT_EQ(probe.run("tap-object", "ok"), "");
    // Below a clip the player named.
    EXPECT_EQ(probe.run("tap-object", "deep"), "");
    EXPECT_EQ(probe.run("tap-object", "shown.ok"), "");
    // What lies over an object takes the tap, as it would a user's.
    EXPECT_EQ(probe.run("tap-object", "covered"), "");
    // Not at its centre, where nothing of it lies.
    EXPECT_EQ(probe.run("tap-object", "pair"), "");
    EXPECT_EQ(probe.driver->takeTrace(), (std::vector<std::string>{
                                             "click ok shown",
                                             "click deep instance8",
                                             "click ok shown",
                                             "click cover root1",
                                             "click pair root1",
                                         }));
}

TEST(TapObject, FailsWhereNoVisibleObjectHasThePath) {
    ProbeRun probe;
    ASSERT_TRUE(probe.driver);
    probe.driver->frames(1);
    probe.driver->takeTrace();
    EXPECT_EQ(probe.run("tap-object", "hidden.ok"),
              "failed: tap-object hidden.ok: no visible object of the stage has the path hidden.ok");
    EXPECT_EQ(probe.run("tap-object", "shown.nothing"),
              "failed: tap-object shown.nothing: no visible object of the stage has the path shown.nothing");
    EXPECT_TRUE(probe.driver->takeTrace().empty());
}

TEST(TapObject, QueryReportsWhatScriptsSeeHiddenOrNot) {
    ProbeRun probe;
    ASSERT_TRUE(probe.driver);
    probe.driver->frames(1);
    EXPECT_EQ(probe.run("query", "label"), "query label: [object TextField] visible=true alpha=1 x=100 y=70 scaleX=1 "
                                           "scaleY=1 stage=100.00,70.00 text=\"two\\rlines\"");
    EXPECT_EQ(probe.run("query", "hidden"),
              "query hidden: [object MovieClip] visible=false alpha=1 x=0 y=0 scaleX=1 scaleY=1 stage=0.00,0.00"
              " below=2");
    EXPECT_EQ(probe.run("query", "hidden.ok"),
              "query hidden.ok: [object MovieClip] visible=true alpha=1 x=10 y=10 scaleX=1 scaleY=1 stage=10.00,10.00"
              " below=1");
    // The origin on the stage goes through the parents' matrices.
    EXPECT_EQ(probe.run("query", "half"),
              "query half: [object MovieClip] visible=true alpha=1 x=60 y=75 scaleX=0.5 scaleY=0.5 stage=60.00,75.00"
              " below=2");
    EXPECT_EQ(probe.run("query", "half.ok"),
              "query half.ok: [object MovieClip] visible=true alpha=1 x=10 y=10 scaleX=1 scaleY=1 stage=65.00,80.00"
              " below=1");
    EXPECT_EQ(probe.run("query", "nothing"), "query nothing: none");
}

TEST(TapObject, PathsAreNamesSeparatedByDots) {
    HeadlessAction action{};
    std::string error;
    for (const char* bad : {"", ".ok", "ok.", "shown..ok"}) {
        EXPECT_FALSE(parseHeadlessAction("tap-object", bad, action, error)) << bad;
        EXPECT_EQ(error, std::string("tap-object takes an instance path (names separated by dots), not \"") + bad + "\"");
    }
    ASSERT_TRUE(parseHeadlessAction("query", "homeBtns.TrubleBtn", action, error));
    EXPECT_EQ(action.kind, HeadlessAction::Query);
    EXPECT_EQ(action.path, "homeBtns.TrubleBtn");
    std::vector<HeadlessAction> actions;
    ASSERT_TRUE(parseHeadlessScript("tap-object popup1.xbox  # the close box\nquery tf1\n", actions, error)) << error;
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, HeadlessAction::TapObject);
    EXPECT_EQ(actions[0].path, "popup1.xbox");
    EXPECT_EQ(actions[1].path, "tf1");
}

}  // namespace
}  // namespace tuvo
