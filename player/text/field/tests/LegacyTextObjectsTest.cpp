// The legacy TextField, TextFormat and TextField.StyleSheet natives on a
// played movie: fields made on a clip by createTextField, their properties
// through the registered accessors, formats read and applied, measures
// beside the classic engine's own, and the style-sheet readers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "player/core/CoreSettings.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/field/LegacyCssReader.h"
#include "player/text/field/LegacyTextObjects.h"
#include "player/text/field/Utf16PairList.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo::test {
namespace {

// The sprite already holds an unnamed shape at depth 1, which is why the clip's child lists below
// begin with an entry "1:" even when no script-made field is left.
const char kClipMovie[] = R"(movie width=200 height=200 rate=24 version=8
shape box
  fill f solid #ff0000
  path fill=f "M 0 0 L 10 0 L 10 10 Z"
end
sprite holder
  place box depth=1
end
place holder depth=1 name=clip
)";

// A played movie with the legacy classes TextField and TextFormat on the
// global object, as the legacy bootstrap makes them.
class LegacyText : public ::testing::Test {
protected:
    // The movie is loaded once per test, while run may be entered several times on it; what one
    // run leaves on the clip, the next still finds.
    void SetUp() override { p.load(compileDescription(kClipMovie)); }

    // Sets the script version for the length of the work, and fills player and clip before calling
    // it. A failed ASSERT inside leaves just the lambda, so the code after run still goes on.
    template <class Work>
    void run(int32_t swfVersion, Work&& work) {
        p.enter([&] {
            player = p.player;
            Raz1FrameScope scope(player, swfVersion);
            Raz1Object* global = player->raz1()->currentGlobalObject();
            // Both constructors are made anew on each entry, as method 0 of their class number.
            // newFormat needs TextFormat on the global object, because it links its object to that
            // class by name.
            for (auto [name, number] : {std::pair{"TextField", 104u}, std::pair{"TextFormat", 110u}}) {
                Raz1Value cls;
                player->raz1()->makeNativeFunction(number, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &cls);
                global->setMember(player->raz1()->newString(name), cls, 0);
            }
            DisplayNode* clipNode = p.root()->node->childNamed("clip");
            ASSERT_NE(clipNode, nullptr);
            clip = static_cast<Timeline*>(clipNode->timeline)->raz1Object();
            ASSERT_NE(clip, nullptr);
            work();
        });
    }

    Raz1Value str(const char* s) { return player->raz1()->newString(s); }
    Raz1Value num(double v) { return player->raz1()->newNumber(v); }
    // Null and undefined become marker strings, so a failed comparison shows which one came back.
    // The UTF-8 copy is the caller's to free, hence out takes the bytes before systemFree releases
    // them.
    static std::string text(Raz1Value v) {
        WideString* s = v.string();
        if (!s)
            return v.isNull() ? "<null>" : v.isUndefined() ? "<undefined>" : "<not a string>";
        char* utf8 = s->toUtf8Copy();
        std::string out = utf8;
        systemFree(utf8);
        return out;
    }
    // A missing value becomes -12345, so that it can't pass for a genuine 0 or NaN in a
    // comparison.
    double number(Raz1Value v) { return v.isNullOrUndefined() ? -12345 : player->raz1()->toNumber(v); }

    // Calls a dispatcher directly, without a function object from the native table. args is held
    // by value, so the pointer in c.args stays valid until the dispatch returns and the result is
    // read.
    Raz1Value call(Raz1NativeDispatch dispatch, Raz1Value self, uintptr_t selector, std::vector<Raz1Value> args = {},
                   bool construct = false) {
        Raz1NativeCall c{};
        c.player = player;
        c.argc = int32_t(args.size());
        c.args = args.data();
        c.isConstruct = construct;
        c.thisValue = self;
        c.methodNumber = selector;
        dispatch(c);
        return c.result;
    }
    // Method 200 takes name, depth and then the rectangle in pixels. Null means that no object
    // came back, not that no field was made: code of SWF 7 gets nothing although the field exists.
    Raz1Object* createField(const char* name, int32_t depth, int32_t x, int32_t y, int32_t w, int32_t h) {
        Raz1Value r = call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(clip), 200,
                           {str(name), num(depth), num(x), num(y), num(w), num(h)});
        return r.isObject() ? r.object() : nullptr;
    }
    // The class is linked before the constructor runs, which gives the object the accessors that
    // get and set go through. Null or undefined arguments leave their format fields unset, and
    // those read as null.
    Raz1Object* newFormat(std::vector<Raz1Value> args = {}) {
        Raz1Object* f = player->raz1()->newObject();
        player->raz1()->attachGlobalClass(f, "TextFormat", Raz1PlayerState::ProtoLink::Visible);
        call(raz1DispatchTextFormat, Raz1Value::fromObject(f), 0, std::move(args), true);
        return f;
    }
    Raz1Value get(Raz1Object* o, const char* name) {
        Raz1Value v;
        player->raz1()->getMember(o, str(name), &v, 0, nullptr);
        return v;
    }
    void set(Raz1Object* o, const char* name, Raz1Value v) { o->setMember(str(name), v, 0); }
    // Needs a field whose node is still alive, because legacyTextFieldContent gives null for a
    // removed one and the pointer is used at once.
    RichEdit& edit(Raz1Object* field) { return legacyTextFieldContent(field)->edit(); }

    MoviePlayer p;
    CorePlayer* player = nullptr;
    Raz1Object* clip = nullptr;
};

TEST_F(LegacyText, CreateTextFieldPlacesAReadOnlyFieldOnTheClip) {
    run(8, [&] {
        Raz1Object* field = createField("label", 5, 10, 20, 120, 40);
        ASSERT_NE(field, nullptr);
        DisplayNode* node = legacyTextFieldNode(field);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->name, "label");
        // Script depths are kept on the node 0x4000 higher, so 5 becomes 16389; method 106 below
        // takes the offset off again and answers 5.
        EXPECT_EQ(node->depth, 5 + 0x4000);
        // Positions and bounds are in twips, 20 to the pixel: x 10 gives 200 and y 20 gives 400,
        // while the width 120 gives 2400.
        EXPECT_EQ(node->matrix.tx, 200);
        EXPECT_EQ(node->matrix.ty, 400);
        EXPECT_TRUE(edit(field).readOnly());
        EXPECT_EQ(edit(field).bounds.xmax, 2400);
        EXPECT_EQ(edit(field).bounds.ymax, 800);
        EXPECT_EQ(number(call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 106)), 5);
        EXPECT_EQ(text(get(field, "type")), "dynamic");

        // A second field at the same depth takes the first one's place.
        Raz1Object* again = createField("other", 5, 0, 0, 10, 10);
        ASSERT_NE(again, nullptr);
        // The script object outlives its node. After the replacement it can still be asked, and
        // answers null instead of the new field's node.
        EXPECT_EQ(legacyTextFieldNode(field), nullptr);
        EXPECT_EQ(MoviePlayer::childList(clip->displayObject()), "1: 16389:other");

        // removeTextField takes fields at script depths only.
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(again), 103);
        EXPECT_EQ(legacyTextFieldNode(again), nullptr);
        EXPECT_EQ(MoviePlayer::childList(clip->displayObject()), "1:");
        // Too few arguments or a name that is no string make nothing.
        Raz1Value none = call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(clip), 200,
                              {str("x"), num(1), num(0), num(0), num(10)});
        // Five values are one short of the six that the method needs. The call after this one has
        // all six and fails on the number given as the name.
        EXPECT_TRUE(none.isUndefined());
        none = call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(clip), 200,
                    {num(3), num(1), num(0), num(0), num(10), num(10)});
        EXPECT_TRUE(none.isUndefined());
    });
    // Code before SWF 8 gets no result, but the field is there.
    run(7, [&] {
        EXPECT_EQ(createField("old", 2, 0, 0, 50, 20), nullptr);
        EXPECT_NE(clip->displayObject()->childNamed("old"), nullptr);
    });
}

TEST_F(LegacyText, FieldPropertiesThroughTheirAccessors) {
    run(8, [&] {
        Raz1Object* field = createField("f", 1, 0, 0, 100, 30);
        ASSERT_NE(field, nullptr);
        // autoSize: true is "left", a name in any case, anything else none.
        const struct {
            Raz1Value value;
            const char* expected;
        } sizes[] = {{Raz1Value::fromBool(true), "left"}, {str("CENTER"), "center"}, {str("Right"), "right"},
                     {str("middle"), "none"}, {Raz1Value::fromBool(false), "none"}};
        // "middle" comes right after "Right", so its "none" shows an unknown name resetting
        // autoSize. The type property differs: further down, "other" leaves it at "input".
        for (const auto& k : sizes) {
            set(field, "autoSize", k.value);
            EXPECT_EQ(text(get(field, "autoSize")), k.expected);
        }
        set(field, "text", str("one\rtwo"));
        EXPECT_EQ(text(get(field, "text")), "one\rtwo");
        // The carriage return counts as one character: 3 + 1 + 3 = 7.
        EXPECT_EQ(number(get(field, "length")), 7);
        set(field, "type", str("INPUT"));
        EXPECT_EQ(text(get(field, "type")), "input");
        set(field, "type", str("other"));
        EXPECT_EQ(text(get(field, "type")), "input");
        set(field, "borderColor", num(0x12345678));
        // Colours keep their low 24 bits, so the top byte 0x12 is dropped.
        EXPECT_EQ(number(get(field, "borderColor")), 0x345678);
        EXPECT_TRUE(get(field, "maxChars").isNull());
        set(field, "maxChars", num(12));
        EXPECT_EQ(number(get(field, "maxChars")), 12);
        set(field, "maxChars", Raz1Value::null());
        EXPECT_TRUE(get(field, "maxChars").isNull());
        set(field, "selectable", Raz1Value::fromBool(false));
        EXPECT_TRUE(edit(field).flags & kEditNoSelect);
        EXPECT_FALSE(get(field, "selectable").booleanValue());
        set(field, "wordWrap", num(1));
        EXPECT_TRUE(get(field, "wordWrap").booleanValue());
        EXPECT_TRUE(get(field, "restrict").isNull());
        set(field, "restrict", str("a-z"));
        EXPECT_EQ(text(get(field, "restrict")), "a-z");
        // tabIndex reads undefined while unset, unlike maxChars and restrict, which read null.
        // Assigning null returns it to undefined.
        EXPECT_TRUE(get(field, "tabIndex").isUndefined());
        set(field, "tabIndex", num(4));
        EXPECT_EQ(number(get(field, "tabIndex")), 4);
        set(field, "tabIndex", Raz1Value::null());
        EXPECT_TRUE(get(field, "tabIndex").isUndefined());
        EXPECT_TRUE(get(field, "mouseWheelEnabled").isUndefined());
        // Scroll positions count from 1, so an unscrolled field answers 1, not 0.
        EXPECT_EQ(number(get(field, "scroll")), 1);
        // The HTML setter reads markup once the field takes HTML.
        set(field, "html", Raz1Value::fromBool(true));
        set(field, "htmlText", str("<b>bold</b> text"));
        EXPECT_EQ(text(get(field, "text")), "bold text");
        // textWidth answers the engine's measure in pixels: a device-font
        // field lays out in device pixels, which its device scale takes
        // back to the field's pixels (in whole twips).
        RichEdit& measured = edit(field);
        // The scale is divided out first, then the twips are rounded, then they become pixels. A
        // quotient of 1234.4 twips becomes 1234 and then 61.7; rounding at another point could
        // miss the property by a fraction.
        EXPECT_EQ(number(get(field, "textWidth")),
                  std::nearbyint(measured.textWidth() / measured.layoutScale(Axis::Horizontal)) / 20.0);
        // Guards the comparison above against passing with zero on both sides.
        EXPECT_GT(number(get(field, "textWidth")), 0);
        // Rendering settings: names, and the clamp of newer engines.
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 301, {str("subpixel")});
        EXPECT_EQ(text(call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 300)), "subpixel");
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 301, {str("SUBPIXEL")});
        EXPECT_EQ(text(call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 300)), "subpixel");
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 303, {str("advanced")});
        EXPECT_EQ(text(call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 302)), "advanced");
        // Thickness is clamped only by engines of SWF 9 and later.
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 305, {num(500)});
        EXPECT_EQ(number(call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 304)), 500);
    });
}

TEST_F(LegacyText, FieldMethodsEditAndReadFormats) {
    run(8, [&] {
        Raz1Object* field = createField("f", 1, 0, 0, 300, 30);
        ASSERT_NE(field, nullptr);
        Raz1Value self = Raz1Value::fromObject(field);
        set(field, "text", str("hello world"));
        // replaceText (107) within the text; a reversed range is ignored.
        call(raz1DispatchTextFieldProperties, self, 107, {num(0), num(5), str("HELLO")});
        // The range is half open: 0 to 5 covers "hello" and leaves the space at index 5 in place.
        EXPECT_EQ(text(get(field, "text")), "HELLO world");
        call(raz1DispatchTextFieldProperties, self, 107, {num(5), num(2), str("x")});
        EXPECT_EQ(text(get(field, "text")), "HELLO world");
        // setTextFormat (102) with two arguments changes one character,
        // with three a range; getTextFormat (101) reads it back, a field
        // unset where the range disagrees.
        Raz1Object* bold = newFormat();
        set(bold, "bold", Raz1Value::fromBool(true));
        set(bold, "size", num(20));
        call(raz1DispatchTextFieldProperties, self, 102, {num(0), num(5), Raz1Value::fromObject(bold)});
        Raz1Value first = call(raz1DispatchTextFieldProperties, self, 101, {num(0), num(5)});
        ASSERT_TRUE(first.isObject());
        EXPECT_TRUE(get(first.object(), "bold").booleanValue());
        EXPECT_EQ(number(get(first.object(), "size")), 20);
        Raz1Value whole = call(raz1DispatchTextFieldProperties, self, 101);
        ASSERT_TRUE(whole.isObject());
        // The first five characters are bold and the other six are not, so the whole text has no
        // single answer. The applied format left the font unset, so the font stayed uniform and is
        // still reported.
        EXPECT_TRUE(get(whole.object(), "bold").isNull());
        EXPECT_EQ(text(get(whole.object(), "font")), text(get(first.object(), "font")));
        Raz1Value one = call(raz1DispatchTextFieldProperties, self, 101, {num(6)});
        EXPECT_FALSE(get(one.object(), "bold").booleanValue());
        // A format given as something else is ignored.
        call(raz1DispatchTextFieldProperties, self, 102, {Raz1Value::fromObject(player->raz1()->newObject())});
        // setNewTextFormat (105) and getNewTextFormat (104).
        Raz1Object* red = newFormat({Raz1Value::null(), Raz1Value::null(), num(0xFF0000)});
        call(raz1DispatchTextFieldProperties, self, 105, {Raz1Value::fromObject(red)});
        Raz1Value caret = call(raz1DispatchTextFieldProperties, self, 104);
        EXPECT_EQ(number(get(caret.object(), "color")), 0xFF0000);
        // replaceSel (100) at the selection.
        edit(field).setSelection(11, 11, SelectionScroll::Quiet, CaretFormat::Keep);
        call(raz1DispatchTextFieldProperties, self, 100, {str("!")});
        // The caret stood at 11, the end of the 11 characters of "HELLO world", so replacing the
        // empty selection appends.
        EXPECT_EQ(text(get(field, "text")), "HELLO world!");
        // A receiver that is no text field gets nothing.
        EXPECT_TRUE(call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(clip), 101).isUndefined());
    });
}

TEST_F(LegacyText, FormatConversionsFollowTheRunningVersion) {
    // size, margins and indents: truncated and clamped before SWF 8,
    // rounded to even from 8, where indents keep their sign.
    const struct {
        const char* property;
        double value;
        // Expected values below version 8, and from 8 on. Ties go to the even neighbour: 12.5
        // gives 12 but 13.5 gives 14, and -3.5 gives -4. Before 8, truncation makes 13 of 13.5 and
        // clamping makes 0 of -3.5. Margins stop at 0 in both.
        double before8, from8;
    } cases[] = {
        {"size", 12.5, 12, 12},       {"size", 13.5, 13, 14},        {"leftMargin", -5, 0, 0},
        {"rightMargin", 2.5, 2, 2},   {"indent", -5, 0, -5},         {"leading", -3.5, 0, -4},
        {"blockIndent", 7.5, 7, 8},   {"color", 0x123456, 0x123456, 0x123456},
    };
    for (int32_t version : {7, 8}) {
        run(version, [&] {
            Raz1Object* f = newFormat();
            for (const auto& k : cases) {
                set(f, k.property, num(k.value));
                EXPECT_EQ(number(get(f, k.property)), version < 8 ? k.before8 : k.from8)
                    << k.property << " " << k.value << " v" << version;
            }
            // Null clears a field; align keeps its value for a name it
            // does not know.
            set(f, "size", Raz1Value::null());
            EXPECT_TRUE(get(f, "size").isNull());
            set(f, "align", str("CENTER"));
            EXPECT_EQ(text(get(f, "align")), "center");
            set(f, "align", str("middle"));
            EXPECT_EQ(text(get(f, "align")), "center");
            set(f, "align", Raz1Value::null());
            // Null clears size but not align, so the alignment survives both the unknown name and
            // the null. display behaves differently again: an unknown name puts it back to
            // "block", even from "inline".
            EXPECT_EQ(text(get(f, "align")), "center");
            EXPECT_EQ(text(get(f, "display")), "block");
            set(f, "display", str("inline"));
            EXPECT_EQ(text(get(f, "display")), "inline");
            set(f, "display", str("other"));
            EXPECT_EQ(text(get(f, "display")), "block");
            // kerning and letterSpacing exist from SWF 8.
            set(f, "kerning", Raz1Value::fromBool(true));
            TextFormatRecord* r = legacyTextFormatRecord(Raz1Value::fromObject(f));
            ASSERT_NE(r, nullptr);
            // The check goes to the record, which shows whether the assignment reached the native
            // data: the bit is set under version 8 and unset under 7.
            EXPECT_EQ(r->has(kFormatKerning), version >= 8);
        });
    }
}

TEST_F(LegacyText, FormatConstructorAndTabStops) {
    run(8, [&] {
        // The order is font, size, colour, bold, italic, underline, url, target, align, left
        // margin, right margin, indent, leading, letter spacing, kerning. The numbers 1 to 4
        // differ, so a shifted argument shows up in leading.
        Raz1Object* f = newFormat({str("Verdana"), num(14.7), num(0xFF), Raz1Value::fromBool(true),
                                   Raz1Value::undefined(), Raz1Value::null(), str("http://a"), str("_blank"),
                                   str("Justify"), num(1), num(2), num(3), num(4), num(1.5),
                                   Raz1Value::fromBool(true)});
        EXPECT_EQ(text(get(f, "font")), "Verdana");
        // 14.7 becomes 14 even under version 8, where the size setter would round it to 15.
        EXPECT_EQ(number(get(f, "size")), 14);  // the constructor truncates
        EXPECT_EQ(number(get(f, "color")), 255);
        EXPECT_TRUE(get(f, "bold").booleanValue());
        EXPECT_TRUE(get(f, "italic").isNull());
        EXPECT_TRUE(get(f, "underline").isNull());
        EXPECT_EQ(text(get(f, "url")), "http://a");
        EXPECT_EQ(text(get(f, "target")), "_blank");
        EXPECT_EQ(text(get(f, "align")), "justify");
        EXPECT_EQ(number(get(f, "leading")), 4);
        EXPECT_EQ(number(get(f, "letterSpacing")), 1.5);
        EXPECT_TRUE(get(f, "kerning").booleanValue());
        EXPECT_TRUE(get(f, "getTextExtent").isObject());

        Raz1Object* stops = player->raz1()->newArray();
        for (double v : {10.5, 20.0, 31.5})
            stops->push(num(v), 0);
        set(f, "tabStops", Raz1Value::fromObject(stops));
        Raz1Value back = get(f, "tabStops");
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(back.object()->getLength(), 3);
        std::vector<double> got;
        for (int32_t i = 0; i < 3; ++i) {
            Raz1Value e;
            back.object()->getElement(i, &e);
            got.push_back(number(e));
        }
        // Each stop is rounded with ties to even: 10.5 goes down to 10, while 31.5 goes up to 32.
        EXPECT_EQ(got, (std::vector<double>{10, 20, 32}));
        // An empty array frees the stops but keeps the field set.
        set(f, "tabStops", Raz1Value::fromObject(player->raz1()->newArray()));
        back = get(f, "tabStops");
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(back.object()->getLength(), 0);
    });
}

TEST_F(LegacyText, TextExtentMeasuresLikeAField) {
    run(8, [&] {
        Raz1Object* f = newFormat({str("_sans"), num(12)});
        Raz1Value self = Raz1Value::fromObject(f);
        // With no width argument the text stays on one line, which makes these sizes the reference
        // for the field and for the wrapped case below.
        Raz1Value extent = call(raz1DispatchTextFormat, self, 43, {str("Hello there")});
        ASSERT_TRUE(extent.isObject());
        double width = number(get(extent.object(), "width"));
        double height = number(get(extent.object(), "height"));
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        // The field sizes add a gutter of 2 pixels on each side, so 4 per axis.
        EXPECT_EQ(number(get(extent.object(), "textFieldWidth")), width + 4);
        EXPECT_EQ(number(get(extent.object(), "textFieldHeight")), height + 4);
        EXPECT_GT(number(get(extent.object(), "ascent")), 0);

        // The same text in a field of the same format measures the same.
        Raz1Object* field = createField("m", 1, 0, 0, 500, 100);
        // The format becomes the one for new text before any text goes in, so the inserted
        // characters take it. The field's 500 pixels leave no need to wrap.
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 105, {self});
        set(field, "text", str("Hello there"));
        EXPECT_EQ(number(get(field, "textWidth")), width);

        // A width wraps the text and is the field's width.
        Raz1Value narrow = call(raz1DispatchTextFormat, self, 43, {str("Hello there"), num(30)});
        // A given width comes back as it is, without the 4 pixels added to a measured one. At 30
        // pixels the two words no longer share a line, so the height grows.
        EXPECT_EQ(number(get(narrow.object(), "textFieldWidth")), 30);
        EXPECT_GT(number(get(narrow.object(), "height")), height);
        EXPECT_TRUE(call(raz1DispatchTextFormat, self, 43, {Raz1Value::null()}).isUndefined());
    });
    run(6, [&] {
        Raz1Object* f = newFormat({str("_sans"), num(12)});
        Raz1Value extent = call(raz1DispatchTextFormat, Raz1Value::fromObject(f), 43, {str("Hello")});
        ASSERT_TRUE(extent.isObject());
        double width = number(get(extent.object(), "width"));
        // Version 6 answers whole pixels, so truncating changes nothing, and the object lacks the
        // field sizes that version 8 gives.
        EXPECT_EQ(width, std::trunc(width));
        EXPECT_TRUE(get(extent.object(), "textFieldWidth").isUndefined());
    });
}

TEST_F(LegacyText, StyleSheetLinksAndUpdates) {
    run(8, [&] {
        Raz1Object* field = createField("s", 1, 0, 0, 300, 30);
        ASSERT_NE(field, nullptr);
        set(field, "html", Raz1Value::fromBool(true));
        // The sheet's script half keeps its formats in _styles.
        Raz1Object* sheet = player->raz1()->newObject();
        Raz1Object* styles = player->raz1()->newObject();
        Raz1Object* big = newFormat({Raz1Value::null(), num(30)});
        styles->setMember(str(".big"), Raz1Value::fromObject(big), 0);
        sheet->setMember(str("_styles"), Raz1Value::fromObject(styles), 0);
        set(field, "styleSheet", Raz1Value::fromObject(sheet));
        EXPECT_EQ(get(field, "styleSheet"), Raz1Value::fromObject(sheet));
        EXPECT_TRUE(edit(field).hasStyleSheet);
        set(field, "htmlText", str("<p class=\"big\">styled</p>"));
        // The getter returns the markup as it was set. That source has to stay available, because
        // a changed sheet is applied by setting the HTML again.
        EXPECT_EQ(text(get(field, "htmlText")), "<p class=\"big\">styled</p>");
        const EChar* c = edit(field).charAt(0);
        ASSERT_NE(c, nullptr);
        // Character formats hold the size as negative twips: 30 * 20 = 600, stored as -600. The 40
        // set later gives -800 in the same way.
        EXPECT_EQ(edit(field).charFormatAt(c->charFormat).size, -600);
        // Formats cannot be applied while a sheet is linked.
        call(raz1DispatchTextFieldProperties, Raz1Value::fromObject(field), 102, {Raz1Value::fromObject(newFormat())});
        // update (113, 100) re-applies the changed sheet to its fields.
        set(big, "size", num(40));
        call(raz1DispatchStyleSheet, Raz1Value::fromObject(sheet), 100);
        // The character is fetched again because applying the sheet sets the text anew, and the
        // pointer from before may no longer be valid.
        c = edit(field).charAt(0);
        EXPECT_EQ(edit(field).charFormatAt(c->charFormat).size, -800);
        // Anything but an object unlinks.
        set(field, "styleSheet", num(1));
        EXPECT_TRUE(get(field, "styleSheet").isUndefined());
        EXPECT_FALSE(edit(field).hasStyleSheet);
    });
}

TEST_F(LegacyText, VariableBindingReadsAndWritesTheClipsVariable) {
    run(8, [&] {
        Raz1Object* field = createField("v", 1, 0, 0, 300, 30);
        ASSERT_NE(field, nullptr);
        // The variable exists before the field names it, so binding has a value to bring in: the
        // empty field shows "42" at once.
        clip->setMember(str("score"), str("42"), 0);
        set(field, "variable", str("score"));
        EXPECT_EQ(text(get(field, "variable")), "score");
        EXPECT_EQ(text(get(field, "text")), "42");
        clip->setMember(str("score"), str("43"), 0);
        EXPECT_EQ(text(get(field, "text")), "43");
        set(field, "text", str("50"));
        Raz1Value v;
        // This is the reverse direction: assigning text writes the variable, which is read here
        // from the clip and not through the field.
        ASSERT_TRUE(player->raz1()->getMember(clip, str("score"), &v, 0, nullptr));
        EXPECT_EQ(text(v), "50");
        set(field, "variable", Raz1Value::null());
        EXPECT_TRUE(get(field, "variable").isNull());
    });
}

// The system font list holds the families fontconfig lists (each font's
// first family name), none that begins with "."; the player's setting that
// disables enumeration leaves it empty.
TEST_F(LegacyText, FontListNamesTheSystemsFamilies) {
    // A set drops repeats, since fc-list prints a line per font and families recur, and it makes
    // the comparison independent of order.
    std::set<std::string> want;
    for (const std::string& line : tuvo::testing::commandLines("fc-list : family")) {
        // A line may hold several comma-separated names. Without a comma, find returns npos and
        // substr keeps the whole line.
        std::string first = line.substr(0, line.find(','));
        if (!first.empty() && first[0] != '.')
            want.insert(first);
    }
    // If the command printed nothing, two empty sets could compare equal, so the test stops here
    // first.
    ASSERT_FALSE(want.empty());
    run(8, [&] {
        Raz1Value list = call(raz1DispatchTextFieldProperties, Raz1Value::undefined(), 201);
        ASSERT_TRUE(list.isObject());
        std::set<std::string> got;
        for (int32_t i = 0, n = list.object()->getLength(); i < n; ++i) {
            Raz1Value name;
            list.object()->getElement(i, &name);
            got.insert(text(name));
        }
        EXPECT_EQ(got, want);
        // settings() gives a const view, so the cast is needed to change the setting on the
        // running player. The next call must follow it, and still answers an array, now of length
        // 0.
        const_cast<CoreSettings*>(player->settings())->disableDeviceFontEnumeration = true;
        list = call(raz1DispatchTextFieldProperties, Raz1Value::undefined(), 201);
        ASSERT_TRUE(list.isObject());
        EXPECT_EQ(list.object()->getLength(), 0);
    });
}

// The native table reaches the three dispatchers by their class numbers:
// 104 the text field (createTextField is its method 200), 110 the text
// format, 113 the style sheet.
TEST_F(LegacyText, TheNativeTableNamesTheTextClasses) {
    run(8, [&] {
        // Makes the function object for a class and method number through the native table, in
        // contrast to the fixture's call, which goes straight to a dispatcher.
        auto native = [&](uint32_t cls, uint32_t method, bool construct = false) {
            Raz1Value f;
            player->raz1()->makeNativeFunction(cls, method,
                                               construct ? Raz1PlayerState::NativeFunctionKind::Constructor
                                                         : Raz1PlayerState::NativeFunctionKind::Plain,
                                               &f);
            EXPECT_TRUE(f.isObject()) << cls << " " << method;
            return f.isObject() ? f.object() : nullptr;
        };
        Raz1Value args[6] = {str("t"), num(3), num(0), num(0), num(40), num(20)};
        Raz1Value field = player->raz1()->callMethod(native(104, 200), Raz1Value::fromObject(clip), 6, args);
        ASSERT_TRUE(field.isObject());
        EXPECT_NE(legacyTextFieldNode(field.object()), nullptr);
        Raz1Value colour[1] = {str("#00FF00")};
        EXPECT_EQ(number(player->raz1()->callMethod(native(113, 103), Raz1Value::undefined(), 1, colour)), 65280);
        Raz1Object* format = player->raz1()->newObject();
        Raz1Value fontArgs[1] = {str("Verdana")};
        // The constructor runs on a plain object that was never linked to the class. The record is
        // found through the object's native data, so no prototype is needed.
        player->raz1()->callMethod(native(110, 0, true), Raz1Value::fromObject(format), 1, fontArgs,
                                   Raz1PlayerState::CallKind::Construct);
        TextFormatRecord* record = legacyTextFormatRecord(Raz1Value::fromObject(format));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->font, u"Verdana");
    });
}

TEST(LegacyStyleSheet, CssRules) {
    // Two selectors and a hyphenated name: each selector's style holds the
    // camel-cased declaration with its value as written.
    auto two = parseLegacyCss(u"h1, .note { font-size: 12px; color:#FF0000 }", 8);
    ASSERT_TRUE(two);
    // Selectors come out in source order, each with its own full copy of the declarations, and the
    // dot stays part of the class selector.
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].selector, u"h1");
    EXPECT_EQ((*two)[1].selector, u".note");
    for (const LegacyCssStyle& s : *two) {
        ASSERT_EQ(s.declarations.size(), 2u);
        EXPECT_EQ(s.declarations[0].first, u"fontSize");
        EXPECT_EQ(s.declarations[0].second, u"12px");
        EXPECT_EQ(s.declarations[1].first, u"color");
        EXPECT_EQ(s.declarations[1].second, u"#FF0000 ");  // blanks before the end stay
    }
    // Blank before the colon stays in the name.
    auto spaced = parseLegacyCss(u"p {margin-left :4}", 8);
    ASSERT_TRUE(spaced);
    EXPECT_EQ((*spaced)[0].declarations[0].first, u"marginLeft ");
    // Comments between declarations count from SWF 8; a '}' after a blank
    // ends a rule from 8 only.
    const std::u16string commented = u"/* head */ p { a: 1; /* note */ b: 2; }";
    auto eight = parseLegacyCss(commented, 8);
    ASSERT_TRUE(eight);
    // Both a and b count, so the comment between them was skipped and not read as part of a name.
    // Version 7 rejects the entire text instead.
    EXPECT_EQ((*eight)[0].declarations.size(), 2u);
    EXPECT_FALSE(parseLegacyCss(commented, 7));
    EXPECT_FALSE(parseLegacyCss(u"p { a: 1; }", 7));
    // Differs from the text above by just the blank before the brace, which is what makes version
    // 7 reject that one.
    EXPECT_TRUE(parseLegacyCss(u"p { a: 1;}", 7));
    // Only the first 16 selectors of a group get a style.
    std::u16string many;
    // Builds "a,b,c" and so on up to "t": 20 one-letter selectors, with a comma before each but
    // the first. The last four exceed the limit and are dropped without failing the parse.
    for (int i = 0; i < 20; ++i)
        many += (i ? u"," : u"") + std::u16string(1, char16_t('a' + i));
    auto sixteen = parseLegacyCss(many + u"{x:1}", 8);
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->size(), 16u);
    // Broken texts give nothing; an empty one gives no styles.
    for (const char16_t* broken : {u"p", u"p, q", u"p { a: 1", u"p { a 1; }", u"p { a: 1;"})
        EXPECT_FALSE(parseLegacyCss(broken, 8)) << std::string(broken, broken + std::char_traits<char16_t>::length(broken));
    auto empty = parseLegacyCss(u"  ", 8);
    ASSERT_TRUE(empty);
    // A text of blanks gives a result that holds no styles, so a caller can tell it from a broken
    // text, which gives no result at all.
    EXPECT_TRUE(empty->empty());
}

TEST(LegacyStyleSheet, FontFamiliesAndColours) {
    // Generic names turn into the player's device font names, and the list is joined again without
    // the blank after the comma.
    EXPECT_EQ(parseLegacyFontFamily(u"Verdana, sans-serif"), u"Verdana,_sans");
    EXPECT_EQ(parseLegacyFontFamily(u"\"Times New Roman\" , SERIF,mono"), u"Times New Roman,_serif,_typewriter");
    // Stray text between a closing quote and the comma ends the reading: neither A nor the later B
    // is kept. In the next case X was complete before that point and stays.
    EXPECT_EQ(parseLegacyFontFamily(u"\"A\" junk, B"), u"");
    EXPECT_EQ(parseLegacyFontFamily(u"X, \"A\" junk"), u"X");
    // An unquoted name runs up to the comma, so the blank before the comma stays in the name.
    EXPECT_EQ(parseLegacyFontFamily(u"Arial ,x"), u"Arial ,x");
    EXPECT_EQ(parseLegacyFontFamily(u""), u"");
    EXPECT_EQ(parseLegacyColor(u"#00FF00"), std::optional<uint32_t>(65280));
    EXPECT_EQ(parseLegacyColor(u"#00ff0a"), std::optional<uint32_t>(0x00FF0A));
    // The form is # and exactly six hex digits. The list tries three digits, a trailing blank, a
    // missing #, a G among the digits, and seven digits.
    for (const char16_t* bad : {u"#0F0", u"#00FF00 ", u"00FF00", u"#00FG00", u"#00FF000"})
        EXPECT_FALSE(parseLegacyColor(bad));
}

TEST_F(LegacyText, StyleSheetNativesAnswerLegacyValues) {
    run(8, [&] {
        Raz1Value sheet = Raz1Value::fromObject(player->raz1()->newObject());
        // Method 101 answers an object with a member per selector, and each style holds its
        // declarations as strings: 9 comes back as text, not as a number.
        Raz1Value parsed = call(raz1DispatchStyleSheet, sheet, 101, {str("a, b { font-size: 9; }")});
        ASSERT_TRUE(parsed.isObject());
        for (const char* selector : {"a", "b"}) {
            Raz1Value style = get(parsed.object(), selector);
            ASSERT_TRUE(style.isObject()) << selector;
            EXPECT_EQ(text(get(style.object(), "fontSize")), "9");
        }
        // Null, not undefined, reports a text that fails to parse, and a missing argument gives
        // the same answer.
        EXPECT_TRUE(call(raz1DispatchStyleSheet, sheet, 101, {str("a {")}).isNull());
        EXPECT_TRUE(call(raz1DispatchStyleSheet, sheet, 101).isNull());
        EXPECT_EQ(text(call(raz1DispatchStyleSheet, sheet, 102, {str("Verdana, sans-serif")})), "Verdana,_sans");
        // A list without a family name answers null rather than an empty string.
        EXPECT_TRUE(call(raz1DispatchStyleSheet, sheet, 102, {str(" ")}).isNull());
        EXPECT_EQ(number(call(raz1DispatchStyleSheet, sheet, 103, {str("#00FF00")})), 65280);
        // A colour of the wrong form answers null, which a script can tell from black, whose value
        // is 0.
        EXPECT_TRUE(call(raz1DispatchStyleSheet, sheet, 103, {str("#0F0")}).isNull());
    });
}

TEST(Utf16PairList, PushesAtTheHeadAndClears) {
    Utf16PairList list;
    list.push(u"a", u"1");
    list.push(u"b", u"2");
    ASSERT_EQ(list.size(), 2u);
    // The newest pair is the head, so "b" comes first and the "1" of the first push is reached
    // through next.
    EXPECT_EQ(list.head()->first, u"b");
    EXPECT_EQ(list.head()->next->second, u"1");
    list.clear();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace tuvo::test
