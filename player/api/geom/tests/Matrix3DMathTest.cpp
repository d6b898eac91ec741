// The 3D matrix routines against numpy (Debian's python3-numpy, run by the
// system's python): decomposition through numpy's QR factorization,
// quaternions as the dominant eigenvector of the rotation's symmetric 4 x 4
// form, recomposition and spherical interpolation with numpy's products.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "player/base/geom/Matrix3DMath.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

// Reads one matrix per line ("m0 .. m15"); prints per request the numbers
// numpy finds, one line each.
constexpr const char* kNumpyOracle = R"PY(
import sys
import numpy as np

def matrix(values):
    return np.array(values, dtype=np.float64).reshape(4, 4).T  # column-major in

def quaternion(r):
    # Bar-Itzhack: the eigenvector of the largest eigenvalue, as (x, y, z, w).
    k = np.array([
        [r[0,0]-r[1,1]-r[2,2], r[1,0]+r[0,1], r[2,0]+r[0,2], r[2,1]-r[1,2]],
        [r[1,0]+r[0,1], r[1,1]-r[0,0]-r[2,2], r[2,1]+r[1,2], r[0,2]-r[2,0]],
        [r[2,0]+r[0,2], r[2,1]+r[1,2], r[2,2]-r[0,0]-r[1,1], r[1,0]-r[0,1]],
        [r[2,1]-r[1,2], r[0,2]-r[2,0], r[1,0]-r[0,1], r[0,0]+r[1,1]+r[2,2]]]) / 3.0
    w, v = np.linalg.eigh(k)
    q = v[:, np.argmax(w)]
    return q if q[3] >= 0 else -q

def rotation(q):
    x, y, z, w = q / np.linalg.norm(q)
    return np.array([[1-2*(y*y+z*z), 2*(x*y-z*w), 2*(x*z+y*w)],
                     [2*(x*y+z*w), 1-2*(x*x+z*z), 2*(y*z-x*w)],
                     [2*(x*z-y*w), 2*(y*z+x*w), 1-2*(x*x+y*y)]])

def decompose(m):
    a = m[:3, :3]
    q, r = np.linalg.qr(a)
    signs = np.sign(np.diag(r))
    q = q * signs
    scale = np.abs(np.diag(r)) * 1.0
    if abs(np.linalg.det(q) + 1) < 1e-5:
        q[:, 2] = -q[:, 2]
        scale[2] = -scale[2]
    return m[:3, 3], q, scale

def euler(rot):
    y = -np.arcsin(np.clip(rot[2, 0], -1, 1))
    return np.arctan2(rot[2, 1], rot[2, 2]), y, np.arctan2(rot[1, 0], rot[0, 0])

def rx(a): c, s = np.cos(a), np.sin(a); return np.array([[1,0,0],[0,c,-s],[0,s,c]])
def ry(a): c, s = np.cos(a), np.sin(a); return np.array([[c,0,s],[0,1,0],[-s,0,c]])
def rz(a): c, s = np.cos(a), np.sin(a); return np.array([[c,-s,0],[s,c,0],[0,0,1]])

out = []
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    kind, numbers = words[0], [float(w) for w in words[1:]]
    if kind == 'decompose':
        t, rot, s = decompose(matrix(numbers))
        x, y, z = euler(rot)
        q = quaternion(rot)
        angle = 2 * np.arccos(np.clip(q[3], -1, 1))
        axis = q[:3] / np.sin(angle / 2) if np.sin(angle / 2) != 0 else np.zeros(3)
        out.append(' '.join(repr(float(v)) for v in [*t, *s, x, y, z, *q, *axis, angle]))
    elif kind == 'recompose':
        t, e, s = numbers[0:3], numbers[3:6], numbers[6:9]
        m = np.identity(4)
        m[:3, :3] = rz(e[2]) @ ry(e[1]) @ rx(e[0]) @ np.diag(s)
        m[:3, 3] = t
        out.append(' '.join(repr(float(v)) for v in m.T.reshape(16)))
    elif kind == 'interpolate':
        a, b, t = matrix(numbers[0:16]), matrix(numbers[16:32]), numbers[32]
        qa, qb = quaternion(decompose(a)[1]), quaternion(decompose(b)[1])
        if qa @ qb < 0:
            qb = -qb
        d = qa @ qb
        if 1 - d > 0.01:
            th = np.arccos(d)
            q = (np.sin((1 - t) * th) * qa + np.sin(t * th) * qb) / np.sin(th)
        else:
            q = (1 - t) * qa + t * qb
        m = np.identity(4)
        m[:3, :3] = rotation(q)
        m[:3, 3] = (1 - t) * a[:3, 3] + t * b[:3, 3]
        out.append(' '.join(repr(float(v)) for v in m.T.reshape(16)))
print('\n'.join(out))
)PY";

std::vector<std::vector<double>> numpy(const std::string& requests) {
    // A file of its own: tests of this program run side by side.
    char name[] = "/tmp/tuvo-matrix3d-oracle-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    std::string script = name;
    std::FILE* f = fdopen(fd, "w");
    std::fputs(kNumpyOracle, f);
    std::fclose(f);
    std::vector<uint8_t> output;
    int status = test::runCommand("/usr/bin/python3 " + script, std::vector<uint8_t>(requests.begin(), requests.end()),
                                  output);
    std::remove(script.c_str());
    EXPECT_EQ(status, 0) << "numpy (python3-numpy) must be installed";
    std::vector<std::vector<double>> lines;
    std::istringstream in(std::string(output.begin(), output.end()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> numbers;
        for (double v; words >> v;)
            numbers.push_back(v);
        lines.push_back(numbers);
    }
    return lines;
}

std::string line(const char* kind, const Matrix3DValues& m) {
    std::ostringstream out;
    out.precision(17);
    out << kind;
    for (float v : m.m)
        out << ' ' << double(v);
    return out.str();
}

Matrix3DValues composed(double tx, double ty, double tz, double ex, double ey, double ez, double sx, double sy,
                        double sz) {
    Matrix3DComponents c;
    double t[4] = {tx, ty, tz, 0}, r[4] = {ex, ey, ez, 0}, s[4] = {sx, sy, sz, 0};
    std::copy(t, t + 4, c.translation);
    std::copy(r, r + 4, c.rotation);
    std::copy(s, s + 4, c.scale);
    Matrix3DValues m;
    EXPECT_TRUE(recomposeMatrix3D(c, Orientation3D::EulerAngles, m));
    return m;
}

// Matrices to decompose: made from components, a shear, a mirror.
std::vector<Matrix3DValues> decompositionCases() {
    std::vector<Matrix3DValues> cases = {
        composed(5, 6, 7, 0.1, 0.2, 0.3, 2, 2, 2),
        composed(-40, 3.5, 0, 1.2, -0.7, 2.9, 1, 0.5, 3),
        composed(0, 0, 0, -2.5, 1.1, -0.4, 0.25, 4, 1),
        Matrix3DValues::identity(),
    };
    Matrix3DValues shear = Matrix3DValues::identity();
    shear.m[4] = 0.75f;
    shear.m[9] = -0.5f;
    shear.m[12] = 10;
    cases.push_back(shear);
    Matrix3DValues mirror = composed(1, 2, 3, 0.3, 0.2, 0.1, 1, 1, 1);
    mirror.append(Matrix3DValues::scale(1, 1, -1));
    cases.push_back(mirror);
    return cases;
}

TEST(Matrix3DMath, DecomposeMatchesNumpy) {
    std::vector<Matrix3DValues> cases = decompositionCases();
    std::string requests;
    for (const Matrix3DValues& m : cases)
        requests += line("decompose", m) + "\n";
    std::vector<std::vector<double>> expected = numpy(requests);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<double>& e = expected[i];
        ASSERT_EQ(e.size(), 17u);
        Matrix3DComponents euler, quat, axis;
        ASSERT_TRUE(decomposeMatrix3D(cases[i], Orientation3D::EulerAngles, euler));
        ASSERT_TRUE(decomposeMatrix3D(cases[i], Orientation3D::Quaternion, quat));
        ASSERT_TRUE(decomposeMatrix3D(cases[i], Orientation3D::AxisAngle, axis));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(euler.translation[k], e[k], 1e-4);
            EXPECT_NEAR(euler.scale[k], e[3 + k], 2e-3);  // within 0.001 of 1 counts as 1
            EXPECT_NEAR(euler.rotation[k], e[6 + k], 1e-4);
        }
        // A quaternion and its negation are one rotation.
        double sign = (quat.rotation[3] < 0) ? -1 : 1;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(sign * quat.rotation[k], e[9 + k], 1e-4);
        if (e[16] > 1e-3) {
            // An angle past a half turn about the axis is the remaining
            // turn about the opposite axis.
            double angle = axis.rotation[3], axisSign = 1;
            if (angle > 3.14159265358979) {
                angle = 2 * 3.14159265358979323846 - angle;
                axisSign = -1;
            }
            EXPECT_NEAR(angle, e[16], 1e-4);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(axisSign * axis.rotation[k], e[13 + k], 1e-3);
        }
    }
}

TEST(Matrix3DMath, RecomposeAndInterpolateMatchNumpy) {
    struct Components {
        double t[3], e[3], s[3];
    } recompose[] = {
        {{5, 6, 7}, {0.1, 0.2, 0.3}, {2, 2, 2}},
        {{-1, 0, 9}, {2.5, -1.2, 0.7}, {1, 0.25, 3}},
        {{0, 0, 0}, {0, 1.5707963, 0}, {1, 1, 0}},  // a zero scale is accepted
    };
    std::vector<Matrix3DValues> ours;
    std::string requests;
    for (const Components& c : recompose) {
        ours.push_back(composed(c.t[0], c.t[1], c.t[2], c.e[0], c.e[1], c.e[2], c.s[0], c.s[1], c.s[2]));
        std::ostringstream out;
        out.precision(17);
        out << "recompose";
        for (const double* part : {c.t, c.e, c.s})
            for (int k = 0; k < 3; ++k)
                out << ' ' << double(float(part[k]));
        requests += out.str() + "\n";
    }
    struct Interpolation {
        Matrix3DValues from, to;
        double t;
    } interpolations[] = {
        {composed(0, 0, 0, 0, 0, 0, 1, 1, 1), composed(10, 20, 30, 0, 0, 1.5, 1, 1, 1), 0.5},
        {composed(1, 2, 3, 0.4, -0.3, 0.2, 3, 3, 3), composed(-5, 0, 8, -1.0, 0.8, 2.0, 1, 2, 1), 0.25},
        {composed(1, 2, 3, 0.1, 0.1, 0.1, 1, 1, 1), composed(1, 2, 3, 0.1, 0.1, 0.105, 1, 1, 1), 0.75},
        // Past the end: toMat's rotation and translation.
        {composed(1, 2, 3, 0.4, -0.3, 0.2, 2, 2, 2), composed(4, 5, 6, 2.0, 0.5, -1.0, 1, 1, 1), 1.0},
    };
    for (const Interpolation& i : interpolations) {
        std::ostringstream out;
        out.precision(17);
        out << line("interpolate", i.from);
        for (float v : i.to.m)
            out << ' ' << double(v);
        out << ' ' << i.t;
        requests += out.str() + "\n";
    }
    std::vector<std::vector<double>> expected = numpy(requests);
    ASSERT_EQ(expected.size(), std::size(recompose) + std::size(interpolations));
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("recompose " + std::to_string(i));
        ASSERT_EQ(expected[i].size(), 16u);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(ours[i].m[k], expected[i][k], 1e-4) << k;
    }
    for (size_t i = 0; i < std::size(interpolations); ++i) {
        SCOPED_TRACE("interpolate " + std::to_string(i));
        const std::vector<double>& e = expected[ours.size() + i];
        ASSERT_EQ(e.size(), 16u);
        Matrix3DValues got = interpolateMatrix3D(interpolations[i].from, interpolations[i].to, interpolations[i].t);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(got.m[k], e[k], 1e-4) << k;
    }
    // t above 1 counts as 1; below 0 as 0.
    Matrix3DValues beyond = interpolateMatrix3D(interpolations[3].from, interpolations[3].to, 2);
    Matrix3DValues end = interpolateMatrix3D(interpolations[3].from, interpolations[3].to, 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(beyond.m[k], end.m[k]);
}

TEST(Matrix3DMath, InvertRotateAndDeterminant) {
    Matrix3DValues m = composed(3, -2, 5, 0.3, 0.9, -1.4, 2, 0.5, 4);
    Matrix3DValues inverse = m;
    ASSERT_TRUE(inverse.invert());
    Matrix3DValues product = Matrix3DValues::product(m, inverse);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(product.m[k], Matrix3DValues::identity().m[k], 1e-5);
    EXPECT_NEAR(m.determinant(), 2 * 0.5 * 4, 1e-4);
    Matrix3DValues singular = Matrix3DValues::identity();
    singular.m[4] = singular.m[5] = singular.m[6] = 0;  // a zero column
    Matrix3DValues kept = singular;
    EXPECT_FALSE(singular.invert());
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(singular.m[k], kept.m[k]);
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0).
    Matrix3DValues r = Matrix3DValues::rotation(90, 0, 0, 1);
    EXPECT_NEAR(r.m[0], 0, 1e-6);
    EXPECT_NEAR(r.m[1], 1, 1e-6);
    // Quaternions off the unit length are refused.
    Matrix3DComponents c;
    c.rotation[3] = 0.5;
    c.scale[0] = c.scale[1] = c.scale[2] = 1;
    Matrix3DValues out;
    EXPECT_FALSE(recomposeMatrix3D(c, Orientation3D::Quaternion, out));
}

}  // namespace
}  // namespace tuvo
