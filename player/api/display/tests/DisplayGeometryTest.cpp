// Geometry and appearance of display objects made by script: the transform
// properties against the affine map libm computes, points between spaces,
// bounds and hit tests over drawn content, and the appearance properties
// with their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/display/GraphicsRecorder.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The tests that need drawn content run in three steps: a first program fills
// Sprite.prototype.keep, drawRect draws into those objects by index, and a second program picks
// the same objects up again.
class DisplayGeometry : public testing::DisplayTestHost {
protected:
    // Fills a rectangle (pixels) into the drawing of a kept object.
    void drawRect(int index, int32_t x, int32_t y, int32_t w, int32_t h) {
        enterPlayer(player, [&] {
            // The index must name a display object in the keep array. kept() answers null for a
            // missing entry, and neither the casts nor the node() call checks for it.
            DisplayNode* n = static_cast<DisplayObject*>(static_cast<ScriptObject*>(kept(index)))->node();
            GraphicsRecorder& g = n->ensureGraphics();
            g.beginFill(n, 0xff0000, 100);
            // The recorder takes twips, 20 to a pixel, so a 100 by 50 rectangle at the origin runs
            // to (2000, 1000). The last lineTo returns to the starting corner, which closes the
            // outline before the fill ends.
            g.moveTo(n, x * 20, y * 20);
            g.lineTo(n, (x + w) * 20, y * 20);
            g.lineTo(n, (x + w) * 20, (y + h) * 20);
            g.lineTo(n, x * 20, (y + h) * 20);
            g.lineTo(n, x * 20, y * 20);
            g.endFill(n);
        });
    }
};

struct TransformCase {
    double x, y, scaleX, scaleY, rotation;
};

// One program covers the whole table. Each case writes one line with the properties read back and
// one line per point, so 8 cases with 4 points give 40 lines, which are parsed in the order they
// were written.
TEST_F(DisplayGeometry, TransformsMapPointsAsTheAffineMapDoes) {
    // Rotations stay between -180 and 180 because the getter is compared with the value stored;
    // 270 would read back as -90. Positions are whole twentieths of a pixel, since x and y are
    // compared exactly.
    const TransformCase cases[] = {
        {0, 0, 1, 1, 0},       {12.5, -3, 1, 1, 0},    {0, 0, 2, 0.5, 0},   {40, 20, 1, 1, 30},
        {-7, 9, 1.5, 3, -45},  {100, 100, 0.25, 1, 90}, {0, 0, 1, 2, 135},   {3, 4, 0.8, 0.8, -170},
    };
    const double points[][2] = {{0, 0}, {10, 0}, {0, 10}, {33.3, -21.7}};
    std::string program = "var s:Sprite = new Sprite(), root:Sprite = new Sprite(); root.addChild(s);\n"
                          "function show(px:Number, py:Number):void {\n"
                          "    var g:Point = s.localToGlobal(new Point(px, py));\n"
                          "    var l:Point = s.globalToLocal(g);\n"
                          "    trace(g.x + ' ' + g.y + ' ' + l.x + ' ' + l.y);\n"
                          "}\n";
    for (const TransformCase& c : cases) {
        char line[256];
        // The cases share one sprite, so each sets all five properties and nothing carries over
        // from the case before. The %g format keeps six significant digits, so a longer value in
        // the table would reach the script rounded while the checks below use the full one.
        std::snprintf(line, sizeof line,
                      "s.x = %g; s.y = %g; s.scaleX = %g; s.scaleY = %g; s.rotation = %g;\n"
                      "trace(s.x + ' ' + s.y + ' ' + s.scaleX + ' ' + s.scaleY + ' ' + s.rotation);\n",
                      c.x, c.y, c.scaleX, c.scaleY, c.rotation);
        program += line;
        for (auto& p : points) {
            std::snprintf(line, sizeof line, "show(%g, %g);\n", p[0], p[1]);
            program += line;
        }
    }
    Lines out = run(program);
    // The loops below index the output without a bounds check, so a wrong line count has to end
    // the test here.
    ASSERT_EQ(out.size(), std::size(cases) * (1 + std::size(points)));
    size_t at = 0;
    for (const TransformCase& c : cases) {
        double x, y, sx, sy, r;
        ASSERT_EQ(std::sscanf(out[at++].c_str(), "%lf %lf %lf %lf %lf", &x, &y, &sx, &sy, &r), 5);
        // Positions come back exactly, as 12.5 is 250 whole twips, while scale and rotation are
        // allowed a rounding error.
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_NEAR(sx, c.scaleX, 1e-9);
        EXPECT_NEAR(sy, c.scaleY, 1e-9);
        EXPECT_NEAR(r, c.rotation, 1e-9);
        double rad = c.rotation * M_PI / 180;
        for (auto& p : points) {
            double gx, gy, lx, ly;
            ASSERT_EQ(std::sscanf(out[at++].c_str(), "%lf %lf %lf %lf", &gx, &gy, &lx, &ly), 4);
            // The matrix keeps 16.16 coefficients from a sine table and the
            // points whole twips: within a few twips of libm's map.
            double px = std::trunc(p[0] * 20) / 20, py = std::trunc(p[1] * 20) / 20;
            // The point is scaled, then rotated, then moved. For x 40, y 20 and rotation 30, the
            // point (10, 0) gives 40 + 10 * 0.866 = 48.66 and 20 + 10 * 0.5 = 25.
            double ex = c.x + c.scaleX * std::cos(rad) * px - c.scaleY * std::sin(rad) * py;
            double ey = c.y + c.scaleX * std::sin(rad) * px + c.scaleY * std::cos(rad) * py;
            // The tolerance of 0.15 pixels is three twips.
            EXPECT_NEAR(gx, ex, 0.15) << c.rotation << " " << p[0] << "," << p[1];
            EXPECT_NEAR(gy, ey, 0.15) << c.rotation << " " << p[0] << "," << p[1];
            // The way back is compared with the point cut to twips, not with the one in the table,
            // since the cut happens before the first mapping and cannot be undone.
            EXPECT_NEAR(lx, px, 0.15);
            EXPECT_NEAR(ly, py, 0.15);
        }
    }
}

TEST_F(DisplayGeometry, PropertyValuesRoundAndNormalise) {
    // Rotation wraps by whole turns: 270 - 360 = -90, -190 + 360 = 170 and 725 - 720 = 5. Alpha is
    // cut to 256ths, so 0.3 becomes 76 / 256 = 0.296875, but it is not clamped: -1 and 2 read back
    // as they are. NaN is stored as 0 throughout. Points are cut towards zero: 0.07 is 1.4 twips,
    // which gives one twip or 0.05, and -0.07 gives -0.05.
    EXPECT_EQ(run("var s:Sprite = new Sprite();\n"
                  "for each (var r:Number in [270, -190, 360, 725, NaN]) { s.rotation = r; trace(s.rotation); }\n"
                  "s.rotation = 0;\n"
                  "for each (var a:Number in [0.5, 0.3, 1, NaN, -1, 2]) { s.alpha = a; trace(s.alpha); }\n"
                  "s.scaleX = NaN; trace(s.scaleX);\n"
                  "var p:Point = s.globalToLocal(new Point(0.07, -0.07)); trace(p.x + ' ' + p.y);\n"
                  "try { s.globalToLocal(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { s.localToGlobal(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"-90", "170", "0", "5", "0", "0.5", "0.296875", "1", "0", "-1", "2", "0", "0.05 -0.05",
                     "2007", "2007"}));
}

TEST_F(DisplayGeometry, BoundsSizesAndHitTestsFollowTheDrawnContent) {
    // The position in this array is the index that drawRect takes: 1 is s and 2 is t. The last
    // sprite stays undrawn to show what empty bounds do.
    run("var root:Sprite = new Sprite(), s:Sprite = new Sprite(), t:Sprite = new Sprite(), empty:Sprite = new Sprite();\n"
        "root.addChild(s); root.addChild(t); root.addChild(empty);\n"
        "Sprite.prototype.keep = [root, s, t, empty];\n");
    drawRect(1, 0, 0, 100, 50);
    drawRect(2, 0, 0, 10, 10);
    // At x 10, y 20 and scaleX 2, the 100 by 50 drawing covers 10 to 210 and 20 to 70 in the root.
    // The point 210.05 is one twip past the right edge and misses. Moving t to 211 clears that
    // edge too. Setting width to 50 yields scaleX 50 / 100 = 0.5, a negative width is ignored, and
    // height 100 yields scaleY 2.
    EXPECT_EQ(run("var k:Array = Sprite.prototype.keep, root:Sprite = k[0], s:Sprite = k[1], t:Sprite = k[2];\n"
                  "var empty:Sprite = k[3];\n"
                  "s.x = 10; s.y = 20; s.scaleX = 2;\n"
                  "trace(s.width + ' ' + s.height);\n"
                  "trace(s.getBounds(s) + ' ' + s.getBounds(root) + ' ' + s.getRect(null));\n"
                  "trace(empty.getBounds(empty));\n"
                  // The bounds' edges count.
                  "trace(s.hitTestPoint(210, 70) + ' ' + s.hitTestPoint(210.05, 70) + ' ' + s.hitTestPoint(9, 20));\n"
                  "t.x = 205; t.y = 65;\n"
                  "trace(s.hitTestObject(t) + ' ' + t.hitTestObject(s) + ' ' + empty.hitTestObject(s));\n"
                  "t.x = 211; trace(s.hitTestObject(t));\n"
                  "try { s.hitTestObject(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "s.width = 50; trace(s.scaleX + ' ' + s.width); s.width = -5; trace(s.width);\n"
                  "s.height = 100; trace(s.scaleY + ' ' + s.height);\n"),
              (Lines{"200 50", "(x=0, y=0, w=100, h=50) (x=10, y=20, w=200, h=50) (x=0, y=0, w=100, h=50)",
                     "(x=0, y=0, w=0, h=0)", "true false false", "true true false", "false", "2007",
                     "0.5 50", "50", "2 100"}));
}

TEST_F(DisplayGeometry, AppearancePropertiesAndTheirErrors) {
    // A refused blend mode leaves the old one in place, but 'opaque' is accepted and reads back as
    // null. Masking a sprite with itself leaves its mask as it was. A scale9Grid that raises 2004
    // is still stored, as the reads after each error show: first with nothing drawn, then with a
    // grid whose left edge lies on the edge of the 20 by 20 drawing.
    EXPECT_EQ(run("var s:Sprite = new Sprite(), m:Sprite = new Sprite();\n"
                  "trace(s.blendMode);\n"
                  "for each (var b:String in [BlendMode.MULTIPLY, 'shader', 'opaque', BlendMode.NORMAL]) {\n"
                  "    s.blendMode = b; trace(s.blendMode);\n"
                  "}\n"
                  "try { s.blendMode = 'Normal'; } catch (e:ArgumentError) { trace(e.errorID + ' ' + s.blendMode); }\n"
                  "try { s.blendMode = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "trace(s.cacheAsBitmap); s.cacheAsBitmap = true; trace(s.cacheAsBitmap);\n"
                  "trace(s.mask); s.mask = m; trace((s.mask == m) + ' ' + m.mask); s.mask = s; trace(s.mask == m);\n"
                  "s.mask = null; trace(s.mask);\n"
                  "trace(s.scale9Grid);\n"
                  "try { s.scale9Grid = new Rectangle(0.6, 0, 10.4, 5); } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(s.scale9Grid);\n"
                  "s.graphics.beginFill(0); s.graphics.drawRect(0, 0, 20, 20);\n"
                  "s.scale9Grid = new Rectangle(5, 5, 10, 10); trace(s.scale9Grid);\n"
                  "try { s.scale9Grid = new Rectangle(0, 5, 10, 10); } catch (e:ArgumentError) {\n"
                  "    trace(e.errorID + ' ' + s.scale9Grid); }\n"
                  "s.scale9Grid = null; trace(s.scale9Grid);\n"),
              (Lines{"normal", "multiply", "shader", "null", "normal", "2008 normal", "2007", "false", "true", "null",
                     "true null", "true", "null", "null", "2004", "(x=0, y=0, w=10, h=5)", "(x=5, y=5, w=10, h=10)",
                     "2004 (x=0, y=5, w=10, h=10)", "null"}));
}

// The shape test of a point meets what script drew: inside the filled
// circle, not in the corners of its bounds; a ring's hole is outside.
TEST_F(DisplayGeometry, HitTestsOfDrawnContentFollowTheFilledOutlines) {
    // With s at x 10 the circle's centre is at (60, 50). The point (43, 32) lies 17 and 18 pixels
    // from it, about 24.8 away and so beyond the radius of 20, yet within the bounds that start at
    // (40, 30). The ring's second rectangle sits inside the first in the same fill, which makes
    // the hole. The last test asks the root, which has no drawing of its own, and hits through its
    // child.
    EXPECT_EQ(run("var root:Sprite = new Sprite(), s:Sprite = new Sprite(); root.addChild(s);\n"
                  "s.x = 10; s.graphics.beginFill(0xff0000); s.graphics.drawCircle(50, 50, 20); s.graphics.endFill();\n"
                  "trace(s.hitTestPoint(60, 50, true) + ' ' + s.hitTestPoint(43, 32, true) + ' ' + s.hitTestPoint(43, 32, false));\n"
                  "var ring:Shape = new Shape(); root.addChild(ring);\n"
                  "ring.graphics.beginFill(0); ring.graphics.drawRect(200, 0, 40, 40); ring.graphics.drawRect(210, 10, 20, 20);\n"
                  "ring.graphics.endFill();\n"
                  "trace(ring.hitTestPoint(205, 5, true) + ' ' + ring.hitTestPoint(220, 20, true) + ' ' + root.hitTestPoint(60, 60, true));\n"),
              (Lines{"true false true", "true false true"}));
}

}  // namespace
}  // namespace tuvo
