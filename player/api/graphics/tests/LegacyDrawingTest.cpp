// The legacy drawing methods of clips against the script Graphics they map
// to: a script draws one Shape with Graphics, the legacy natives draw the
// same figure into a second, empty Shape, and the script then draws both
// into bitmaps whose pixels must agree. The legacy rules of their own
// (NaN coordinates, argument counts, entry limits, the box matrix, the
// grid) are read back from the recorder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Draws both kept shapes into bitmaps and traces how many pixels differ,
// and how many are painted at all in the script's drawing.
const char* const kComparePixels = R"(
var keep:Array = Sprite.prototype.keep;
function pixelsOf(s:Shape):BitmapData {
    var b:BitmapData = new BitmapData(160, 120, true, 0);
    b.draw(s);
    return b;
}
var pa:BitmapData = pixelsOf(keep[0]), pb:BitmapData = pixelsOf(keep[1]);
var differing:int = 0, painted:int = 0;
for (var y:int = 0; y < 120; ++y)
    for (var x:int = 0; x < 160; ++x) {
        if (pa.getPixel32(x, y) != pb.getPixel32(x, y)) ++differing;
        if (pa.getPixel32(x, y) != 0) ++painted;
    }
trace(differing);
trace(painted > 400);
)";

// Lets a test draw one figure twice and compare the results. script() first stores two shapes in
// keep, with the reference drawing usually in shape 0; legacy() then wraps shape 1 in a clip
// object and calls the numbered native methods on it; a last script() compares pixels, or the test
// reads the recorder directly. The value helpers work through the player pointer that legacy()
// sets, so they belong inside its callback.
class LegacyDrawing : public testing::LaunchedHost {
protected:
    // The host goes first, so the heap is checked after the launched player has ended.
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // The comparison program relies on these imports too, as it names Shape and BitmapData without
    // importing them.
    Lines script(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.geom.*;\n" + source);
    }
    // The node of Sprite.prototype.keep[index].
    DisplayNode* kept(int index) {
        // Unlike legacy(), this does not enter the player itself, so the tests call it from inside
        // the legacy() callback. The element is not checked, and a display object must already be
        // stored at that index.
        auto* core = static_cast<PlayerVMCore*>(host->player()->vmCore());
        PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerSprite)->prototype());
        ScriptValue keep = scope->getPublicProperty(proto, core->internStringLatin1("keep"));
        ScriptValue shape = scope->getPublicProperty(keep, core->internStringLatin1(std::to_string(index).c_str()));
        return static_cast<DisplayObject*>(valuePointer(shape))->node();
    }
    // Runs legacy drawing calls on the kept shape 1 through its clip object.
    void legacy(const std::function<void(Raz1Value clip)>& calls) {
        // The assertion also fails the test when the player could not be entered, as the drawing
        // calls would then have been skipped unnoticed.
        ASSERT_TRUE(enterPlayer(host->player(), [&] {
            // Set before the callback runs, because the helpers that build numbers, strings,
            // arrays and objects read it.
            player = host->player();
            Raz1ClipObject* clip = Raz1ClipObject::makeClipScriptObject(player, kept(1));
            // This reference keeps the clip object alive while the calls use it and is given back
            // once they are done.
            clip->incrementRef();
            calls(Raz1Value::fromObject(clip));
            clip->decrementRef();
        }));
    }
    // Native methods are reached by number rather than by name: a plain function is made for table
    // 901 and the given method, then called with the clip as its this value. An empty argv is how
    // the tests pass no arguments.
    Raz1Value call(Raz1Value clip, uint32_t method, std::vector<Raz1Value> argv) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(901, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), clip, int32_t(argv.size()), argv.data());
    }
    Raz1Value n(double x) { return player->raz1()->newNumber(x); }
    Raz1Value s(const char* t) { return player->raz1()->newString(t); }
    Raz1Value array(std::vector<double> values) {
        Raz1Object* a = player->raz1()->newArray();
        for (double v : values)
            a->push(n(v), 0);
        return Raz1Value::fromObject(a);
    }
    Raz1Value object(std::vector<std::pair<const char*, Raz1Value>> members) {
        Raz1Object* o = player->raz1()->newObject();
        for (auto& [name, value] : members)
            o->setMemberByName(name, value, 0);
        return Raz1Value::fromObject(o);
    }
    // Pen moves around a polygon given in pixels.
    void polygon(Raz1Value clip, std::vector<std::pair<double, double>> points) {
        // Needs at least one point, as the first is read unchecked. No line back to the start is
        // added, so a filled figure relies on the fill to close it.
        call(clip, 3, {n(points[0].first), n(points[0].second)});
        for (size_t i = 1; i < points.size(); ++i)
            call(clip, 4, {n(points[i].first), n(points[i].second)});
    }
    // The recorded commands of kept shape 1, as kinds.
    std::vector<int> kinds() {
        std::vector<int> out;
        // A missing recorder gives an empty list, the same as a recorder without commands, so the
        // tests for emptiness accept both.
        GraphicsRecorder* g = kept(1)->graphics();
        for (const uint8_t* c = g ? g->first() : nullptr; c; c = g->next(c))
            out.push_back(GraphicsRecorder::kindOf(c));
        return out;
    }
    // Commands can be followed just forwards, so the last one is found by walking the list. The
    // result points into the recorder and is null when nothing was recorded; the tests read it
    // before they make another drawing call.
    const uint8_t* lastCommand() {
        GraphicsRecorder* g = kept(1)->graphics();
        const uint8_t* last = nullptr;
        for (const uint8_t* c = g ? g->first() : nullptr; c; c = g->next(c))
            last = c;
        return last;
    }

    // Null until legacy() has run its first callback.
    CorePlayer* player = nullptr;
};

// The two sides differ in units: Graphics takes alpha from 0 to 1, the legacy calls in percent, so
// 0.5 here matches 50 below.
TEST_F(LegacyDrawing, SolidFillLinesAndCurvesDrawAsGraphicsDoes) {
    script(R"(
var a:Shape = new Shape(), b:Shape = new Shape();
a.graphics.lineStyle(4, 0x0000FF, 1, false, "normal", "square", "miter");
a.graphics.beginFill(0xFF0000, 0.5);
a.graphics.moveTo(10, 10);
a.graphics.lineTo(120, 10);
a.graphics.curveTo(150, 50, 120, 100);
a.graphics.lineTo(10, 100);
a.graphics.endFill();
Sprite.prototype.keep = [a, b];
)");
    legacy([&](Raz1Value clip) {
        call(clip, 6, {n(4), n(0x0000FF), n(100), Raz1Value::fromBool(false), s("normal"), s("square"), s("miter")});
        call(clip, 1, {n(0xFF0000), n(50)});
        // Gives just the move and the first line; the curve and the last line go on from the pen
        // position it leaves.
        polygon(clip, {{10, 10}, {120, 10}});
        call(clip, 5, {n(150), n(50), n(120), n(100)});
        call(clip, 4, {n(10), n(100)});
        call(clip, 7, {});
    });
    // No pixel may differ, and more than 400 of the 19200 must be painted, so two blank bitmaps
    // cannot pass.
    EXPECT_EQ(script(kComparePixels), (Lines{"0", "true"}));
}

// The box object names its parts, while createGradientBox takes width, height, rotation and then
// the offset. Both describe 100 by 50 pixels at (20, 10), and the middle alpha of 50 matches 0.5.
TEST_F(LegacyDrawing, GradientBoxesDrawAsCreateGradientBoxDoes) {
    script(R"(
var a:Shape = new Shape(), b:Shape = new Shape();
var m:Matrix = new Matrix();
m.createGradientBox(100, 50, 0, 20, 10);
a.graphics.beginGradientFill("linear", [0xFF0000, 0x00FF00, 0x0000FF], [1, 0.5, 1], [0, 128, 255], m, "reflect");
a.graphics.moveTo(0, 0);
a.graphics.lineTo(160, 0);
a.graphics.lineTo(160, 120);
a.graphics.lineTo(0, 120);
a.graphics.endFill();
Sprite.prototype.keep = [a, b];
)");
    legacy([&](Raz1Value clip) {
        Raz1Value box = object({{"matrixType", s("box")}, {"x", n(20)}, {"y", n(10)}, {"w", n(100)},
                                {"h", n(50)}, {"r", n(0)}});
        call(clip, 2, {s("linear"), array({0xFF0000, 0x00FF00, 0x0000FF}), array({100, 50, 100}),
                       array({0, 128, 255}), box, s("reflect")});
        polygon(clip, {{0, 0}, {160, 0}, {160, 120}, {0, 120}});
        call(clip, 7, {});
    });
    EXPECT_EQ(script(kComparePixels), (Lines{"0", "true"}));
}

// Adds a rotation of 0.5 radians and a focal point of 0.2 to the comparison. The focal point is
// the eighth argument, so the spread and interpolation names must be passed before it.
TEST_F(LegacyDrawing, RotatedRadialBoxDrawsAsCreateGradientBoxDoes) {
    script(R"(
var a:Shape = new Shape(), b:Shape = new Shape();
var m:Matrix = new Matrix();
m.createGradientBox(120, 60, 0.5, 10, 20);
a.graphics.beginGradientFill("radial", [0xFFFF00, 0x0000FF], [1, 1], [0, 255], m, "pad", "rgb", 0.2);
a.graphics.moveTo(0, 0);
a.graphics.lineTo(160, 0);
a.graphics.lineTo(160, 120);
a.graphics.lineTo(0, 120);
a.graphics.endFill();
Sprite.prototype.keep = [a, b];
)");
    legacy([&](Raz1Value clip) {
        Raz1Value box = object({{"matrixType", s("box")}, {"x", n(10)}, {"y", n(20)}, {"w", n(120)},
                                {"h", n(60)}, {"r", n(0.5)}});
        call(clip, 2, {s("radial"), array({0xFFFF00, 0x0000FF}), array({100, 100}), array({0, 255}), box, s("pad"),
                       s("rgb"), n(0.2)});
        polygon(clip, {{0, 0}, {160, 0}, {160, 120}, {0, 120}});
        call(clip, 7, {});
    });
    EXPECT_EQ(script(kComparePixels), (Lines{"0", "true"}));
}

TEST_F(LegacyDrawing, LegacyArgumentRules) {
    script("Sprite.prototype.keep = [new Shape(), new Shape()];");
    legacy([&](Raz1Value clip) {
        // A NaN coordinate is 0.
        call(clip, 4, {n(std::nan("")), n(7)});
        const uint8_t* line = lastCommand();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(GraphicsRecorder::int32At(line, 4), 0);
        // Coordinates are stored in twips, so 7 pixels give 140.
        EXPECT_EQ(GraphicsRecorder::int32At(line, 8), 140);
        // Taken after the line above is recorded, so the count shows whether one of the refused
        // calls added something.
        size_t before = kinds().size();
        Raz1Value box = object({{"matrixType", s("box")}, {"x", n(0)}, {"y", n(0)}, {"w", n(100)},
                                {"h", n(50)}, {"r", n(0)}});
        // Four arguments, arrays of different lengths, an unknown type or
        // matrix type: nothing is recorded.
        call(clip, 2, {s("linear"), array({1, 2}), array({100, 100}), array({0, 255})});
        call(clip, 2, {s("linear"), array({1, 2}), array({100}), array({0, 255}), box});
        call(clip, 2, {s("conic"), array({1, 2}), array({100, 100}), array({0, 255}), box});
        call(clip, 2, {s("linear"), array({1, 2}), array({100, 100}), array({0, 255}),
                       object({{"matrixType", s("circle")}})});
        EXPECT_EQ(kinds().size(), before);
        // Twenty entries keep sixteen; the box of 100 by 50 at the origin
        // centres the gradient at (50, 25) pixels.
        std::vector<double> colours(20, 0x123456), alphas(20, 100), ratios(20);
        // Ratios run from 0 to 19 * 12 = 228, so they stay within 255 and what is tested is the
        // number of entries alone.
        for (int i = 0; i < 20; ++i)
            ratios[size_t(i)] = i * 12;
        call(clip, 2, {s("linear"), array(colours), array(alphas), array(ratios), box});
        const uint8_t* gradient = lastCommand();
        ASSERT_EQ(GraphicsRecorder::kindOf(gradient), kGraphicsGradientFill);
        auto* record = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(gradient, 16));
        EXPECT_EQ(record->count, 16);
        auto* matrix = static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(gradient, 8));
        // In twips the centre is 50 * 20 = 1000 across and 25 * 20 = 500 down.
        EXPECT_EQ(matrix->tx, 1000);
        EXPECT_EQ(matrix->ty, 500);
        // A gradient is defined on a square 1638.4 pixels wide, which the matrix scales to the
        // box: 100 / 1638.4 is about 0.061. The tolerance allows for the precision of the stored
        // scale.
        EXPECT_NEAR(matrix->getA(), 100 / 1638.4, 1e-6);
        EXPECT_NEAR(matrix->getD(), 50 / 1638.4, 1e-6);
        // A fill with no argument is switched off.
        call(clip, 1, {});
        EXPECT_EQ(GraphicsRecorder::kindOf(lastCommand()), kGraphicsSolidFill);
        EXPECT_EQ(lastCommand()[4], 1) << "no fill";
        // "miter" without a limit uses 3 (768 in 1/256); no thickness is no line.
        call(clip, 6, {n(2), n(0), n(100), Raz1Value::fromBool(false), s("normal"), s("round"), s("miter")});
        // The limit is in the low half of the word, so the mask removes the style flags above it.
        EXPECT_EQ(GraphicsRecorder::int32At(lastCommand(), 4) & 0xffff, 768);
        call(clip, 6, {});
        EXPECT_EQ(lastCommand()[2], 1);
        // Clearing empties the recorder.
        call(clip, 8, {});
        // Starting from an empty recorder also lets the next check see whether a stray command was
        // added.
        EXPECT_TRUE(kinds().empty());
        // Not a clip: nothing.
        Raz1Value f;
        player->raz1()->makeNativeFunction(901, 3, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        Raz1Value args[] = {n(1), n(1)};
        // Made without the call() helper's clip: the this value is a plain object, and the move
        // must not reach the shape that legacy() wrapped.
        player->raz1()->callMethod(f.object(), Raz1Value::fromObject(player->raz1()->newObject()), 2, args);
        EXPECT_TRUE(kinds().empty());
    });
}

TEST_F(LegacyDrawing, Scale9GridIsStoredInTwipsAndClearedByAnEmptyRectangle) {
    script(R"(
var b:Shape = new Shape();
b.graphics.beginFill(0);
b.graphics.drawRect(0, 0, 100, 100);
Sprite.prototype.keep = [new Shape(), b];
)");
    legacy([&](Raz1Value clip) {
        Raz1Value grid = object({{"x", n(10)}, {"y", n(20)}, {"width", n(30)}, {"height", n(40)}});
        EXPECT_TRUE(call(clip, 13, {grid}).booleanValue());
        // The rectangle holds edges, not sizes, in the order left, right, top, bottom: x runs from
        // 10 to 10 + 30 = 40 pixels, 200 to 800 twips, and y from 20 to 60, 400 to 1200.
        EXPECT_EQ(kept(1)->scale9Grid(), (SRECT{200, 800, 400, 1200}));
        // Without a Rectangle class the getter has nothing to answer with.
        EXPECT_TRUE(call(clip, 12, {}).isUndefined());
        Raz1Value flat = object({{"x", n(10)}, {"y", n(20)}, {"width", n(0)}, {"height", n(40)}});
        // A width of 0 makes the rectangle empty: the setter answers false, and the grid set
        // before is removed rather than kept.
        EXPECT_FALSE(call(clip, 13, {flat}).booleanValue());
        EXPECT_TRUE(kept(1)->scale9Grid().isEmpty());
        // The grid is set again first, so the next call has something to clear. A number in place
        // of a rectangle clears it as well.
        call(clip, 13, {grid});
        call(clip, 13, {n(0)});
        EXPECT_TRUE(kept(1)->scale9Grid().isEmpty());
    });
}

}  // namespace
}  // namespace tuvo
