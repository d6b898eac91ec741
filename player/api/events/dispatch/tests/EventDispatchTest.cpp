// The event core run by compiled programs in a headless player: event
// objects, the listener registry (priorities, duplicates, phases, weak
// listeners) and dispatch on a dispatcher outside the display tree. Orders
// are those of the DOM event flow, which the display-tree tests check
// against jsdom.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Launches a host for each test and keeps its player at hand for the tests that run the collector
// themselves between two programs.
class EventCore : public testing::LaunchedHost {
protected:
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        player = host->player();
    }
    void TearDown() override {
        testing::LaunchedHost::TearDown();
        // The host is taken down first, so the heap is checked after the player has gone; any
        // answer but zero fails the test that has just run.
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // Puts the import in front, so that the programs can name the event classes directly. It takes
    // up a line of its own, which moves the program's own lines down by one.
    Lines run(const std::string& source) { return testing::LaunchedHost::run("import zarvel.events.*;\n" + source); }

    CorePlayer* player = nullptr;
};

// A new event already reads phase 2 with null targets. preventDefault takes effect only on a
// cancelable event, so the first check gives false and the second true.
TEST_F(EventCore, EventObjectBeforeAndAfterDispatch) {
    // The first dispatch passes the very object on, hence seen === e. Once e has a target, the
    // next dispatch sends a copy with the same type and bubbling but its own target. A copy made
    // by hand starts with a null target again. The error message for a null type is the bare id,
    // and formatToString without property names gives just the class name in brackets.
    EXPECT_EQ(run("var e:Event = new Event('added', true, false);\n"
                  "trace(e.eventPhase + ' ' + e.target + ' ' + e.currentTarget + ' ' + e);\n"
                  "e.preventDefault(); trace(e.isDefaultPrevented());\n"
                  "var c:Event = new Event('x', false, true); c.preventDefault(); trace(c.isDefaultPrevented());\n"
                  "var d:EventDispatcher = new EventDispatcher();\n"
                  "var seen:Event;\n"
                  "d.addEventListener('added', function(ev:Event):void { seen = ev; });\n"
                  "d.dispatchEvent(e);\n"
                  "trace((seen === e) + ' ' + (e.target === d) + ' ' + e.eventPhase);\n"
                  "d.dispatchEvent(e);\n"  // already dispatched: a clone goes out
                  "trace((seen !== e) + ' ' + seen.type + ' ' + seen.bubbles + ' ' + (seen.target === d));\n"
                  "var k:Event = e.clone(); trace(k.target + ' ' + k.eventPhase + ' ' + k.bubbles);\n"
                  "e.stopImmediatePropagation(); trace(e.toString());\n"
                  "try { new Event(null); } catch (err:TypeError) { trace(err.errorID + ' ' + err.message); }\n"
                  "trace(EventPhase.CAPTURING_PHASE + ' ' + EventPhase.AT_TARGET + ' ' + EventPhase.BUBBLING_PHASE);\n"
                  "trace(Event.FULLSCREEN + ' ' + Event.CONTEXT3D_CREATE + ' ' + Event.HTML_DOM_INITIALIZE + ' ' +\n"
                  "      Event.TEXT_INTERACTION_MODE_CHANGE + ' ' + Event.ADDED_TO_STAGE);\n"
                  "trace(e.formatToString('Only') + ' ' + e.formatToString('N', 'type'));\n"),
              (Lines{"2 null null [Event type=\"added\" bubbles=true cancelable=false eventPhase=2]",
                     "false",
                     "true",
                     "true true 2",
                     "true added true true",
                     "null 2 true",
                     "[Event type=\"added\" bubbles=true cancelable=false eventPhase=2]",
                     "2007 Error #2007",
                     "1 2 3",
                     "fullScreen context3DCreate htmlDOMInitialize textInteractionModeChange addedToStage",
                     "[Only] [N type=\"added\"]"}));
}

// Higher priorities run first, and equal ones in the order of registration. Adding a again at
// priority 5 neither moves nor doubles it, so it stays at 0 ahead of z, and the order is b (7), a,
// z (0), c (-2).
TEST_F(EventCore, PrioritiesDuplicatesAndPhases) {
    // The capture registration of a is separate: it does not run when the dispatcher is itself the
    // target, and removing a without the capture flag leaves it in place. Removing it twice is
    // harmless, as the second call finds nothing. hasEventListener turns false only when the
    // listeners of both phases are gone. A null type or a null listener throws 2007.
    EXPECT_EQ(run("var d:EventDispatcher = new EventDispatcher();\n"
                  "function tag(name:String):Function { return function(e:Event):void { trace(name); }; }\n"
                  "var a:Function = tag('a'), b:Function = tag('b'), c:Function = tag('c'), z:Function = tag('z');\n"
                  "d.addEventListener('go', a);\n"
                  "d.addEventListener('go', a, false, 5);\n"  // ignored: first registration stands
                  "d.addEventListener('go', b, false, 7);\n"
                  "d.addEventListener('go', c, false, -2);\n"
                  "d.addEventListener('go', z);\n"
                  "d.addEventListener('go', a, true);\n"  // capture: a second registration
                  "d.dispatchEvent(new Event('go'));\n"
                  "trace('--');\n"
                  "d.removeEventListener('go', a);\n"
                  "trace(d.hasEventListener('go') + ' ' + d.willTrigger('go') + ' ' + d.hasEventListener('other'));\n"
                  "d.dispatchEvent(new Event('go'));\n"
                  "trace('--');\n"
                  "d.removeEventListener('go', a, true);\n"
                  "d.removeEventListener('go', a, true);\n"
                  "d.removeEventListener('go', b); d.removeEventListener('go', c); d.removeEventListener('go', z);\n"
                  "trace(d.hasEventListener('go'));\n"
                  "try { d.addEventListener(null, a); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { d.addEventListener('go', null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { d.hasEventListener(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"b", "a", "z", "c", "--", "true true false", "b", "z", "c", "--", "false", "2007", "2007",
                     "2007"}));
}

// stopPropagation lets the other listeners of the same dispatcher run, while
// stopImmediatePropagation ends the pass at once. In 'stop' mode both listeners therefore trace,
// in 'now' mode only the one with priority 1.
TEST_F(EventCore, StopFlagsAndCancelableDefaults) {
    // Both dispatches run before their answers are joined and traced, so the listeners' lines come
    // ahead of "false true". The answer is false only for the cancelable event, because
    // preventDefault has no effect on the other one.
    EXPECT_EQ(run("var d:EventDispatcher = new EventDispatcher();\n"
                  "var mode:String;\n"
                  "d.addEventListener('go', function(e:Event):void {\n"
                  "    trace('first ' + mode);\n"
                  "    if (mode == 'stop') e.stopPropagation();\n"
                  "    if (mode == 'now') e.stopImmediatePropagation();\n"
                  "    e.preventDefault();\n"
                  "}, false, 1);\n"
                  "d.addEventListener('go', function(e:Event):void { trace('second ' + mode); });\n"
                  "for each (mode in ['stop', 'now']) {\n"
                  "    trace(d.dispatchEvent(new Event('go', false, true)) + ' ' + d.dispatchEvent(new Event('go')));\n"
                  "}\n"),
              (Lines{"first stop", "second stop", "first stop", "second stop", "false true", "first now",
                     "first now", "false true"}));
}

// Listeners are copied one priority at a time when the pass reaches them, not all at the start.
TEST_F(EventCore, ListenersChangingTheRegistryDuringDispatch) {
    // Added during the pass: called when its priority is below the one being
    // handled; a listener removed during the pass still runs in it.
    EXPECT_EQ(run("var d:EventDispatcher = new EventDispatcher();\n"
                  "function late(e:Event):void { trace('late'); }\n"
                  "function same(e:Event):void { trace('same'); }\n"
                  "function gone(e:Event):void { trace('gone'); }\n"
                  "d.addEventListener('go', function(e:Event):void {\n"
                  "    trace('one');\n"
                  "    d.addEventListener('go', late, false, -1);\n"
                  "    d.addEventListener('go', same, false, 0);\n"
                  "    d.removeEventListener('go', gone);\n"
                  "});\n"
                  "d.addEventListener('go', gone);\n"
                  "d.dispatchEvent(new Event('go'));\n"
                  "trace('--');\n"
                  "d.dispatchEvent(new Event('go'));\n"),
              (Lines{"one", "gone", "late", "--", "one", "same", "late"}));
}

// Each mention of p.hit stands for the same method on the same receiver, so the second add is a
// duplicate and a later mention is enough to remove the listener. q.hit shares the method but not
// the receiver and stays registered, which leaves "hit q" alone in the second dispatch.
TEST_F(EventCore, MethodClosuresCompareByMethodAndReceiver) {
    EXPECT_EQ(run("class Counter { public var name:String; public function Counter(n:String) { name = n; }\n"
                  "    public function hit(e:Event):void { trace('hit ' + name); } }\n"
                  "var p:Counter = new Counter('p'), q:Counter = new Counter('q');\n"
                  "var d:EventDispatcher = new EventDispatcher();\n"
                  "d.addEventListener('go', p.hit); d.addEventListener('go', p.hit); d.addEventListener('go', q.hit);\n"
                  "d.dispatchEvent(new Event('go'));\n"
                  "d.removeEventListener('go', p.hit);\n"
                  "d.dispatchEvent(new Event('go'));\n"),
              (Lines{"hit p", "hit q", "hit q"}));
}

// Each listener call has its own catch frame, so an error ends that call and not the pass. Nobody
// prevented the default, so dispatchEvent still answers true.
TEST_F(EventCore, ThrowingListenerIsReportedAndTheNextOneRuns) {
    Lines out = run("var d:EventDispatcher = new EventDispatcher();\n"
                    "d.addEventListener('go', function(e:Event):void { trace('before'); throw new Error('boom'); }, false, 1);\n"
                    "d.addEventListener('go', function(e:Event):void { trace('after'); });\n"
                    "trace(d.dispatchEvent(new Event('go')));\n");
    // The checks below index four lines, so a different number has to end the test here.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "before");
    // Only the message is looked for, so the wording of the report around it may change without
    // breaking this test.
    EXPECT_NE(out[1].find("boom"), std::string::npos);
    EXPECT_EQ(out[2], "after");
    EXPECT_EQ(out[3], "true");
}

// A dispatcher built around another object presents that object as both target and currentTarget,
// although the listeners are registered on d. The event bubbles, but outside the display tree
// there is no parent to visit, so the phase stays 2.
TEST_F(EventCore, ExternalTargetNamesTheEvents) {
    EXPECT_EQ(run("var owner:Object = new EventDispatcher();\n"
                  "var d:EventDispatcher = new EventDispatcher(owner as IEventDispatcher);\n"
                  "d.addEventListener('go', function(e:Event):void {\n"
                  "    trace((e.target === owner) + ' ' + (e.currentTarget === owner) + ' ' + e.eventPhase); });\n"
                  "d.dispatchEvent(new Event('go', true));\n"
                  "trace(d.toString());\n"),
              (Lines{"true true 2", "[object EventDispatcher]"}));
}

TEST_F(EventCore, WeakListenersLeaveAfterACollection) {
    // The weak listeners are held by an array until the first dispatch is
    // over: a collection may finish during this run (marking is paced by
    // the clock), and the dispatcher alone must not keep them.
    EXPECT_EQ(run("var d:EventDispatcher = new EventDispatcher();\n"
                  "var counter:Object = {n: 0};\n"
                  "var hold:Array = [];\n"
                  "function weakOne():void {\n"
                  "    var f:Function = function(e:Event):void { counter.n++; };\n"
                  "    hold.push(f);\n"
                  "    d.addEventListener('go', f, false, 0, true);\n"
                  "}\n"
                  "for (var i:int = 0; i < 50; ++i) weakOne();\n"
                  "var kept:Function = function(e:Event):void { trace('strong'); };\n"
                  "d.addEventListener('go', kept, false, -1, true);\n"
                  "d.dispatchEvent(new Event('go'));\n"
                  "trace(counter.n);\n"
                  "hold = null;\n"
                  "EventDispatcher.prototype.probe = d;\n"
                  "EventDispatcher.prototype.counter = counter;\n"),
              (Lines{"strong", "50"}));
    // Other work first, so that few stale words of the registering calls are
    // left where the collector scans conservatively.
    run("var junk:Array = []; for (var i:int = 0; i < 64; ++i) junk.push(function():void {});\n");
    // By now hold is null, and the prototype properties carry only the dispatcher and the counter
    // from one program to the next. The weak functions should therefore have nothing left that
    // keeps them.
    enterPlayer(player, [&] {
        player->collector()->collect();
        player->collector()->collect();
    });
    // The counter goes back to zero first, so that it counts only the functions that outlived the
    // collections. The kept function was registered weakly too, and it must still answer because
    // its list entry is not its only holder.
    Lines out = run("var d:EventDispatcher = EventDispatcher.prototype.probe;\n"
                    "var counter:Object = EventDispatcher.prototype.counter;\n"
                    "counter.n = 0;\n"
                    "d.dispatchEvent(new Event('go'));\n"
                    "trace(counter.n);\n");
    // Both lines must be there before the second is read as a number.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "strong");
    // A stray word on the scanned stack may keep one alive; the rest are gone.
    EXPECT_LT(std::stoi(out[1]), 10);
}

// A listener may keep the event it was given: after the dispatch and after
// collections the event still reads as it did.
TEST_F(EventCore, AnEventAListenerKeptOutlivesItsDispatch) {
    // The event is stored on a prototype, which outlives this program. The empty result also shows
    // that no error was reported while the listener ran.
    EXPECT_EQ(run("var d:EventDispatcher = new EventDispatcher();\n"
                  "d.addEventListener('go', function(e:Event):void { EventDispatcher.prototype.kept = e; });\n"
                  "d.dispatchEvent(new ProgressEvent('go', true, true, 3, 9));\n"
                  "EventDispatcher.prototype.source = d;\n"),
              Lines{});
    // The dispatch is over and its stack is gone, so the event now has to live through the
    // reference the listener stored.
    enterPlayer(player, [&] {
        player->collector()->collect();
        player->collector()->collect();
    });
    // Type, flags, phase and both byte counts must read as they did in the listener, and the
    // target must still be the dispatcher itself. trace joins its three arguments with blanks, so
    // all this is one line.
    EXPECT_EQ(run("var e:ProgressEvent = EventDispatcher.prototype.kept;\n"
                  "trace(e, e.target == EventDispatcher.prototype.source, e.currentTarget == e.target);\n"),
              (Lines{"[ProgressEvent type=\"go\" bubbles=true cancelable=true eventPhase=2 bytesLoaded=3 bytesTotal=9] "
                     "true true"}));
}

}  // namespace
}  // namespace tuvo
