// BitmapData from ActionScript on a launched player: construction and the
// validity rule, pixel access in both byte orders, vectors, histograms and
// the operations' argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/base/PixelCache.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/AllocationObserver.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class BitmapDataScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run(
            "import zarvel.display.*;\nimport zarvel.geom.*;\nimport zarvel.utils.*;\nimport zarvel.events.*;\n"
            "function hex(v:uint):String { return v.toString(16).toUpperCase(); }\n"
            "function bytes(b:ByteArray):String { var s:String = ''; for (var i:int = 0; i < b.length; ++i) "
            "s += (b[i] < 16 ? '0' : '') + b[i].toString(16).toUpperCase() + ' '; return s; }\n" +
            source);
    }
};

TEST_F(BitmapDataScript, ConstructionAndValidity) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(3, 2);\n"
                  "trace(b.width + ' ' + b.height + ' ' + b.transparent + ' ' + hex(b.getPixel32(2, 1)) + ' ' + b.rect);\n"
                  "try { new BitmapData(0, 10); } catch (e:ArgumentError) { trace(e.errorID + ' ' + e.message); }\n"
                  "try { new BitmapData(107374183, 1); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var o:BitmapData = new BitmapData(2, 2, false, 0x12345678);\n"
                  "trace(o.transparent + ' ' + hex(o.getPixel32(0, 0)) + ' ' + hex(o.getPixel(1, 1)));\n"
                  "b.dispose();\n"
                  "try { b.width; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { b.getPixel(0, 0); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "b.dispose();\n"
                  "trace('disposed twice');\n"
                  "var c:BitmapData = o.clone();\n"
                  "o.setPixel(0, 0, 0xABCDEF);\n"
                  "trace(hex(c.getPixel32(0, 0)) + ' ' + hex(o.getPixel32(0, 0)) + ' ' + (c is BitmapData));\n"
                  "trace(BitmapData.decode(new ByteArray()) + ' ' + o.convertColorProfile(null, null));\n"),
              (Lines{"3 2 true FFFFFFFF (x=0, y=0, w=3, h=2)", "2015 Error #2015", "2015",
                     "false FF345678 345678", "2015", "2015", "disposed twice", "FF345678 FFABCDEF true",
                     "null null"}));
}

TEST_F(BitmapDataScript, PixelsOneByOne) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(4, 4, true, 0);\n"
                  "b.setPixel32(1, 1, 0x80FF0000);\n"
                  "trace(hex(b.getPixel32(1, 1)));\n"
                  "b.setPixel32(2, 2, 0x00FF0000);\n"
                  "trace(hex(b.getPixel32(2, 2)));\n"
                  "b.setPixel(1, 1, 0x0000FF);\n"
                  "trace(hex(b.getPixel32(1, 1)));\n"
                  "b.setPixel(3, 3, 0x0000FF);\n"
                  "trace(hex(b.getPixel32(3, 3)));\n"
                  "b.setPixel(4, 0, 0xFFFFFF); b.setPixel32(-1, 0, 0xFFFFFFFF);\n"
                  "trace(b.getPixel(-1, 0) + ' ' + b.getPixel32(4, 0) + ' ' + b.getPixel32(0, 0));\n"),
              (Lines{"80FF0000", "0", "800000FF", "0", "0 0 0"}));
}

TEST_F(BitmapDataScript, BytesInBothOrders) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(2, 1, false, 0xFF0000);\n"
                  "var big:ByteArray = b.getPixels(b.rect);\n"
                  "trace(bytes(big) + big.position);\n"
                  "var little:ByteArray = new ByteArray(); little.endian = Endian.LITTLE_ENDIAN;\n"
                  "little.writeByte(7);\n"
                  "b.copyPixelsToByteArray(b.rect, little);\n"
                  "trace(bytes(little) + little.position);\n"
                  "trace(b.getPixels(new Rectangle(5, 5, 2, 2)).length + ' ' + b.getVector(new Rectangle(-3, 0, 2, 1)).length);\n"
                  "var t:BitmapData = new BitmapData(2, 2, true, 0);\n"
                  "var input:ByteArray = new ByteArray();\n"
                  "input.writeUnsignedInt(0x80FF0000); input.writeUnsignedInt(0xFF00FF00); input.writeUnsignedInt(0x01020304);\n"
                  "input.position = 0;\n"
                  "try { t.setPixels(t.rect, input); } catch (e:Error) { trace(e.errorID); }\n"
                  "trace(hex(t.getPixel32(0, 0)) + ' ' + hex(t.getPixel32(1, 0)) + ' ' + hex(t.getPixel32(0, 1)) + ' ' + input.position);\n"
                  "try { t.setPixels(null, input); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { t.copyPixelsToByteArray(t.rect, null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"FF FF 00 00 FF FF 00 00 8", "07 00 00 FF FF 00 00 FF FF 9", "0 0", "2030",
                     "80FF0000 FF00FF00 1000000 12",
                     "2007", "2007"}));
}

TEST_F(BitmapDataScript, VectorsAndHistogram) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(3, 2, true, 0x40C0FFEE);\n"
                  "var v:Vector.<uint> = b.getVector(new Rectangle(1, 0, 5, 5));\n"
                  "trace(v.length + ' ' + hex(v[0]));\n"
                  "var w:Vector.<uint> = new Vector.<uint>();\n"
                  "w.push(0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005);\n"
                  "try { b.setVector(b.rect, w); } catch (e:RangeError) { trace(e.errorID + ' ' + hex(b.getPixel32(0, 0))); }\n"
                  "w.push(0x00FFFFFF);\n"
                  "b.setVector(b.rect, w);\n"
                  "trace(hex(b.getPixel32(0, 0)) + ' ' + hex(b.getPixel32(2, 1)));\n"
                  "try { b.setVector(b.rect, null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "var h:Vector.<Vector.<Number>> = new BitmapData(10, 10).histogram();\n"
                  "trace(h.length + ' ' + h[0].length + ' ' + h[0][255] + ' ' + h[1][255] + ' ' + h[2][255] + ' ' + h[3][255] + ' ' + h[3][0]);\n"
                  "var part:Vector.<Vector.<Number>> = b.histogram(new Rectangle(0, 0, 2, 1));\n"
                  "trace(part[2][1] + ' ' + part[2][2] + ' ' + part[3][255]);\n"),
              (Lines{"4 40BFFFEF", "2006 40BFFFEF", "FF000001 0",
                     "2007", "4 256 100 100 100 100 0", "1 1 2"}));
}

TEST_F(BitmapDataScript, Operations) {
    EXPECT_EQ(run("var a:BitmapData = new BitmapData(2, 2, false, 0xFF0000);\n"
                  "var c:BitmapData = new BitmapData(2, 2, false, 0x0000FF);\n"
                  "var d:Object = a.compare(c);\n"
                  "trace(hex(BitmapData(d).getPixel32(0, 0)));\n"
                  "trace(a.compare(new BitmapData(2, 3)) + ' ' + new BitmapData(3, 2).compare(new BitmapData(2, 3)) + ' ' + a.compare(a.clone()));\n"
                  "var o:BitmapData = new BitmapData(3, 2, false, 0x123456);\n"
                  "trace(o.threshold(o, o.rect, new Point(0, 0), '==', 0xFF000000, 0xFF00FF00, 0xFF000000));\n"
                  "trace(hex(o.getPixel32(2, 1)));\n"
                  "try { o.threshold(o, o.rect, new Point(0, 0), '=>', 0); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var n:BitmapData = new BitmapData(2, 2, false, 0);\n"
                  "n.noise(1, 200, 100);\n"
                  "trace(hex(n.getPixel32(1, 1)));\n"
                  "var t:BitmapData = new BitmapData(4, 4, false, 0);\n"
                  "t.fillRect(new Rectangle(1, 1, 2, 2), 0x00FF00);\n"
                  "trace(t.getColorBoundsRect(0xFFFFFFFF, 0xFF00FF00) + ' ' + t.getColorBoundsRect(0xFFFFFFFF, 0xFF123456));\n"
                  "t.copyPixels(t, new Rectangle(1, 1, 2, 2), new Point(2, 2));\n"
                  "trace(hex(t.getPixel32(3, 3)) + ' ' + hex(t.getPixel32(0, 3)));\n"
                  "t.colorTransform(t.rect, new ColorTransform(1, 0.5, 1, 1, 16, 0, 0, 0));\n"
                  "trace(hex(t.getPixel32(1, 1)) + ' ' + hex(t.getPixel32(0, 0)));\n"
                  "t.floodFill(0, 0, 0x0000FF);\n"
                  "trace(hex(t.getPixel32(3, 0)) + ' ' + hex(t.getPixel32(1, 1)));\n"
                  "try { t.copyPixels(null, t.rect, new Point()); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { t.colorTransform(t.rect, null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "var gone:BitmapData = new BitmapData(1, 1); gone.dispose();\n"
                  "try { t.copyPixels(gone, t.rect, new Point()); } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"FFFF0001", "-4 -3 0", "6", "FF00FF00", "2005", "FFC8C8C8", "(x=1, y=1, w=2, h=2) null",
                     "FF00FF00 FF000000", "FF107F00 FF100000", "FF0000FF FF107F00",
                     "2007", "2007", "2015"}));
}

// draw of a Shape and of another BitmapData: interiors of the drawn
// areas (no edge pixels) hold the exact colours, the clip and the draw
// matrix decide where; the argument errors.
TEST_F(BitmapDataScript, DrawShapesAndBitmaps) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(40, 30, true, 0xFF0000FF);\n"
                  "var s:Shape = new Shape(); s.x = 500;\n"
                  "s.graphics.beginFill(0xFF0000); s.graphics.drawRect(0, 0, 10, 10);\n"
                  "s.graphics.beginFill(0x00FF00, 0.5); s.graphics.drawRect(10, 0, 10, 10);\n"
                  "b.draw(s);\n"
                  "trace(hex(b.getPixel32(5, 5)) + ' ' + hex(b.getPixel32(15, 5)) + ' ' + hex(b.getPixel32(25, 5)));\n"
                  "b.draw(s, new Matrix(2, 0, 0, 2, 0, 12), new ColorTransform(1, 1, 1, 1, 0, 0, 255, 0),\n"
                  "       null, new Rectangle(0, 0, 30, 30));\n"
                  "trace(hex(b.getPixel32(5, 20)) + ' ' + hex(b.getPixel32(35, 20)));\n"
                  "var small:BitmapData = new BitmapData(2, 2, false, 0x404040);\n"
                  "small.setPixel(1, 1, 0xFFFFFF);\n"
                  "var d:BitmapData = new BitmapData(8, 8, false, 0x808080);\n"
                  "d.draw(small, new Matrix(2, 0, 0, 2, 2, 2), null, 'multiply');\n"
                  "trace(hex(d.getPixel(0, 0)) + ' ' + hex(d.getPixel(2, 2)) + ' ' + hex(d.getPixel(5, 5)));\n"
                  "d.drawWithQuality(small, null, null, 'normal', null, false, '16x16linear');\n"
                  "trace(hex(d.getPixel(0, 0)));\n"
                  "try { d.draw(null); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { d.draw(new Sprite(), null, null, 'odd'); }\n"
                  "catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { d.drawWithQuality(small, null, null, null, null, false, 'ultra'); }\n"
                  "catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "var gone:BitmapData = new BitmapData(1, 1); gone.dispose();\n"
                  "try { d.draw(gone); } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"FFFF0000 FF007F80 FF0000FF", "FFFF00FF FF0000FF", "808080 202020 808080", "404040", "2005",
                     "2008", "2004", "2005"}));
}

// The application's sandbox draws content of any origin, the runtime's
// own included (which the cross-domain rules keep every other content from
// reaching); the sandbox answers before those rules are asked.
TEST_F(BitmapDataScript, TheApplicationDrawsContentOfEveryOrigin) {
    run("var made:Array = [];\n"
        "for (var i:int = 0; i < 3; ++i) { var s:Shape = new Shape();\n"
        "  s.graphics.beginFill(0xFF0000); s.graphics.drawRect(0, 0, 4, 4); made.push(s); }\n"
        "Shape.prototype.made = made;\n");
    auto* player = host->player();
    auto* core = static_cast<PlayerVMCore*>(player->vmCore());
    SecurityContext* remote = nullptr;
    enterPlayer(player, [&] {
        ContextLookup lookup;
        lookup.swfVersion = 13;
        lookup.isAs3 = true;
        lookup.requestType = kRequestMovie;
        remote = player->security().contexts().findOrCreate(
            ParsedURL("http://example.test/other.swf", nullptr, ParsedURL::Resolve::No), lookup);
    });
    ASSERT_NE(remote, nullptr);
    enterPlayer(player, [&] {
        PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerShape)->prototype());
        ScriptValue made = scope->getPublicProperty(proto, core->internStringLatin1("made"));
        SecurityContext* owners[3] = {host->movieSecurityContext(), host->runtimeSecurityContext(), remote};
        for (int i = 0; i < 3; ++i) {
            ScriptValue v = scope->getPublicProperty(made, core->internStringLatin1(std::to_string(i).c_str()));
            static_cast<EventDispatcherObject*>(valuePointer(v))->setSecurityContext(owners[i]);
        }
    });
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(4, 4, false, 0xFFFFFF);\n"
                  "for each (var s:Shape in Shape.prototype.made) {\n"
                  "  b.fillRect(b.rect, 0xFFFFFF);\n"
                  "  try { b.draw(s); trace(hex(b.getPixel(1, 1))); } catch (e:SecurityError) { trace(e.errorID); }\n"
                  "}\n"),
              (Lines{"FF0000", "FF0000", "FF0000"}));
}

// A child turned about y inside a sprite off the stage is drawn in
// perspective, through a projection looking at the middle of the bitmap
// (200 x 100: focal length f = 100 / tan 27.5 degrees): its right edge
// swings towards the eye, to z = -100 sin 60, and lands at
// x = 100 - 50 f / (f - 100 sin 60) = 8.95, where the flat drawing put it
// at 50. The draw leaves the objects' transforms and parents as they were.
TEST_F(BitmapDataScript, AChildTurnedIn3DIsDrawnInPerspective) {
    EXPECT_EQ(run("var holder:Sprite = new Sprite();\n"
                  "var box:Shape = new Shape();\n"
                  "box.graphics.beginFill(0xFF0000); box.graphics.drawRect(0, 0, 100, 100);\n"
                  "holder.addChild(box); box.rotationY = 60;\n"
                  "var before:String = box.transform.matrix3D.rawData.join(',');\n"
                  "var b:BitmapData = new BitmapData(200, 100, false, 0xFFFFFF);\n"
                  "b.draw(holder);\n"
                  "trace(hex(b.getPixel(2, 50)) + ' ' + hex(b.getPixel(7, 50)) + ' ' + hex(b.getPixel(10, 50)) + ' ' +\n"
                  "      hex(b.getPixel(30, 50)) + ' ' + hex(b.getPixel(7, 5)));\n"
                  "trace(box.transform.matrix3D.rawData.join(',') == before, box.parent == holder,\n"
                  "      holder.transform.matrix3D == null, holder.transform.matrix.tx);\n"),
              (Lines{"FF0000 FF0000 FFFFFF FFFFFF FF0000", "true true true 0"}));
}

// hitTest against a point, a rectangle, another BitmapData and a Bitmap,
// with both alpha thresholds; an opaque bitmap passes everywhere.
TEST_F(BitmapDataScript, HitTests) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(4, 4, true, 0);\n"
                  "b.setPixel32(1, 1, 0x80FFFFFF); b.setPixel32(2, 2, 0xFFFFFFFF);\n"
                  "var at:Point = new Point(10, 10);\n"
                  "trace(b.hitTest(at, 1, new Point(11, 11)) + ' ' + b.hitTest(at, 0x81, new Point(11, 11)) + ' ' +\n"
                  "      b.hitTest(at, 1, new Point(10, 10)) + ' ' + b.hitTest(at, 1000, new Point(12, 12)));\n"
                  "trace(b.hitTest(new Point(0, 0), 0xFF, new Rectangle(2, 2, 1, 1)) + ' ' +\n"
                  "      b.hitTest(new Point(0, 0), 0xFF, new Rectangle(0, 0, 2, 2)));\n"
                  "var o:BitmapData = new BitmapData(2, 2, false, 0);\n"
                  "trace(o.hitTest(new Point(0, 0), 255, new Point(1, 1)) + ' ' + o.hitTest(new Point(0, 0), 255, new Point(2, 2)));\n"
                  "var other:BitmapData = new BitmapData(2, 2, true, 0);\n"
                  "other.setPixel32(1, 0, 0xFF000000);\n"
                  "trace(b.hitTest(new Point(0, 0), 1, other, new Point(1, 2)) + ' ' +\n"
                  "      b.hitTest(new Point(0, 0), 1, other, new Point(0, 0)) + ' ' +\n"
                  "      b.hitTest(new Point(0, 0), 1, new Bitmap(other), new Point(1, 2)));\n"
                  "try { b.hitTest(null, 1, at); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { b.hitTest(at, 1, other); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { b.hitTest(at, 1, 'x'); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "try { b.hitTest(new Point(2147483647, 0), 1, at); } catch (e:ArgumentError) { trace(e.errorID); }\n"),
              (Lines{"true false false true", "true false", "true false", "true false true", "2007", "2007", "2005",
                     "1508"}));
}

// The generators from script: the count check, the seed returned for the
// next call, the fill of a dissolve within one bitmap, octave clamping and
// the offsets taken from Points only.
TEST_F(BitmapDataScript, DissolveAndNoiseFromScript) {
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(4, 4, true, 0);\n"
                  "try { b.pixelDissolve(b, b.rect, new Point(), 0, -1, 0); } catch (e:RangeError) { trace(e.errorID + ' ' + e.message); }\n"
                  "var next:int = b.pixelDissolve(b, b.rect, new Point(), 0, 15, 0x80FF0000);\n"
                  "trace(next + ' ' + hex(b.getPixel32(3, 3)) + ' ' + hex(b.getPixel32(0, 0)));\n"
                  "var n:BitmapData = new BitmapData(8, 8, false, 0);\n"
                  "n.perlinNoise(8, 8, 1000, 1, false, true, 7, false, [new Point(1, 2), 'x']);\n"
                  "var m:BitmapData = new BitmapData(8, 8, false, 0);\n"
                  "m.perlinNoise(8, 8, 300, 1, false, true, 7, false, [new Point(1, 2), 'x']);\n"
                  "trace(n.compare(m) + ' ' + (n.getPixel(3, 3) != 0));\n"),
              (Lines{"2027 Error #2027", "12 80FF0000 80FF0000",
                     "0 true"}));
}

// noise takes its seed unsigned: 0 and 1 give one picture, and every seed
// from 2^31 - 2 up, the negative ones among them, the picture of 2^31 - 2.
TEST_F(BitmapDataScript, NoiseSeedsBeyondTheGeneratorsRangeStartAtItsEnds) {
    EXPECT_EQ(run("function made(seed:int):BitmapData {\n"
                  "  var b:BitmapData = new BitmapData(5, 3, true, 0); b.noise(seed, 0, 255, 15, false); return b; }\n"
                  "function same(a:int, b:int):Boolean { return made(a).compare(made(b)) === 0; }\n"
                  "trace(same(0, 1) + ' ' + same(1, 2) + ' ' + same(-1, 2147483646) + ' ' + same(-2147483648, 2147483646) +\n"
                  "      ' ' + same(2147483647, 2147483646) + ' ' + same(-1, 1) + ' ' + same(-7, -1234567));\n"
                  // The first draw from 2^31 - 2 is 16807 (2^31 - 2) mod (2^31 - 1) = 2^31 - 1 - 16807.
                  "var g:BitmapData = new BitmapData(1, 1, false, 0); g.noise(-5, 0, 255, 7, true);\n"
                  "trace(hex(g.getPixel(0, 0)) + ' ' + ((2147483647 - 16807) % 256).toString(16).toUpperCase());\n"),
              (Lines{"true false true true true false true", "585858 58"}));
}

// applyFilter writes the filter's whole output around the moved source
// rectangle (a 6-pixel picture holds the box to half its width: 3, so the
// outer columns stay clear); generateFilterRect answers that rectangle; a
// drop shadow lies beside the square it is cast by; the shader filter, which
// has no definition here, is refused.
TEST_F(BitmapDataScript, FiltersAppliedToBitmaps) {
    EXPECT_EQ(run("import zarvel.filters.*;\n"
                  "var src:BitmapData = new BitmapData(10, 10, true, 0);\n"
                  "src.fillRect(new Rectangle(4, 4, 2, 2), 0xFFFFFFFF);\n"
                  "var dst:BitmapData = new BitmapData(20, 20, true, 0);\n"
                  "var blur:BlurFilter = new BlurFilter(4, 4, 1);\n"
                  "trace(src.generateFilterRect(new Rectangle(4, 4, 2, 2), blur));\n"
                  "dst.applyFilter(src, new Rectangle(4, 4, 2, 2), new Point(10, 10), blur);\n"
                  "trace(hex(dst.getPixel32(8, 10)) + ' ' + hex(dst.getPixel32(10, 10)) + ' ' + hex(dst.getPixel32(7, 10)));\n"
                  "var grey:ColorMatrixFilter = new ColorMatrixFilter([0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 1, 0]);\n"
                  "dst.applyFilter(src, src.rect, new Point(0, 0), grey);\n"
                  "trace(hex(dst.getPixel32(4, 4)) + ' ' + hex(dst.getPixel32(0, 0)));\n"
                  "trace(src.generateFilterRect(src.rect, new DropShadowFilter(4, 0, 0, 1, 4, 4, 1, 1)));\n"
                  "dst.applyFilter(src, src.rect, new Point(0, 0), new DropShadowFilter(4, 0, 0, 1, 4, 4, 1, 1));\n"
                  "trace((dst.getPixel32(9, 5) >>> 24) + ' ' + hex(dst.getPixel32(5, 5)));\n"
                  "try { dst.applyFilter(src, src.rect, new Point(0, 0), new ShaderFilter()); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { dst.applyFilter(src, src.rect, new Point(0, 0), null); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"(x=2, y=2, w=6, h=6)", "0 71FFFFFF 0", "FF7F7F7F 0", "(x=0, y=-2, w=16, h=14)", "63 FFFFFFFF", "2077",
                     "2007"}));
}

// A shader filter's extension grows what it covers by its four sides
// (left, right, top, bottom), program or none, and survives the copy a
// display object keeps of its filters.
TEST_F(BitmapDataScript, ShaderFilterExtensionGrowsTheFilteredRectangle) {
    EXPECT_EQ(run("import zarvel.filters.*;\n"
                  "var src:BitmapData = new BitmapData(10, 10, true, 0);\n"
                  "var sh:ShaderFilter = new ShaderFilter();\n"
                  "trace(src.generateFilterRect(new Rectangle(4, 4, 2, 2), sh));\n"
                  "sh.leftExtension = 2; sh.rightExtension = 3; sh.topExtension = 4; sh.bottomExtension = 5;\n"
                  "trace(src.generateFilterRect(new Rectangle(4, 4, 2, 2), sh));\n"
                  // A display object takes only a filter with a shader.
                  "var s:Sprite = new Sprite();\n"
                  "try { s.filters = [new BlurFilter(4, 4, 1), sh]; } catch (e:ArgumentError) { trace(e.errorID + ' ' + s.filters); }\n"),
              (Lines{"(x=4, y=4, w=2, h=2)", "(x=2, y=0, w=7, h=11)", "2171 [object BlurFilter]"}));
}

// drawWithQuality's "best" smooths bitmaps and area-samples shrunk ones: a
// checkerboard of single pixels drawn at a quarter of its size turns grey,
// where "high" without smoothing picks single texels.
TEST_F(BitmapDataScript, BestQualitySmoothsShrunkBitmaps) {
    EXPECT_EQ(run("var checks:BitmapData = new BitmapData(16, 16, false, 0);\n"
                  "for (var y:int = 0; y < 16; y++) for (var x:int = 0; x < 16; x++) if ((x + y) % 2) checks.setPixel(x, y, 0xFFFFFF);\n"
                  "var quarter:Matrix = new Matrix(0.25, 0, 0, 0.25);\n"
                  "var high:BitmapData = new BitmapData(4, 4, false, 0x123456);\n"
                  "high.drawWithQuality(checks, quarter, null, null, null, false, 'high');\n"
                  "var best:BitmapData = new BitmapData(4, 4, false, 0x123456);\n"
                  "best.drawWithQuality(checks, quarter, null, null, null, false, 'best');\n"
                  "var h:uint = high.getPixel(1, 1) & 0xFF, b:uint = best.getPixel(1, 1) & 0xFF;\n"
                  "trace((h == 0 || h == 255) + ' ' + (b > 100 && b < 156));\n"),
              (Lines{"true true"}));
}

TEST_F(BitmapDataScript, ConstantsOptionsAndShaderEvent) {
    EXPECT_EQ(run("trace(BitmapDataChannel.ALPHA + ' ' + BitmapDataChannel.BLUE + ' ' + PixelSnapping.AUTO + ' ' + "
                  "BitmapEncodingColorSpace.COLORSPACE_4_2_0 + ' ' + ShaderPrecision.FAST + ' ' + ShaderParameterType.MATRIX3X3);\n"
                  "var x:JPEGXREncoderOptions = new JPEGXREncoderOptions();\n"
                  "trace(x.quantization + ' ' + x.colorSpace + ' ' + x.trimFlexBits + ' ' + new JPEGEncoderOptions(200).quality + ' ' + new PNGEncoderOptions().fastCompression);\n"
                  "var b:BitmapData = new BitmapData(1, 1);\n"
                  "var data:ByteArray = new ByteArray();\n"
                  "var e:ShaderEvent = new ShaderEvent(ShaderEvent.COMPLETE, false, false, b, data, new Vector.<Number>());\n"
                  "var c:ShaderEvent = ShaderEvent(e.clone());\n"
                  "trace((c.bitmapData == b) + ' ' + (c.byteArray == data) + ' ' + c.vector.length + ' ' + (b is IBitmapDrawable));\n"
                  "trace(new ShaderEvent('complete'));\n"),
              (Lines{"8 4 auto 4:2:0 fast matrix3x3", "20 auto 0 200 false", "true true 0 true",
                     "[ShaderEvent type=\"complete\" bubbles=false cancelable=false eventPhase=2 bitmapData=null "
                     "byteArray=null vector=null]"}));
}

using testing::byteArrayOf;

std::string hexOf(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", v);
    return text;
}

// PNG, GIF and JPEG bytes decode into a new BitmapData of their pixels, as
// libpng, giflib and libjpeg wrote them; anything else gives null.
TEST_F(BitmapDataScript, DecodeReadsImageFiles) {
    test::RgbaImage picture = test::gradientImage(5, 4, true);
    std::vector<uint8_t> jpeg = test::writeJpeg(test::gradientImage(5, 4, false), 90);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> decoded = test::readJpeg(jpeg, w, h);
    std::vector<uint8_t> indices(20, 1);
    indices[7] = 0;
    std::vector<uint8_t> gif = test::writeGif(5, 4, indices, {10, 20, 30, 200, 100, 50}, 0, false);
    // The straight colour of a premultiplied pixel as getPixel32 gives it
    // back: each colour times 255 over alpha, rounded down.
    uint32_t straight = picture.at(2, 3), a = straight >> 24;
    auto back = [a](uint32_t c) { return ((c * a >> 8) * 255) / a; };
    uint32_t pngPixel = a << 24 | back((straight >> 16) & 0xff) << 16 | back((straight >> 8) & 0xff) << 8 |
                        back(straight & 0xff);
    std::vector<uint8_t> png = test::writePng(picture, true);
    std::vector<uint8_t> cut(png.begin(), png.begin() + 20);
    EXPECT_EQ(run("var p:BitmapData = BitmapData.decode(" + byteArrayOf(png) + ");\n"
                  "trace(p.width + ' ' + p.height + ' ' + p.transparent + ' ' + hex(p.getPixel32(2, 3)));\n"
                  "var g:BitmapData = BitmapData.decode(" + byteArrayOf(gif) + ");\n"
                  "trace(g.width + ' ' + g.transparent + ' ' + hex(g.getPixel32(2, 1)) + ' ' + hex(g.getPixel32(0, 0)));\n"
                  "var j:BitmapData = BitmapData.decode(" + byteArrayOf(jpeg) + ");\n"
                  "trace(j.transparent + ' ' + hex(j.getPixel32(4, 3)));\n"
                  "trace(BitmapData.decode(" + byteArrayOf(cut) + ") + ' ' + BitmapData.decode(" +
                  byteArrayOf({1, 2, 3, 4, 5, 6, 7, 8}) + "));\n"
                  "try { BitmapData.decode(null); } catch (e:TypeError) { trace(e.errorID + ' ' + e.message); }\n"),
              (Lines{"5 4 true " + hexOf(pngPixel), "5 true 0 FFC86432", "false " + hexOf(decoded[3 * 5 + 4]),
                     "null null", "2007 Error #2007"}));
}

// A BitmapData decoded from a file, one made and given the same pixels,
// and clones of both (the decoded one's and the made one's) read back the
// same pixels, and drawn into another bitmap, as they are and doubled
// through the rasterizer, give the same picture.
TEST_F(BitmapDataScript, BitmapsMadeEachWayReadAndDrawTheSamePixels) {
    std::vector<uint8_t> png = test::writePng(test::gradientImage(6, 5, true), true);
    Lines lines = run("var d:BitmapData = BitmapData.decode(" + byteArrayOf(png) + ");\n"
                      "var n:BitmapData = new BitmapData(6, 5, true, 0x12345678);\n"
                      "var px:ByteArray = d.getPixels(d.rect); px.position = 0;\n"
                      "n.setPixels(n.rect, px);\n"
                      "var ways:Array = [d, n, d.clone(), n.clone()];\n"
                      "for each (var w:BitmapData in ways) {\n"
                      "  var plain:BitmapData = new BitmapData(6, 5, true, 0);\n"
                      "  plain.draw(w);\n"
                      "  var doubled:BitmapData = new BitmapData(12, 10, true, 0);\n"
                      "  doubled.draw(w, new Matrix(2, 0, 0, 2), null, null, null, true);\n"
                      "  trace(bytes(w.getPixels(w.rect)));\n"
                      "  trace(bytes(plain.getPixels(plain.rect)));\n"
                      "  trace(bytes(doubled.getPixels(doubled.rect)));\n"
                      "}\n");
    ASSERT_EQ(lines.size(), 12u) << (lines.empty() ? std::string() : lines[0]);
    // Drawn as it is, a bitmap gives its own pixels.
    EXPECT_EQ(lines[1], lines[0]);
    for (size_t way = 1; way < 4; ++way) {
        SCOPED_TRACE(way);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(lines[way * 3 + k], lines[k]);
    }
    // Not a picture of one colour: the file's gradient came through.
    EXPECT_NE(lines[0].substr(0, 12), lines[0].substr(lines[0].size() - 12));
}

// What the heap's allocation observer hears of a script's bitmaps: the
// pixel cache's entry of each BitmapData's pixels as it is made (under the
// label of its kind: ".mem.bitmap.data" for new pixels, none for a
// clone's) and let go, with the bytes the script's sizes make; the cores'
// size changes; nothing for an entry that only moves in the cache.
class RecordingObserver final : public AllocationObserver {
public:
    struct Report {
        char kind;  // 'a' allocated, 'r' released, 's' size changed, 'g' gone
        const void* owner;
        std::string label;
        size_t bytes;
    };
    void allocated(const void* owner, const char* label, size_t bytes) override {
        reports.push_back({'a', owner, label, bytes});
    }
    void released(const void* owner, size_t bytes) override { reports.push_back({'r', owner, "", bytes}); }
    void sizeChanged(const void* owner) override { reports.push_back({'s', owner, "", 0}); }
    void gone(const void* owner) override { reports.push_back({'g', owner, "", 0}); }
    // The reports of bitmap pixels (the display's back buffer and the
    // bitmap caches have labels of their own), taken.
    std::vector<Report> take() {
        std::vector<Report> out;
        for (const Report& r : reports)
            if (r.kind != 'a' || r.label == ".mem.bitmap.data" || r.label.empty())
                out.push_back(r);
        reports.clear();
        return out;
    }
    std::vector<Report> reports;
};

TEST_F(BitmapDataScript, TheAllocationObserverHearsOfEveryBitmapsPixels) {
    GC* gc = host->player()->collector();
    RecordingObserver observer;
    gc->setAllocationObserver(&observer);
    struct Uninstall {
        GC* gc;
        ~Uninstall() { gc->setAllocationObserver(nullptr); }
    } uninstall{gc};
    PixelCache& cache = host->player()->caches().pixelCache();

    run("Sprite.prototype.b = new BitmapData(100, 50, true, 0);\n");
    std::vector<RecordingObserver::Report> made = observer.take();
    const void* entryOfB = nullptr;
    int32_t sizeReports = 0;
    for (const auto& r : made) {
        if (r.kind == 'a') {
            EXPECT_EQ(entryOfB, nullptr) << "one entry";
            EXPECT_EQ(r.label, ".mem.bitmap.data");
            EXPECT_EQ(r.bytes, 100u * 50 * 4);
            entryOfB = r.owner;
        }
        sizeReports += r.kind == 's';
        EXPECT_NE(r.kind, 'r');
    }
    ASSERT_NE(entryOfB, nullptr);
    EXPECT_GE(sizeReports, 1);

    run("Sprite.prototype.c = Sprite.prototype.b.clone();\n");
    const void* entryOfC = nullptr;
    for (const auto& r : observer.take()) {
        if (r.kind == 'a') {
            EXPECT_EQ(r.label, "");
            EXPECT_EQ(r.bytes, 100u * 50 * 4);
            entryOfC = r.owner;
        }
        EXPECT_NE(r.kind, 'r');
    }
    ASSERT_NE(entryOfC, nullptr);
    EXPECT_NE(entryOfC, entryOfB);

    // What the observer was told is what the cache counts.
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheBitmapData) + cache.bytesOfKind(kPixelCacheClonedBitmapData), 40000u);

    run("Sprite.prototype.b.dispose();\n");
    std::vector<RecordingObserver::Report> disposed = observer.take();
    int32_t releases = 0;
    for (const auto& r : disposed) {
        EXPECT_NE(r.kind, 'a');
        if (r.kind == 'r') {
            EXPECT_EQ(r.owner, entryOfB);
            EXPECT_EQ(r.bytes, 100u * 50 * 4);
            ++releases;
        }
    }
    EXPECT_EQ(releases, 1);
    EXPECT_NE(std::find_if(disposed.begin(), disposed.end(), [](const auto& r) { return r.kind == 's'; }),
              disposed.end());
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheBitmapData) + cache.bytesOfKind(kPixelCacheClonedBitmapData), 20000u);

    // An entry linked again only moves: one allocation, one release (on
    // this thread inside the player's heap, as the player's code runs).
    AccountedMemoryEntry entry(&cache, kPixelCacheBitmapData, 64);
    {
        GCEntryGuard inside(gc);
        entry.attach();
        entry.attach();
        entry.detach();
    }
    std::vector<RecordingObserver::Report> moved;
    for (const auto& r : observer.take())
        if (r.owner == &entry)
            moved.push_back(r);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].kind, 'a');
    EXPECT_EQ(moved[0].bytes, 64u);
    EXPECT_EQ(moved[1].kind, 'r');
    EXPECT_EQ(moved[1].bytes, 64u);

    // A core reports its size as it gets and loses pixels, and its end.
    {
        GCEntryGuard inside(gc);
        auto* core = new BitmapDataCore();
        ASSERT_TRUE(core->construct(4, 4, true, 0));
        core->dispose();
        core->release();
    }
    std::vector<char> kinds;
    const void* owner = nullptr;
    for (const auto& r : observer.take()) {
        kinds.push_back(r.kind);
        if (owner) {
            EXPECT_EQ(r.owner, owner);
        }
        owner = r.owner;
    }
    EXPECT_EQ(kinds, (std::vector<char>{'s', 's', 'g'}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// The heap counts each BitmapData's pixels as outside memory while a
// script object holds them: new pixels and a clone's are added, a dispose
// takes them away at once.
TEST_F(BitmapDataScript, TheHeapCountsThePixelsOfScriptBitmaps) {
    GC* gc = host->player()->collector();
    uint64_t before = gc->externalBytes(GC::kExternalBitmapBuffers);
    auto counted = [&] { return gc->externalBytes(GC::kExternalBitmapBuffers) - before; };
    run("Sprite.prototype.b = new BitmapData(100, 50, true, 0);\n");
    EXPECT_EQ(counted(), 20000u);
    run("Sprite.prototype.c = Sprite.prototype.b.clone();\n");
    EXPECT_EQ(counted(), 40000u);
    run("Sprite.prototype.b.dispose();\n");
    EXPECT_EQ(counted(), 20000u);
    run("Sprite.prototype.c.dispose();\n");
    EXPECT_EQ(counted(), 0u);
}

}  // namespace
}  // namespace tuvo
