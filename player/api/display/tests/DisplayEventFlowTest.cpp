// Display objects in a headless player: the capture, target and bubble
// flow over a tree of Sprites, compared case by case with the DOM event
// flow that jsdom runs in node on the same tree; the tree events of the
// container operations; the dispatch depth limit; positions in pixels over
// twips.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class DisplayEvents : public testing::DisplayTestHost {};

// Lines printed by node running a program with jsdom; empty when jsdom is
// missing.
Lines runJsdom(const std::string& program) {
    char path[] = "/tmp/tuvo-jsdom-XXXXXX.js";
    int fd = mkstemps(path, 3);
    if (fd < 0)
        return {};
    FILE* f = fdopen(fd, "w");
    std::fputs(program.c_str(), f);
    std::fclose(f);
    std::string command = "NODE_PATH=\"$(npm root -g 2>/dev/null)\" node " + std::string(path) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    pclose(pipe);
    std::remove(path);
    Lines lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a node run of several cases, each ended by a "--" line;
// none when the run did not end so (jsdom is missing).
std::vector<Lines> casesOf(const Lines& lines) {
    if (lines.empty() || lines.back() != "--")
        return {};
    std::vector<Lines> cases(1);
    for (const std::string& line : lines) {
        if (line == "--")
            cases.emplace_back();
        else
            cases.back().push_back(line);
    }
    cases.pop_back();
    return cases;
}

// A listener body both languages accept: it traces the object, the
// listener's tag and the phase, and stops the flow where the case says.
std::string logFunction(const std::string& stopAt, const std::string& stopTag, const std::string& stopKind) {
    return "function log(n, tag, e) {\n"
           "    say(n + ' ' + tag + ' ' + e.eventPhase);\n"
           "    if (n == '" + stopAt + "' && tag == '" + stopTag + "') {\n"
           "        if ('" + stopKind + "' == 'propagation') e.stopPropagation();\n"
           "        if ('" + stopKind + "' == 'immediate') e.stopImmediatePropagation();\n"
           "    }\n"
           "}\n"
           // Capture listeners on the ancestors only: at the target the two
           // models differ (the DOM calls the target's capture listeners,
           // this one does not).
           "function hook(o, name, capture) {\n"
           "    if (capture) o.addEventListener('ping', function(e) { log(name, 'capture', e); }, true);\n"
           "    o.addEventListener('ping', function(e) { log(name, 'first', e); });\n"
           "    o.addEventListener('ping', function(e) { log(name, 'second', e); });\n"
           "}\n";
}

struct FlowCase {
    bool bubbles;
    const char* stopAt;
    const char* stopTag;
    const char* stopKind;
};

TEST_F(DisplayEvents, FlowMatchesTheDomEventModel) {
    const FlowCase cases[] = {
        {true, "", "", ""},
        {false, "", "", ""},
        {true, "root", "capture", "propagation"},
        {true, "a", "capture", "immediate"},
        {true, "b", "first", "propagation"},
        {true, "b", "first", "immediate"},
        {true, "a", "first", "propagation"},
        {true, "a", "first", "immediate"},
        {false, "a", "capture", "propagation"},
    };
    // One node run for every case (loading jsdom takes seconds), the cases
    // apart by "--" lines.
    std::string js = "const { JSDOM } = require('jsdom');\n"
                     "const window = new JSDOM('').window, document = window.document;\n"
                     "function say(s) { console.log(s); }\n";
    std::vector<Lines> ours;
    for (const FlowCase& c : cases) {
        std::string log = logFunction(c.stopAt, c.stopTag, c.stopKind);
        std::string bubbles = c.bubbles ? "true" : "false";
        ours.push_back(run("function say(s) { trace(s); }\n" + log +
                           "var root = new Sprite(), a = new Sprite(), b = new Sprite();\n"
                           "root.addChild(a); a.addChild(b);\n"
                           "hook(root, 'root', true); hook(a, 'a', true); hook(b, 'b', false);\n"
                           "b.dispatchEvent(new Event('ping', " + bubbles + "));\n"));
        js += "(function() {\n" + log +
              "const root = document.createElement('div'), a = document.createElement('div'),\n"
              "    b = document.createElement('div');\n"
              "root.appendChild(a); a.appendChild(b);\n"
              "hook(root, 'root', true); hook(a, 'a', true); hook(b, 'b', false);\n"
              "b.dispatchEvent(new window.Event('ping', { bubbles: " + bubbles + " }));\n"
              "say('--');\n"
              "})();\n";
    }
    std::vector<Lines> domCases = casesOf(runJsdom(js));
    if (domCases.empty())
        FAIL() << "jsdom gave no result: is it installed under `npm root -g` (run scripts/install-deps)";
    ASSERT_EQ(domCases.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_FALSE(ours[i].empty());
        EXPECT_EQ(ours[i], domCases[i]) << "bubbles " << cases[i].bubbles << ", stop at " << cases[i].stopAt << " "
                                        << cases[i].stopTag << " " << cases[i].stopKind;
    }
}

TEST_F(DisplayEvents, ContainerOperationsSendTheirTreeEvents) {
    EXPECT_EQ(run("var p:Sprite = new Sprite(), q:Sprite = new Sprite(), c:Sprite = new Sprite();\n"
                  "p.name = 'p'; q.name = 'q'; c.name = 'c';\n"
                  "for each (var o:Sprite in [p, q, c]) for each (var t:String in ['added', 'removed'])\n"
                  "    o.addEventListener(t, function(e:Event):void {\n"
                  "        trace(e.type + ' ' + e.target.name + ' at ' + e.currentTarget.name + ' ' + e.eventPhase); });\n"
                  "trace(p.addChild(c) == c);\n"
                  "trace(c.parent.name + ' ' + p.numChildren + ' ' + p.contains(c) + ' ' + p.getChildIndex(c));\n"
                  "q.addChild(c);\n"
                  "trace(c.parent.name + ' ' + p.numChildren + ' ' + (q.getChildAt(0) == c) + ' ' + (q.getChildByName('c') == c));\n"
                  "q.removeChildAt(0);\n"
                  "trace(c.parent);\n"
                  "try { p.removeChild(c); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { p.addChild(p); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { p.addChild(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { p.addChildAt(c, 5); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "try { p.getChildAt(0); } catch (e:RangeError) { trace(e.errorID); }\n"),
              (Lines{"added c at c 2", "added c at p 3", "true", "p 1 true 0", "removed c at c 2",
                     "removed c at p 3", "added c at c 2", "added c at q 3", "q 0 true true", "removed c at c 2",
                     "removed c at q 3", "null", "2025", "2024", "2007", "2006", "2006"}));
}

TEST_F(DisplayEvents, AChildMadeAnAncestorByItsRemovedListenerStaysWithItsParent) {
    EXPECT_EQ(run("var p:Sprite = new Sprite(), c:Sprite = new Sprite(), other:Sprite = new Sprite();\n"
                  "p.name = 'p';\n"
                  "p.addChild(c);\n"
                  "c.addEventListener('removed', function(e:Event):void { trace('removed sent'); c.addChild(other); });\n"
                  "try { other.addChild(c); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(c.parent.name + ' ' + (other.parent == c));\n"),
              (Lines{"removed sent", "2150", "p true"}));
}

TEST_F(DisplayEvents, NestedDispatchStopsAtTheDepthLimitOnce) {
    EXPECT_EQ(run("var s:Sprite = new Sprite();\n"
                  "var depth:int = 0, errors:int = 0;\n"
                  "s.addEventListener('deep', function(e:Event):void {\n"
                  "    depth++;\n"
                  "    try { s.dispatchEvent(new Event('deep')); }\n"
                  "    catch (err:Error) { errors++; trace(err.errorID + ' at ' + depth); }\n"
                  "});\n"
                  "s.dispatchEvent(new Event('deep'));\n"
                  "trace(depth + ' ' + errors);\n"
                  "depth = 0;\n"
                  "s.dispatchEvent(new Event('deep'));\n"  // the limit holds again after the unwinding
                  "trace(depth + ' ' + errors);\n"),
              (Lines{"2094 at 256", "256 1", "2094 at 256", "256 2"}));
}

// The tree events of insertions and removals on the stage, under listener
// layouts that leave nobody, the target alone, or objects above it to
// hear them (capture listeners above, bubbling listeners, a listener that
// adds another above it during the dispatch), compared with the DOM flow:
// jsdom appends and removes the same tree and dispatches the same events
// ("added" and "removed" bubble; the stage events go to each node of the
// subtree, parents first, and do not). Each case takes its listeners away
// at its end, so that the next starts from none.
TEST_F(DisplayEvents, TreeEventsReachTheListenersTheDomModelReaches) {
    const char* const cases[] = {
        "var a = make('a'), b = make('b');\n"
        "addChild(top, a); addChild(a, b); removeChild(top, a);\n",
        "var a = make('a'), b = make('b');\n"
        "hook(top, 'added', true);\n"
        "addChild(top, a); addChild(a, b);\n",
        "var a = make('a'), b = make('b');\n"
        "hook(a, 'addedToStage', false); hook(top, 'addedToStage', false);\n"
        "addChild(top, a); addChild(a, b);\n",
        "var a = make('a'), b = make('b');\n"
        "hook(top, 'addedToStage', true); hook(b, 'addedToStage', false);\n"
        "addChild(a, b); addChild(top, a);\n",
        "var a = make('a'), b = make('b'), late = null;\n"
        "var first = function(e) {\n"
        "    say('b first ' + e.eventPhase);\n"
        "    if (!late) {\n"
        "        late = function(e) { say('a late ' + e.eventPhase + ' ' + e.target.name); };\n"
        "        a.addEventListener('added', late); hooks.push([a, 'added', late, false]);\n"
        "    }\n"
        "};\n"
        "b.addEventListener('added', first); hooks.push([b, 'added', first, false]);\n"
        "addChild(top, a); addChild(a, b);\n",
        "var a = make('a'), b = make('b');\n"
        "hook(top, 'removedFromStage', true); hook(a, 'removed', false); hook(b, 'removedFromStage', false);\n"
        "addChild(top, a); addChild(a, b); removeChild(a, b); addChild(a, b); removeChild(top, a);\n",
    };
    // Both languages: the listeners log the object, the type, the phase and
    // the target, and are remembered to be taken away.
    const std::string common =
        "var hooks = [];\n"
        "function hook(o, type, capture) {\n"
        "    var f = function(e) { say(o.name + ' ' + type + (capture ? ' capture ' : ' ') + e.eventPhase +\n"
        "                              ' ' + e.target.name); };\n"
        "    o.addEventListener(type, f, capture); hooks.push([o, type, f, capture]);\n"
        "}\n"
        "function unhookAll() {\n"
        "    for (var i = 0; i < hooks.length; ++i) hooks[i][0].removeEventListener(hooks[i][1], hooks[i][2], hooks[i][3]);\n"
        "}\n";
    const std::string as3 = "function say(s) { trace(s); }\n"
                            "function make(n) { var s = new Sprite(); s.name = n; return s; }\n"
                            "function addChild(p, c) { p.addChild(c); }\n"
                            "function removeChild(p, c) { p.removeChild(c); }\n"
                            "var base = Sprite.prototype.keep[0];\n";
    std::string js = "const { JSDOM } = require('jsdom');\n"
                     "const window = new JSDOM('').window, document = window.document;\n"
                     "function say(s) { console.log(s); }\n"
                     "function make(n) { var d = document.createElement('div'); d.name = n; return d; }\n"
                     "function stageEvent(c, type) {\n"
                     "    if (!document.body.contains(c)) return;\n"
                     "    for (const n of [c, ...c.querySelectorAll('*')]) n.dispatchEvent(new window.Event(type));\n"
                     "}\n"
                     "function addChild(p, c) {\n"
                     "    p.appendChild(c); c.dispatchEvent(new window.Event('added', { bubbles: true }));\n"
                     "    stageEvent(c, 'addedToStage');\n"
                     "}\n"
                     "function removeChild(p, c) {\n"
                     "    c.dispatchEvent(new window.Event('removed', { bubbles: true }));\n"
                     "    stageEvent(c, 'removedFromStage'); p.removeChild(c);\n"
                     "}\n"
                     "var base = document.body; base.name = 'stage';\n";
    run("var root:Sprite = new Sprite(); root.name = 'root'; Sprite.prototype.keep = [root];\n");
    makeStage();
    std::vector<Lines> ours;
    for (const char* c : cases) {
        std::string body = "var top = make('top'); addChild(base, top);\n" + common + c +
                           "unhookAll(); removeChild(base, top);\n";
        ours.push_back(run(as3 + body));
        js += "(function() {\n" + body + "say('--');\n})();\n";
    }
    std::vector<Lines> domCases = casesOf(runJsdom(js));
    if (domCases.empty())
        FAIL() << "jsdom gave no result: is it installed under `npm root -g` (run scripts/install-deps)";
    ASSERT_EQ(domCases.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], domCases[i]) << cases[i];
}

TEST_F(DisplayEvents, PositionsArePixelsOverTwips) {
    // Pixels times 20, rounded to nearest with ties to even, saturated; NaN
    // counts as 0.
    EXPECT_EQ(run("var s:Sprite = new Sprite();\n"
                  "for each (var v:Number in [1.234, 0.025, 0.075, -3.3, NaN, 1e12, -1e12]) {\n"
                  "    s.x = v; s.y = -v; trace(s.x + ' ' + s.y);\n"
                  "}\n"
                  "s.visible = false; trace(s.visible);\n"),
              (Lines{"1.25 -1.25", "0 0", "0.1 -0.1", "-3.3 3.3", "0 0", "53687091.15 -53687091.15",
                     "-53687091.15 53687091.15", "false"}));
}

TEST_F(DisplayEvents, FrameBroadcastsReachOnlyTheRegisteredObjects) {
    auto broadcast = [&](FrameBroadcast kind) {
        enterPlayer(player, [&] {
            if (FrameBroadcastLists* lists = FrameBroadcastLists::of(player->displayList()))
                lists->broadcast(kind);
        });
        return static_cast<PlatformPlayer*>(player)->linuxPlatform().takeTrace();
    };
    auto count = [&](FrameBroadcast kind) {
        FrameBroadcastLists* lists = FrameBroadcastLists::of(player->displayList());
        return lists ? lists->count(kind) : 0u;
    };
    run("var a:Sprite = new Sprite(), b:Sprite = new Sprite(), quiet:Sprite = new Sprite();\n"
        "a.name = 'a'; b.name = 'b';\n"
        "function tell(e:Event):void { trace(e.type + ' ' + e.currentTarget.name + ' ' + e.eventPhase); }\n"
        "a.addEventListener(Event.ENTER_FRAME, tell);\n"
        "a.addEventListener(Event.EXIT_FRAME, tell);\n"
        "b.addEventListener(Event.ENTER_FRAME, tell);\n"
        "b.addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace('second'); });\n"
        "new EventDispatcher().addEventListener(Event.ENTER_FRAME, tell);\n"  // no display object: no list
        "Sprite.prototype.keep = [a, b];\n"
        "Sprite.prototype.tell = tell;\n");
    EXPECT_EQ(count(FrameBroadcast::EnterFrame), 2u);
    EXPECT_EQ(broadcast(FrameBroadcast::EnterFrame), (Lines{"enterFrame a 2", "enterFrame b 2", "second"}));
    EXPECT_EQ(broadcast(FrameBroadcast::ExitFrame), (Lines{"exitFrame a 2"}));
    // a loses its only enterFrame listener and leaves the list; b keeps one
    // of its two and stays.
    run("var keep:Array = Sprite.prototype.keep, tell:Function = Sprite.prototype.tell;\n"
        "keep[0].removeEventListener(Event.ENTER_FRAME, tell);\n"
        "keep[1].removeEventListener(Event.ENTER_FRAME, tell);\n"
        "keep[0].removeEventListener(Event.ENTER_FRAME, tell);\n");
    EXPECT_EQ(count(FrameBroadcast::EnterFrame), 1u);
    EXPECT_EQ(broadcast(FrameBroadcast::EnterFrame), (Lines{"second"}));
}

TEST_F(DisplayEvents, ACollectedWeakListenerTakesItsObjectOffTheBroadcastList) {
    run("var holder:Array = [];\n"
        "function register():void {\n"
        "    for (var i:int = 0; i < 20; ++i) {\n"
        "        var s:Sprite = new Sprite();\n"
        "        s.addEventListener(Event.ENTER_FRAME, function(e:Event):void {}, false, 0, true);\n"
        "        holder.push(s);\n"
        "    }\n"
        "}\n"
        "register();\n"
        "Sprite.prototype.holder = holder;\n");
    auto count = [&] {
        FrameBroadcastLists* lists = FrameBroadcastLists::of(player->displayList());
        return lists ? lists->count(FrameBroadcast::EnterFrame) : 0u;
    };
    EXPECT_EQ(count(), 20u);
    run("var junk:Array = []; for (var i:int = 0; i < 64; ++i) junk.push(function():void {});\n");
    enterPlayer(player, [&] {
        player->collector()->collect();
        player->collector()->collect();
        // The next fetch of each list prunes it; the objects live on (the
        // array holds them) but leave the list with their last listener.
        FrameBroadcastLists::of(player->displayList())->broadcast(FrameBroadcast::EnterFrame);
    });
    // A stray word on the scanned stack may keep a listener alive.
    EXPECT_LT(count(), 4u);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST_F(DisplayEvents, DispatchEventAnswersTrueWhileScriptDispatchIsStopped) {
    run("var s:Sprite = new Sprite();\n"
        "s.addEventListener('x', function(e:Event):void { trace('heard'); e.preventDefault(); });\n"
        "Sprite.prototype.keep = [s];\n");
    player->contentError().raise();
    Lines stopped = run("trace(Sprite.prototype.keep[0].dispatchEvent(new Event('x', false, true)));\n");
    player->contentError().clear();
    EXPECT_EQ(stopped, Lines{"true"});
    EXPECT_EQ(run("trace(Sprite.prototype.keep[0].dispatchEvent(new Event('x', false, true)));\n"),
              (Lines{"heard", "false"}));
}

}  // namespace
}  // namespace tuvo
