// The container operations that reorder and remove children in bulk:
// setChildIndex, swapChildren, swapChildrenAt and removeChildren, with their
// range and membership errors; reordering sends no tree events, removal
// sends its events child by child.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/display/tests/DisplayTestHost.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class ChildOrder : public testing::DisplayTestHost {};

TEST_F(ChildOrder, ReorderingAndBulkRemoval) {
    EXPECT_EQ(run("var p:Sprite = new Sprite();\n"
                  "function names():String { var s:String = ''; for (var i:int = 0; i < p.numChildren; ++i)\n"
                  "    s += p.getChildAt(i).name; return s; }\n"
                  "for each (var n:String in ['a', 'b', 'c', 'd']) { var s:Sprite = new Sprite(); s.name = n;\n"
                  "    s.addEventListener('added', function(e:Event):void { trace('added ' + e.target.name); });\n"
                  "    s.addEventListener('removed', function(e:Event):void { trace('removed ' + e.target.name); });\n"
                  "    p.addChild(s); }\n"
                  "var a:DisplayObject = p.getChildByName('a'), d:DisplayObject = p.getChildByName('d');\n"
                  "p.swapChildrenAt(0, 3); trace(names());\n"
                  "p.swapChildrenAt(1, 2); trace(names());\n"
                  "p.swapChildrenAt(2, 2); trace(names());\n"
                  "p.swapChildren(a, d); trace(names());\n"
                  "p.swapChildren(a, a); trace(names());\n"
                  "p.setChildIndex(a, 3); trace(names());\n"
                  "p.setChildIndex(a, 0); trace(names());\n"
                  "try { p.swapChildrenAt(0, 4); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "try { p.setChildIndex(a, 4); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "try { p.setChildIndex(new Sprite(), 0); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { p.swapChildren(a, new Sprite()); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { p.setChildIndex(null, 0); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { p.removeChildren(0, 4); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "try { p.removeChildren(2, 1); } catch (e:RangeError) { trace(e.errorID); }\n"
                  "p.removeChildren(5); trace(names());\n"
                  "p.removeChildren(1, 2); trace(names());\n"
                  "p.removeChildren(); trace(p.numChildren);\n"
                  "p.removeChildren();\n"
                  "try { p.removeChildren(0, 0); } catch (e:RangeError) { trace(e.errorID); }\n"),
              (Lines{"added a", "added b", "added c", "added d", "dbca", "dcba", "dcba", "acbd", "acbd", "cbda",
                     "acbd", "2006", "2006", "2025", "2025", "2007", "2006", "2006", "acbd", "removed c",
                     "removed b", "ad", "removed a", "removed d", "0", "2006"}));
}

// A name is the exact string an object was given: the empty name is a name
// of its own, which the name the player generates for an object script never
// named is not.
TEST_F(ChildOrder, TheEmptyNameFindsOnlyAChildNamedSo) {
    EXPECT_EQ(run("var p:Sprite = new Sprite(), unnamed:Sprite = new Sprite(), empty:Sprite = new Sprite();\n"
                  "var other:Sprite = new Sprite(); other.name = 'x';\n"
                  "empty.name = '';\n"
                  "p.addChild(unnamed); p.addChild(other); p.addChild(empty);\n"
                  "trace(/^instance[0-9]+$/.test(unnamed.name), empty.name == '', other.name);\n"
                  "trace(p.getChildByName('') == empty, p.getChildByName('x') == other, p.getChildByName('y'),\n"
                  "      p.getChildByName(unnamed.name) == unnamed);\n"
                  "p.removeChild(empty);\n"
                  "trace(p.getChildByName(''));\n"
                  "try { p.getChildByName(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"true true x", "true true null true", "null", "2007"}));
}

// Every display object script makes is named "instance" and the player's
// next instance number when it is made, whatever its class and whether or
// not a symbol stands behind it.
TEST_F(ChildOrder, ScriptMadeObjectsAreNamedInTheOrderTheyAreMade) {
    EXPECT_EQ(run("import zarvel.text.TextField;\n"
                  "var made:Array = [new Sprite(), new Shape(), new Bitmap(), new Bitmap(new BitmapData(2, 2)),\n"
                  "    new MovieClip(), new SimpleButton(), new TextField(), new Loader()];\n"
                  "var last:int = 0, ordered:Boolean = true;\n"
                  "for each (var o:DisplayObject in made) {\n"
                  "    var m:Array = /^instance([0-9]+)$/.exec(o.name);\n"
                  "    if (!m) trace('unnamed ' + o + ' ' + o.name);\n"
                  "    else { if (last != 0 && int(m[1]) != last + 1) ordered = false; last = int(m[1]); }\n"
                  "}\n"
                  "trace(ordered);\n"
                  "var s:Shape = new Shape(); s.name = 'own'; trace(s.name);\n"),
              (Lines{"true", "own"}));
}

}  // namespace
}  // namespace tuvo
