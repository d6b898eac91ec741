// The OpenGL ES device on llvmpipe: a cleared back buffer reads back in
// the clear colour, and a triangle drawn through a KGAL program pair covers
// the pixels whose centres lie inside it (edges left out), computed here
// by hand from the same vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

struct Frame {
    int32_t width, height;
    std::vector<uint8_t> bgra;
    uint32_t at(int x, int y) const {
        const uint8_t* p = bgra.data() + (size_t(y) * width + x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

Frame readBack(Context3DDevice& d) {
    Frame f{d.backBufferWidth(), d.backBufferHeight(), {}};
    f.bgra.resize(size_t(f.width) * f.height * 4);
    EXPECT_TRUE(d.readBackBuffer(f.bgra.data(), f.width, f.height, f.width * 4));
    return f;
}

std::unique_ptr<Context3DDevice> device() {
    auto d = createGLContext3DDevice(1);
    EXPECT_TRUE(d) << "no EGL context";
    return d;
}

TEST(GLDeviceDraw, AClearReadsBackInItsColour) {
    auto d = device();
    if (!d)
        return;
    EXPECT_EQ(d->driverInfo().rfind("OpenGL", 0), 0u);
    ASSERT_TRUE(d->configureBackBuffer(64, 32, 0, true));
    EXPECT_FALSE(d->configureBackBuffer(31, 32, 0, true));
    ASSERT_TRUE(d->configureBackBuffer(64, 32, 0, true));
    EXPECT_FALSE(d->clear(1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0, kClearAll));
    Frame f = readBack(*d);
    for (int y : {0, 31})
        for (int x : {0, 63})
            EXPECT_EQ(f.at(x, y), 0xffff0080u) << x << "," << y;
}

// Whether the pixel centre (x + 0.5, y + 0.5) lies strictly inside the
// triangle of device pixel corners a, b, c, with a margin of one pixel.
bool inside(const double a[2], const double b[2], const double c[2], double px, double py, double margin) {
    auto edge = [&](const double* p, const double* q) {
        double ex = q[0] - p[0], ey = q[1] - p[1];
        double len = std::sqrt(ex * ex + ey * ey);
        return ((px - p[0]) * ey - (py - p[1]) * ex) / len;
    };
    double e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    return (e0 > margin && e1 > margin && e2 > margin) || (e0 < -margin && e1 < -margin && e2 < -margin);
}

TEST(GLDeviceDraw, ATriangleCoversThePixelsInsideIt) {
    auto d = device();
    if (!d)
        return;
    ASSERT_TRUE(d->configureBackBuffer(64, 64, 0, false));
    Stage3DError e;
    // Positions (clip space) and colours.
    const float vertices[] = {-0.75f, -0.5f, 0, 1, 1, 0, 0, 1,  //
                              0.5f,   0.75f, 0, 1, 0, 1, 0, 1,  //
                              0.75f,  -0.75f, 0, 1, 0, 0, 1, 1};
    Context3DVertexBuffer* vb = d->createVertexBuffer(3, 8, 0, e);
    ASSERT_TRUE(vb);
    EXPECT_FALSE(d->uploadVertices(vb, reinterpret_cast<const uint8_t*>(vertices), 0, 3));
    const uint16_t indices[] = {0, 1, 2};
    Context3DIndexBuffer* ib = d->createIndexBuffer(3, e);
    EXPECT_FALSE(d->uploadIndices(ib, reinterpret_cast<const uint8_t*>(indices), 0, 3));
    KgalAssembler vertex(kKgalVertex), fragment(kKgalFragment);
    vertex.op(kKgalMov, "op", "va0").op(kKgalMov, "v0", "va1");
    fragment.op(kKgalMov, "oc", "v0");
    Context3DProgram* program = d->createProgram(e);
    KgalErrorContext kgal;
    ASSERT_FALSE(d->uploadProgram(program, vertex.bytes().data(), vertex.bytes().size(), fragment.bytes().data(),
                                  fragment.bytes().size(), kgal))
        << kgal.id;
    d->state().program = program->id;
    EXPECT_FALSE(d->setVertexBufferAt(0, vb->id, 0, 64));
    EXPECT_FALSE(d->setVertexBufferAt(1, vb->id, 4, 64));
    // Drawing before the clear of this frame is refused.
    EXPECT_EQ(d->drawTriangles(ib, 0, -1).id, 3692);
    d->clear(0, 0, 0, 1, 1, 0, kClearAll);
    EXPECT_FALSE(d->drawTriangles(ib, 0, -1));
    Frame f = readBack(*d);
    // Device pixels: x = (cx + 1) * 32, y = (1 - cy) * 32 (rows from the top).
    double p[3][2];
    for (int i = 0; i < 3; ++i) {
        p[i][0] = (vertices[i * 8] + 1) * 32;
        p[i][1] = (1 - vertices[i * 8 + 1]) * 32;
    }
    int insideCount = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double cx = x + 0.5, cy = y + 0.5;
            uint32_t pixel = f.at(x, y);
            if (inside(p[0], p[1], p[2], cx, cy, 1.0)) {
                ++insideCount;
                // Barycentric colour: every channel of the interpolation.
                double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
                double w1 = ((cx - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (cy - p[0][1])) / area;
                double w2 = ((p[1][0] - p[0][0]) * (cy - p[0][1]) - (cx - p[0][0]) * (p[1][1] - p[0][1])) / area;
                double w0 = 1 - w1 - w2;
                int red = int(std::lround(w0 * 255)), green = int(std::lround(w1 * 255)),
                    blue = int(std::lround(w2 * 255));
                EXPECT_NEAR(int((pixel >> 16) & 255), red, 2) << x << "," << y;
                EXPECT_NEAR(int((pixel >> 8) & 255), green, 2) << x << "," << y;
                EXPECT_NEAR(int(pixel & 255), blue, 2) << x << "," << y;
            } else if (!inside(p[0], p[1], p[2], cx, cy, -1.0)) {
                EXPECT_EQ(pixel, 0xff000000u) << x << "," << y;
            }
        }
    EXPECT_GT(insideCount, 500);
}

}  // namespace
}  // namespace tuvo
