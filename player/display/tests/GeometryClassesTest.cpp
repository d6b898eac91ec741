// The geometry value classes run as compiled script: Matrix arithmetic
// (concat, invert, transforms, boxes, rows and columns), Rectangle union
// and intersection with negative and touching sizes, ColorTransform concat
// and colour, Point, and Vector3D.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Runs short scripts against the geometry classes and checks the text they trace. A test hands one
// script body to runGeometry, which adds the import and passes it to the inherited run; the lines
// that come back are compared as one list, in the order of the trace calls. Variables live on
// through a script, so moving or inserting a statement can change the values traced after it.
// Numbers are compared as printed text, which is why the scripts round results that trigonometry
// leaves slightly off.
class GeometryScript : public testing::LaunchedHost {
protected:
    // The import comes first and ends with a newline, so a body can name Matrix or Point directly
    // and begin with any statement.
    Lines runGeometry(const std::string& body) { return run("import zarvel.geom.*;\n" + body); }
};

// concat applies the receiver first and the argument second. (1, 2, 3, 4, 5, 6) followed by (2, 0,
// 0, 3, 7, 8) gives tx = 5 * 2 + 7 = 17 and ty = 6 * 3 + 8 = 26. transformPoint adds the
// translation, so (1, 1) gives x = 1 + 3 + 5 = 9, while deltaTransformPoint leaves it out and
// gives 4.
TEST_F(GeometryScript, MatrixArithmetic) {
    // A zero determinant has two outcomes in invert. With skew, as in (1, 2, 2, 4), the result is
    // the identity with no translation. Without skew, as in (0, 0, 0, 2), the scales are inverted
    // one by one, so a becomes Infinity and tx, which is Infinity times 0, becomes NaN. The
    // regular case (1, 2, 3, 4, 5, 6) has determinant -2, hence a = 4 / -2 = -2. Copying a matrix
    // row into a vector leaves its w alone, here 7.
    EXPECT_EQ(runGeometry("var m:Matrix = new Matrix(2, 0, 0, 4, 10, 20); m.invert(); trace(m);\n"
                          "m = new Matrix(1, 2, 2, 4, 5, 6); m.invert(); trace(m);\n"
                          "m = new Matrix(1, 2, 3, 4, 5, 6); m.invert(); trace(m);\n"
                          "m = new Matrix(0, 0, 0, 2); m.invert(); trace(m);\n"
                          "m = new Matrix(); m.createGradientBox(1638.4, 1638.4); trace(m);\n"
                          "trace(new Matrix());\n"
                          "m = new Matrix(1, 2, 3, 4, 5, 6); m.concat(new Matrix(2, 0, 0, 3, 7, 8)); trace(m);\n"
                          "m = new Matrix(2, 0, 0, 3, 1, 1); m.concat(new Matrix(0, 1, -1, 0, 4, 5)); trace(m);\n"
                          "m = new Matrix(2, 0, 0, 3, 1, 1); m.concat(new Matrix(5, 0, 0, 7, 2, 3)); trace(m);\n"
                          "m = new Matrix(1, 2, 3, 4, 5, 6);\n"
                          "trace(m.transformPoint(new Point(1, 1)) + ' ' + m.deltaTransformPoint(new Point(1, 1)));\n"
                          "var out:Point = new Point(); trace((m.transformPointToOutput(new Point(2, 0), out) == out) + ' ' + out);\n"
                          "m.translate(1, -1); m.scale(2, 3); trace(m);\n"
                          "m = new Matrix(); m.createBox(2, 3, Math.PI / 2, 4, 5);\n"
                          "trace(Math.round(m.a * 1e6) / 1e6 + ' ' + m.b + ' ' + m.c + ' ' + Math.round(m.d * 1e6) / 1e6 + ' ' + m.tx + ' ' + m.ty);\n"
                          "m = new Matrix(1, 0, 0, 1, 3, 4); m.rotate(Math.PI);\n"
                          "trace(Math.round(m.a) + ' ' + Math.round(m.b) + ' ' + Math.round(m.tx) + ' ' + Math.round(m.ty));\n"
                          "var v:Vector3D = new Vector3D(9, 9, 9, 7); m = new Matrix(1, 2, 3, 4, 5, 6);\n"
                          "m.copyRowTo(1, v); trace(v + ' ' + v.w); m.copyColumnTo(2, v); trace(v);\n"
                          "m.copyRowFrom(0, new Vector3D(10, 20, 30)); m.copyColumnFrom(1, new Vector3D(40, 50)); trace(m);\n"
                          "m.copyRowTo(5, null); trace('ignored');\n"
                          "try { m.concat(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"(a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-5)",
                     "(a=1, b=0, c=0, d=1, tx=0, ty=0)",
                     "(a=-2, b=1, c=1.5, d=-0.5, tx=1, ty=-2)",
                     "(a=Infinity, b=0, c=0, d=0.5, tx=NaN, ty=0)",
                     "(a=1, b=0, c=0, d=1, tx=819.2, ty=819.2)",
                     "(a=1, b=0, c=0, d=1, tx=0, ty=0)",
                     "(a=2, b=6, c=6, d=12, tx=17, ty=26)",
                     "(a=0, b=2, c=-3, d=0, tx=3, ty=6)",
                     "(a=10, b=0, c=0, d=21, tx=7, ty=10)",
                     "(x=9, y=12) (x=4, y=6)",
                     "true (x=7, y=10)",
                     "(a=2, b=6, c=6, d=12, tx=12, ty=15)",
                     "0 3 -2 0 4 5",
                     "-1 0 -3 -4",
                     "Vector3D(2, 4, 6) 7",
                     "Vector3D(5, 6, 1)",
                     "(a=10, b=2, c=40, d=50, tx=30, ty=6)",
                     "ignored",
                     "1009"}));
}

// A rectangle with a negative width counts as empty: union returns the other operand whichever
// side it is on, and intersection returns all zeros. Rectangles that only share the edge x = 10 do
// not intersect either, and their intersection is again all zeros, not a strip of no width at x =
// 10.
TEST_F(GeometryScript, RectanglesWithNegativeAndTouchingSizes) {
    // contains takes in the left and top edges but not the right and bottom ones, whereas
    // containsRect accepts a rectangle that ends exactly on the edge: 2 + 8 = 10 passes, 2 + 9 =
    // 11 fails. Setting left keeps the right edge, so left = 4 on a width of 10 leaves a width of
    // 6; inflate(1, 2) then moves x to 3 and widens to 8.
    EXPECT_EQ(runGeometry("var a:Rectangle = new Rectangle(0, 0, 10, 10), neg:Rectangle = new Rectangle(2, 2, -5, 4);\n"
                          "trace(neg.isEmpty() + ' ' + a.union(neg) + ' ' + neg.union(a) + ' ' + a.intersection(neg));\n"
                          "var b:Rectangle = new Rectangle(10, 0, 5, 5);\n"
                          "trace(a.intersects(b) + ' ' + a.intersection(b) + ' ' + a.union(b));\n"
                          "var c:Rectangle = new Rectangle(5, -5, 10, 10);\n"
                          "trace(a.intersection(c) + ' ' + a.union(c) + ' ' + a.intersects(c));\n"
                          "trace(a.contains(0, 0) + ' ' + a.contains(10, 5) + ' ' + a.contains(5, 10) + ' ' +\n"
                          "      new Rectangle(0, 0, 0, 10).contains(0, 5));\n"
                          "trace(a.containsRect(new Rectangle(2, 2, 8, 8)) + ' ' + a.containsRect(new Rectangle(2, 2, 9, 8)));\n"
                          "var d:Rectangle = a.clone(); d.left = 4; d.bottom = 20; trace(d + ' ' + d.right);\n"
                          "d.inflate(1, 2); trace(d); d.setEmpty(); trace(d);\n"
                          "var o:Rectangle = new Rectangle(); trace((a.unionToOutput(c, o) == o) + ' ' + o);\n"),
              (Lines{"true (x=0, y=0, w=10, h=10) (x=0, y=0, w=10, h=10) (x=0, y=0, w=0, h=0)",
                     "false (x=0, y=0, w=0, h=0) (x=0, y=0, w=15, h=10)",
                     "(x=5, y=0, w=5, h=5) (x=0, y=-5, w=15, h=15) true",
                     "true false false false",
                     "true false",
                     "(x=4, y=0, w=6, h=20) 10",
                     "(x=3, y=-2, w=8, h=24)",
                     "(x=0, y=0, w=0, h=0)",
                     "true (x=0, y=-5, w=15, h=15)"}));
}

// ColorTransform.concat runs the other way round from Matrix.concat: the argument's offsets are
// scaled by the receiver's multipliers. Red offset is 10 + 0.5 * 4 = 12 and blue is 30 + 2 * 6 =
// 42. Setting color zeroes the three colour multipliers and keeps alpha; reading it does not mask
// an offset of 300 to eight bits.
TEST_F(GeometryScript, ColourTransformsPointsAndVectors) {
    // Point.interpolate weights the first point, so a factor of 0 returns the second. Vector3D
    // lengths leave w out: (3, 0, 4, 2) has length 5. Its normalize returns the old length and
    // scales in place, and the last digit of 0.6000000000000001 is part of the expected text. add
    // yields w = 0 and crossProduct w = 1.
    EXPECT_EQ(runGeometry("var t:ColorTransform = new ColorTransform(0.5, 1, 2, 1, 10, 20, 30, 0);\n"
                          "t.concat(new ColorTransform(2, 2, 2, 0.5, 4, 5, 6, 8)); trace(t);\n"
                          "t = new ColorTransform(); t.color = 0x123456;\n"
                          "trace(t.color.toString(16) + ' ' + t.redMultiplier + t.greenMultiplier + t.blueMultiplier + ' ' + t.alphaMultiplier);\n"
                          "t.redOffset = 300; trace(t.color > 0xffffff);\n"
                          "var p:Point = new Point(3, 4); trace(p.length); p.normalize(10); trace(p);\n"
                          "var z:Point = new Point(); z.normalize(5); trace(z);\n"
                          "trace(Point.interpolate(new Point(0, 0), new Point(10, 20), 0.5) + ' ' +\n"
                          "      Point.interpolate(new Point(0, 0), new Point(10, 20), 0) + ' ' + new Point(1.5, -2));\n"
                          "var v:Vector3D = new Vector3D(1, 2, 3, 4);\n"
                          "trace(v + ' ' + v.clone().w + ' ' + v.add(v).w + ' ' + v.crossProduct(v).w);\n"
                          "var x:Vector3D = Vector3D.X_AXIS.crossProduct(Vector3D.Y_AXIS); trace(x + ' ' + x.w);\n"
                          "var n:Vector3D = new Vector3D(1, 1, 1, 5); trace(n.nearEquals(new Vector3D(1.05, 1, 1, 9), 0.1, true) + ' ' + n.w +\n"
                          "      ' ' + n.nearEquals(new Vector3D(1.05, 1, 1, 9), 0.1));\n"
                          "trace(Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.X_AXIS) + ' ' +\n"
                          "      Math.round(Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.Y_AXIS) * 1e6));\n"
                          "var q:Vector3D = new Vector3D(3, 0, 4, 2); trace(q.length + ' ' + q.lengthSquared + ' ' + q.normalize() + ' ' + q);\n"
                          "q = new Vector3D(2, 4, 6, 2); q.project(); trace(q); q.negate(); q.scaleBy(2); trace(q + ' ' + q.dotProduct(Vector3D.Z_AXIS));\n"
                          "trace(new Vector3D().normalize() + ' ' + Vector3D.distance(new Vector3D(1, 1, 1), new Vector3D(1, 4, 5)));\n"),
              (Lines{"(redMultiplier=1, greenMultiplier=2, blueMultiplier=4, alphaMultiplier=0.5, redOffset=12, "
                     "greenOffset=25, blueOffset=42, alphaOffset=8)",
                     "123456 000 1",
                     "true",
                     "5",
                     "(x=6, y=8)",
                     "(x=0, y=0)",
                     "(x=5, y=10) (x=10, y=20) (x=1.5, y=-2)",
                     "Vector3D(1, 2, 3) 4 0 1",
                     "Vector3D(0, 0, 1) 1",
                     "false 5 true",
                     "0 1570796",
                     "5 25 5 Vector3D(0.6000000000000001, 0, 0.8)",
                     "Vector3D(1, 2, 3)",
                     "Vector3D(-2, -4, -6) -6",
                     "0 5"}));
}

}  // namespace
}  // namespace tuvo
