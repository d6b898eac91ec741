// Transform and filters from script: matrices against numpy's products,
// colour transforms in 8.8 fixed point, the 3D matrix binding, copies of
// transforms, pixel bounds, and the filter classes through the filters
// property with its copying rules and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/display/tests/DisplayTestHost.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Adds nothing to the host. It gives the tests below a suite name of their own, and googletest
// constructs a new fixture object for each of them.
class TransformScript : public testing::DisplayTestHost {};

// Each request line holds two affine matrices "a b c d tx ty" (parent, then
// child); numpy prints their product parent . child as "a b c d tx ty".
constexpr const char* kAffineOracle = R"PY(
import sys
import numpy as np
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if len(v) != 12:
        continue
    def m(a, b, c, d, tx, ty):
        return np.array([[a, c, tx], [b, d, ty], [0, 0, 1]], dtype=np.float64)
    p = m(*v[:6]) @ m(*v[6:])
    print(' '.join(repr(float(x)) for x in (p[0, 0], p[1, 0], p[0, 1], p[1, 1], p[0, 2], p[1, 2])))
)PY";


// numpy's 4 x 4 matrix T . Rz . Ry . Rx . S of a translation (pixels),
// rotations about x, y and z (degrees) and scales.
constexpr const char* kEulerMatrix = R"PY(
import sys
import numpy as np
def euler(translation, degrees, scales):
    ax, ay, az = np.radians(degrees)
    cx, sx, cy, sy, cz, sz = np.cos(ax), np.sin(ax), np.cos(ay), np.sin(ay), np.cos(az), np.sin(az)
    rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    m = np.identity(4)
    m[:3, :3] = rz @ ry @ rx @ np.diag(scales)
    m[:3, 3] = translation
    return m
)PY";

// Each request line: translation, rotations and scales; numpy prints the 16
// column-major values of their matrix with the translation in pixels.
constexpr const char* kEulerOracle = R"PY(
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if len(v) != 9:
        continue
    m = euler(v[0:3], v[3:6], v[6:9])
    print(' '.join(repr(float(x)) for x in m.T.reshape(16)))
)PY";

// Each request line: the parent's 2D offset (pixels), the child's
// translation, rotations and scales, a point of the child's space, and the
// child's projection (field of view in degrees, centre in pixels, over the
// 500 x 500 pixel area of a projection made by script); numpy prints the
// point's stage position "x y" after the perspective divide.
constexpr const char* kProjectionOracle = R"PY(
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if len(v) != 17:
        continue
    parent = np.identity(4)
    parent[0, 3], parent[1, 3] = v[0], v[1]
    p = parent @ euler(v[2:5], v[5:8], v[8:11]) @ np.array([v[11], v[12], v[13], 1.0])
    focal = 250 / np.tan(np.radians(v[14]) / 2)
    scale = focal / (focal + p[2])
    print(repr(float(v[15] + (p[0] - v[15]) * scale)), repr(float(v[16] + (p[1] - v[16]) * scale)))
)PY";

// Runs a Python program with the requests on its standard input and returns the numbers it
// printed, one vector for each output line. The oracle programs skip a request with the wrong
// count of numbers, so callers compare the number of lines with the number of cases before they
// index the result.
std::vector<std::vector<double>> numpyLines(const std::string& program, const std::string& requests) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/tuvo-transform-oracle-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // The fatal ASSERT macros need a function that returns void, so the failure is recorded with
    // EXPECT and the function leaves by hand. The caller's size check then stops the test.
    if (fd < 0)
        return {};
    // The stream takes over the descriptor, so fclose closes both. It also flushes the text, which
    // has to be in the file before Python opens it.
    std::FILE* f = fdopen(fd, "w");
    std::fputs(program.c_str(), f);
    std::fclose(f);
    std::vector<uint8_t> output;
    // The program goes in as a file because standard input is taken by the requests.
    int status = test::runCommand(std::string("/usr/bin/python3 ") + name,
                                  std::vector<uint8_t>(requests.begin(), requests.end()), output);
    // The script is removed before the status is checked, so a failed run leaves no file behind
    // either.
    std::remove(name);
    EXPECT_EQ(status, 0) << "numpy (python3-numpy) must be installed";
    std::vector<std::vector<double>> lines;
    std::istringstream in(std::string(output.begin(), output.end()));
    // Reading stops at the first word that is not a number, so a damaged line gives a short
    // vector, and a blank line an empty one, instead of shifting the lines after it.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<double> numbers;
        for (double v; words >> v;)
            numbers.push_back(v);
        lines.push_back(numbers);
    }
    return lines;
}

// Splits one traced line at its blanks. It stops at the first word that does not parse: "1 2 null"
// gives two numbers, and "1,2" gives one because of the comma. Callers therefore check the size
// before they use the values.
std::vector<double> numbersOf(const std::string& line) {
    std::istringstream words(line);
    std::vector<double> numbers;
    for (double v; words >> v;)
        numbers.push_back(v);
    return numbers;
}

// A matrix set on a child reads back as it was given, and its concatenated matrix is the parent's
// matrix times the child's. The order matters: in the second case the child's offset (10, 20) is
// scaled by the parent's (2, 3) and then moved by (5, 7), which gives (25, 67).
TEST_F(TransformScript, ConcatenatedMatricesAreTheProductsNumpyComputes) {
    // Six numbers for the parent, then six for the child. The fourth case turns by 90 degrees over
    // a turn of 30: the child's offset (4, -6) becomes (6, 4) and, moved by (30, 30), ends at (36,
    // 34).
    const double cases[][12] = {
        {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 10, 20},
        {2, 0, 0, 3, 5, 7, 1, 0, 0, 1, 10, 20},
        {0.5, 0.25, -0.25, 0.5, 100, -40, 1.5, 0, 0.3, 2, -12.5, 8.25},
        {0, 1, -1, 0, 30, 30, 0.8660254, 0.5, -0.5, 0.8660254, 4, -6},
        {-1, 0, 0, 1, 0, 0, 3, -1, 2, 0.5, 1.05, 2.95},
    };
    // One pair of sprites serves all cases, since both matrices are replaced before each reading.
    // The parent is not on a stage, so nothing above it enters the product.
    std::string program = "var p:Sprite = new Sprite(), c:Sprite = new Sprite(); p.addChild(c);\n"
                          "function show(m:Matrix):void {\n"
                          "    trace(m.a + ' ' + m.b + ' ' + m.c + ' ' + m.d + ' ' + m.tx + ' ' + m.ty);\n"
                          "}\n";
    std::string requests;
    for (const auto& k : cases) {
        char line[512];
        // Nine significant digits are enough to carry a 32-bit float through text unchanged. The
        // child's own matrix is traced first and the product second, the order in which the loop
        // below picks the lines.
        std::snprintf(line, sizeof line,
                      "p.transform.matrix = new Matrix(%.9g, %.9g, %.9g, %.9g, %.9g, %.9g);\n"
                      "c.transform.matrix = new Matrix(%.9g, %.9g, %.9g, %.9g, %.9g, %.9g);\n"
                      "show(c.transform.matrix); show(c.transform.concatenatedMatrix);\n",
                      k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11]);
        program += line;
        // to_string writes six decimals, so numpy gets 0.866025 where the script gets 0.8660254.
        // The difference of 4e-7 stays well below the 1e-5 allowed for the product.
        for (double v : k)
            requests += std::to_string(v) + " ";
        requests += "\n";
    }
    // The script runs once for all cases and numpy is started once, so the results are matched by
    // position alone.
    Lines out = run(program);
    auto expected = numpyLines(kAffineOracle, requests);
    // These checks are fatal because the loop indexes both lists. A script that stopped early
    // would otherwise be read past its end.
    ASSERT_EQ(out.size(), 2 * std::size(cases));
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<double> own = numbersOf(out[2 * i]), total = numbersOf(out[2 * i + 1]);
        ASSERT_EQ(own.size(), 6u);
        ASSERT_EQ(total.size(), 6u);
        for (int k = 0; k < 4; ++k) {
            // Offset 6 skips the parent's half of the case.
            EXPECT_NEAR(own[k], cases[i][6 + k], 1e-6) << "case " << i;  // stored as floats
            EXPECT_NEAR(total[k], expected[i][k], 1e-5) << "case " << i;
        }
        // Translations are whole twips: truncated where they are stored, the
        // product rounded to twips again.
        for (int k = 4; k < 6; ++k) {
            // A twip is 1/20 pixel, or 0.05, so truncation loses less than this tolerance.
            EXPECT_NEAR(own[k], cases[i][6 + k], 0.05) << "case " << i;
            // Two twips are allowed, one for the stored offsets and one for the product. In the
            // third case tx is 0.5 * -250 - 0.25 * 165 + 2000 = 1833.75 twips, which rounds to
            // 1834, or 91.7 pixels, against numpy's 91.6875.
            EXPECT_NEAR(total[k], expected[i][k], 0.1) << "case " << i;
        }
    }
}

// The parent's colour transform applies after the child's: multipliers multiply, and the child's
// offset is scaled by the parent's multiplier before the parent's offset is added. Red gives 0.5 *
// 0.5 = 0.25 and 0.5 * 10 + 4 = 9, green 0.5 * -20 + 4 = -6, blue 0.5 * 300 + 4 = 154. Blue's
// offset stays above 255 here, so it is not clamped to a byte.
TEST_F(TransformScript, ColourTransformsPixelBoundsAndCopies) {
    // 0.3 * 256 is 76.8, kept as 76 / 256 = 0.296875. The rectangle of 10.5 x 4 lands on x 0.25 to
    // 21.25 and y -3.5 to 0.5; its pixel bounds grow outward to 0 to 22 and -4 to 1, hence w=22
    // and h=5. A sprite without drawing has empty bounds. Assigning a transform copies matrix and
    // colour, and null is refused in four places with 2007. The last false shows that each read of
    // transform makes a new object.
    EXPECT_EQ(run("var p:Sprite = new Sprite(), c:Sprite = new Sprite(), d:Sprite = new Sprite(); p.addChild(c);\n"
                  "c.transform.colorTransform = new ColorTransform(0.5, 1, 2, 0.25, 10, -20, 300, 0);\n"
                  "trace(c.transform.colorTransform);\n"
                  "p.transform.colorTransform = new ColorTransform(0.5, 0.5, 0.5, 1, 4, 4, 4, 0);\n"
                  "trace(c.transform.concatenatedColorTransform);\n"
                  // Multipliers keep 1/256 steps, truncated.
                  "c.transform.colorTransform = new ColorTransform(0.3);\n"
                  "trace(c.transform.colorTransform.redMultiplier);\n"
                  "c.graphics.beginFill(0xff0000); c.graphics.drawRect(0, 0, 10.5, 4); c.graphics.endFill();\n"
                  "c.transform.matrix = new Matrix(2, 0, 0, 1, 0.25, -3.5);\n"
                  "trace(c.transform.pixelBounds + ' ' + d.transform.pixelBounds);\n"
                  "d.transform = c.transform;\n"
                  "trace(d.transform.matrix + ' ' + d.transform.colorTransform.redMultiplier);\n"
                  "try { new Transform(null); } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { c.transform.matrix = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { c.transform.colorTransform = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "try { c.transform = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "trace(c.transform == c.transform);\n"),
              (Lines{"(redMultiplier=0.5, greenMultiplier=1, blueMultiplier=2, alphaMultiplier=0.25, redOffset=10, "
                     "greenOffset=-20, blueOffset=300, alphaOffset=0)",
                     "(redMultiplier=0.25, greenMultiplier=0.5, blueMultiplier=1, alphaMultiplier=0.25, redOffset=9, "
                     "greenOffset=-6, blueOffset=154, alphaOffset=0)",
                     "0.296875", "(x=0, y=-4, w=22, h=5) (x=0, y=0, w=0, h=0)",
                     "(a=2, b=0, c=0, d=1, tx=0.25, ty=-3.5) 0.296875", "2007", "2007", "2007", "2007", "false"}));
}

// An object has either a 2D matrix or a 3D one: while one is bound, the other reads null. The
// bound Matrix3D is the script's own object and not a copy, unlike the projection, which is copied
// when it is assigned.
TEST_F(TransformScript, AMatrix3DBindsToTheObject) {
    // Changing m moves x from 5 to 15. copyRowFrom puts 100 into m while x stays 15, and
    // appendScale then delivers both changes: 2 * 100 = 200. After the 2D matrix is set, m goes on
    // alone to 250 while x stays 3. Binding m again and then assigning null leaves a 2D matrix
    // with the flat part of m, a=2, tx=250 and ty=6. The projection still reads 90 after its
    // source was changed to 30.
    EXPECT_EQ(run("var s:Sprite = new Sprite();\n"
                  "trace(s.transform.matrix3D + ' ' + (s.transform.matrix != null));\n"
                  "var m:Matrix3D = new Matrix3D();\n"
                  "m.appendTranslation(5, 6, 7);\n"
                  "s.transform.matrix3D = m;\n"
                  "trace(s.transform.matrix + ' ' + s.x + ' ' + s.y);\n"
                  // The bound matrix moves the object; copyRowFrom does not push
                  // (its value goes with the next change that does).
                  "m.appendTranslation(10, 0, 0);\n"
                  "trace(s.x + ' ' + (s.transform.matrix3D == m) + ' ' + s.transform.matrix3D.position);\n"
                  "m.copyRowFrom(0, new Vector3D(1, 0, 0, 100));\n"
                  "trace(s.x);\n"
                  "m.appendScale(2, 1, 1);\n"
                  "trace(s.x + ' ' + s.transform.matrix3D.rawData[0]);\n"
                  // A new 2D matrix ends the 3D transform and the binding.
                  "s.transform.matrix = new Matrix(1, 0, 0, 1, 3, 4);\n"
                  "trace(s.transform.matrix3D + ' ' + s.x);\n"
                  "m.appendTranslation(50, 0, 0); trace(s.x);\n"
                  "s.transform.matrix3D = m; s.transform.matrix3D = null;\n"
                  "trace(s.transform.matrix3D + ' ' + s.transform.matrix);\n"
                  // A projection is the node's own copy.
                  "var pp:PerspectiveProjection = new PerspectiveProjection(); pp.fieldOfView = 90;\n"
                  "trace(s.transform.perspectiveProjection);\n"
                  "s.transform.perspectiveProjection = pp; pp.fieldOfView = 30;\n"
                  "trace(Math.round(s.transform.perspectiveProjection.fieldOfView));\n"),
              (Lines{"null true", "null 5 6", "15 true Vector3D(15, 6, 7)", "15", "200 2",
                     "null 3", "3", "null (a=2, b=0, c=0, d=1, tx=250, ty=6)", "null", "90"}));
}

// A Matrix3D is the 3D transform of one object at a time: given to a second
// one it is refused (2189) and both keep their transforms; given again to
// its own object it changes nothing. A singular matrix is refused (2188).
// Once its object lets it go (a 2D matrix), another object may take it.
TEST_F(TransformScript, AMatrix3DBelongsToOneObject) {
    // After the 2189, m still drives a alone: x goes from 5 to 6 while b stays at 0. Assigning m
    // to a again keeps both the binding and the position. The first four numbers of flat are its x
    // column, and with those at zero the determinant is zero. When b takes m at the end, it starts
    // from m's present translation of 6, not from the 5 that m first had.
    EXPECT_EQ(run("var a:Sprite = new Sprite(), b:Sprite = new Sprite();\n"
                  "var m:Matrix3D = new Matrix3D(); m.appendTranslation(5, 6, 7);\n"
                  "a.transform.matrix3D = m;\n"
                  "try { b.transform.matrix3D = m; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(b.transform.matrix3D, a.transform.matrix3D == m);\n"
                  "m.appendTranslation(1, 0, 0); trace(a.x, b.x);\n"
                  "a.transform.matrix3D = m; trace(a.transform.matrix3D == m, a.x);\n"
                  "var flat:Matrix3D = new Matrix3D(Vector.<Number>([0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]));\n"
                  "try { b.transform.matrix3D = flat; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(b.transform.matrix3D);\n"
                  "a.transform.matrix = new Matrix();\n"
                  "b.transform.matrix3D = m; trace(b.transform.matrix3D == m, b.x, a.transform.matrix3D);\n"),
              (Lines{"2189", "null true", "6 0", "true 6", "2188", "null", "true 6 null"}));
}

// The 3D properties build the object's matrix as translation after the
// rotations about z, y and x after the scales.
TEST_F(TransformScript, ThreeDPropertiesBuildTheMatrixNumpyBuilds) {
    // Position, rotations in degrees, then scales. The first two cases turn about one axis, the
    // others about three. The last has a y rotation of 160, beyond 90, where (105, 20, 160) would
    // be the same orientation as (-75, 160, -20); the test expects the angles that were set, not
    // the equivalent ones.
    const double cases[][9] = {
        {0, 0, 0, 30, 0, 0, 1, 1, 1},        {10, -5, 100, 0, 45, 0, 1, 1, 1},
        {1, 2, 3, 10, 20, 30, 2, 0.5, 1.5},  {-40, 7.5, -12, -75, 160, -20, 1, 3, 0.25},
    };
    std::string program = "var s:Sprite = new Sprite();\n";
    std::string requests;
    // A new sprite for each case keeps the depth, angles and scales of the case before out of the
    // matrix.
    for (const auto& k : cases) {
        char line[512];
        // rawData is joined with blanks because numbersOf stops at a comma. The nine properties
        // follow on a second line in the order of the case, so the loop below can compare them
        // index by index.
        std::snprintf(line, sizeof line,
                      "s = new Sprite(); s.x = %g; s.y = %g; s.z = %g; s.rotationX = %g; s.rotationY = %g;\n"
                      "s.rotationZ = %g; s.scaleX = %g; s.scaleY = %g; s.scaleZ = %g;\n"
                      "trace(s.transform.matrix3D.rawData.join(' '));\n"
                      "trace(s.x + ' ' + s.y + ' ' + s.z + ' ' + s.rotationX + ' ' + s.rotationY + ' ' + s.rotationZ"
                      " + ' ' + s.scaleX + ' ' + s.scaleY + ' ' + s.scaleZ);\n",
                      k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]);
        program += line;
        // The numbers go to numpy in array order, the order in which the oracle cuts them into
        // translation, degrees and scales.
        for (double v : k)
            requests += std::to_string(v) + " ";
        requests += "\n";
    }
    Lines out = run(program);
    // The oracle calls euler() and uses the imports of the first text, so that one has to come
    // first. Both texts begin and end with a line break, which keeps the joined program valid.
    auto expected = numpyLines(std::string(kEulerMatrix) + kEulerOracle, requests);
    ASSERT_EQ(out.size(), 2 * std::size(cases));
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The first line of a case holds the 16 matrix values, column by column with the
        // translation at 12 to 14; the second holds the nine properties.
        std::vector<double> m = numbersOf(out[2 * i]), values = numbersOf(out[2 * i + 1]);
        ASSERT_EQ(m.size(), 16u) << out[2 * i];
        ASSERT_EQ(values.size(), 9u) << out[2 * i + 1];
        // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-4 for a zero,
        // 0.01 for a z of 100.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(m[k], expected[i][k], 1e-4 * std::max(1.0, std::fabs(expected[i][k]))) << "case " << i << " m" << k;
        // The properties read back what was set (angles as decomposed, so
        // within float precision).
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(values[k], cases[i][k], 1e-3 * std::max(1.0, std::fabs(cases[i][k]))) << "case " << i << " p" << k;
    }
}

// Reading a 3D property does not make an object 3D: z, scaleZ and rotationX answer 0, 1 and 0
// while matrix3D stays null. Setting scaleZ does, and the 2D rotation of 30 goes over into
// rotationZ. A NaN depth reads 0. A zero scale differs by kind: a 3D object keeps a tiny number in
// its place, a 2D object keeps the zero.
TEST_F(TransformScript, ThreeDEdgeCasesAndTheViewProperties) {
    // Scroll rectangles become whole pixels by rounding, 0.6 to 1 and 10.4 to 10, and a negative
    // width becomes 0 while x stays. A background keeps its low 24 bits, and undefined clears it.
    // The refused bitmap matrix has determinant 1 * 4 - 2 * 2 = 0, and the property reads null
    // after the error, not the matrix set before. The scroll rectangle replaces the drawing's 100
    // x 100 as the object's size and shifts its children: inner lies at 7 + 15 - 10 = 12 and 0 + 0
    // - 10 = -10.
    EXPECT_EQ(run("var s:Sprite = new Sprite();\n"
                  "trace(s.scaleZ + ' ' + s.z + ' ' + s.rotationX + ' ' + s.transform.matrix3D);\n"
                  "s.rotation = 30; s.scaleZ = 2;\n"
                  "trace(Math.round(s.rotationZ) + ' ' + Math.round(s.rotation) + ' ' + s.scaleZ + ' ' + (s.transform.matrix3D != null));\n"
                  "s.z = NaN; s.scaleX = 0;\n"
                  "trace(s.z + ' ' + s.scaleX);\n"
                  "var t:Sprite = new Sprite(); t.scaleX = 0; trace(t.scaleX + ' ' + t.transform.matrix3D);\n"
                  // The view properties.
                  "trace(t.scrollRect + ' ' + t.opaqueBackground + ' ' + t.cacheAsBitmapMatrix);\n"
                  "t.scrollRect = new Rectangle(0.6, 0, 10.4, 5); trace(t.scrollRect);\n"
                  "t.scrollRect = new Rectangle(3, 4, -5, 2); trace(t.scrollRect);\n"
                  "t.scrollRect = null; trace(t.scrollRect);\n"
                  "t.opaqueBackground = 0x12345678; trace(t.opaqueBackground.toString(16));\n"
                  "t.opaqueBackground = undefined; trace(t.opaqueBackground);\n"
                  "t.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2, 1.5, 3); trace(t.cacheAsBitmapMatrix);\n"
                  "try { t.cacheAsBitmapMatrix = new Matrix(1, 2, 2, 4); } catch (e:ArgumentError) { trace(e.errorID + ' ' + t.cacheAsBitmapMatrix); }\n"
                  // A scroll rectangle is what the object covers.
                  "var u:Sprite = new Sprite(); u.graphics.beginFill(0); u.graphics.drawRect(0, 0, 100, 100);\n"
                  "u.x = 7; u.scrollRect = new Rectangle(10, 10, 30, 20);\n"
                  "var inner:Sprite = new Sprite(); inner.x = 15; u.addChild(inner);\n"
                  "trace(u.width + ' ' + u.height + ' ' + u.getBounds(u) + ' ' + inner.localToGlobal(new Point(0, 0)));\n"),
              (Lines{"1 0 0 null", "30 30 2 true", "0 1.175494351e-36", "0 null", "null null null",
                     "(x=1, y=0, w=10, h=5)", "(x=3, y=4, w=0, h=2)", "null", "345678", "null",
                     "(a=2, b=0, c=0, d=2, tx=1.5, ty=3)", "2004 null",
                     "30 20 (x=0, y=0, w=30, h=20) (x=12, y=-10)"}));
}

// Every filter class: constructed with values other than its defaults,
// assigned, read back as a new object with the same values.
TEST_F(TransformScript, FiltersAreCopiedBothWays) {
    // Each row pairs a filter with the properties to compare. The first true says that the object
    // read back is a new one, the second that its values match. Out-of-range arguments show the
    // limits: blur 300 becomes 255, quality 20 becomes 15, angle 400 becomes 40, colour 0x1234567
    // keeps 0x234567 and scale 70000 becomes 65535. Alpha 0.5 becomes 127 / 255. A colour matrix
    // is filled with zeros to 20 numbers, and a 2 x 1 kernel drops its third. The last line needs
    // the displacement filter to stay the final row, because it reads what the loop left assigned.
    EXPECT_EQ(run("import zarvel.filters.*;\n"
                  "function values(f:BitmapFilter, names:Array):String {\n"
                  "    var out:Array = [];\n"
                  "    for each (var n:String in names) out.push(n + '=' + f[n]);\n"
                  "    return out.join(' ');\n"
                  "}\n"
                  "var s:Sprite = new Sprite();\n"
                  "var map:BitmapData = new BitmapData(4, 4);\n"
                  "var table:Array = [\n"
                  "  [new BlurFilter(2, 300, 20), ['blurX', 'blurY', 'quality']],\n"
                  "  [new DropShadowFilter(7, 400, 0x1234567, 2, 1, 2, 3, 2, true, true, true),\n"
                  "   ['distance', 'angle', 'color', 'alpha', 'blurX', 'blurY', 'strength', 'quality', 'inner', 'knockout', 'hideObject']],\n"
                  "  [new GlowFilter(0xff, 0.5, 1, 2, 3, 2, true, false), ['color', 'alpha', 'blurX', 'blurY', 'strength', 'quality', 'inner', 'knockout']],\n"
                  "  [new BevelFilter(1, 2, 3, 0.5, 5, -1, 7, 8, 9, 3, 'outer', true),\n"
                  "   ['distance', 'angle', 'highlightColor', 'highlightAlpha', 'shadowColor', 'shadowAlpha', 'blurX', 'blurY', 'strength', 'quality', 'type', 'knockout']],\n"
                  "  [new GradientGlowFilter(1, 2, [0xff0000, 0xff], [1, 2], [0, 300], 3, 4, 5, 2, 'full', true),\n"
                  "   ['distance', 'angle', 'colors', 'alphas', 'ratios', 'blurX', 'blurY', 'strength', 'quality', 'type', 'knockout']],\n"
                  "  [new GradientBevelFilter(1, 2, [1], [0.5], [128]), ['colors', 'alphas', 'ratios', 'type']],\n"
                  "  [new ColorMatrixFilter([2, 0, 0]), ['matrix']],\n"
                  "  [new ConvolutionFilter(2, 1, [1, 2, 3], 4, 5, false, false, 0xabc, 0.5),\n"
                  "   ['matrixX', 'matrixY', 'matrix', 'divisor', 'bias', 'preserveAlpha', 'clamp', 'color', 'alpha']],\n"
                  "  [new DisplacementMapFilter(map, new Point(3, 4), 1, 2, 70000, -5, 'clamp', 0xff00, 0.25),\n"
                  "   ['mapPoint', 'componentX', 'componentY', 'scaleX', 'scaleY', 'mode', 'color', 'alpha']]\n"
                  "];\n"
                  "for each (var row:Array in table) {\n"
                  "    s.filters = [row[0]];\n"
                  "    var back:BitmapFilter = s.filters[0];\n"
                  "    trace((back != row[0]) + ' ' + (values(back, row[1]) == values(row[0], row[1])) + ' ' + values(back, row[1]));\n"
                  "}\n"
                  "trace(DisplacementMapFilter(s.filters[0]).mapBitmap.width);\n"),
              (Lines{"true true blurX=2 blurY=255 quality=15",
                     "true true distance=7 angle=40 color=2311527 alpha=1 blurX=1 blurY=2 strength=3 quality=2 "
                     "inner=true knockout=true hideObject=true",
                     "true true color=255 alpha=0.4980392156862745 blurX=1 blurY=2 strength=3 quality=2 inner=true "
                     "knockout=false",
                     "true true distance=1 angle=2 highlightColor=3 highlightAlpha=0.4980392156862745 shadowColor=5 "
                     "shadowAlpha=0 "
                     "blurX=7 blurY=8 strength=9 quality=3 type=outer knockout=true",
                     "true true distance=1 angle=2 colors=16711680,255 alphas=1,1 ratios=0,255 blurX=3 blurY=4 "
                     "strength=5 quality=2 type=full knockout=true",
                     "true true colors=1 alphas=0.4980392156862745 ratios=128 type=inner",
                     "true true matrix=2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                     "true true matrixX=2 matrixY=1 matrix=1,2 divisor=4 bias=5 preserveAlpha=false clamp=false "
                     "color=2748 alpha=0.4980392156862745",
                     "true true mapPoint=(x=3, y=4) componentX=1 componentY=2 scaleX=65535 scaleY=-5 mode=clamp "
                     "color=65280 alpha=0.24705882352941178",
                     "4"}));
}

// The list is copied when it is set and again when it is read, so a script changes an object's
// filters by assigning a list, not by editing a filter it holds.
TEST_F(TransformScript, FilterListsAndTheirErrors) {
    // Setting blurX to 20 after the assignment leaves the stored 4. The list with a string in
    // second place throws 2005, but the old blur is already gone and the GlowFilter before the bad
    // entry stays: the assignment is not undone. null empties the list without an error. A
    // ShaderFilter keeps its extension, though its clone is null.
    EXPECT_EQ(run("import zarvel.filters.*;\n"
                  "var s:Sprite = new Sprite();\n"
                  "trace(s.filters.length + ' ' + s.cacheAsBitmap);\n"
                  "var blur:BlurFilter = new BlurFilter();\n"
                  "trace(blur.blurX + ' ' + blur.blurY + ' ' + blur.quality);\n"
                  "s.filters = [blur];\n"
                  "blur.blurX = 20;\n"
                  "var a:Array = s.filters, b:Array = s.filters;\n"
                  "trace(a.length + ' ' + (a[0] != b[0]) + ' ' + a[0].blurX);\n"
                  "try { s.filters = [new GlowFilter(), 'glow']; } catch (e:ArgumentError) { trace(e.errorID); }\n"
                  "trace(s.filters.length + ' ' + s.filters[0]);\n"
                  "s.filters = null; trace(s.filters.length);\n"
                  "var g:GradientGlowFilter = new GradientGlowFilter();\n"
                  "trace(g.colors.length + ' ' + (g.clone() as GradientGlowFilter).type);\n"
                  "var sh:ShaderFilter = new ShaderFilter();\n"
                  "sh.leftExtension = 5; trace(sh.leftExtension + ' ' + sh.clone());\n"
                  "trace(BitmapFilterQuality.HIGH + ' ' + BitmapFilterType.FULL + ' ' + DisplacementMapFilterMode.IGNORE);\n"),
              (Lines{"0 false", "4 4 1", "1 true 4",
                     "2005",
                     "1 [object GlowFilter]", "0", "0 inner", "5 null", "3 full ignore"}));
}

// What a filter reads back is what its record keeps, as the record keeps
// it: strengths in 8.8 fixed point, alphas as bytes, angles in radians,
// kernels and colour matrices as 32-bit floats, whole map points, bevel
// types as two bits, gradients as at most 16 stops; the same after the
// filter went through a display object's filters.
TEST_F(TransformScript, FiltersReadBackTheirRecordsStoredValues) {
    // Strength 1.3 * 256 = 332.8 is kept as 332 / 256 = 1.296875 and is limited to 0 to 255.
    // Setting the colour leaves the alpha byte alone. An unknown bevel type becomes full, while an
    // unknown displacement mode throws 2008 and keeps the old one. The three gradient lists share
    // one length: three ratios cut the 16 colours to 3, four colours make it 4, and the new stop
    // has ratio 0. A smaller kernel size keeps the 9 values, a larger one adds zeros up to 16. Map
    // points truncate toward zero, so -1.9 gives -1. Refused values leave the old ones.
    EXPECT_EQ(run("import zarvel.filters.*;\n"
                  "var s:Sprite = new Sprite();\n"
                  "function back(f:BitmapFilter):* { s.filters = [f]; return s.filters[0]; }\n"
                  "var blur:BlurFilter = new BlurFilter(300, -5, 20);\n"
                  "trace(blur.blurX, blur.blurY, blur.quality);\n"
                  "var shadow:DropShadowFilter = new DropShadowFilter();\n"
                  "shadow.angle = 370; var a370:Number = shadow.angle; shadow.angle = -30;\n"
                  "trace(Math.abs(a370 - 10) < 1e-12, Math.abs(shadow.angle + 30) < 1e-12);\n"
                  "shadow.strength = 1.3; trace(shadow.strength, back(shadow).strength, shadow.strength == 332 / 256);\n"
                  "shadow.strength = 300; trace(shadow.strength); shadow.strength = -2; trace(shadow.strength);\n"
                  "shadow.alpha = 0.5; trace(shadow.alpha == 127 / 255, back(shadow).alpha == 127 / 255);\n"
                  "shadow.color = 0x123456; trace(shadow.alpha == 127 / 255, shadow.color.toString(16));\n"
                  "shadow.alpha = 2; trace(shadow.alpha); shadow.hideObject = true; trace(shadow.hideObject, back(shadow).hideObject);\n"
                  "var bevel:BevelFilter = new BevelFilter();\n"
                  "bevel.type = 'bogus'; trace(bevel.type, back(bevel).type);\n"
                  "bevel.type = 'outer'; trace(bevel.type); bevel.type = 'inner'; trace(bevel.type);\n"
                  "try { bevel.type = null; } catch (e:TypeError) { trace(e.errorID, bevel.type); }\n"
                  "var g:GradientBevelFilter = new GradientBevelFilter();\n"
                  "var twenty:Array = []; for (var i:int = 0; i < 20; ++i) twenty.push(i);\n"
                  "g.colors = twenty; trace(g.colors.length, g.alphas.length, g.ratios.length);\n"
                  "g.ratios = [10, 300, -4]; trace(g.colors.length, g.ratios);\n"
                  "g.alphas = [0.5, 0]; trace(g.alphas[0] == 127 / 255, g.alphas[1], g.alphas[2]);\n"
                  "g.colors = [0xff, 0xff00, 0xff0000, 0xffffff]; trace(g.colors.length, g.alphas.length, g.alphas[2]);\n"
                  "var gb:GradientBevelFilter = back(g); trace(gb is GradientBevelFilter, gb.colors, gb.ratios);\n"
                  "try { g.colors = null; } catch (e:TypeError) { trace(e.errorID, g.colors.length); }\n"
                  "var c:ConvolutionFilter = new ConvolutionFilter(3, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9]);\n"
                  "c.matrixX = 2; c.matrixY = 2; trace(c.matrix.length, c.matrix);\n"
                  "c.matrixX = 4; c.matrixY = 4; trace(c.matrix.length, c.matrix);\n"
                  "c.divisor = 0.1; trace(c.divisor);\n"
                  "trace(new ColorMatrixFilter().matrix);\n"
                  "trace(new ColorMatrixFilter([0.1]).matrix[0]);\n"
                  "var d:DisplacementMapFilter = new DisplacementMapFilter();\n"
                  "d.mapPoint = new Point(1.9, -1.9); trace(d.mapPoint, back(d).mapPoint);\n"
                  "try { d.mapPoint = null; } catch (e:TypeError) { trace(e.errorID, d.mapPoint); }\n"
                  "try { d.mode = 'bogus'; } catch (e:ArgumentError) { trace(e.errorID, d.mode); }\n"
                  "try { d.mapBitmap = null; } catch (e:TypeError) { trace(e.errorID); }\n"
                  "var gone:BitmapData = new BitmapData(2, 2); gone.dispose();\n"
                  "try { d.mapBitmap = gone; } catch (e:ArgumentError) { trace(e.errorID, d.mapBitmap); }\n"),
              (Lines{"255 0 15", "true true", "1.296875 1.296875 true", "255", "0", "true true", "true 123456",
                     "1", "true true", "full full", "outer", "inner", "2007 inner", "16 16 16", "3 10,255,0",
                     "true 0 1", "4 4 1", "true 255,65280,16711680,16777215 10,255,0,0",
                     "2007 4",
                     "9 1,2,3,4,5,6,7,8,9", "16 1,2,3,4,5,6,7,8,9,0,0,0,0,0,0,0", "0.10000000149011612",
                     "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0", "0.10000000149011612",
                     "(x=1, y=-1) (x=1, y=-1)", "2007 (x=1, y=-1)", "2008 wrap", "2007", "2015 null"}));
}

// The 3D matrix relative to another object: the object's 3D transform and
// its ancestors' matrices up to the stage, taken into the other object's
// space; null for a 2D object.
TEST_F(TransformScript, RelativeMatricesIn3D) {
    // t() shows the x scale and the three translations, which rawData holds at 0, 12, 13 and 14.
    // Relative to its parent b, the sprite a is at (10, 0, 50). Against c it is first taken to the
    // common space, x = 100 + 10 = 110, and then into c's: (110 - 30) / 2 = 40, with the scale
    // halved to 0.5. Against itself the matrix is the identity. b has no 3D transform and gives
    // null, although its child has one.
    EXPECT_EQ(run("var a:Sprite = new Sprite(); var b:Sprite = new Sprite(); var c:Sprite = new Sprite();\n"
                  "b.x = 100; b.addChild(a); a.x = 10; a.z = 50; c.x = 30; c.scaleX = 2;\n"
                  "function t(m:Matrix3D):String { return m ? [m.rawData[0], m.rawData[12], m.rawData[13], m.rawData[14]].join(' ') : 'null'; }\n"
                  "trace(t(a.transform.getRelativeMatrix3D(b)));\n"
                  "trace(t(a.transform.getRelativeMatrix3D(c)));\n"
                  "trace(t(a.transform.getRelativeMatrix3D(a)));\n"
                  "trace(t(b.transform.getRelativeMatrix3D(a)));\n"
                  "try { a.transform.getRelativeMatrix3D(null); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"1 10 0 50", "0.5 40 0 50", "1 0 0 0", "null", "2007"}));
}

// A point of a 3D object's space reaches the stage through the 3D
// transforms and the perspective divide of the object's projection.
TEST_F(TransformScript, ThreeDPointsProjectOntoTheStageAsNumpyProjectsThem) {
    // Columns: the parent's offset 0 to 1, translation 2 to 4, rotations 5 to 7, scales 8 to 10,
    // the point 11 to 13, field of view 14 and centre 15 to 16. In the first case the focal length
    // is 250 / tan(27.5 degrees), about 480.25, so at depth 100 the scale is 480.25 / 580.25 =
    // 0.8277. The point (10, 20) is drawn toward the centre (250, 250) and lands near (51.36,
    // 59.64).
    const double cases[][17] = {
        {0, 0, 10, 20, 100, 0, 0, 0, 1, 1, 1, 0, 0, 0, 55, 250, 250},
        {30, 40, 10, 20, 100, 0, 30, 0, 1, 1, 1, 5, 6, 7, 55, 250, 250},
        {-15, 5, 0, 0, -50, 20, -40, 10, 2, 0.5, 1, 12, -3, 40, 70, 100, 80},
    };
    std::string program = "var s:Sprite; var p:Sprite; var pp:PerspectiveProjection;\n";
    std::string requests;
    // Parent, child and projection are made anew for each case, so no transform carries over from
    // the one before.
    for (const auto& k : cases) {
        char line[768];
        // The arguments do not follow the array: the projection's 14 to 16 come before the point's
        // 11 to 13, because the script assigns the projection before it converts the point. A new
        // column has to be placed both here and in the oracle.
        std::snprintf(line, sizeof line,
                      "p = new Sprite(); p.x = %g; p.y = %g; s = new Sprite(); p.addChild(s);\n"
                      "s.x = %g; s.y = %g; s.z = %g; s.rotationX = %g; s.rotationY = %g; s.rotationZ = %g;\n"
                      "s.scaleX = %g; s.scaleY = %g; s.scaleZ = %g;\n"
                      "pp = new PerspectiveProjection(); pp.fieldOfView = %g; pp.projectionCenter = new Point(%g, %g);\n"
                      "s.transform.perspectiveProjection = pp;\n"
                      "var g:Point = s.local3DToGlobal(new Vector3D(%g, %g, %g)); trace(g.x + ' ' + g.y);\n",
                      k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[14], k[15], k[16], k[11],
                      k[12], k[13]);
        program += line;
        // The request, unlike the script text above, keeps the plain array order that the oracle's
        // indices count on.
        for (double v : k)
            requests += std::to_string(v) + " ";
        requests += "\n";
    }
    Lines out = run(program);
    // As with the matrix test, the text that defines euler() has to stand before the oracle that
    // calls it.
    auto expected = numpyLines(std::string(kEulerMatrix) + kProjectionOracle, requests);
    // One traced line for each case here, so the index needs no doubling.
    ASSERT_EQ(out.size(), std::size(cases));
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<double> got = numbersOf(out[i]);
        ASSERT_EQ(got.size(), 2u) << out[i];
        // The tolerance is 0.001 pixel up to a magnitude of 1 and a thousandth of the coordinate
        // beyond it, about 0.05 for the first case's x of 51.
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(got[k], expected[i][k], 1e-3 * std::max(1.0, std::fabs(expected[i][k]))) << "case " << i;
    }
    // A 2D object has no 3D space to convert: local3DToGlobal answers (0, 0) instead of the
    // shifted point, and globalToLocal3D throws 2004. null is refused by both with 2007. For deep,
    // the stage point (30.5, 25) goes back through offset and scale, (30.5 - 10) / 2 = 10.25 and
    // 25 - 20 = 5, and comes out at z 0 with w 1. A null shader and a shader without a program are
    // both refused with 2007; one with code is accepted, and blendMode still reads normal.
    EXPECT_EQ(run("import zarvel.utils.ByteArray;\n"
                  "function code(f:Function):String { try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); } return ''; }\n"
                  "var flat:Sprite = new Sprite(); flat.x = 10;\n"
                  "trace(flat.local3DToGlobal(new Vector3D(1, 2, 3)), code(function():void { flat.globalToLocal3D(new Point(1, 1)); }));\n"
                  "trace(code(function():void { flat.local3DToGlobal(null); }), code(function():void { flat.globalToLocal3D(null); }));\n"
                  "var deep:Sprite = new Sprite(); deep.x = 10; deep.y = 20; deep.z = 5; deep.scaleX = 2;\n"
                  "var v:Vector3D = deep.globalToLocal3D(new Point(30.5, 25)); trace(v.x, v.y, v.z, v.w);\n"
                  // A shader with a program is taken; the blend mode waits for
                  // a program that this system can run.
                  "trace(code(function():void { flat.blendShader = null; }), code(function():void { flat.blendShader = new Shader(); }));\n"
                  "var code4:ByteArray = new ByteArray(); code4.writeByte(1);\n"
                  "flat.blendShader = new Shader(code4); trace(flat.blendMode);\n"),
              (Lines{"(x=0, y=0) 2004", "2007 2007", "10.25 5 0 1", "2007 2007", "normal"}));
}

}  // namespace
}  // namespace tuvo
