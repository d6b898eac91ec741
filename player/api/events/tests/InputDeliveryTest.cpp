// Input handed to script: key codes of key records; pointer, key and text
// events delivered by the entry points the player core calls, on trees of
// Sprites made by script (local points, phases, default prevention, targets
// that take no input); the Mouse and Keyboard classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/api/display/tests/DisplayTestHost.h"
#include "player/api/events/InputDelivery.h"
#include "player/api/events/TextEventObject.h"
#include "player/core/KeyCodes.h"
#include "player/core/ZarvelKey.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Follows input from a native record to the script listener that hears it. Key records built by
// two small helpers are translated by keyCodeOf(), which needs no running script. The delivery
// tests first run a script that makes objects, adds tracing listeners and stores the objects in
// Sprite.prototype.keep; only then can kept() fetch them by index for a dispatch call inside the
// player. A dispatch returns whether a listener prevented the default, while an optional out flag
// tells whether an event was dispatched at all. Further tests stay in script, or compare the
// native key codes with the Keyboard class.
ZarvelKey character(int32_t c, bool keypad = false) {
    ZarvelKey k;
    k.key = c;
    k.numericPad = keypad;
    return k;
}

// The flag decides how the number is read. With it set, 55 is a key kind and translates to 126;
// without it, 55 is the character '7' and translates to 55.
ZarvelKey special(int32_t kind) {
    ZarvelKey k;
    k.key = kind;
    k.isSpecial = true;
    return k;
}

TEST(KeyCodes, KeyRecordsTranslateToUsLayoutKeys) {
    // Holds the record by value and not const, because keyCodeOf() writes the code it computes
    // back into the record.
    struct Case {
        ZarvelKey key;
        // The expected code belongs to the key on a US layout, not to the character: '!' gives 49,
        // the code of the 1 key, and '~' gives 192, the backquote key. On the keypad '5' becomes
        // 101, and a letter, which has no keypad key, becomes 0.
        int32_t code;
    } cases[] = {
        {character('q'), 81},         {character('Q'), 81},        {character(';'), 186},
        {character(':'), 186},        {character('~'), 192},       {character('7'), 55},
        {character('!'), 49},         {character(19), 19},         {character(0xe9), 0xe9},
        {character('5', true), 101},  {character(',', true), 108}, {character('*', true), 106},
        {character('a', true), 0},    {special(60), 16777217},     {special(41), 112},
        {special(55), 126},           {special(1), 37},            {special(13), 13},
        {special(23), 20},            {special(56), 91},           {special(105), 14},
        {special(9), -1},             {special(106), -1},          {special(0), -1},
    };
    // Taken by reference so that the code stored by the first call is still in the record for the
    // checks after it.
    for (Case& c : cases) {
        EXPECT_EQ(keyCodeOf(c.key), c.code) << c.key.key << (c.key.isSpecial ? " special" : "");
        // Computed codes are cached; -1 means "not computed" and stays.
        EXPECT_EQ(c.key.keyCode, c.code);
        // The second call starts from a record whose code is already filled in and has to agree
        // with the first. For the -1 cases it starts from "not computed" again.
        EXPECT_EQ(keyCodeOf(c.key), c.code);
    }
}

class InputDelivery : public testing::DisplayTestHost {
protected:
    // Takes any callable, runs it through inPlayer() and hands back its result, so a test can
    // check what the dispatch returned.
    template <class Call>
    bool deliver(Call&& call) {
        return inPlayer(call);
    }
    // The base class has to be named here; a plain trace() would call this method again without
    // end.
    Lines trace() { return LaunchedHost::trace(); }
};

// A tree root > mid > leaf, each listening in every phase; tell() traces
// the type, the current target, the phase and the pointer data.
const char* kTree =
    "var root:Sprite = new Sprite(), mid:Sprite = new Sprite(), leaf:Sprite = new Sprite();\n"
    "root.name = 'root'; mid.name = 'mid'; leaf.name = 'leaf';\n"
    "root.addChild(mid); mid.addChild(leaf);\n"
    "root.x = 10; mid.x = 100; mid.y = 50; leaf.y = 2;\n"
    "function tell(e:MouseEvent):void {\n"
    "    trace(e.type + ' ' + e.currentTarget.name + ' ' + e.eventPhase + ' ' + e.target.name + ' ' + e.localX + ',' +\n"
    "          e.localY + ' ' + e.stageX + ',' + e.stageY + ' ' + e.buttonDown + ' ' + e.ctrlKey + ' ' + e.clickCount);\n"
    "}\n"
    "for each (var o:Sprite in [root, mid, leaf])\n"
    "    for each (var t:String in ['mouseDown', 'mouseUp', 'click']) {\n"
    "        o.addEventListener(t, tell, true); o.addEventListener(t, tell);\n"
    "    }\n"
    "Sprite.prototype.keep = [root, mid, leaf];\n";

// Sends a press, a release and a click to the innermost sprite and checks the full route of each
// event through capture, target and bubbling.
TEST_F(InputDelivery, ATapReachesItsTargetWithLocalCoordinates) {
    run(kTree);
    // Index 2 is leaf, following the order of the keep array in kTree. The check after it stops
    // the test before a null target could be dispatched to.
    EventDispatcherObject* leaf = kept(2);
    ASSERT_NE(leaf, nullptr);
    // The stage point (115.5, 53.25) pixels lies at (5.5, 1.25) in leaf.
    auto input = [&](const char* type, bool buttonDown, int32_t clicks) {
        // Positions are given in twentieths of a pixel, hence the factor 20: 115.5 pixels become
        // 2310 units. The local point follows by taking off the offsets of all three sprites,
        // 115.5 - 10 - 100 = 5.5 across and 53.25 - 50 - 2 = 1.25 down.
        MouseEventInput in;
        in.type = name(type);
        in.x = 115.5 * 20;
        in.y = 53.25 * 20;
        in.buttonDown = buttonDown;
        in.clickCount = clicks;
        return in;
    };
    bool dispatched = false;
    // False means that no listener prevented the default, not that nothing was delivered; the
    // separate flag shows the delivery. The two calls after this leave the flag out.
    EXPECT_FALSE(deliver([&] { return dispatchMouseEvent(leaf, input("mouseDown", true, 0), &dispatched); }));
    EXPECT_TRUE(dispatched);
    deliver([&] { return dispatchMouseEvent(leaf, input("mouseUp", false, 0)); });
    deliver([&] { return dispatchMouseEvent(leaf, input("click", false, 1)); });
    Lines expected;
    for (const char* type : {"mouseDown", "mouseUp", "click"}) {
        // Picks the type by single letters. Index 5 is 'D' in "mouseDown" and 'U' in "mouseUp"; in
        // "click" it is the terminating zero, so the read stays inside the string.
        std::string tail = std::string(" leaf 5.5,1.25 115.5,53.25 ") + (type[5] == 'D' ? "true" : "false") +
                           " false " + (type[0] == 'c' ? "1" : "0");
        // Phase 1 runs from the root inward, 2 is the target and 3 runs back out. Leaf listens
        // both ways but appears once, because its capture listener does not fire at the target.
        // The local point is the same in all five lines, since it belongs to the target and not to
        // the current listener.
        expected.push_back(type + std::string(" root 1") + tail);
        expected.push_back(type + std::string(" mid 1") + tail);
        expected.push_back(type + std::string(" leaf 2") + tail);
        expected.push_back(type + std::string(" mid 3") + tail);
        expected.push_back(type + std::string(" root 3") + tail);
    }
    EXPECT_EQ(trace(), expected);
}

TEST_F(InputDelivery, OnlyListenedInteractiveTargetsGetEvents) {
    // The last script line replaces the keep array set by kTree, so the indices now mean root,
    // shape, plain and a fresh sprite.
    run(kTree +
        std::string("var shape:Shape = new Shape(); shape.addEventListener('mouseDown', tell);\n"
                    "var plain:EventDispatcher = new EventDispatcher();\n"
                    "plain.addEventListener('keyDown', function(e:Event):void { trace('plain heard'); });\n"
                    "Sprite.prototype.keep = [root, shape, plain, new Sprite()];\n"));
    // Each row fails for its own reason: the Shape listens but takes no pointer input, the fresh
    // sprite takes input but has no listener, and root has listeners but none for rollOver.
    struct Case {
        int object;
        const char* type;
    } cases[] = {{1, "mouseDown"}, {3, "mouseDown"}, {0, "rollOver"}};
    for (const Case& c : cases) {
        bool dispatched = false;
        MouseEventInput in;
        in.type = name(c.type);
        EXPECT_FALSE(deliver([&] { return dispatchMouseEvent(kept(c.object), in, &dispatched); }));
        EXPECT_FALSE(dispatched) << c.object << " " << c.type;
    }
    KeyboardEventInput key;
    key.type = name("keyDown");
    bool dispatched = false;
    // The plain dispatcher does listen for keyDown, so a missing listener cannot explain the false
    // flag; it is the kind of target that rules it out.
    EXPECT_FALSE(deliver([&] { return dispatchKeyboardEvent(kept(2), key, &dispatched); }));
    EXPECT_FALSE(dispatched);
    // An empty trace confirms from the script's side what the flags reported, that no listener
    // ran.
    EXPECT_EQ(trace(), Lines{});
}

// The listeners call preventDefault() every time, so a difference in the returned value comes from
// the event being cancelable or not.
TEST_F(InputDelivery, PreventDefaultCountsOnlyForCancelableEvents) {
    run("var s:Sprite = new Sprite();\n"
        "s.addEventListener('mouseDown', function(e:MouseEvent):void { e.preventDefault(); });\n"
        "s.addEventListener('keyDown', function(e:KeyboardEvent):void {\n"
        "    trace(e.type + ' ' + e.charCode + ' ' + e.keyCode + ' ' + e.bubbles + ' ' + e.cancelable); e.preventDefault(); });\n"
        "s.addEventListener('keyUp', function(e:KeyboardEvent):void {\n"
        "    trace(e.type + ' ' + e.charCode + ' ' + e.keyCode + ' ' + e.bubbles + ' ' + e.cancelable); e.preventDefault(); });\n"
        "Sprite.prototype.keep = [s];\n");
    EventDispatcherObject* s = kept(0);
    for (bool cancelable : {true, false}) {
        MouseEventInput in;
        in.type = name("mouseDown");
        in.cancelable = cancelable;
        EXPECT_EQ(deliver([&] { return dispatchMouseEvent(s, in); }), cancelable);
    }
    // A shell's key: "keyDown" is cancelable, "keyUp" is not.
    ZarvelKey q = character('q');
    // keyboardEventFor() builds the input from the key record and the direction. The record for
    // 'q' yields character code 113 and key code 81, the code of the uppercase letter.
    EXPECT_TRUE(deliver([&] { return dispatchKeyboardEvent(s, keyboardEventFor(s, KeyDirection::Down, q)); }));
    EXPECT_FALSE(deliver([&] { return dispatchKeyboardEvent(s, keyboardEventFor(s, KeyDirection::Up, q)); }));
    // A special key also gets a character code here: Enter arrives as 13 for both the character
    // and the key.
    ZarvelKey enter = special(kKeyEnter);
    deliver([&] { return dispatchKeyboardEvent(s, keyboardEventFor(s, KeyDirection::Down, enter)); });
    EXPECT_EQ(trace(), (Lines{"keyDown 113 81 true true", "keyUp 113 81 true false", "keyDown 13 13 true true"}));
}

// Sends the same event type twice, first as a position and then as a motion, to a sprite moved 30
// pixels to the right.
TEST_F(InputDelivery, RelativePointerMotionCarriesMovementNotPosition) {
    run("var s:Sprite = new Sprite(); s.x = 30;\n"
        "s.addEventListener('mouseMove', function(e:MouseEvent):void {\n"
        "    trace(e.localX + ' ' + e.localY + ' ' + e.movementX + ' ' + e.movementY); });\n"
        "Sprite.prototype.keep = [s];\n");
    EventDispatcherObject* s = kept(0);
    MouseEventInput in;
    in.type = name("mouseMove");
    // As a position, 700 units are 35 pixels, less the sprite's 30 gives a local x of 5; 200 units
    // give a local y of 10. The movement fields stay 0.
    in.x = 700;
    in.y = 200;
    deliver([&] { return dispatchMouseEvent(s, in); });
    // In relative mode the same x and y fields hold a movement. They reach script as 3 and -4,
    // without the division by 20, and the local point is 0,0 in spite of the sprite's offset.
    in.motion = PointerMotion::Relative;
    in.x = 3;
    in.y = -4;
    deliver([&] { return dispatchMouseEvent(s, in); });
    EXPECT_EQ(trace(), (Lines{"5 10 0 0", "0 0 3 -4"}));
}

// The listener runs during the dispatch and pushes two more objects into keep, a clone at index 1
// and a newly made event at index 2. They can be fetched only after dispatchTextEvent() has
// returned.
TEST_F(InputDelivery, TextEventsKeepTheKeyThatTypedThemThroughClones) {
    run("var s:Sprite = new Sprite();\n"
        "s.addEventListener('textInput', function(e:TextEvent):void {\n"
        "    trace(e.type + ' ' + e.text + ' ' + e.bubbles + ' ' + e.cancelable);\n"
        "    Sprite.prototype.keep.push(e.clone(), new TextEvent('textInput'));\n"
        "    e.preventDefault();\n"
        "});\n"
        "Sprite.prototype.keep = [s];\n");
    EventDispatcherObject* s = kept(0);
    // The record differs from the text on purpose: the key is a lowercase 'x' with shift held,
    // while the text is "X". That way the later checks can tell that the clone holds the key and
    // not the text.
    ZarvelKey typed = character('x');
    typed.shift = true;
    TextEventInput in;
    in.type = name("textInput");
    in.text = name("X");
    // The input holds a pointer to the local record, so the record has to stay alive until the
    // dispatch has returned.
    in.key = &typed;
    EXPECT_TRUE(deliver([&] { return dispatchTextEvent(s, in); }));
    EXPECT_EQ(trace(), (Lines{"textInput X true true"}));
    // The kept objects here are events, while kept() is typed for dispatchers, so the pointer goes
    // through ScriptObject to reach the event type. These casts check nothing at run time; the
    // indices must match the order of the push in the listener.
    auto* clone = static_cast<TextEventObject*>(static_cast<ScriptObject*>(kept(1)));
    auto* fresh = static_cast<TextEventObject*>(static_cast<ScriptObject*>(kept(2)));
    ASSERT_NE(clone->keyRecord(), nullptr);
    EXPECT_EQ(clone->keyRecord()->key, 'x');
    EXPECT_TRUE(clone->keyRecord()->shift);
    // An event made by script with new was typed by no key, so it has no record, unlike the clone.
    EXPECT_EQ(fresh->keyRecord(), nullptr);
}

// Shows the values script sees without native input. The local x of 10.49 is cut to whole
// twentieths of a pixel, 209 of them or 10.45, so with the sprite at 100 the stage x is 110.45.
// The Shape, at the same offset, reports 0. The flag isRelatedObjectInaccessible is not carried
// over to a clone.
TEST_F(InputDelivery, ScriptMadeMouseEventsAndTheInputClasses) {
    EXPECT_EQ(run("var e:MouseEvent = new MouseEvent('click');\n"
                  "trace(e.bubbles + ' ' + e.localX + ' ' + e.stageX);\n"
                  "e.isRelatedObjectInaccessible = true; trace(MouseEvent(e.clone()).isRelatedObjectInaccessible);\n"
                  "var k:KeyboardEvent = new KeyboardEvent('keyDown');\n"
                  "trace(k.bubbles + ' ' + k.charCode + ' ' + k.keyCode + ' ' + k.keyLocation);\n"
                  "var s:Sprite = new Sprite(); s.x = 100;\n"
                  "s.addEventListener('click', function(e:MouseEvent):void { trace(e.stageX + ' ' + e.stageY); });\n"
                  "s.dispatchEvent(new MouseEvent('click', true, false, 10.49, 0));\n"
                  "var shape:Shape = new Shape(); shape.x = 100;\n"
                  "shape.addEventListener('click', function(e:MouseEvent):void { trace(e.stageX); });\n"
                  "shape.dispatchEvent(new MouseEvent('click', true, false, 10.49, 0));\n"
                  "trace(Mouse.cursor + ' ' + Mouse.supportsCursor + ' ' + Mouse.supportsNativeCursor);\n"
                  "Mouse.hide(); Mouse.show();\n"
                  "trace(Keyboard.capsLock + ' ' + Keyboard.numLock + ' ' + Keyboard.physicalKeyboardType + ' ' +\n"
                  "      Keyboard.hasVirtualKeyboard + ' ' + Keyboard.isAccessible + ' ' + Keyboard.ENTER + ' ' +\n"
                  "      Keyboard.F15 + ' ' + Keyboard.SEARCH);\n"),
              (Lines{"true NaN NaN", "false", "true 0 0 0", "110.45 0", "0", "auto true false",
                     "false false none true true 13 126 16777247"}));
}

// The codes the player's own code names are the ones script code reads
// from the Keyboard class.
TEST_F(InputDelivery, NamedKeyCodesAreTheKeyboardClassConstants) {
    // Pairs a script name with the native constant, since the two spellings differ: RED stands
    // beside kKeyCodeFirstRemote, the start of the remote-control range.
    const struct {
        const char* name;
        int32_t code;
    } named[] = {
        {"BACKSPACE", kKeyCodeBackspace}, {"TAB", kKeyCodeTab},       {"ENTER", kKeyCodeEnter},
        {"COMMAND", kKeyCodeCommand},     {"SHIFT", kKeyCodeShift},   {"CONTROL", kKeyCodeControl},
        {"ALTERNATE", kKeyCodeAlternate}, {"FUNCTION", kKeyCodeFunction}, {"CAPS_LOCK", kKeyCodeCapsLock},
        {"ESCAPE", kKeyCodeEscape},       {"SPACE", kKeyCodeSpace},   {"PAGE_UP", kKeyCodePageUp},
        {"PAGE_DOWN", kKeyCodePageDown},  {"END", kKeyCodeEnd},       {"HOME", kKeyCodeHome},
        {"LEFT", kKeyCodeLeft},           {"UP", kKeyCodeUp},         {"RIGHT", kKeyCodeRight},
        {"DOWN", kKeyCodeDown},           {"INSERT", kKeyCodeInsert}, {"DELETE", kKeyCodeDelete},
        {"F1", kKeyCodeF1},               {"RED", kKeyCodeFirstRemote},
    };
    std::string script;
    Lines expected;
    for (const auto& n : named) {
        script += std::string("trace(Keyboard.") + n.name + ");\n";
        // The expected text comes from the native constant, so this proves that both sides agree,
        // whatever the number is.
        expected.push_back(std::to_string(n.code));
    }
    EXPECT_EQ(run(script), expected);
}

// Every line of the key-code list is a Keyboard constant of its value, and
// the class has no key code the list lacks.
TEST_F(InputDelivery, KeyboardClassIsWrittenFromTheKeyCodeList) {
    std::string script = "import orvane.describeType;\n";
    Lines expected;
    std::vector<std::string> names;
// Turns each K entry of the included list into three statements: one adds a trace call, one its
// expected value and one the script name for the later comparison. The # makes the script name a
// string and ## joins the native name to kKeyCode, so the macro works only where these three
// locals are in scope.
#define K(name, scriptName, code)                                             \
    script += "trace(Keyboard." #scriptName ");\n";                           \
    expected.push_back(std::to_string(static_cast<int64_t>(kKeyCode##name))); \
    names.push_back(#scriptName);
// Expands to nothing, so entries of this form add neither a trace line nor a name.
#define C(name, code)
#include "player/core/KeyCodes.def"
#undef C
#undef K
    // Collects the names of the class's uint constants, which leaves out its string constants.
    // They are sorted because the order in which describeType lists them is not something to rely
    // on.
    script +=
        "var names:Array = [];\n"
        "for each (var c:XML in describeType(Keyboard).constant)\n"
        "    if (String(c.@type) == 'uint') names.push(String(c.@name));\n"
        "names.sort();\n"
        "trace(names.join(','));\n";
    // Both sides need the same ordering for the joined strings to match. The names are plain
    // ASCII, so sorting by byte here agrees with the script's default string sort, for example F1,
    // F10, F11, F2.
    std::sort(names.begin(), names.end());
    std::string sorted;
    for (const std::string& n : names)
        sorted += (sorted.empty() ? "" : ",") + n;
    // Pushed after the per-constant lines because the script traces its joined list last.
    expected.push_back(sorted);
    EXPECT_EQ(run(script), expected);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// Sends one touch record three times, changing just its flags in between, so the traced lines may
// differ in intent and cancellation alone.
TEST_F(InputDelivery, TouchesCarryTheirPointIntentButtonsAndTime) {
    run("var s:Sprite = new Sprite(); s.x = 30; s.y = 10;\n"
        "s.addEventListener('touchBegin', function(e:TouchEvent):void {\n"
        "    trace(e.type + ' ' + e.touchPointID + ' ' + e.isPrimaryTouchPoint + ' ' + e.localX + ',' + e.localY + ' ' +\n"
        "          e.stageX + ',' + e.stageY + ' ' + e.pressure + ' ' + e.touchIntent + ' ' + e.timestamp + ' ' +\n"
        "          e.isToolButtonDown(1) + e.isToolButtonDown(0) + e.isToolButtonDown(9) + ' ' + e.isTouchPointCanceled);\n"
        "});\n"
        "Sprite.prototype.keep = [s];\n");
    EventDispatcherObject* s = kept(0);
    // The toplevel is needed for its start time, which touch timestamps are measured from.
    auto* scope = core()->toplevelForContext(host->movieSecurityContext(), nullptr);
    TouchEventInput in;
    in.type = name("touchBegin");
    in.touchPointID = 3;
    in.isPrimary = true;
    // 35 pixels less the sprite's 30 gives a local x of 5, and 12.5 less 10 gives a local y of
    // 2.5.
    in.x = 35 * 20;
    in.y = 12.5f * 20;
    in.pressure = 0.5f;
    // One bit per button: 0x2 sets bit 1, so button 1 is down while 0 and 9 are not. The script
    // prints the three answers without spaces, as "truefalsefalse".
    in.toolButtons = 0x2;
    // Script sees the time since the start, so adding 1234 to the start time makes the traced
    // timestamp exactly 1234 on any run.
    in.time = static_cast<uint32_t>(scope->startTimeMs()) + 1234;
    bool dispatched = false;
    EXPECT_FALSE(inPlayer([&] { return dispatchTouchEvent(s, in, &dispatched); }));
    EXPECT_TRUE(dispatched);
    // Pen and eraser both set: the pen wins.
    in.flags = kTouchPen | kTouchEraser | kTouchCanceled;
    inPlayer([&] { return dispatchTouchEvent(s, in); });
    // An assignment, not an added bit, so the canceled flag of the previous touch is gone and the
    // last traced field is false again.
    in.flags = kTouchEraser;
    inPlayer([&] { return dispatchTouchEvent(s, in); });
    EXPECT_EQ(trace(), (Lines{"touchBegin 3 true 5,2.5 35,12.5 0.5 unknown 1234 truefalsefalse false",
                              "touchBegin 3 true 5,2.5 35,12.5 0.5 pen 1234 truefalsefalse true",
                              "touchBegin 3 true 5,2.5 35,12.5 0.5 eraser 1234 truefalsefalse false"}));
}

TEST_F(InputDelivery, AGestureRecordDispatchesOneEventPerPhase) {
    run("var s:Sprite = new Sprite(); s.x = 100;\n"
        "function tell(e:GestureEvent):void {\n"
        "    var t:TransformGestureEvent = e as TransformGestureEvent, p:PressAndTapGestureEvent = e as PressAndTapGestureEvent;\n"
        "    trace(e.type + ' ' + e.phase + ' ' + e.localX + ',' + e.localY + ' ' + e.stageX +\n"
        "          (t ? ' ' + t.scaleX + ' ' + t.scaleY + ' ' + t.rotation + ' ' + t.offsetX + ' ' + t.velocity : '') +\n"
        "          (p ? ' tap ' + p.tapLocalX + ',' + p.tapLocalY + ' ' + p.tapStageX : ''));\n"
        "}\n"
        "for each (var t:String in ['gestureZoom', 'gestureTwoFingerTap', 'gesturePressAndTap'])\n"
        "    s.addEventListener(t, tell);\n"
        "Sprite.prototype.keep = [s];\n");
    EventDispatcherObject* s = kept(0);
    struct Case {
        const char* type;
        // A bit mask: each bit set yields one event, in the order begin, update, end, all. With 0
        // there is still one event, with a null phase. The four rows therefore give 3, 2, 1 and 1
        // events, seven lines in total.
        uint8_t phases;
        // Selects the event class that carries scale, rotation, offset and velocity; without it
        // the listener's cast to TransformGestureEvent gives null and those fields are not traced.
        bool transform;
    } cases[] = {
        {"gestureZoom", kGestureBegin | kGestureUpdate | kGestureEnd, true},
        {"gestureZoom", kGestureBegin | kGestureAll, true},
        {"gestureTwoFingerTap", 0, false},
        {"gesturePressAndTap", kGestureAll, false},
    };
    for (const Case& c : cases) {
        GestureEventInput in;
        in.type = name(c.type);
        in.phases = c.phases;
        // 110 pixels less the sprite's 100 gives a local x of 10, and 40 units are 2 pixels down.
        in.x = 110 * 20;
        in.y = 40;
        in.isTransform = c.transform;
        in.scaleX = 1.5f;
        in.scaleY = 0.5f;
        in.rotation = 30;
        // The offsets have two readings. A transform reports them as its offset, while
        // press-and-tap reports 4,6 as the local tap point, which puts the tap's stage x at 104.
        in.offsetX = 4;
        in.offsetY = 6;
        in.velocity = 2;
        bool dispatched = false;
        inPlayer([&] { return dispatchGestureEvent(s, in, &dispatched); });
        EXPECT_TRUE(dispatched) << c.type;
    }
    EXPECT_EQ(trace(), (Lines{"gestureZoom begin 10,2 110 1.5 0.5 30 4 2", "gestureZoom update 10,2 110 1.5 0.5 30 4 2",
                              "gestureZoom end 10,2 110 1.5 0.5 30 4 2", "gestureZoom begin 10,2 110 1.5 0.5 30 4 2",
                              "gestureZoom all 10,2 110 1.5 0.5 30 4 2", "gestureTwoFingerTap null 10,2 110",
                              "gesturePressAndTap all 10,2 110 tap 4,6 104"}));
}

// Shows the defaults of events made by script. A touch without coordinates has NaN for both local
// and stage x; given a local point but no target, its stage point is 0,0. A gesture starts from 0
// instead of NaN, with scales of 1.
TEST_F(InputDelivery, ScriptMadeTouchAndGestureEvents) {
    EXPECT_EQ(run("var t:TouchEvent = new TouchEvent('touchTap');\n"
                  "trace(t.bubbles + ' ' + t.cancelable + ' ' + t.touchIntent + ' ' + t.localX + ' ' + t.sizeX + ' ' +\n"
                  "      t.pressure + ' ' + t.timestamp + ' ' + t.stageX + ' ' + t.isToolButtonDown(8));\n"
                  "t = new TouchEvent('touchTap', true, false, 1, true, 5, 5);\n"
                  "trace(t.stageX + ' ' + t.stageY);\n"
                  "t.isRelatedObjectInaccessible = true; trace(TouchEvent(t.clone()).isRelatedObjectInaccessible);\n"
                  "var g:TransformGestureEvent = new TransformGestureEvent('gestureZoom');\n"
                  "trace(g.scaleX + ' ' + g.scaleY + ' ' + g.rotation + ' ' + g.offsetX + ' ' + g.velocity + ' ' + g.localX);\n"
                  "trace(new GestureEvent('gestureTwoFingerTap'));\n"),
              (Lines{"true false unknown NaN NaN NaN NaN NaN false", "0 0", "false", "1 1 0 0 0 0",
                     "[GestureEvent type=\"gestureTwoFingerTap\" bubbles=true cancelable=false phase=null localX=0 "
                     "localY=0 stageX=0 stageY=0 ctrlKey=false altKey=false shiftKey=false commandKey=false "
                     "controlKey=false]"}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// Both sprites share one listener that tries to prevent keyFocusChange and nothing else, so the
// true result below can be told apart from the false ones that follow.
TEST_F(InputDelivery, FocusEventsNameTheOtherObjectAndMayKeepTheFocus) {
    run("var a:Sprite = new Sprite(), b:Sprite = new Sprite(); a.name = 'a'; b.name = 'b';\n"
        "function tell(e:FocusEvent):void {\n"
        "    trace(e.type + ' ' + e.currentTarget.name + ' ' + (e.relatedObject ? e.relatedObject.name : null) + ' ' +\n"
        "          e.keyCode + ' ' + e.direction + ' ' + e.bubbles + ' ' + e.cancelable + ' ' + e.isRelatedObjectInaccessible);\n"
        "    if (e.type == 'keyFocusChange') e.preventDefault();\n"
        "}\n"
        "for each (var t:String in ['focusIn', 'focusOut', 'keyFocusChange']) { a.addEventListener(t, tell); b.addEventListener(t, tell); }\n"
        "Sprite.prototype.keep = [a, b];\n");
    EventDispatcherObject* a = kept(0);
    EventDispatcherObject* b = kept(1);
    FocusEventInput change;
    change.type = name("keyFocusChange");
    // Has to be set for the listener's preventDefault() to count. The focusOut and focusIn inputs
    // leave it alone and are traced as not cancelable.
    change.cancelable = true;
    change.relatedObject = b;
    change.keyCode = 9;
    // A prevented key focus change keeps the focus where it is.
    EXPECT_TRUE(inPlayer([&] { return dispatchFocusEvent(a, change); }));
    // Key code and direction are left unset here and reach script as 0 and "none".
    FocusEventInput out;
    out.type = name("focusOut");
    out.relatedObject = b;
    FocusEventInput in;
    in.type = name("focusIn");
    in.relatedObject = a;
    in.direction = name("top");
    EXPECT_FALSE(inPlayer([&] { return dispatchFocusEvent(a, out); }));
    EXPECT_FALSE(inPlayer([&] { return dispatchFocusEvent(b, in); }));
    // Reuses the input that still names a as the related object, yet script sees null and
    // isRelatedObjectInaccessible set to true. A listener can thus tell a withheld object from an
    // absent one.
    EXPECT_FALSE(inPlayer([&] { return dispatchFocusEventWithoutRelated(b, in); }));
    EXPECT_EQ(trace(), (Lines{"keyFocusChange a b 9 none true true false", "focusOut a b 0 none true false false",
                              "focusIn b a 0 top true false false", "focusIn b null 0 top true false true"}));
}

}  // namespace
}  // namespace tuvo
