// The legacy BitmapData against the script BitmapData: each case runs the
// same operations on an 8 by 8 bitmap through the script class and through
// the legacy natives, and the 64 pixels must agree. The legacy rules of
// their own (result codes, defaults, clamps) are read from the natives.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Runs one set of operations twice, through script text and through numbered natives of class
// 1100, and brings both results to the same comma-separated hex text. The members are public
// because the case lambdas reach them through a LegacyBitmapData reference, which C++ does not
// allow for protected members from within a derived test class.
class LegacyBitmapData : public tuvo::testing::LaunchedHost {
public:
    // The heap is checked after the base class has taken the host down, so objects that live as
    // long as the host are not counted as left over.
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    // The pixels the script makes of `operations` on b, a transparent 8 by
    // 8 BitmapData filled with 0xFF336699 (o: an opaque one of 0xFF102030).
    std::string scriptPixels(const std::string& operations) {
        // The operations are pasted between the declarations and the trace, so they share one
        // scope with b, o, s, x and y and should not declare those names for something else.
        // Pixels are listed row by row in hex without leading zeros.
        Lines out = run("import zarvel.display.*;\nimport zarvel.geom.*;\nimport zarvel.filters.*;\n"
                        "var b:BitmapData = new BitmapData(8, 8, true, 0xFF336699);\n"
                        "var o:BitmapData = new BitmapData(8, 8, false, 0xFF102030);\n" +
                        operations +
                        "\nvar s:Array = [];\nfor (var y:int = 0; y < 8; ++y) for (var x:int = 0; x < 8; ++x)"
                        " s.push(b.getPixel32(x, y).toString(16));\ntrace(s.join(','));\n");
        // The pixel trace is the last line, so operations may trace before it. The placeholder
        // cannot equal a pixel list, nor the empty string that legacyPixels returns when the
        // player was not entered, so two failures never pass as a match.
        return out.empty() ? "<no output>" : out.back();
    }
    // The same through the legacy natives.
    std::string legacyPixels(const std::function<void(Raz1Value b, Raz1Value o)>& operations) {
        // Filled inside the lambda, so that only plain text leaves the entered player and no
        // legacy value has to outlive it.
        std::string out;
        EXPECT_TRUE(enterPlayer(host->player(), [&] {
            // Has to come first, because make, call, n and the other helpers all work through this
            // pointer.
            player = host->player();
            // The same size, transparency and fill as b and o in the script text; both places have
            // to change together.
            Raz1Value b = make({n(8), n(8), Raz1Value::fromBool(true), n(0xFF336699)});
            Raz1Value o = make({n(8), n(8), Raz1Value::fromBool(false), n(0xFF102030)});
            operations(b, o);
            std::ostringstream s;
            // The native answers a colour as a signed number: 0xFF336699 arrives as -13408615.
            // Going through int32_t and then uint32_t restores the bits, whereas converting a
            // negative double straight to unsigned is undefined. std::hex prints lower case
            // without padding, like toString(16).
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    s << (x || y ? "," : "") << std::hex << uint32_t(int32_t(call(b, 10, {n(x), n(y)}).numberValue()));
            out = s.str();
        }));
        return out;
    }
    // Calls method 0 of class 1100 as a constructor on a fresh object. The result is undefined
    // when the arguments make no bitmap, so tests of bad sizes can look at it directly.
    Raz1Value make(std::vector<Raz1Value> argv) {
        return testing::callNative(player, 1100, 0, Raz1Value::fromObject(player->raz1()->newObject()), std::move(argv),
                                   Raz1PlayerState::CallKind::Construct);
    }
    // Passes just the arguments given, with nothing filled in, which lets a test leave out
    // trailing ones and see the native's defaults.
    Raz1Value call(Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        return testing::callNative(player, 1100, method, self, std::move(argv));
    }
    // Like the helpers below, this needs player to be set and so works only inside an entered
    // player.
    Raz1Value n(double x) { return player->raz1()->newNumber(x); }
    Raz1Value s(const char* t) { return player->raz1()->newString(t); }
    // A plain object with the four members set, not an instance of a rectangle class; the natives
    // are expected to read the members by name.
    Raz1Value rect(double x, double y, double w, double h) {
        Raz1Object* r = player->raz1()->newObject();
        r->setMemberNumber("x", x);
        r->setMemberNumber("y", y);
        r->setMemberNumber("width", w);
        r->setMemberNumber("height", h);
        return Raz1Value::fromObject(r);
    }
    Raz1Value point(double x, double y) {
        Raz1Object* p = player->raz1()->newObject();
        p->setMemberNumber("x", x);
        p->setMemberNumber("y", y);
        return Raz1Value::fromObject(p);
    }
    // Makes a legacy array in the order of the values, so a palette entry's position is the
    // channel value it replaces.
    Raz1Value numbers(std::vector<double> values) {
        Raz1Object* a = player->raz1()->newArray();
        for (double v : values)
            a->push(n(v), 0);
        return Raz1Value::fromObject(a);
    }

    // Null until a test sets it after entering the player; make and the value helpers dereference
    // it without a check.
    CorePlayer* player = nullptr;
};

// The script text and the lambda must do the same steps in the same order with the same seeds,
// since only the final pixels are compared.
struct PixelCase {
    const char* name;
    const char* script;
    std::function<void(LegacyBitmapData&, Raz1Value b, Raz1Value o)> legacy;
};

// The pairs also show which method number stands for which operation, for instance 3 for fillRect,
// 4 for copyPixels and 19 for noise.
TEST_F(LegacyBitmapData, OperationsMakeTheScriptClassesPixels) {
    using T = LegacyBitmapData;
    const PixelCase cases[] = {
        {"fillRect", "b.fillRect(new Rectangle(1, 1, 3, 2), 0x80804020);",
         [](T& t, Raz1Value b, Raz1Value) {
             t.call(b, 3, {t.rect(1, 1, 3, 2), t.n(0x80804020)});
         }},
        {"setPixels", "b.setPixel32(2, 3, 0x7F00FF00); b.setPixel(4, 4, 0x123456);",
         [](T& t, Raz1Value b, Raz1Value) {
             // Method 11 is the counterpart of setPixel32 and takes alpha with the colour; method
             // 2 is that of setPixel, given a colour without alpha.
             t.call(b, 11, {t.n(2), t.n(3), t.n(0x7F00FF00)});
             t.call(b, 2, {t.n(4), t.n(4), t.n(0x123456)});
         }},
        {"floodFill", "b.fillRect(new Rectangle(0, 3, 8, 1), 0xFF000000); b.floodFill(0, 0, 0xFF00FF00);",
         [](T& t, Raz1Value b, Raz1Value) {
             // The black row 3 spans the full width and acts as a wall: a fill from (0, 0) covers
             // the 24 pixels of rows 0 to 2 and leaves rows 4 to 7 alone.
             t.call(b, 3, {t.rect(0, 3, 8, 1), t.n(0xFF000000)});
             t.call(b, 12, {t.n(0), t.n(0), t.n(0xFF00FF00)});
         }},
        {"noise", "b.noise(7, 10, 200, 7, false);",
         [](T& t, Raz1Value b, Raz1Value) {
             // Seed, low, high, channels and grey. Equal seeds must give equal noise on both
             // sides, which the later cases that start with noise rely on too.
             t.call(b, 19, {t.n(7), t.n(10), t.n(200), t.n(7), t.n(0)});
         }},
        {"greyNoise", "b.noise(3, 0, 255, 15, true);",
         [](T& t, Raz1Value b, Raz1Value) {
             t.call(b, 19, {t.n(3), t.n(0), t.n(255), t.n(15), t.n(1)});
         }},
        {"scroll", "b.setPixel32(0, 0, 0xFFFF0000); b.scroll(2, 1);",
         [](T& t, Raz1Value b, Raz1Value) {
             // A shift of an even fill could not be seen, so a red pixel is set first; the scroll
             // carries it from (0, 0) to (2, 1).
             t.call(b, 11, {t.n(0), t.n(0), t.n(0xFFFF0000)});
             t.call(b, 6, {t.n(2), t.n(1)});
         }},
        {"copyPixels", "b.copyPixels(o, new Rectangle(0, 0, 4, 4), new Point(3, 2));",
         [](T& t, Raz1Value b, Raz1Value o) {
             t.call(b, 4, {o, t.rect(0, 0, 4, 4), t.point(3, 2)});
         }},
        {"threshold",
         "b.noise(5, 0, 255, 7, false); b.threshold(b, new Rectangle(0, 0, 8, 8), new Point(0, 0), '>', "
         "0xFF808080, 0xFF0000FF, 0xFFFFFFFF, false);",
         [](T& t, Raz1Value b, Raz1Value) {
             // Noise comes first so that some pixels pass the comparison and others fail; an even
             // fill would go one way as a whole. The bitmap is then both source and destination.
             t.call(b, 19, {t.n(5), t.n(0), t.n(255), t.n(7), t.n(0)});
             t.call(b, 7, {b, t.rect(0, 0, 8, 8), t.point(0, 0), t.s(">"), t.n(0xFF808080), t.n(0xFF0000FF),
                           t.n(0xFFFFFFFF), t.n(0)});
         }},
        {"perlinNoise", "b.perlinNoise(4, 3, 2, 9, false, true, 7, false, [new Point(1, 2), new Point(3, 0)]);",
         [](T& t, Raz1Value b, Raz1Value) {
             // One offset for each of the two octaves, in the order of the script's array.
             Raz1Object* offsets = t.player->raz1()->newArray();
             offsets->push(t.point(1, 2), 0);
             offsets->push(t.point(3, 0), 0);
             t.call(b, 14, {t.n(4), t.n(3), t.n(2), t.n(9), t.n(0), t.n(1), t.n(7), t.n(0),
                            Raz1Value::fromObject(offsets)});
         }},
        {"pixelDissolve", "b.pixelDissolve(o, new Rectangle(0, 0, 8, 8), new Point(0, 0), 11, 20);",
         [](T& t, Raz1Value b, Raz1Value o) {
             // The seed 11 picks which 20 of the 64 pixels are replaced, so the two sides agree
             // only if they walk the pixels in the same order.
             t.call(b, 9, {o, t.rect(0, 0, 8, 8), t.point(0, 0), t.n(11), t.n(20)});
         }},
        {"merge", "b.merge(o, new Rectangle(0, 0, 6, 6), new Point(1, 1), 128, 64, 32, 256);",
         [](T& t, Raz1Value b, Raz1Value o) {
             // Covers pixels 1 to 6 on both axes. Red becomes (128 * 0x10 + 128 * 0x33) >> 8 = 33,
             // or 0x21, and alpha at 256 is the source's 0xFF.
             t.call(b, 18, {o, t.rect(0, 0, 6, 6), t.point(1, 1), t.n(128), t.n(64), t.n(32), t.n(256)});
         }},
        {"copyChannel", "b.copyChannel(o, new Rectangle(0, 0, 8, 8), new Point(0, 0), 4, 1);",
         [](T& t, Raz1Value b, Raz1Value o) {
             // Blue goes into red: o's 0x30 replaces the 0x33 of b, which gives 0xFF306699.
             t.call(b, 20, {o, t.rect(0, 0, 8, 8), t.point(0, 0), t.n(4), t.n(1)});
         }},
        {"paletteMap",
         "var reds:Array = []; for (var i:int = 0; i < 256; ++i) reds.push((255 - i) << 16); "
         "b.paletteMap(b, new Rectangle(0, 0, 8, 4), new Point(0, 0), reds, null, null, null);",
         [](T& t, Raz1Value b, Raz1Value) {
             // The table inverts red: 0x33 is 51 and maps to 204, so rows 0 to 3 become 0xFFCC6699
             // and the others stay. The native gets no further tables where the script passes
             // three nulls.
             std::vector<double> reds;
             for (int i = 0; i < 256; ++i)
                 reds.push_back(double((255 - i) << 16));
             t.call(b, 17, {b, t.rect(0, 0, 8, 4), t.point(0, 0), t.numbers(reds)});
         }},
        {"applyFilter",
         "b.noise(9, 0, 255, 7, false); b.applyFilter(b, new Rectangle(0, 0, 8, 8), new Point(0, 0), "
         "new BlurFilter(4, 2, 1));",
         [](T& t, Raz1Value b, Raz1Value) {
             // Blurring an even fill would change nothing inside it, so noise gives the filter
             // something to work on.
             t.call(b, 19, {t.n(9), t.n(0), t.n(255), t.n(7), t.n(0)});
             Raz1Value blur =
                 testing::callNative(t.player, 1102, 0, Raz1Value::fromObject(t.player->raz1()->newObject()),
                                     {t.n(4), t.n(2), t.n(1)}, Raz1PlayerState::CallKind::Construct);
             // Checked here because a refused filter would otherwise show only as a pixel mismatch
             // without its result code.
             EXPECT_EQ(t.call(b, 5, {b, t.rect(0, 0, 8, 8), t.point(0, 0), blur}).numberValue(), 0);
         }},
        {"compare",
         "var c:BitmapData = new BitmapData(8, 8, true, 0xFF336699); c.setPixel32(1, 1, 0xFF000000);"
         " c.setPixel32(2, 2, 0x80336699); b.copyPixels(BitmapData(b.compare(c)), new Rectangle(0, 0, 8, 8),"
         " new Point(0, 0));",
         [](T& t, Raz1Value b, Raz1Value) {
             Raz1Value c = t.make({t.n(8), t.n(8), Raz1Value::fromBool(true), t.n(0xFF336699)});
             // One pixel differs in colour and the next in alpha alone, so both kinds of
             // difference are covered.
             t.call(c, 11, {t.n(1), t.n(1), t.n(0xFF000000)});
             t.call(c, 11, {t.n(2), t.n(2), t.n(0x80336699)});
             Raz1Value d = t.call(b, 24, {c});
             // Equal bitmaps and errors are answered with a number, and only a difference gives an
             // object. The ASSERT leaves just this lambda; the pixels are still read and compared
             // afterwards.
             ASSERT_TRUE(d.isObject());
             t.call(b, 4, {d, t.rect(0, 0, 8, 8), t.point(0, 0)});
         }},
    };
    // Each side makes its own b and o for each case, so no case sees the pixels of another.
    for (const PixelCase& c : cases) {
        std::string expected = scriptPixels(c.script);
        EXPECT_EQ(legacyPixels([&](Raz1Value b, Raz1Value o) { c.legacy(*this, b, o); }), expected) << c.name;
    }
}

TEST_F(LegacyBitmapData, ColorTransformsFromLegacyObjects) {
    std::string expected =
        scriptPixels("b.colorTransform(new Rectangle(2, 2, 4, 4), new ColorTransform(0.5, 1, 0.25, 1, 10, 0, 0, -40));");
    std::string got = legacyPixels([&](Raz1Value b, Raz1Value) {
        // Class 1105 takes the four multipliers and then the four offsets, as the script
        // constructor does; alpha becomes 255 * 1 - 40 = 215.
        Raz1Value ct = testing::callNative(player, 1105, 0, Raz1Value::fromObject(player->raz1()->newObject()),
                                           {n(0.5), n(1), n(0.25), n(1), n(10), n(0), n(0), n(-40)},
                                           Raz1PlayerState::CallKind::Construct);
        EXPECT_TRUE(call(b, 15, {rect(2, 2, 4, 4), ct}).numberValue() == -1) << "no result on success";
        // A first argument that is no rectangle gives -2 and a second that is no transform gives
        // -3. Both calls come before the pixels are read, so the final comparison also shows that
        // they changed nothing.
        EXPECT_EQ(call(b, 15, {n(1), ct}).numberValue(), -2);
        EXPECT_EQ(call(b, 15, {rect(0, 0, 1, 1), n(3)}).numberValue(), -3);
    });
    EXPECT_EQ(got, expected);
}

TEST_F(LegacyBitmapData, ResultCodesDefaultsAndClamps) {
    // An ASSERT inside the lambda ends only the lambda, and the outer ASSERT_TRUE tells whether
    // the player was entered at all.
    ASSERT_TRUE(enterPlayer(host->player(), [&] {
        player = host->player();
        Raz1Value opaque = make({n(4), n(3), Raz1Value::fromBool(false), n(0xFF102030)});
        ASSERT_TRUE(opaque.isObject());
        EXPECT_EQ(opaque.object()->kind(), kRaz1KindBitmapData);
        // Methods 100, 102 and 106 read width, height and transparency; 4 by 3 is not square, so
        // swapped sizes would show.
        EXPECT_EQ(call(opaque, 100).numberValue(), 4);
        EXPECT_EQ(call(opaque, 102).numberValue(), 3);
        EXPECT_FALSE(call(opaque, 106).booleanValue());
        // Without alpha the colour is at most 0xFFFFFF; with it the sign bit
        // is alpha's.
        EXPECT_EQ(call(opaque, 1, {n(0), n(0)}).numberValue(), 0x102030);
        // 0xFF102030 read as a signed 32-bit number is -15720400.
        EXPECT_LT(call(opaque, 10, {n(0), n(0)}).numberValue(), 0);
        // Defaults: transparent, filled with 0xFFFFFFFF.
        Raz1Value plain = make({n(2), n(2)});
        EXPECT_TRUE(call(plain, 106).booleanValue());
        EXPECT_EQ(uint32_t(int32_t(call(plain, 10, {n(1), n(1)}).numberValue())), 0xFFFFFFFFu);
        // Constructions that make nothing.
        EXPECT_TRUE(make({n(2)}).isUndefined());
        EXPECT_TRUE(make({n(0), n(5)}).isUndefined());
        // The product is 10000000000 pixels, which would wrap to 1410065408 in 32 bits and so look
        // like a possible size.
        EXPECT_TRUE(make({n(100000), n(100000)}).isUndefined());
        // The common source arguments.
        EXPECT_EQ(call(plain, 4, {}).numberValue(), -2);
        // A source without a rectangle answers -4, while no source at all answers -2.
        EXPECT_EQ(call(plain, 4, {opaque}).numberValue(), -4);
        EXPECT_EQ(call(plain, 4, {opaque, rect(0, 0, 1, 1)}).numberValue(), 0) << "the point defaults to (0, 0)";
        // An unknown threshold operation compares as "<": every pixel below
        // 0xFFFFFFFF changes.
        Raz1Value t = make({n(2), n(2), Raz1Value::fromBool(true), n(0xFF000000)});
        // The result is the number of pixels changed: all four hold 0xFF000000, which is below the
        // threshold.
        EXPECT_EQ(call(t, 7, {t, rect(0, 0, 2, 2), point(0, 0), s("=>"), n(0xFFFFFFFF), n(0xFFFF0000)}).numberValue(),
                  4);
        // Noise with low above high uses high = low.
        call(t, 19, {n(1), n(200), n(100), n(7), n(0)});
        // With high raised to 200 each colour channel can only be 200, or 0xC8, whatever the seed;
        // alpha is masked off below.
        uint32_t px = uint32_t(int32_t(call(t, 10, {n(0), n(0)}).numberValue()));
        EXPECT_EQ(px & 0xFFFFFF, 0xC8C8C8u);
        // Flood fill: 1 when pixels changed, 0 otherwise.
        EXPECT_EQ(call(t, 12, {n(0), n(0), n(0xFF00FF00)}).numberValue(), 1);
        // The area already has the fill colour, so the second identical call changes nothing.
        EXPECT_EQ(call(t, 12, {n(0), n(0), n(0xFF00FF00)}).numberValue(), 0);
        // Clone: a copy of its own.
        Raz1Value copy = call(t, 21);
        ASSERT_TRUE(copy.isObject());
        // Writes to the clone alone; t keeps 0xFF00FF00 at (0, 0), so the two reads below differ
        // unless the pixels are shared.
        call(copy, 11, {n(0), n(0), n(0)});
        EXPECT_NE(call(t, 10, {n(0), n(0)}).numberValue(), call(copy, 10, {n(0), n(0)}).numberValue());
        // Dispose: pixel operations answer -1 afterwards.
        call(copy, 22);
        // -1 is also how an opaque white pixel reads, but this pixel was set to 0 just above, so
        // here the answer can only be the result code.
        EXPECT_EQ(call(copy, 10, {n(0), n(0)}).numberValue(), -1);
        // Compare: equal bitmaps 0, other sizes -3 and -4, no bitmap -2.
        Raz1Value white = make({n(2), n(2)});
        EXPECT_EQ(call(white, 24, {make({n(2), n(2)})}).numberValue(), 0);
        // The sizes are 2 by 2 and 4 by 3, so both differ and the width's -3 is answered first.
        // The next line keeps the width equal to reach the height's -4.
        EXPECT_EQ(call(plain, 24, {opaque}).numberValue(), -3);
        EXPECT_EQ(call(plain, 24, {make({n(2), n(5)})}).numberValue(), -4);
        EXPECT_EQ(call(plain, 24, {n(1)}).numberValue(), -2);
        // A filter argument that is no filter.
        EXPECT_EQ(call(plain, 5, {opaque, rect(0, 0, 1, 1), point(0, 0), n(1)}).numberValue(), -5);
        // Method 23 answers -2 for the same number in the filter's place, where method 5 answers
        // -5.
        EXPECT_EQ(call(plain, 23, {rect(0, 0, 1, 1), n(1)}).numberValue(), -2);
        // Not a BitmapData: -1 too.
        EXPECT_EQ(call(Raz1Value::fromObject(player->raz1()->newObject()), 1, {n(0), n(0)}).numberValue(), -1);
    }));
}

}  // namespace
}  // namespace tuvo
