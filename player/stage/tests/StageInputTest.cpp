// Pointer and key input of a stage: the events the mouse dispatch decides
// for taps, presses and releases on different objects, moves between
// objects (only what the pointer left and entered hears of it), double
// clicks, and the stage host's gates and key delivery; on a tree of
// Sprites made by script whose top is the stage, with a sink that logs
// what would be dispatched.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/ZarvelKey.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/stage/MouseDispatch.h"
#include "player/stage/ScriptInputEvents.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

std::string nameOf(EventDispatcherObject* o) {
    if (!o)
        return "-";
    DisplayNode* n = static_cast<DisplayObject*>(o)->node();
    return n ? n->name : "?";
}

// Logs "type target related count" for each event; a and c double-click.
class LoggingSink final : public InputEventSink {
public:
    bool deliverMouse(EventDispatcherObject* target, const MouseEventRecord& e) override {
        log.push_back(std::string(kPlayerStringTexts[e.type]) + " " + nameOf(target) + " " + nameOf(e.related) + " " +
                      std::to_string(e.clickCount) + (e.bubbles ? "" : " nobubble"));
        return true;
    }
    bool deliverKey(EventDispatcherObject* target, KeyDirection motion, ZarvelKey& key) override {
        log.push_back(std::string(motion == KeyDirection::Down ? "keyDown " : "keyUp ") + nameOf(target) + " " +
                      std::to_string(key.key));
        return preventKeys;
    }
    bool doubleClickEnabled(EventDispatcherObject* o) override { return nameOf(o) == "a" || nameOf(o) == "c"; }
    bool trackAsMenu(EventDispatcherObject* o) override { return nameOf(o) == "menu"; }
    Lines take() {
        Lines out;
        out.swap(log);
        return out;
    }
    Lines log;
    bool preventKeys = false;
};

// The tree: top (the stage) > p > {a, b, menu}, top > c.
class StageInput : public testing::LaunchedHost {
protected:
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        if (HasFatalFailure())
            return;
        player = host->player();
        run("import zarvel.display.Sprite;\n"
            "var top:Sprite = new Sprite(), p:Sprite = new Sprite(), a:Sprite = new Sprite();\n"
            "var b:Sprite = new Sprite(), c:Sprite = new Sprite(), menu:Sprite = new Sprite();\n"
            "top.name = 'top'; p.name = 'p'; a.name = 'a'; b.name = 'b'; c.name = 'c'; menu.name = 'menu';\n"
            "top.addChild(p); p.addChild(a); p.addChild(b); p.addChild(menu); top.addChild(c);\n"
            "Sprite.prototype.keep = [top, p, a, b, c, menu];\n");
        for (int i = 0; i < 6; ++i)
            objects[i] = kept(i);
        ASSERT_NE(objects[5], nullptr);
        enterPlayer(player, [&] {
            list = new (player->collector(), AllocWithPointers)
                DisplayList(player, static_cast<DisplayObject*>(top())->node());
            player->setDisplayList(list);
            stage = new StageHost(player, list);
            stage->setEventSink(&sink);
        });
    }
    void TearDown() override {
        if (stage)
            enterPlayer(player, [&] { delete stage; });
        testing::LaunchedHost::TearDown();
    }
    EventDispatcherObject* kept(int index) {
        EventDispatcherObject* found = nullptr;
        enterPlayer(player, [&] {
            PlayerVMCore* core = host->vmCore();
            PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
            ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
            ScriptValue keep = scope->getPublicProperty(proto, core->internStringLatin1("keep"));
            ScriptValue v = scope->getPublicProperty(keep, core->internStringLatin1(std::to_string(index).c_str()));
            if (isObjectValue(v))
                found = static_cast<EventDispatcherObject*>(valuePointer(v));
        });
        return found;
    }
    EventDispatcherObject* top() { return objects[0]; }
    EventDispatcherObject* p() { return objects[1]; }
    EventDispatcherObject* a() { return objects[2]; }
    EventDispatcherObject* b() { return objects[3]; }
    EventDispatcherObject* c() { return objects[4]; }
    EventDispatcherObject* menu() { return objects[5]; }

    // One pointer action over an object (null: over the stage itself).
    void act(MouseAction action, EventDispatcherObject* hit, int32_t clickCount = 1, int32_t swfVersion = 16,
             InputEventSink* to = nullptr) {
        enterPlayer(player, [&] {
            MouseInput in;
            in.action = action;
            in.hit = hit;
            in.stage = top();
            in.clickCount = clickCount;
            in.nowMs = now;
            in.swfVersion = swfVersion;
            stage->mouseDispatch().dispatch(in, to ? to : &sink);
        });
    }
    void tap(EventDispatcherObject* hit, int32_t clickCount = 1, InputEventSink* to = nullptr) {
        act(MouseAction::Move, hit, 0, 16, to);
        act(MouseAction::Press, hit, clickCount, 16, to);
        act(MouseAction::Release, hit, clickCount, 16, to);
    }

    CorePlayer* player = nullptr;
    DisplayList* list = nullptr;
    StageHost* stage = nullptr;
    EventDispatcherObject* objects[6] = {};
    LoggingSink sink;
    uint64_t now = 1000;
};

TEST_F(StageInput, ATapMovesOverPressesReleasesAndClicks) {
    tap(a());
    // Entering a from outside rolls over a and p, the ancestors below the
    // stage, nearest first.
    EXPECT_EQ(sink.take(), (Lines{"mouseMove a - 0", "rollOver a - 0 nobubble", "rollOver p - 0 nobubble",
                                  "mouseOver a - 0", "mouseDown a - 1", "mouseUp a - 1", "click a - 1"}));
}

TEST_F(StageInput, PressAndReleaseOnDifferentObjects) {
    struct Case {
        int32_t swfVersion;
        Lines release;
    } cases[] = {
        // releaseOutside from version 16; never a click.
        {16, {"mouseUp b - 0", "releaseOutside a - 0"}},
        {15, {"mouseUp b - 0"}},
    };
    for (const Case& k : cases) {
        act(MouseAction::Press, a(), 1, k.swfVersion);
        sink.take();
        act(MouseAction::Release, b(), 1, k.swfVersion);
        EXPECT_EQ(sink.take(), k.release) << k.swfVersion;
    }
    // A track-as-menu object under the release takes the click.
    act(MouseAction::Press, a());
    sink.take();
    act(MouseAction::Release, menu());
    EXPECT_EQ(sink.take(), (Lines{"mouseUp menu - 0", "releaseOutside a - 0", "click menu - 0"}));
}

TEST_F(StageInput, MovesTellOnlyWhatThePointerLeftAndEntered) {
    struct Step {
        int over;  // an index of objects
        Lines events;
    };
    const Step steps[] = {
        {2, {"mouseMove a - 0", "rollOver a - 0 nobubble", "rollOver p - 0 nobubble", "mouseOver a - 0"}},
        // Siblings: the common parent neither rolls out nor over.
        {3,
         {"mouseMove b - 0", "mouseOut a b 0", "rollOut a b 0 nobubble", "rollOver b a 0 nobubble", "mouseOver b a 0"}},
        // Over the same object: the move only.
        {3, {"mouseMove b - 0"}},
        // Into another branch: out of b and p, over c.
        {4,
         {"mouseMove c - 0", "mouseOut b c 0", "rollOut b c 0 nobubble", "rollOut p c 0 nobubble",
          "rollOver c b 0 nobubble", "mouseOver c b 0"}},
    };
    for (const Step& s : steps) {
        act(MouseAction::Move, objects[s.over], 0);
        EXPECT_EQ(sink.take(), s.events);
    }
    // Off every object: the move goes to the stage; c rolls out; nothing
    // rolls over the stage.
    act(MouseAction::Move, nullptr, 0);
    EXPECT_EQ(sink.take(), (Lines{"mouseMove top - 0", "mouseOut c - 0", "rollOut c - 0 nobubble"}));
    // The frame loop's re-check over a: the rollover without a move.
    act(MouseAction::Recheck, a(), 0);
    EXPECT_EQ(sink.take(), (Lines{"rollOver a - 0 nobubble", "rollOver p - 0 nobubble", "mouseOver a - 0"}));
}

TEST_F(StageInput, ContentUpToVersion9RollsOverOutermostFirst) {
    act(MouseAction::Move, c(), 0, 9);
    sink.take();
    act(MouseAction::Move, a(), 0, 9);
    EXPECT_EQ(sink.take(), (Lines{"mouseMove a - 0", "mouseOut c a 0", "rollOut c a 0 nobubble",
                                  "rollOver p c 0 nobubble", "rollOver a c 0 nobubble", "mouseOver a c 0"}));
}

TEST_F(StageInput, ClickCounts) {
    // Counting clicks: two releases on a double-clicking object within
    // 500 ms make a click then a doubleClick.
    tap(a(), kCountClicks);
    sink.take();
    now += 300;
    act(MouseAction::Press, a(), kCountClicks);
    act(MouseAction::Release, a(), kCountClicks);
    EXPECT_EQ(sink.take(), (Lines{"mouseDown a - -1", "mouseUp a - 2", "doubleClick a - 2"}));
    // A move between the two makes the second a click.
    now += 1000;
    tap(c(), kCountClicks);
    now += 100;
    act(MouseAction::Move, c(), 0);
    sink.take();
    act(MouseAction::Press, c(), kCountClicks);
    act(MouseAction::Release, c(), kCountClicks);
    EXPECT_EQ(sink.take(), (Lines{"mouseDown c - -1", "mouseUp c - 0", "click c - 0"}));
    // A platform double-press on an object other than the last clicked
    // one counts 1.
    act(MouseAction::Press, b(), 2);
    EXPECT_EQ(sink.take(), (Lines{"mouseDown b - 1"}));
}

TEST_F(StageInput, TheStageHostGatesInput) {
    // Over nothing the pointer is over the stage's own object.
    enterPlayer(player, [&] { stage->mouseUp(5, 5, 1); });
    EXPECT_TRUE(sink.take().empty());  // a release without a press
    enterPlayer(player, [&] {
        stage->mouseMove(5, 5, PointerMove::Always);
        stage->mouseMove(5, 5, PointerMove::IfMoved);  // not moved: nothing
        stage->mouseDown(5, 5, 1);
        stage->mouseUp(5, 5, 1);
    });
    EXPECT_EQ(sink.take(), (Lines{"mouseMove top - 0", "mouseDown top - 1", "mouseUp top - 0"}));
    enterPlayer(player, [&] {
        player->lifecycle().pause();
        stage->mouseMove(7, 7, PointerMove::Always);
        stage->mouseDown(7, 7, 1);
        player->lifecycle().resume();
    });
    EXPECT_TRUE(sink.take().empty());
    // The first touch point acts as the mouse; a second one is ignored.
    enterPlayer(player, [&] {
        stage->touch(4, 9, 9, TouchPhase::Begin);
        stage->touch(5, 1, 1, TouchPhase::Begin);
        stage->touch(5, 1, 1, TouchPhase::End);
        stage->touch(4, 9, 9, TouchPhase::End);
    });
    EXPECT_EQ(sink.take(), (Lines{"mouseMove top - 0", "mouseDown top - 1", "mouseUp top - 0"}));
}

// A reset the player survives: the stage forgets the objects of the old
// content it remembered (the one under the pointer and the pressed one),
// so neither hears of the pointer again, although both are still alive.
TEST_F(StageInput, AResetForgetsTheObjectsUnderThePointerAndPressed) {
    act(MouseAction::Move, a(), 0);
    act(MouseAction::Press, a());
    sink.take();
    StageHost* saved = player->mainStageHost();
    setMainStageHost(player, stage);
    enterPlayer(player, [&] { player->reset(CorePlayer::ResetScope::Content); });
    setMainStageHost(player, saved);
    EXPECT_EQ(static_cast<DisplayObject*>(a())->node()->parent, static_cast<DisplayObject*>(p())->node())
        << "a is alive and still in p";
    act(MouseAction::Release, nullptr);
    act(MouseAction::Move, nullptr, 0);
    EXPECT_EQ(sink.take(), (Lines{"mouseUp top - 0", "mouseMove top - 0"}));
}

// A filter that takes presses and logs what it is asked.
class PressTaker final : public PointerInputFilter {
public:
    bool press(StageHost*, double x, double y) override {
        asked.push_back("press " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return true;
    }
    bool move(StageHost*, double x, double y) override {
        asked.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        return false;
    }
    Lines asked;
};

TEST_F(StageInput, InputFiltersSeeThePointerFirstAndMayTakeIt) {
    PressTaker first, second;
    stage->addInputFilter(&first);
    stage->addInputFilter(&second);
    enterPlayer(player, [&] {
        stage->mouseMove(5, 5, PointerMove::Always);
        stage->mouseDown(5, 5, 1);  // the first filter takes it
        stage->mouseUp(5, 5, 1);    // no press seen: nothing
    });
    EXPECT_EQ(first.asked, (Lines{"move 5,5", "press 5,5"}));
    EXPECT_EQ(second.asked, (Lines{"move 5,5"}));
    EXPECT_EQ(sink.take(), (Lines{"mouseMove top - 0"}));
    stage->removeInputFilter(&first);
    stage->removeInputFilter(&second);
    enterPlayer(player, [&] {
        stage->mouseDown(5, 5, 1);
        stage->mouseUp(5, 5, 1);
    });
    EXPECT_EQ(sink.take(), (Lines{"mouseDown top - 1", "mouseUp top - 0"}));
    EXPECT_EQ(first.asked.size(), 2u);
}

// A window that logs the pointer captures it is asked for and has a view
// of a set size.
class CapturingWindow final : public PlatformWindow {
public:
    PixelRect viewSize() override { return view; }
    void captureMouse() override { log.push_back("capture"); }
    void releaseMouse() override { log.push_back("release"); }
    Lines take() {
        Lines out;
        out.swap(log);
        return out;
    }
    PixelRect view;
    Lines log;
};

TEST_F(StageInput, APressHoldsThePointerUntilItsReleaseWhateverTakesTheRelease) {
    auto owned = std::make_unique<CapturingWindow>();
    CapturingWindow* window = owned.get();
    stage->setWindow(std::move(owned));
    enterPlayer(player, [&] {
        stage->mouseDown(5, 5, 1);
        stage->mouseUp(5, 5, 1);
    });
    EXPECT_EQ(window->take(), (Lines{"capture", "release"}));
    // A filter that takes the release must not leave the pointer held.
    PressTaker taker;
    enterPlayer(player, [&] { stage->mouseDown(5, 5, 1); });
    stage->addInputFilter(&taker);
    enterPlayer(player, [&] { stage->mouseUp(5, 5, 1); });
    stage->removeInputFilter(&taker);
    EXPECT_EQ(window->take(), (Lines{"capture", "release"}));
    // A finger that comes down or lifts gives up any capture; the first
    // finger's press takes it again.
    enterPlayer(player, [&] {
        ASSERT_TRUE(player->inputState().setInputMode(MultitouchMode::TouchPoint));
        stage->touch(4, 9, 9, TouchPhase::Begin);
        stage->touch(4, 10, 10, TouchPhase::Move);
        stage->touch(4, 10, 10, TouchPhase::End);
    });
    EXPECT_EQ(window->take(), (Lines{"release", "capture", "release", "release"}));
}

// The right and middle buttons hold the pointer too; the hold ends with the
// last button that is up.
TEST_F(StageInput, EveryButtonHeldKeepsThePointer) {
    auto owned = std::make_unique<CapturingWindow>();
    CapturingWindow* window = owned.get();
    stage->setWindow(std::move(owned));
    enterPlayer(player, [&] {
        stage->otherButtonDown(MouseButton::Right, 5, 5, 1);
        stage->otherButtonUp(MouseButton::Right, 5, 5, 1);
    });
    EXPECT_EQ(window->take(), (Lines{"capture", "release"}));
    enterPlayer(player, [&] {
        stage->mouseDown(5, 5, 1);
        stage->otherButtonDown(MouseButton::Middle, 5, 5, 1);
        stage->mouseUp(5, 5, 1);  // the middle button still holds it
    });
    EXPECT_EQ(window->take(), (Lines{"capture", "capture"}));
    enterPlayer(player, [&] { stage->otherButtonUp(MouseButton::Middle, 5, 5, 1); });
    EXPECT_EQ(window->take(), (Lines{"release"}));
}

TEST_F(StageInput, ADragFollowsThePointerOnlyInsideTheWindowsView) {
    auto owned = std::make_unique<CapturingWindow>();
    owned->view = {0, 0, 100, 80};
    stage->setWindow(std::move(owned));
    DisplayNode* node = nullptr;
    struct Step {
        double x, y;
        bool follows;
    } steps[] = {{50, 40, true}, {99, 79, true}, {100, 40, false}, {50, 80, false}, {-1, 40, false}, {10, 10, true}};
    enterPlayer(player, [&] {
        // A stage larger than the view: the view alone bounds the drag.
        list->setView(SRECT{0, 8000, 0, 6000}, SRECT{0, 400, 0, 300}, 0, 0);
        stage->startDrag(static_cast<DisplayObject*>(a()), DragAnchor::Centre, SRECT::empty());
        node = static_cast<DisplayObject*>(a())->node();
    });
    ASSERT_NE(node, nullptr);
    for (const Step& step : steps) {
        double beforeX = node->matrix.tx, beforeY = node->matrix.ty;
        enterPlayer(player, [&] { stage->mouseMove(step.x, step.y, PointerMove::Always); });
        bool moved = node->matrix.tx != beforeX || node->matrix.ty != beforeY;
        EXPECT_EQ(moved, step.follows) << step.x << "," << step.y;
    }
}

TEST_F(StageInput, KeysGoToTheStageAndAKeyUpNeedsItsKeyDown) {
    ZarvelKey key;
    key.key = 'q';
    bool prevented = true;
    enterPlayer(player, [&] {
        EXPECT_FALSE(stage->keyUp(key));  // no key-down before it
        stage->keyDown(key, &prevented);
        stage->keyUp(key);
    });
    EXPECT_FALSE(prevented);
    EXPECT_EQ(sink.take(), (Lines{"keyDown top 113", "keyUp top 113"}));
    EXPECT_EQ(stage->pendingKeyDowns(), 0);
    sink.preventKeys = true;
    enterPlayer(player, [&] { stage->keyDown(key, &prevented); });
    EXPECT_TRUE(prevented);
}

// The same decisions reaching script listeners as MouseEvents and
// KeyboardEvents: targets, related objects, click counts, and a keyDown
// whose listener prevents the default.
TEST_F(StageInput, OrientationEventsReachTheStageAndTheFirstMayBePrevented) {
    run("import zarvel.display.Sprite;\n"
        "import zarvel.events.*;\n"
        "var top:Sprite = Sprite.prototype.keep[0];\n"
        "var refuse:Boolean = true;\n"
        "function tell(e:StageOrientationEvent):void {\n"
        "    trace(e.type + ' ' + e.beforeOrientation + ' ' + e.afterOrientation + ' ' + e.cancelable + ' ' +\n"
        "          e.bubbles);\n"
        "    if (e.cancelable && refuse) e.preventDefault();\n"
        "    refuse = false;\n"
        "}\n"
        "top.addEventListener('orientationChanging', tell);\n"
        "top.addEventListener('orientationChange', tell);\n");
    stage->setEventSink(scriptInputEvents());
    bool first = true, second = false;
    enterPlayer(player, [&] {
        first = stage->dispatchOrientationChanging(kPlayerStrDefault, kPlayerStrRotatedLeft);
        second = stage->dispatchOrientationChanging(kPlayerStrDefault, kPlayerStrRotatedLeft);
        stage->setOrientation("rotatedLeft");
        stage->setOrientation("rotatedLeft");  // no change: nothing
    });
    EXPECT_FALSE(first) << "the listener prevented it";
    EXPECT_TRUE(second);
    EXPECT_EQ(trace(), (Lines{"orientationChanging default rotatedLeft true false",
                              "orientationChanging default rotatedLeft true false",
                              "window: orientation rotatedLeft",
                              "orientationChange default rotatedLeft false false"}));
}

TEST_F(StageInput, ScriptListenersHearTheEvents) {
    run("import zarvel.display.Sprite;\n"
        "import zarvel.events.*;\n"
        "var keep:Array = Sprite.prototype.keep;\n"
        "function tell(e:MouseEvent):void {\n"
        "    trace(e.type + ' ' + e.currentTarget.name + ' ' + e.target.name + ' ' +\n"
        "          (e.relatedObject ? e.relatedObject.name : '-') + ' ' + e.clickCount + ' ' + e.bubbles);\n"
        "}\n"
        "for each (var t:String in ['mouseMove', 'rollOver', 'mouseOver', 'mouseDown', 'mouseUp', 'click',\n"
        "                           'mouseOut', 'rollOut']) {\n"
        "    keep[1].addEventListener(t, tell);\n"
        "    keep[4].addEventListener(t, tell);\n"
        "}\n"
        "keep[0].addEventListener('keyDown', function(e:KeyboardEvent):void {\n"
        "    trace(e.type + ' ' + e.charCode + ' ' + e.keyCode); e.preventDefault();\n"
        "});\n");
    InputEventSink* script = scriptInputEvents();
    tap(a(), 1, script);
    act(MouseAction::Move, c(), 0, 16, script);
    // p hears a's bubbling events and its own rollOver; c its own.
    EXPECT_EQ(trace(), (Lines{"mouseMove p a - 0 true", "rollOver p p - 0 false", "mouseOver p a - 0 true",
                              "mouseDown p a - 1 true", "mouseUp p a - 1 true", "click p a - 1 true",
                              "mouseMove c c - 0 true", "mouseOut p a c 0 true", "rollOut p p c 0 false",
                              "rollOver c c a 0 false", "mouseOver c c a 0 true"}));
    stage->setEventSink(script);
    ZarvelKey key;
    key.key = 'q';
    bool prevented = false;
    enterPlayer(player, [&] { stage->keyDown(key, &prevented); });
    EXPECT_TRUE(prevented);
    EXPECT_EQ(trace(), (Lines{"keyDown 113 81"}));
}

}  // namespace
}  // namespace tuvo
