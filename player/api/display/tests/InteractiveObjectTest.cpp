// InteractiveObject and DisplayObjectContainer members: the tab order's
// values and change events, the focus rectangle, pointer switches, the soft
// keyboard of a platform without one, stored values, the context-menu
// listener, the objects under a point and stopping every clip of a tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
using Interactive = testing::DisplayTestHost;

// The trace of a program's movie played headless for some frames; the
// player must end them without error.
Lines playMovie(const char* program, const char* movie, int frames) {
    testing::MovieFile file(program, movie);
    auto launched = testing::launchHeadlessMovie(file);
    // A failed launch answers no lines, so the caller's comparison fails instead of a null driver
    // being used.
    if (!launched)
        return {};
    launched->frames(frames);
    // The status check does not end the function, so the trace is still returned and a failing
    // test shows both.
    EXPECT_EQ(launched->status(), kRunOk);
    return launched->takeTrace();
}

// Put in front of a program, this lets it trace an error's number as a plain value: code(f) gives
// 'ok' when f returns and, for example, '2027' when f throws that error.
const char kErrorCode[] =
    "function code(f:Function):String { try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); }"
    " return ''; }\n";

TEST_F(Interactive, TabOrderValuesAndTheirChangeEvents) {
    // Only a change of the value read sends an event. Storing tabIndex 3 twice and then -1 gives
    // two, and -2 throws 2027 and leaves -1. Storing tabEnabled true while buttonMode already
    // makes it read true sends nothing, yet the value is kept, as it survives buttonMode going
    // false. The later false sends the single tabEnabledChange. The listeners sit on the parent,
    // so each line also shows that the event bubbles and cannot be cancelled.
    EXPECT_EQ(run(std::string(kErrorCode) +
                  "import zarvel.text.*;\n"
                  "var parent:Sprite = new Sprite(); var s:Sprite = new Sprite(); parent.addChild(s);\n"
                  "var seen:Array = [];\n"
                  "function note(e:Event):void { seen.push(e.type + '@' + (e.currentTarget == parent ? 'parent' : 'self')"
                  " + ':' + e.bubbles + e.cancelable); }\n"
                  "for each (var t:String in ['tabIndexChange', 'tabEnabledChange', 'tabChildrenChange'])\n"
                  "  parent.addEventListener(t, note);\n"
                  "s.tabIndex = 3; s.tabIndex = 3; s.tabIndex = -1;\n"
                  "trace(s.tabIndex, code(function():void { s.tabIndex = -2; }), s.tabIndex);\n"
                  // A Sprite follows its buttonMode until tabEnabled is stored.
                  "trace(s.tabEnabled); s.buttonMode = true; trace(s.tabEnabled);\n"
                  "s.tabEnabled = true; s.buttonMode = false; trace(s.tabEnabled);\n"
                  "s.tabEnabled = false; s.buttonMode = true; trace(s.tabEnabled);\n"
                  "s.tabChildren = true; s.tabChildren = false;\n"
                  "trace(seen.join(' '));\n"
                  "var input:TextField = new TextField(); var dynamicField:TextField = new TextField();\n"
                  "input.type = TextFieldType.INPUT;\n"
                  "trace(new SimpleButton().tabEnabled, dynamicField.tabEnabled, input.tabEnabled);\n"),
              (Lines{"-1 2027 -1", "false", "true", "true", "false",
                     "tabIndexChange@parent:truefalse tabIndexChange@parent:truefalse "
                     "tabEnabledChange@parent:truefalse tabChildrenChange@parent:truefalse",
                     "true false true"}));
}

TEST_F(Interactive, FocusRectPointerSwitchesAndStoredValues) {
    // Only the value true itself makes focusRect read true: 1 and 'true' read false, while
    // undefined and null both read null. The stored objects must come back as the same objects,
    // not as copies. A TextField goes on reading false for needsSoftKeyboard after true is stored,
    // whereas a Sprite keeps it.
    EXPECT_EQ(run("import zarvel.text.*;\n"
                  "var s:Sprite = new Sprite();\n"
                  "var rects:Array = [String(s.focusRect)];\n"
                  "for each (var v:* in [true, 1, 'true', undefined, false, null]) { s.focusRect = v; rects.push(String(s.focusRect)); }\n"
                  "trace(rects.join(' '));\n"
                  "trace(s.mouseEnabled, s.mouseChildren, s.doubleClickEnabled);\n"
                  "s.mouseEnabled = false; s.mouseChildren = false; s.doubleClickEnabled = true;\n"
                  "trace(s.mouseEnabled, s.mouseChildren, s.doubleClickEnabled);\n"
                  "var area:Rectangle = new Rectangle(1, 2, 3, 4); s.softKeyboardInputAreaOfInterest = area;\n"
                  "var props:Object = {name: 'p'}; s.accessibilityProperties = props; s.accessibilityImplementation = props;\n"
                  "trace(s.softKeyboardInputAreaOfInterest == area, s.accessibilityProperties == props,\n"
                  "      s.accessibilityImplementation == props, new Sprite().accessibilityProperties);\n"
                  "var field:TextField = new TextField(); field.needsSoftKeyboard = true;\n"
                  "trace(field.needsSoftKeyboard, s.needsSoftKeyboard, s.requestSoftKeyboard());\n"
                  "s.needsSoftKeyboard = true; trace(s.needsSoftKeyboard);\n"
                  // Off every stage there is no keyboard to ask.
                  "trace(s.softKeyboard, s.requestSoftKeyboard());\n"),
              (Lines{"null true false false null false null", "true true false", "false false true",
                     "true true true null", "false false false", "true", "null false"}));
}

// A document sprite on the stage of the headless shell, which shows no soft
// keyboard.
const char kKeyboardMovie[] = "movie width=40 height=30 rate=12 version=13 class=Keys\nframe\n";
const char kKeyboardProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class Keys extends Sprite {\n"
    "    public function Keys() {\n"
    "      var s:Sprite = new Sprite(); addChild(s);\n"
    "      trace(s.requestSoftKeyboard() + ' ' + (stage.focus == s));\n"
    "      s.needsSoftKeyboard = true;\n"
    "      trace(s.requestSoftKeyboard() + ' ' + (stage.focus == s) + ' ' + s.softKeyboard);\n"
    // The names are checked only where a keyboard can show.
    "      s.softKeyboard = 'phone'; s.softKeyboard = 'nonsense'; trace(s.softKeyboard);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(SoftKeyboard, WithoutAKeyboardTheRequestOnlyGivesFocus) {
    // The first request does nothing, and the second moves the focus but still answers false. One
    // frame is enough, since all the tracing is done in the constructor.
    EXPECT_EQ(playMovie(kKeyboardProgram, kKeyboardMovie, 1), (Lines{"false false", "false true default", "default"}));
}

TEST_F(Interactive, ContextMenuListenersAndClipboardItems) {
    // A SimpleButton has a contextMenu listener from the start, while a Sprite gains one only when
    // a menu is set. Each read of clipboardItems makes a new object, so the program keeps one in a
    // variable before passing it to configureClipboardItems, which refuses null with 1009.
    EXPECT_EQ(run(std::string(kErrorCode) +
                  "var s:Sprite = new Sprite(); var b:SimpleButton = new SimpleButton();\n"
                  "trace(s.hasEventListener('contextMenu'), b.hasEventListener('contextMenu'), s.contextMenu);\n"
                  "var menu:NativeMenu = new NativeMenu(); s.contextMenu = menu;\n"
                  "trace(s.hasEventListener('contextMenu'), s.contextMenu == menu);\n"
                  // The menu's listener is weak and runs after the others;
                  // a prevented press shows nothing and keeps flowing.
                  "var order:Array = [];\n"
                  "s.addEventListener('contextMenu', function(e:MouseEvent):void { order.push('own'); e.preventDefault(); });\n"
                  "var parent:Sprite = new Sprite(); parent.addChild(s);\n"
                  "parent.addEventListener('contextMenu', function(e:MouseEvent):void { order.push('parent'); });\n"
                  "s.dispatchEvent(new MouseEvent('contextMenu', true, true));\n"
                  "trace(order.join(' '));\n"
                  "var items:ContextMenuClipboardItems = s.clipboardItems;\n"
                  "trace(items != s.clipboardItems, code(function():void { s.configureClipboardItems(null); }));\n"
                  "s.configureClipboardItems(items); trace(items.cut, items.selectAll);\n"),
              (Lines{"false true null", "true true", "own parent", "true 1009", "false false"}));
}

TEST_F(Interactive, ContainerChecksComeInTheirOrder) {
    // The sprite must be in the keep array before makeStage runs, because that call puts the first
    // kept object on the stage. The second program then reaches the Stage through s.stage.
    run("var s:Sprite = new Sprite(); Sprite.prototype.keep = [s];\n");
    ASSERT_NE(makeStage(), nullptr);
    // Each call with two faults shows which check comes first. Adding the stage gives 3783 and
    // adding a sprite to itself gives 2024 even at index 99, so both come before the range check.
    // Adding an ancestor at index 5 gives 2006, so the range is checked before the cycle, which
    // gives 2150 once no index is involved. An index may equal the number of children: 0 works on
    // an empty container and 1 does not.
    EXPECT_EQ(run(std::string(kErrorCode) +
                  "var s:Sprite = Sprite.prototype.keep[0]; var st:Stage = s.stage;\n"
                  "var empty:Sprite = new Sprite(); var child:Sprite = new Sprite();\n"
                  "trace(code(function():void { s.addChild(st); }), code(function():void { s.addChildAt(st, 99); }),\n"
                  "      code(function():void { s.addChildAt(s, 99); }), code(function():void { empty.addChildAt(child, 1); }));\n"
                  "empty.addChildAt(child, 0); trace(empty.numChildren, empty.contains(empty));\n"
                  "trace(code(function():void { child.addChildAt(empty, 5); }), code(function():void { child.addChild(empty); }));\n"),
              (Lines{"3783 3783 2024 2006", "1 true", "2006 2150"}));
}

TEST_F(Interactive, ObjectsUnderAPointInPaintOrder) {
    run("var s:Sprite = new Sprite(); Sprite.prototype.keep = [s];\n");
    // The searches below depend on root being on the stage: a sprite that is off it finds nothing,
    // as the length 0 of the new Sprite shows.
    ASSERT_NE(makeStage(), nullptr);
    // Points are in the stage's space, even when asked of a moved container: inner covers 60 to 80
    // by 50 to 70 there, so (62, 62) finds it through group, though group's own x is 50. A
    // container lists its descendants but not itself, and its own drawing comes before its
    // children's. The hidden box covers the first point and is left out. The scroll rectangle
    // starting at 30 shifts far from 440 to 410, so 415 hits and 445 misses. The mask itself is
    // not listed.
    EXPECT_EQ(run(std::string(kErrorCode) +
                  "var root:Sprite = Sprite.prototype.keep[0];\n"
                  "function box(name:String, x:Number, y:Number, w:Number, h:Number):Shape {\n"
                  "  var sh:Shape = new Shape(); sh.name = name; sh.graphics.beginFill(0xff0000);\n"
                  "  sh.graphics.drawRect(0, 0, w, h); sh.graphics.endFill(); sh.x = x; sh.y = y; return sh;\n"
                  "}\n"
                  "var group:Sprite = new Sprite(); group.name = 'group'; group.x = 50;\n"
                  "group.graphics.beginFill(0xff); group.graphics.drawRect(0, 0, 100, 100); group.graphics.endFill();\n"
                  "root.addChild(box('back', 0, 0, 200, 200)); root.addChild(group);\n"
                  "group.addChild(box('inner', 10, 50, 20, 20)); root.addChild(box('front', 55, 55, 10, 10));\n"
                  "var hidden:Shape = box('hidden', 0, 0, 200, 200); hidden.visible = false; root.addChild(hidden);\n"
                  "function names(a:Array):String { var out:Array = []; for each (var o:DisplayObject in a) out.push(o.name);"
                  " return out.join(','); }\n"
                  "trace(names(root.getObjectsUnderPoint(new Point(62.9, 62.5))));\n"
                  "trace(names(root.getObjectsUnderPoint(new Point(5, 5))), names(root.getObjectsUnderPoint(new Point(300, 5))));\n"
                  "trace(names(group.getObjectsUnderPoint(new Point(62, 62))), root.areInaccessibleObjectsUnderPoint(new Point(62, 62)));\n"
                  "trace(new Sprite().getObjectsUnderPoint(new Point(1, 1)).length, code(function():void { root.getObjectsUnderPoint(null); }));\n"
                  // A mask hides what lies outside it; so does a scroll
                  // rectangle, which also moves what it shows.
                  "var masked:Shape = box('masked', 300, 0, 50, 50); root.addChild(masked);\n"
                  "var cover:Shape = box('cover', 300, 0, 10, 10); root.addChild(cover); masked.mask = cover;\n"
                  "trace(names(root.getObjectsUnderPoint(new Point(305, 5))), names(root.getObjectsUnderPoint(new Point(320, 20))));\n"
                  "var view:Sprite = new Sprite(); view.name = 'view'; view.x = 400; root.addChild(view);\n"
                  "view.addChild(box('far', 40, 0, 20, 20)); view.scrollRect = new Rectangle(30, 0, 30, 30);\n"
                  "trace(names(root.getObjectsUnderPoint(new Point(415, 5))), names(root.getObjectsUnderPoint(new Point(445, 5))));\n"),
              (Lines{"back,group,inner,front", "back ", "inner false", "0 2007", "masked ", "far "}));
}

// A document clip over two playing sprites, one nested in the other: the
// call stops every one of them, the document clip too.
const char kClipsMovie[] =
    "movie width=40 height=30 rate=12 version=13 class=Clips\n"
    "sprite inner\n  frame\n  frame\n  frame\nend\n"
    "sprite outer\n  frame\n    place inner depth=1 name=nested\n  frame\n  frame\nend\n"
    "frame\n  place outer depth=1 name=first\nframe\nframe\n";

// Each tick traces before it acts, so a line shows the state left by the tick before. The first
// tick sets all three clips playing, the second line shows them playing, and the stop made at the
// end of the second tick first shows in the third line.
const char kClipsProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  public class Clips extends MovieClip {\n"
    "    public var first:MovieClip;\n"
    "    private var frames:int = 0;\n"
    "    public function Clips() { addEventListener(Event.ENTER_FRAME, tick); }\n"
    "    private function tick(e:Event):void {\n"
    "      var outer:MovieClip = getChildByName('first') as MovieClip;\n"
    "      var inner:MovieClip = outer.getChildByName('nested') as MovieClip;\n"
    "      trace(isPlaying + ' ' + outer.isPlaying + ' ' + inner.isPlaying + ' ' + inner.currentFrame);\n"
    "      if (++frames == 1) { play(); outer.play(); inner.play(); }\n"
    "      if (frames == 2) stopAllMovieClips();\n"
    "    }\n"
    "  }\n"
    "}\n";

// The first line only supplies a frame number to compare with, as its playing flags are not
// checked. Showing that the nested clip moved between the first two lines gives the later check
// its meaning, because a clip that never moved would also keep its frame.
TEST(StopAllMovieClips, StopsTheWholeTreeAndTheClipItself) {
    Lines trace = playMovie(kClipsProgram, kClipsMovie, 5);
    // Four lines are the least that prove anything: two from before the stop and two after it.
    ASSERT_GE(trace.size(), 4u);
    // The nested clip's frame is the last word of a line, so "true true true 2" gives "2".
    auto frameOf = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
    EXPECT_EQ(trace[1], "true true true " + frameOf(trace[1]));
    EXPECT_NE(frameOf(trace[1]), frameOf(trace[0]));
    // Stopped in the second frame's tick: the nested clip stays where it was.
    for (size_t i = 2; i < trace.size(); ++i)
        EXPECT_EQ(trace[i], "false false false " + frameOf(trace[1]));
}

// The application's edit commands reach the focused text field as key
// presses of their commands.
const char kEditMovie[] = "movie width=40 height=30 rate=12 version=13 class=Edits\nframe\n";
// The first selectAll runs with no field focused and answers false. The field has to be on the
// stage before it is given the focus. The selection is then set to an empty one at 1, so that 0
// and 5 can only come from selectAll.
const char kEditProgram[] =
    "package {\n"
    "  import zarvel.desktop.NativeApplication;\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.text.*;\n"
    "  public class Edits extends Sprite {\n"
    "    public function Edits() {\n"
    "      var app:NativeApplication = NativeApplication.nativeApplication;\n"
    "      trace(app.selectAll());\n"
    "      var field:TextField = new TextField(); field.type = TextFieldType.INPUT; field.text = 'hello';\n"
    "      addChild(field); stage.focus = field; field.setSelection(1, 1);\n"
    "      trace(app.selectAll() + ' ' + field.selectionBeginIndex + ' ' + field.selectionEndIndex);\n"
    "      field.setSelection(1, 3); app.cut();\n"
    "      trace(field.text + ' ' + field.caretIndex);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(EditCommands, TheApplicationsCommandsEditTheFocusedField) {
    // Cutting the selection from 1 to 3 takes "el" out of "hello", which leaves "hlo" with the
    // caret where the selection began.
    EXPECT_EQ(playMovie(kEditProgram, kEditMovie, 1), (Lines{"false", "true 0 5", "hlo 1"}));
}

// Content of another site reaches the children of the application's
// containers only through the operations that do not hand them out.
TEST_F(Interactive, ChildrenOfOtherContentAreRefusedByTheOperationsThatReturnThem) {
    // The child gets a name so that one lookup can match it and another, for 'none', can match
    // nothing.
    run("var parent:Sprite = new Sprite(); var kid:Sprite = new Sprite(); kid.name = 'kid'; parent.addChild(kid);\n"
        "Sprite.prototype.keep = [parent];\n");
    auto* parent = static_cast<DisplayObject*>(static_cast<ScriptObject*>(kept(0)));
    // Null stays null through both casts, so this also catches a program that left nothing in the
    // array.
    ASSERT_NE(parent, nullptr);
    SecurityContext* other = host->createMovieSecurityContext("http://example.test/other.swf");
    ASSERT_NE(other, nullptr);
    enterPlayer(player, [&] {
        // Each security context has its own scope, and the parent is published on the Sprite
        // prototype found through the other context's scope.
        PlayerTopScope* scope = core()->toplevelForContext(other, nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
        scope->setPublicProperty(proto, core()->internStringLatin1("foreign"), objectToValue(parent));
    });
    // The three calls that would return the child are refused, and the count of 1 afterwards shows
    // that the refused removeChildAt took nothing out. Reading numChildren is allowed, and so is
    // looking up a name that matches no child, which answers null because there is no object to
    // hand out.
    EXPECT_EQ(run("var p:* = Sprite.prototype.foreign;\n"
                  "function refused(f:Function):String { try { f(); return 'allowed'; } catch (e:SecurityError) { return 'refused'; }"
                  " return ''; }\n"
                  "trace(refused(function():* { return p.getChildAt(0); }), refused(function():* { return p.getChildByName('kid'); }),\n"
                  "      refused(function():* { return p.removeChildAt(0); }), p.numChildren, p.getChildByName('none'));\n"),
              (Lines{"refused refused refused 1 null"}));
}

}  // namespace
}  // namespace tuvo
