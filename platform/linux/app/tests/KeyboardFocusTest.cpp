// Keyboard focus in the headless shell: a press on an input text field
// gives it the focus and a script of key presses types into it (textInput,
// change, the key events at the field); Tab and Shift+Tab walk the tab
// order by place on the stage or by tabIndex, asking the focused object
// first with keyFocusChange; Enter clicks a focused button-mode sprite,
// and Enter or space presses a button the keyboard focused through its
// states;
// text goes to a focused object that is no text field as textInput; the
// arrow keys move a focus the keyboard gave to the nearest object that way;
// the focus is kept while the application is in the background; key and
// pointer events carry the modifier keys held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The field covers (10, 10) to (110, 30). The key and mouse focus listeners sit on the stage and
// see the field as e.target because the events bubble up from it. Preventing the default of a
// keyDown stops the text that key would have entered, so "x" leaves neither a textInput nor a
// change line.
const char kTypingProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.text.TextField;\n"
    "  public class TypingDoc extends Sprite {\n"
    "    public function TypingDoc() {\n"
    "      var tf:TextField = new TextField();\n"
    "      tf.name = 'field';\n"
    "      tf.type = 'input';\n"
    "      tf.x = 10; tf.y = 10; tf.width = 100; tf.height = 20;\n"
    "      addChild(tf);\n"
    "      tf.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void {\n"
    "        trace('focusIn ' + e.target.name + ' ' + (stage.focus == tf));\n"
    "      });\n"
    "      tf.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void { trace('textInput ' + e.text); });\n"
    "      tf.addEventListener(Event.CHANGE, function(e:Event):void { trace('change ' + tf.text); });\n"
    "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
    "        trace('keyDown ' + e.target.name + ' ' + e.charCode);\n"
    "        if (e.charCode == 120) e.preventDefault();\n"  // "x" is kept out of the field
    "      });\n"
    "      stage.addEventListener(FocusEvent.MOUSE_FOCUS_CHANGE, function(e:FocusEvent):void {\n"
    "        trace('mouseFocusChange ' + (e.relatedObject ? e.relatedObject.name : null));\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

// The expected lines fix the order of events as well as their content. mouseFocusChange comes
// before focusIn, while the focus can still be refused, and each typed character gives keyDown,
// then textInput, then change. stage.focus is already the field when focusIn arrives.
TEST(KeyboardFocus, AScriptOfKeyPressesTypesIntoTheTappedTextField) {
    testing::MovieFile movie(kTypingProgram, "movie width=200 height=100 rate=24 version=13 class=TypingDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // The point (20, 20) lies inside the field. Its text goes "h", "hi", "h", "ho": the "x" never
    // enters it, and backspace removes the "i" with a change event but no textInput.
    testing::runHeadlessScriptText(*driver, "tap 20,20\nkey h\nkey x\nkey i\nkey backspace\nkey o\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "mouseFocusChange field",
                                       "focusIn field true",
                                       "keyDown field 104",
                                       "textInput h",
                                       "change h",
                                       "keyDown field 120",
                                       "keyDown field 105",
                                       "textInput i",
                                       "change hi",
                                       "keyDown field 8",
                                       "change h",
                                       "keyDown field 111",
                                       "textInput o",
                                       "change ho",
                                   }));
}

// The automatic key is x / 3 + 2 * y in twips, so b at x = 50 gets 1000 / 3 = 333 and comes before
// c at y = 10 with 400. c is added to the stage before b, which tells this order apart from the
// order of the children. t would come last by its place, but with tabEnabled set back to false it
// is left out, and the walk wraps from c to a.
const char kTabProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  public class TabDoc extends Sprite {\n"
    "    private function box(n:String, x:int, y:int):Sprite {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.name = n; s.x = x; s.y = y; s.tabEnabled = true;\n"
    "      s.graphics.beginFill(0xff0000); s.graphics.drawRect(0, 0, 5, 5); s.graphics.endFill();\n"
    "      s.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void {\n"
    "        trace('focusIn ' + n + ' from ' + (e.relatedObject ? e.relatedObject.name : null) + ' ' + e.keyCode);\n"
    "      });\n"
    "      s.addEventListener(FocusEvent.FOCUS_OUT, function(e:FocusEvent):void { trace('focusOut ' + n); });\n"
    "      addChild(s);\n"
    "      return s;\n"
    "    }\n"
    "    public function TabDoc() {\n"
    "      // Keys of the automatic order, in twips: 0, 1000/3 = 333, 2 * 200 = 400.\n"
    "      var a:Sprite = box('a', 0, 0), c:Sprite = box('c', 0, 10), b:Sprite = box('b', 50, 0);\n"
    "      b.buttonMode = true;\n"
    "      b.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace('click ' + e.target.name); });\n"
    "      c.addEventListener(FocusEvent.KEY_FOCUS_CHANGE, function(e:FocusEvent):void {\n"
    "        trace('keyFocusChange at c to ' + e.relatedObject.name);\n"
    "        e.preventDefault();\n"
    "      });\n"
    "      var t:Sprite = box('t', 80, 80);\n"
    "      t.tabEnabled = false;\n"
    "      stage.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {\n"
    "        trace('textInput ' + e.text + ' at ' + e.target.name);\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(KeyboardFocus, TabWalksTheOrderByPlaceAndEnterClicksAButtonModeSprite) {
    // TabDoc needs the exact positions given in the program, since the walk is computed from them;
    // the stage only has to be large enough to hold the boxes.
    testing::MovieFile movie(kTabProgram, "movie width=200 height=100 rate=24 version=13 class=TabDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // a, b, then c refuses to let the focus go: it stays there.
    testing::runHeadlessScriptText(*driver, "key tab\nkey tab\nkey enter\nkey q\nkey tab\nkey tab\nkey shift+tab\n");
    // The 9 in the focus lines is the key code of Tab. Each change reports focusOut at the old
    // object before focusIn at the new one. Enter reaches b as a click and leaves no textInput
    // line, while "q" becomes a textInput that bubbles from b to the stage. At c, Tab names a, the
    // wrapped next object, and Shift+Tab names b, the one before; preventDefault refuses both, so
    // no focusOut follows.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "focusIn a from null 9",
                                       "focusOut a",
                                       "focusIn b from a 9",
                                       "click b",
                                       "textInput q at b",
                                       "focusOut b",
                                       "focusIn c from b 9",
                                       "keyFocusChange at c to a",
                                       "keyFocusChange at c to b",
                                   }));
}

// All three sprites lie at the same place, so position can't decide the order here. p is the first
// child and has tabEnabled set, yet its tabIndex stays at the default of -1 and it drops out as
// soon as q and r have an index.
TEST(KeyboardFocus, OnlyObjectsWithATabIndexTakePartOnceOneHasIt) {
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.Sprite;\n"
        "  import zarvel.events.*;\n"
        "  public class IndexDoc extends Sprite {\n"
        "    public function IndexDoc() {\n"
        "      for each (var n:String in ['p', 'q', 'r']) {\n"
        "        var s:Sprite = new Sprite();\n"
        "        s.name = n; s.tabEnabled = true;\n"
        "        s.graphics.beginFill(0); s.graphics.drawRect(0, 0, 5, 5);\n"
        "        addChild(s);\n"
        "      }\n"
        "      Sprite(getChildByName('r')).tabIndex = 2;\n"
        "      Sprite(getChildByName('q')).tabIndex = 1;\n"
        "      trace(Sprite(getChildByName('p')).tabIndex + ' ' + tabChildren);\n"
        "      try { Sprite(getChildByName('p')).tabIndex = -2; } catch (e:Error) { trace(e.errorID); }\n"
        "      stage.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void { trace('focusIn ' + e.target.name); });\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=50 height=50 rate=24 version=13 class=IndexDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // The walk is q (1), r (2), then back round to q. Shift+Tab from q, the lowest index, wraps
    // the other way to r. The first two expected lines come from the constructor: p's default
    // index with tabChildren, and error 2027 for an index below -1.
    testing::runHeadlessScriptText(*driver, "key tab\nkey tab\nkey tab\nkey shift+tab\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"-1 true", "2027", "focusIn q", "focusIn r", "focusIn q", "focusIn r"}));
}

// The boxes are 5 pixels wide and high. From a, which spans x 0 to 5, e starts only 3 pixels lower
// but spans x 10 to 15, while d is 35 pixels lower and spans x 3 to 8. The shared strip from 3 to
// 5 makes d the one that Down picks. The same holds sideways: r and a share the rows 0 to 5, and e
// does not reach them.
const char kArrowProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  public class ArrowDoc extends Sprite {\n"
    "    private function box(n:String, x:int, y:int):void {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.name = n; s.x = x; s.y = y; s.tabEnabled = true;\n"
    "      s.graphics.beginFill(0x0000ff); s.graphics.drawRect(0, 0, 5, 5); s.graphics.endFill();\n"
    "      s.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void { trace('focusIn ' + n); });\n"
    "      s.addEventListener(FocusEvent.FOCUS_OUT, function(e:FocusEvent):void { trace('focusOut ' + n); });\n"
    "      addChild(s);\n"
    "    }\n"
    "    public function ArrowDoc() {\n"
    "      // d lies below a and overlaps it across; e is nearer but beside it.\n"
    "      box('a', 0, 0); box('e', 10, 8); box('d', 3, 40); box('r', 60, 0);\n"
    "    }\n"
    "  }\n"
    "}\n";

// Moving a box in the program changes both the Tab order and the arrow targets. With x / 3 + 2 * y
// in twips the keys are a 0, e 66 + 320 = 386, r 400 and d 20 + 1600 = 1620.
TEST(KeyboardFocus, ArrowsMoveAKeyboardFocusToTheNearestObjectThatWay) {
    testing::MovieFile movie(kArrowProgram, "movie width=100 height=60 rate=24 version=13 class=ArrowDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // A press gives a focus without its rectangle: arrows leave it alone.
    testing::runHeadlessScriptText(*driver, "tap 12,10\nkey down\nkey tab\nkey left\nkey down\nkey up\nkey left\n");
    // The tap at (12, 10) hits e, and the Down after it leaves no line. Tab then goes from e (386)
    // to r (400), and from there on the arrows work. Left takes a, Down takes d, and Up returns to
    // a. The last Left finds nothing beyond a, so the focus stays and nothing is traced.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "focusIn e",
                                       "focusOut e",
                                       "focusIn r",
                                       "focusOut r",
                                       "focusIn a",
                                       "focusOut a",
                                       "focusIn d",
                                       "focusOut d",
                                       "focusIn a",
                                   }));
    // In the background nothing keeps the focus; the next Tab goes on from
    // where it was.
    driver->setActive(false);
    // Taking the trace also empties it, so this list holds only what going inactive caused. The
    // next one, in the same way, starts with the Tab.
    EXPECT_EQ(driver->takeTrace(), (Lines{"focusOut a"}));
    driver->setActive(true);
    testing::runHeadlessScriptText(*driver, "key tab\n");
    // The walk goes on from a, the object that lost the focus, to the next key in the order, e.
    // Starting afresh would have given a again. Becoming active adds no focusIn of its own.
    EXPECT_EQ(driver->takeTrace(), (Lines{"focusIn e"}));
}

// The listeners are on the stage, so the events arrive without any object to press or focus. Each
// line prints shift, control and alt in that order.
TEST(KeyboardFocus, KeyAndPointerEventsCarryTheModifiersHeld) {
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.Sprite;\n"
        "  import zarvel.events.*;\n"
        "  public class ModifierDoc extends Sprite {\n"
        "    public function ModifierDoc() {\n"
        "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
        "        trace('keyDown ' + e.keyCode + ' ' + e.shiftKey + ' ' + e.ctrlKey + ' ' + e.altKey);\n"
        "      });\n"
        "      stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {\n"
        "        trace('mouseDown ' + e.shiftKey + ' ' + e.ctrlKey + ' ' + e.altKey);\n"
        "      });\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=50 height=50 rate=24 version=13 class=ModifierDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // The modifiers of a scripted key show up only as flags on that key's event. No separate
    // keyDown is traced for shift, control or alt, so the first two lines are 65 and 66.
    testing::runHeadlessScriptText(*driver, "key shift+a\nkey control+alt+b\n");
    // The modifiers of a scripted key are held for that key only.
    driver->tap(5, 5);
    // Pressing the key through the driver, not through a script line, lets it stay down across the
    // tap. The three taps in this test cover the state before the press, during it and after the
    // release.
    ZarvelKey shiftKey;
    shiftKey.isSpecial = true;
    shiftKey.key = 101;  // the shell's shift key
    driver->keyDown(shiftKey);
    driver->tap(5, 5);
    driver->keyUp(shiftKey);
    driver->tap(5, 5);
    // The held key is sent as 101 but script sees key code 16, and its own keyDown already has
    // shiftKey true. The flag is gone again for the tap after keyUp.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "keyDown 65 true false false",
                                       "keyDown 66 false true true",
                                       "mouseDown false false false",
                                       "keyDown 16 true false false",
                                       "mouseDown true false false",
                                       "mouseDown false false false",
                                   }));
}

// A button-mode clip the keyboard focuses shows its "_over" frame; Enter
// and space press and release it through its "_down" frame before its
// click; the focus leaving it takes it back "_up". A clip the pointer
// focused goes through the same press, and the pointer over it keeps it
// "_over".
TEST(KeyboardFocus, EnterAndSpacePressAKeyboardFocusedButtonThroughItsStates) {
    // The constructor uses clip at once, so the instance named "clip" on the first frame must
    // exist and be bound to the variable before the constructor body runs. stop() keeps the
    // timeline from walking through the labelled frames by itself. addFrameScript counts from 0,
    // so 0, 1 and 2 are the first three frames, and each script traces the label it was entered
    // under.
    const char program[] =
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.events.*;\n"
        "  public class Main extends MovieClip {\n"
        "    public var clip:MovieClip;\n"
        "    public function Main() {\n"
        "      clip.stop(); clip.buttonMode = true;\n"
        "      clip.addFrameScript(0, function():void { trace('frame ' + clip.currentLabel); },\n"
        "                          1, function():void { trace('frame ' + clip.currentLabel); },\n"
        "                          2, function():void { trace('frame ' + clip.currentLabel); });\n"
        "      clip.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace('click'); });\n"
        "      var other:Sprite = new Sprite();\n"
        "      other.name = 'other'; other.x = 60; other.y = 10; other.tabEnabled = true;\n"
        "      other.graphics.beginFill(0); other.graphics.drawRect(0, 0, 20, 20); other.graphics.endFill();\n"
        "      addChild(other);\n"
        "    }\n"
        "  }\n"
        "}\n";
    testing::MovieFile file(program, std::string("movie width=100 height=100 rate=12 version=10 class=Main\n") +
                                         testing::kLabelledButtonClip + "frame\n  place Clip depth=1 name=clip x=10 y=50\n");
    auto driver = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // Drops what the first frame traced, so the lists below hold only the effects of the keys and
    // the pointer.
    driver->takeTrace();
    // With the clip placed at (10, 50), the stage point (30, 70) is (20, 20) inside it. The
    // comparisons below use plain red, green and blue, without an alpha byte.
    auto pixel = [&] { return testing::stagePixel(*driver, 30, 70); };
    // Keys of the automatic order: the clip 200 / 3 + 2 * 1000, the other
    // sprite 1200 / 3 + 2 * 200: the other first.
    testing::runHeadlessScriptText(*driver, "key tab\nkey tab\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"frame _over"}));
    EXPECT_EQ(pixel(), 0x00ff00u);
    // The script asks for no frame between the two keys, yet each gives its full set of lines. The
    // frame scripts therefore run as the state changes; if they waited for the next frame, the
    // short "_down" would be lost.
    testing::runHeadlessScriptText(*driver, "key enter\nkey space\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(),
              (Lines{"frame _down", "frame _over", "click", "frame _down", "frame _over", "click"}));
    EXPECT_EQ(pixel(), 0x00ff00u);
    // The clip is last in the order, so Tab wraps to the other sprite. That sprite has no
    // listeners, which leaves the clip's return to "_up" as the only line.
    testing::runHeadlessScriptText(*driver, "key tab\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"frame _up"}));
    EXPECT_EQ(pixel(), 0xff0000u);
    // The pointer's press focuses it without the keyboard's hold.
    testing::runHeadlessScriptText(*driver, "tap 30,70\nframes 1\n");
    // With the pointer the click comes before the return to "_over", the reverse of the keyboard's
    // order above.
    EXPECT_EQ(driver->takeTrace(), (Lines{"frame _over", "frame _down", "click", "frame _over"}));
    testing::runHeadlessScriptText(*driver, "key enter\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"frame _down", "frame _over", "click"}));
    EXPECT_EQ(pixel(), 0x00ff00u);
    // The point (95, 95) is off the clip, and no step here takes the focus away. The clip still
    // goes to "_up", because a focus given by the pointer does not hold the over state once the
    // pointer leaves.
    driver->move(95, 95);
    driver->frames(1);
    EXPECT_EQ(driver->takeTrace(), (Lines{"frame _up"}));
    EXPECT_EQ(pixel(), 0xff0000u);
}

// A SimpleButton the keyboard focuses shows its over state; space shows
// its down state and then over again before its click; the focus leaving
// it shows its up state.
TEST(KeyboardFocus, SpacePressesAKeyboardFocusedSimpleButtonThroughItsStates) {
    // A SimpleButton has no timeline, so the test watches it through Event.ADDED: the button puts
    // the shape of its new state in as a child, and the event bubbles up with that shape as its
    // target. The names given in state() therefore say which state is shown.
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.events.*;\n"
        "  public class SimpleDoc extends Sprite {\n"
        "    private function state(n:String, color:uint):Shape {\n"
        "      var s:Shape = new Shape();\n"
        "      s.name = n;\n"
        "      s.graphics.beginFill(color); s.graphics.drawRect(0, 0, 20, 20); s.graphics.endFill();\n"
        "      return s;\n"
        "    }\n"
        "    public function SimpleDoc() {\n"
        "      var b:SimpleButton = new SimpleButton(state('up', 0xff0000), state('over', 0x00ff00),\n"
        "                                            state('down', 0x0000ff), state('hit', 0));\n"
        "      b.x = 10; b.y = 10;\n"
        "      b.addEventListener(Event.ADDED, function(e:Event):void { trace('shows ' + e.target.name); });\n"
        "      b.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace('click'); });\n"
        "      addChild(b);\n"
        "      var other:Sprite = new Sprite();\n"
        "      other.x = 60; other.y = 10; other.tabEnabled = true;\n"
        "      other.graphics.beginFill(0); other.graphics.drawRect(0, 0, 20, 20); other.graphics.endFill();\n"
        "      addChild(other);\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=100 height=50 rate=24 version=13 class=SimpleDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // Adding the button itself also fires ADDED at its listener, so the trace is emptied before
    // the first key.
    driver->takeTrace();
    // The button covers (10, 10) to (30, 30), and this is its middle. Reading the pixel checks
    // that the state is drawn as well as attached.
    auto pixel = [&] { return testing::stagePixel(*driver, 20, 20); };
    EXPECT_EQ(pixel(), 0xff0000u);
    // By x / 3 + 2 * y in twips the button has 66 + 400 = 466 and the other sprite 400 + 400 =
    // 800. The first Tab therefore lands on the button, and the second, further down, leaves it.
    testing::runHeadlessScriptText(*driver, "key tab\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"shows over"}));
    EXPECT_EQ(pixel(), 0x00ff00u);
    testing::runHeadlessScriptText(*driver, "key space\nframes 1\n");
    // Both state changes are reported before the click, so a click listener finds the button
    // already back in its over state.
    EXPECT_EQ(driver->takeTrace(), (Lines{"shows down", "shows over", "click"}));
    EXPECT_EQ(pixel(), 0x00ff00u);
    testing::runHeadlessScriptText(*driver, "key tab\nframes 1\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"shows up"}));
    EXPECT_EQ(pixel(), 0xff0000u);
}

// The focus rectangle the keyboard shows around a button marks its hit
// area (the hitTestState), not the state it shows: a 10 x 10 up state with a
// 60 x 40 hit area at (20, 20) gets yellow bars around (20, 20)-(80, 60).
const char kButtonFocusProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class ButtonFocusDoc extends Sprite {\n"
    "    public function ButtonFocusDoc() {\n"
    "      var up:Shape = new Shape(); up.graphics.beginFill(0x0000ff); up.graphics.drawRect(0, 0, 10, 10);\n"
    "      var hit:Shape = new Shape(); hit.graphics.beginFill(0); hit.graphics.drawRect(0, 0, 60, 40);\n"
    "      var b:SimpleButton = new SimpleButton(up, up, up, hit);\n"
    "      b.x = 20; b.y = 20; addChild(b);\n"
    "    }\n"
    "  }\n"
    "}\n";

// The program draws in blue and black, so opaque yellow on the stage can only be the focus
// rectangle. The test finds it by its colour and measures its extent.
TEST(KeyboardFocus, TheFocusRectangleOfAButtonSurroundsItsHitArea) {
    testing::MovieFile movie(kButtonFocusProgram,
                             "movie width=120 height=100 rate=24 version=13 class=ButtonFocusDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    testing::runHeadlessScriptText(*driver, "key tab\nframes 1\n");
    PixelFrame stage = driver->captureStage();
    // The test treats pixel numbers as stage coordinates, which holds only if the capture is as
    // wide as the movie.
    ASSERT_EQ(stage.width, 120);
    // Starts with no area, so the first yellow pixel sets all four edges and later ones can only
    // widen them.
    SRECT yellow = SRECT::empty();
    for (int32_t y = 0; y < stage.height; ++y)
        for (int32_t x = 0; x < stage.width; ++x)
            if (stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)] == 0xffffff00u)
                yellow.includePoint(SPOINT{x, y});
    // Without a yellow pixel the edges would hold no measured position, so the test stops here
    // before comparing them.
    ASSERT_FALSE(yellow.isEmpty());
    // The bars lie on the hit area's edges.
    EXPECT_NEAR(yellow.xmin, 20, 3);
    // The left and top edges would be near 20 for the up state too, since both shapes start at the
    // button's origin.
    EXPECT_NEAR(yellow.ymin, 20, 3);
    // The right and bottom edges tell the two apart: 20 + 60 = 80 and 20 + 40 = 60 for the hit
    // area, against 30 and 30 for the 10 x 10 up state. The tolerance of 3 allows for the
    // thickness of the bars and is far below that gap.
    EXPECT_NEAR(yellow.xmax, 80, 3);
    EXPECT_NEAR(yellow.ymax, 60, 3);
}

}  // namespace
}  // namespace tuvo
