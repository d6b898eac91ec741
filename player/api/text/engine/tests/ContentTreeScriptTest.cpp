// The content tree of the text engine from ActionScript: constructors,
// the group edits (replace, group, ungroup, merge, split) and the checks
// that run before any change, with text and formats kept by every edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Each test hands one script to run() and compares the traced lines with a Lines list, one entry
// for each trace call in script order. Refused calls are traced as error numbers beside the
// results, so one list checks both what an edit does and which check stops it. Adding, dropping or
// moving a trace shifts every later entry.
class ContentTreeScript : public testing::LaunchedHost {
protected:
    // The base teardown runs before the heap is shut down, so the count expected to be zero is
    // taken after the host has let go of what it held. Swapping the two would shut the heap down
    // under a live host.
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // The call is qualified because this method hides the base one, and a bare run() would call
    // itself without end. The script follows the helpers, so it must not reuse the names err, fmt,
    // t, list or texts for something else. err() yields 'ok' when nothing is thrown, so a missing
    // check shows as a differing line. t() gives all elements the same fmt, which lets tests
    // compare formats by identity. texts() puts nested groups in brackets and shows a graphic as
    // an empty item, so 'hello' followed by a graphic reads "hello,".
    Lines run(const std::string& source) {
        return LaunchedHost::run(
            "import zarvel.text.engine.*;\nimport zarvel.display.Shape;\n"
            "function err(f:Function):String {\n"
            "  try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); }\n"
            "  return '';\n"
            "}\n"
            "var fmt:ElementFormat = new ElementFormat(null, 20);\n"
            "function t(s:String):TextElement { return new TextElement(s, fmt); }\n"
            "function list(...items):Vector.<ContentElement> {\n"
            "  var v:Vector.<ContentElement> = new Vector.<ContentElement>();\n"
            "  for each (var e:ContentElement in items) v.push(e);\n"
            "  return v;\n"
            "}\n"
            "function texts(g:GroupElement):String {\n"
            "  var out:Array = [];\n"
            "  for (var i:int = 0; i < g.elementCount; i++) {\n"
            "    var e:ContentElement = g.getElementAt(i);\n"
            "    out.push(e is GroupElement ? '[' + texts(GroupElement(e)) + ']' : e.text);\n"
            "  }\n"
            "  return out.join(',');\n"
            "}\n" +
            source);
    }
};

// Null text takes an insertion at 0, but position 1 is already out of range (2006). A begin past
// the end is accepted: replaceText(4, 2, '-') on "aXYdef" keeps the first four characters, "aXYd",
// then adds '-' and everything from index 2, "Ydef", so "Yd" appears twice in "aXYd-Ydef". A
// graphic has empty text but one raw character, 0xfdef, which is the 65007 of GRAPHIC_ELEMENT. A
// null rotation gives 2007, an unaccepted name 2008.
TEST_F(ContentTreeScript, ConstructorsAndLeafText) {
    EXPECT_EQ(run("trace(err(function():void { new ContentElement(); }));\n"
                  "var te:TextElement = new TextElement(null, fmt);\n"
                  "trace(fmt.locked + ' ' + te.textBlockBeginIndex + ' ' + te.textRotation + ' ' + te.userData);\n"
                  "te.replaceText(0, 0, 'abc'); trace(te.text);\n"
                  "var n:TextElement = new TextElement();\n"
                  "trace(err(function():void { n.replaceText(1, 1, 'x'); }));\n"
                  "var x:TextElement = t('abcdef'); x.replaceText(1, 3, 'XY'); trace(x.text);\n"
                  "x.replaceText(2, 2, ''); trace(x.text);\n"
                  "x.replaceText(4, 2, '-'); trace(x.text);\n"
                  "trace(err(function():void { x.replaceText(0, 99, 'q'); }));\n"
                  "var ge:GraphicElement = new GraphicElement();\n"
                  "trace(ge.elementWidth + ' ' + ge.elementHeight + ' ' + ge.rawText.charCodeAt(0).toString(16) + ' ' +\n"
                  "      ge.text.length + ' ' + ContentElement.GRAPHIC_ELEMENT);\n"
                  "var g:GroupElement = new GroupElement(list(new TextElement(), ge));\n"
                  "trace(g.text.length + ' ' + g.rawText.charCodeAt(0).toString(16) + ' ' + g.rawText.length);\n"
                  "trace(err(function():void { te.textRotation = 'rotate45'; }) + ' ' +\n"
                  "      err(function():void { te.textRotation = null; }) + ' ' +\n"
                  "      err(function():void { te.textRotation = 'auto'; }));\n"),
              (Lines{"2012", "true -1 rotate0 undefined", "abc", "2006", "aXYdef", "aXYdef", "aXYd-Ydef", "2006",
                     "15 15 fdef 0 65007", "0 fdef 1", "2008 2007 2008"}));
}

// Ranges are half open: merging (0, 2) joins A and B, and the empty merge (1, 1) returns C and
// adds nothing. After the splits h holds "he", "", "llo" and the graphic, 2 + 0 + 3 + 1 raw
// characters, so character index 3 lands in "llo" and 6 is out of range. The refused list(d, d)
// must leave d without a parent, since r takes d later. An empty vector leaves g's three elements
// alone, while null empties it; old still names g as its group then, so adding it again gives
// 2004.
TEST_F(ContentTreeScript, GroupEdits) {
    EXPECT_EQ(run("var empty:GroupElement = new GroupElement();\n"
                  "trace(empty.elementCount + ' ' + err(function():void { empty.getElementAt(0); }));\n"
                  "var a:TextElement = t('a'), b:TextElement = t('b'), c:TextElement = t('c'), d:TextElement = t('d');\n"
                  "trace(empty.replaceElements(0, 0, list(a, b)) + ' ' + texts(empty));\n"
                  "var g:GroupElement = new GroupElement(list(t('A'), t('B'), t('C'), t('D')));\n"
                  "var made:GroupElement = g.groupElements(1, 3);\n"
                  "trace(texts(g) + ' ' + made.groupElement + ' ' + (made.getElementAt(0).groupElement == made) + ' ' +\n"
                  "      g.text);\n"
                  "trace(err(function():void { g.groupElements(3, 3); }) + ' ' +\n"
                  "      err(function():void { g.groupElements(2, 1); }));\n"
                  "g.ungroupElements(1); trace(texts(g) + ' ' + (g.getElementAt(1).groupElement == g) + ' ' +\n"
                  "                            made.groupElement + ' ' + made.elementCount);\n"
                  "trace(err(function():void { g.ungroupElements(0); }));\n"
                  "var m:TextElement = g.mergeTextElements(0, 2);\n"
                  "trace(texts(g) + ' ' + (m == g.getElementAt(0)) + ' ' + (m.elementFormat == fmt));\n"
                  "trace((g.mergeTextElements(1, 1) == g.getElementAt(1)) + ' ' + texts(g));\n"
                  "var h:GroupElement = new GroupElement(list(t('hello'), new GraphicElement(new Shape(), 5, 5, fmt)));\n"
                  "trace(err(function():void { h.mergeTextElements(0, 2); }) + ' ' + texts(h));\n"
                  "var rest:TextElement = h.splitTextElement(0, 2);\n"
                  "trace(texts(h) + ' ' + rest.text + ' ' + (h.getElementAt(0).elementFormat == fmt) + ' ' +\n"
                  "      (h.getElementAt(1) == rest));\n"
                  "trace(err(function():void { h.splitTextElement(1, 3); }) + ' ' +\n"
                  "      err(function():void { h.splitTextElement(2, 0); }));\n"
                  "h.splitTextElement(1, 0); trace(texts(h).split(',').length + ' ' + texts(h));\n"
                  "trace(h.getElementAtCharIndex(0).text + ' ' + h.getElementAtCharIndex(3).text + ' ' +\n"
                  "      err(function():void { h.getElementAtCharIndex(6); }));\n"
                  "var other:GroupElement = new GroupElement(list(c));\n"
                  "trace([err(function():void { g.setElements(list(d, d)); }),\n"
                  "       err(function():void { g.setElements(list(null)); }),\n"
                  "       err(function():void { g.setElements(list(g)); }),\n"
                  "       err(function():void { g.setElements(list(c)); })].join(' '));\n"
                  "var old:ContentElement = g.getElementAt(0);\n"
                  "g.setElements(new Vector.<ContentElement>()); trace(g.elementCount);\n"
                  "g.setElements(null); trace(g.elementCount + ' ' + (old.groupElement == g));\n"
                  "trace(err(function():void { g.replaceElements(0, 0, list(old)); }));\n"
                  "var r:GroupElement = new GroupElement(list(t('x'), t('y'), t('z')));\n"
                  "trace(r.replaceElements(2, 2, null) + ' ' + r.replaceElements(1, 2, list(d)).length + ' ' + texts(r));\n"
                  "trace(err(function():void { r.replaceElements(3, 1, null); }) + ' ' +\n"
                  "      err(function():void { r.replaceElements(2, 1, list(t('q'))); }));\n"
                  "var rot:GroupElement = new GroupElement(null, fmt, null, 'rotate90');\n"
                  "var rt:TextElement = new TextElement('r', fmt, null, 'rotate180');\n"
                  "trace(err(function():void { rot.setElements(list(rt)); }));\n"
                  "var plain:TextElement = t('p'); rot.setElements(list(plain));\n"
                  "trace(err(function():void { plain.textRotation = 'rotate0'; }));\n"),
              (Lines{"0 2006", "null a,b", "A,[B,C],D [object GroupElement] true ABCD", "2006 2006", "A,B,C,D true null 2", "2004",
                     "AB,C,D true true", "true AB,C,D", "2004 hello,", "he,llo, llo true true", "2006 2004",
                     "4 he,,llo,", "he llo 2006", "2004 2004 2004 2004", "3", "0 true", "2004", "null 1 x,d,z",
                     "2006 2006", "2004", "2004"}));
}

}  // namespace
}  // namespace tuvo
