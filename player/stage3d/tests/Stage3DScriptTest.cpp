// Stage3D as script sees it, headless on llvmpipe: a context requested on
// a stage drawn on the GPU arrives with "context3DCreate" at the next frame;
// a triangle drawn through a hand-assembled KGAL program pair reads back
// with drawToBitmapData, and its pixels are compared with the pixels whose
// centres a hand rasterisation of the same vertices puts inside or outside
// it (edges left out). Errors come with their ids and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/stage3d/tests/Stage3DScriptSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Pastes the body into the constructor of Main, where the static helpers kgal, texturedQuad and
// shown can be called by their bare names. Variables and closures the body declares are locals of
// that constructor, and the event listeners that run frames later reach them as captured
// variables.
std::string program(const std::string& body) { return testing::stage3DProgram(body); }

// Runs one script from start to end and returns what it traced, the constructor's lines first and
// then those of the listeners. When the movie did not start the result is empty. startStage3DMovie
// has already recorded that failure, so a caller that indexes the lines has to assert their number
// first. The version goes into the movie's description and selects version-dependent behaviour,
// such as the 36 that the cropped drawToBitmapData test passes.
Lines run(const std::string& body, int32_t renderMode = kRenderDirect, int32_t version = 30, int frames = 3) {
    // Declared before the driver, so the driver is destroyed first and the movie file it was
    // launched from outlives it.
    testing::MovieFile file(program(body), testing::stage3DMovie(version));
    std::unique_ptr<PlayerDriver> driver = testing::startStage3DMovie(file, renderMode);
    if (!driver)
        return {};
    // A requested context arrives at a following frame, so without these frames the trace would
    // hold the constructor's lines alone. A script that asks for several contexts in turn, or
    // waits for an upload after its context, uses up a frame for each wait. The test that chains
    // three contexts passes 5 for this reason.
    driver->frames(frames);
    // The player's trace is handed over here, before the driver goes out of scope and ends the
    // player.
    return driver->takeTrace();
}

// For the tests that need the player after the script has run, to capture the stage, step it in
// stages or look at the presented frame. It can return null after a failed start, so each caller
// asserts the pointer before it binds a reference to the driver.
std::unique_ptr<PlayerDriver> startOnGpu(const testing::MovieFile& file, bool descriptorDepthAndStencil = false) {
    return testing::startStage3DMovie(file, kRenderDirect, descriptorDepthAndStencil);
}

// The same text as stage3DMovie(30) gives. The tests that capture the stage compute pixel indexes
// with a fixed row length of 100, so a change of the width here has to be carried into their `at`
// lambdas and their points.
const char kStageMovie[] = "movie width=100 height=80 rate=10 version=30 class=Main\nframe count=4\n";

// The pass-through vertex program (mov op, va0) and a fragment program of
// one constant colour (mov oc, fc0).
const char kPrograms[] =
    "      var vp:ByteArray = kgal(0, [0, 0x030f0000, 0xe4000000, 0, 0, 0]);\n"
    "      var fp:ByteArray = kgal(1, [0, 0x030f0000, 0xe4000000, 1, 0, 0]);\n";

// Uses the variables vp and fp, so kPrograms has to come before it in the same body. The first
// drawTriangles comes before any clear, with error checking on, and is expected to throw; the
// second one, after the clear, makes the picture. The bitmap starts as 0x123456, so a pixel the
// readback leaves untouched differs from both the triangle and the black around it. Pixels are
// traced in hexadecimal without leading zeros, so black is "0".
const char kTriangle[] =
    "      var s3d:Stage3D = stage.stage3Ds[0];\n"
    "      s3d.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
    "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
    "        var c:Context3D = s3d.context3D;\n"
    "        trace('created', c.driverInfo.substr(0, 6), c.profile, s3d.context3D === c);\n"
    "        c.enableErrorChecking = true;\n"
    "        c.configureBackBuffer(64, 48, 0, false);\n"
    "        var vb:VertexBuffer3D = c.createVertexBuffer(3, 2);\n"
    "        vb.uploadFromVector(Vector.<Number>([-0.75, -0.5, 0.5, 0.75, 0.75, -0.75]), 0, 3);\n"
    "        var ib:IndexBuffer3D = c.createIndexBuffer(3);\n"
    "        ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);\n"
    "        var p:Program3D = c.createProgram();\n"
    "        p.upload(vp, fp);\n"
    "        c.setProgram(p);\n"
    "        c.setVertexBufferAt(0, vb, 0, 'float2');\n"
    "        c.setProgramConstantsFromVector('fragment', 0, Vector.<Number>([0.25, 0.5, 1, 1]));\n"
    "        try { c.drawTriangles(ib); } catch (err:Error) { trace('draw', err.errorID); }\n"
    "        c.clear(0, 0, 0, 1);\n"
    "        c.drawTriangles(ib);\n"
    "        var b:BitmapData = new BitmapData(64, 48, false, 0x123456);\n"
    "        c.drawToBitmapData(b);\n"
    "        c.present();\n"
    "        for (var y:int = 0; y < 48; y++) {\n"
    "          var row:Array = [];\n"
    "          for (var x:int = 0; x < 64; x++) row.push(b.getPixel(x, y).toString(16));\n"
    "          trace('row', row.join(','));\n"
    "        }\n"
    "      });\n"
    "      s3d.requestContext3D();\n"
    "      trace('requested', s3d.context3D);\n";

// Signed distance in pixels of the point (x, y) from the line through p and q: the cross product
// of the two vectors divided by the length of the edge. The sign tells the side. With p = (0, 0),
// q = (10, 0) and the point (5, 3) it is (5 * 0 - 3 * 10) / 10 = -3, and (5, -3) gives 3. The
// points p and q must differ, or the division is by zero.
double edge(const double* p, const double* q, double x, double y) {
    double ex = q[0] - p[0], ey = q[1] - p[1];
    return ((x - p[0]) * ey - (y - p[1]) * ex) / std::sqrt(ex * ex + ey * ey);
}

TEST(Stage3DScript, ATriangleDrawnThroughKgalReadsBack) {
    // kPrograms goes first because the triangle's script uploads the vp and fp it declares.
    Lines trace = run(std::string(kPrograms) + kTriangle);
    // Guards the three indexed lines below against a short trace, such as the empty one of a movie
    // that did not start. The exact count is asserted after them, so when the script stops early
    // the first lines still show how far it came.
    ASSERT_GE(trace.size(), 4u);
    // Traced last in the constructor and yet the first line: requestContext3D returns before the
    // context exists, so context3D is still null there and "created" follows from the listener.
    EXPECT_EQ(trace[0], "requested null");
    EXPECT_EQ(trace[1], "created OpenGL baseline true");
    EXPECT_EQ(trace[2], "draw 3692");
    // The three lines above and one line for each of the 48 rows of the back buffer. It has to be
    // an assertion, because the loop below reads trace[3 + y] up to index 50.
    ASSERT_EQ(trace.size(), 3u + 48u);
    // Device pixels of the clip-space vertices: x = (cx + 1) * 32,
    // y = (1 - cy) * 24.
    const double clip[3][2] = {{-0.75, -0.5}, {0.5, 0.75}, {0.75, -0.75}};
    // The three vertices become (8, 36), (48, 6) and (56, 42). For the first one, (-0.75 + 1) * 32
    // = 8 and (1 + 0.5) * 24 = 36. The y axis is turned over because clip space points up while
    // row 0 of the bitmap is the top one.
    double p[3][2];
    for (int i = 0; i < 3; ++i) {
        p[i][0] = (clip[i][0] + 1) * 32;
        p[i][1] = (1 - clip[i][1]) * 24;
    }
    // Counts the pixels that were compared with the triangle's colour, so that the test cannot
    // pass with none of them compared.
    int inside = 0;
    for (int y = 0; y < 48; ++y) {
        const std::string& line = trace[3 + y];
        // rfind with position 0 can match at the start of the line alone, which makes it a test
        // for the prefix. The four characters of "row " are also where the splitting below starts.
        ASSERT_EQ(line.rfind("row ", 0), 0u);
        std::vector<uint32_t> pixels;
        // Splits the rest of the line at its commas. The last field has no comma after it, so its
        // end is taken as the line's size, and `at` then becomes size + 1 and ends the loop. For
        // "row ff,0", of size 8, `at` goes 4, 7, 9 and the pixels are 0xff and 0.
        for (size_t at = 4; at <= line.size();) {
            size_t comma = line.find(',', at);
            if (comma == std::string::npos)
                comma = line.size();
            // The fields are hexadecimal numbers without a prefix and of varying length, such as
            // "0" or "4080ff", hence the explicit base 16.
            pixels.push_back(uint32_t(std::strtoul(line.substr(at, comma - at).c_str(), nullptr, 16)));
            at = comma + 1;
        }
        // Asserted, not just expected, since the loop below reads pixels[x] for x up to 63.
        ASSERT_EQ(pixels.size(), 64u);
        for (int x = 0; x < 64; ++x) {
            // A pixel is covered or not according to its centre, which lies half a pixel in from
            // its corner.
            double cx = x + 0.5, cy = y + 0.5;
            // The edges are walked round in one direction, p0 to p1 to p2 and back to p0, so a
            // point inside has the same sign for all three. At the centre of this triangle, about
            // (37.3, 28), the distances are about -11.2, -15.2 and -11.6.
            double e0 = edge(p[0], p[1], cx, cy), e1 = edge(p[1], p[2], cx, cy), e2 = edge(p[2], p[0], cx, cy);
            // Accepts three positive or three negative distances, so the test does not depend on
            // the order in which the vertices run. The margin of one pixel keeps the rasteriser's
            // rounding at the edges out of the comparison.
            bool in = (e0 > 1 && e1 > 1 && e2 > 1) || (e0 < -1 && e1 < -1 && e2 < -1);
            // Distances of both signs put a point outside, whichever way the vertices run. A pixel
            // that is neither in nor out lies within one pixel of an edge's line and is not
            // compared at all.
            bool out = (e0 < -1 || e1 < -1 || e2 < -1) && (e0 > 1 || e1 > 1 || e2 > 1);
            uint32_t px = pixels[size_t(x)];
            if (in) {
                ++inside;
                // The constant colour is (0.25, 0.5, 1). Red is 0.25 * 255 = 63.75 and green
                // 127.5, which may round either way, hence the tolerance of one. Blue is full and
                // has to be exactly 255.
                EXPECT_NEAR(int(px >> 16), 64, 1) << x << "," << y;
                EXPECT_NEAR(int((px >> 8) & 255), 128, 1) << x << "," << y;
                EXPECT_EQ(int(px & 255), 255) << x << "," << y;
            } else if (out) {
                // Black from the clear, not the bitmap's initial 0x123456, so this also shows that
                // drawToBitmapData wrote the pixels around the triangle.
                EXPECT_EQ(px, 0u) << x << "," << y;
            }
        }
    }
    // The triangle has an area of 840 pixels and the margin takes away a strip of one pixel along
    // some 135 pixels of edge, so about 700 pixels should count as inside. The limit of 400 leaves
    // ample room and still fails when the comparison covers too little.
    EXPECT_GT(inside, 400);
}

TEST(Stage3DScript, AStageDrawnInSoftwareGetsNoContext) {
    // The same script as on the GPU. In software the "error" listener runs in place of the
    // "context3DCreate" one, so neither "created" nor a row may appear, and the comparison of the
    // whole trace checks that as well.
    Lines trace = run(std::string(kPrograms) + kTriangle, kRenderCpu);
    EXPECT_EQ(trace, (Lines{"requested null", "error 3702"}));
}

// A present with error checking on needs the back buffer's colour cleared
// since the last present (a refused present starts nothing over); with it
// off the frame is presented as it is.
TEST(Stage3DScript, APresentNeedsAClearedFrameWhenErrorsAreChecked) {
    // All four attempts run in one call of the listener on one context, so each starts from the
    // state the one before it left, and their order is part of the test. `attempt` traces "ok" or
    // the error's name and id and swallows the error, so a refused call does not stop the ones
    // after it.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      function attempt(what:String, f:Function):void {\n"
        "        try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.name, e.errorID); }\n"
        "      }\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.configureBackBuffer(64, 64, 0);\n"
        "        c.enableErrorChecking = true;\n"
        "        attempt('not cleared', function():void { c.present(); });\n"
        "        c.clear(0, 0, 0, 1);\n"
        "        attempt('cleared', function():void { c.present(); });\n"
        "        attempt('again', function():void { c.present(); });\n"
        "        c.enableErrorChecking = false;\n"
        "        attempt('unchecked', function():void { c.present(); });\n"
        "      });\n"
        "      s3d.requestContext3D();\n");
    // "again" is refused because the accepted present before it used up the clear. "unchecked"
    // presents in that same uncleared state and passes, so the switched-off error checking makes
    // the difference.
    EXPECT_EQ(trace, (Lines{"not cleared Error 3692", "cleared ok", "again Error 3692", "unchecked ok"}));
}

// The first attempt has to come before the "context3DCreate" listener is added, since the missing
// listener is what it is refused for. The later requests are made while the first valid one is
// still waiting: one that asks for the same mode and profile is accepted, one for another profile
// is not. Each bad program differs from a good one in a single respect, such as the first byte, an
// unknown opcode, or a temporary register read without having been written.
TEST(Stage3DScript, RequestsAreChecked) {
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      function attempt(what:String, f:Function):void {\n"
        "        try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.name, e.errorID); }\n"
        "      }\n"
        "      attempt('no listener', function():void { s3d.requestContext3D(); });\n"
        "      attempt('construct', function():void { new Stage3D(); });\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        attempt('small', function():void { c.configureBackBuffer(16, 64, 0); });\n"
        "        attempt('clear unconfigured', function():void { c.clear(); });\n"
        "        var p:Program3D = c.createProgram();\n"
        "        var bad:ByteArray = kgal(0, [0, 0x030f0000, 0xe4000000, 0, 0, 0]);\n"
        "        bad[0] = 0xa1;\n"
        "        attempt('magic', function():void { p.upload(bad, bad); });\n"
        "        attempt('short', function():void { p.upload(new ByteArray(), new ByteArray()); });\n"
        "        attempt('temporary', function():void {\n"
        "          p.upload(kgal(0, [0, 0x030f0000, 0xe4000000, 2, 0, 0]), kgal(1, [0, 0x030f0000, 0xe4000000, 1, 0, 0]));\n"
        "        });\n"
        "        try { p.upload(kgal(0, [47, 0, 0, 0, 0, 0]), kgal(1, [0, 0x030f0000, 0xe4000000, 1, 0, 0])); }\n"
        "        catch (e:Error) { trace(e.message); }\n"
        "        attempt('vertices', function():void { c.createVertexBuffer(70000, 4); });\n"
        "        attempt('stream', function():void { c.setVertexBufferAt(16, null); });\n"
        "        attempt('format', function():void { c.setVertexBufferAt(0, c.createVertexBuffer(3, 2), 0, 'float5'); });\n"
        "        c.dispose(false);\n"
        "        trace(c.driverInfo, c.backBufferWidth, s3d.context3D);\n"
        "        attempt('disposed', function():void { c.configureBackBuffer(64, 64, 0); });\n"
        "      });\n"
        "      s3d.requestContext3D();\n"
        "      attempt('same again', function():void { s3d.requestContext3D('auto', 'baseline'); });\n"
        "      attempt('other', function():void { s3d.requestContext3D('auto', 'standard'); });\n"
        "      attempt('mode', function():void { s3d.requestContext3D('fast'); });\n"
        "      attempt('x', function():void { s3d.x = 8191; });\n"
        "      attempt('x out', function():void { s3d.x = 8191.5; });\n");
    // The constructor's lines come first, up to "x out", although the listener stands earlier in
    // the script, because the context arrives when the constructor has ended. The 8191 and 8191.5
    // pair fixes the limit of x from both sides. "Error #3620" is a message, not an attempt's name
    // and id, since that case traces e.message. After dispose(false) the driver name is
    // "Disposed", the width 0 and the Stage3D's context null, and a call on the kept reference
    // fails with 3694.
    EXPECT_EQ(trace, (Lines{"no listener ArgumentError 3688",
                            "construct ArgumentError 2012",
                            "same again ok",
                            "other ArgumentError 3685",
                            "mode ArgumentError 2008",
                            "x ok",
                            "x out ArgumentError 2006",
                            "small Error 3780",
                            "clear unconfigured Error 3698",
                            "magic Error 3616",
                            "short ArgumentError 3615",
                            "temporary Error 3647",
                            "Error #3620",
                            "vertices ArgumentError 3670",
                            "stream RangeError 2006",
                            "format ArgumentError 2008",
                            "Disposed 0 null",
                            "disposed Error 3694"}));
}

// The factories' checks of counts and profile, the program's byte order,
// and what handles and a context answer once disposed: a handle's own
// dispose leaves later calls without effect, its context's dispose makes
// them fail; a disposed context has no profile and the limits of the
// weakest device.
TEST(Stage3DScript, HandlesAndContextsAnswerAsTheirDisposalSays) {
    // Three listeners run one after another, on a baseline, a standard and a standardExtended
    // context. The first two remove themselves, dispose their context without recreation, add the
    // next listener and then request its profile. A listener left in place would run again for the
    // next context and mix its lines into the trace. Each context comes at a later frame than its
    // request, so this run takes 5 frames in place of the usual 3.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      function attempt(what:String, f:Function):void {\n"
        "        try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.name, e.errorID); }\n"
        "      }\n"
        "      trace('video textures', Context3D.supportsVideoTexture);\n"
        "      var vp:ByteArray = kgal(0, [0, 0x030f0000, 0xe4000000, 0, 0, 0]);\n"
        "      var fp:ByteArray = kgal(1, [0, 0x030f0000, 0xe4000000, 1, 0, 0]);\n"
        "      var extended:Function = function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        trace(c.profile);\n"
        "        attempt('instances', function():void { c.createVertexBufferForInstances(3, 2, 1); });\n"
        "        attempt('no instances', function():void { c.createVertexBufferForInstances(3, 2, 0); });\n"
        "        attempt('negative instanced', function():void { c.createVertexBufferForInstances(-3, 2, 0); });\n"
        "        c.dispose(false);\n"
        "        trace(c.profile, c.driverInfo, c.maxBackBufferWidth);\n"
        "        attempt('disposed instances', function():void { c.createVertexBufferForInstances(3, 2, 1); });\n"
        "      };\n"
        "      var standard:Function = function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        trace(c.profile);\n"
        "        attempt('instances', function():void { c.createVertexBufferForInstances(3, 2, 1, 'bad'); });\n"
        "        s3d.removeEventListener('context3DCreate', standard);\n"
        "        c.dispose(false);\n"
        "        s3d.addEventListener('context3DCreate', extended);\n"
        "        s3d.requestContext3DMatchingProfiles(Vector.<String>(['standardExtended']));\n"
        "      };\n"
        "      var baseline:Function = function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        trace(c.profile);\n"
        "        attempt('instances', function():void { c.createVertexBufferForInstances(3, 2, 1); });\n"
        "        attempt('negative indices', function():void { c.createIndexBuffer(-1); });\n"
        "        attempt('no indices', function():void { c.createIndexBuffer(0); });\n"
        "        attempt('negative vertices', function():void { c.createVertexBuffer(-1, 2); });\n"
        "        attempt('negative words', function():void { c.createVertexBuffer(3, -2); });\n"
        "        attempt('no vertices', function():void { c.createVertexBuffer(0, 2); });\n"
        "        attempt('no vertices, too wide', function():void { c.createVertexBuffer(0, 65); });\n"
        "        var p:Program3D = c.createProgram();\n"
        "        var big:ByteArray = new ByteArray();\n"
        "        big.writeBytes(fp);\n"
        "        attempt('big-endian', function():void { p.upload(vp, big); });\n"
        "        attempt('empty big-endian', function():void { p.upload(new ByteArray(), big); });\n"
        "        attempt('no vertex program', function():void { p.upload(null, fp); });\n"
        "        attempt('no fragment program', function():void { p.upload(vp, null); });\n"
        "        attempt('little-endian', function():void { p.upload(vp, fp); });\n"
        "        var vb:VertexBuffer3D = c.createVertexBuffer(3, 2);\n"
        "        var ib:IndexBuffer3D = c.createIndexBuffer(3);\n"
        "        var kept:IndexBuffer3D = c.createIndexBuffer(3);\n"
        "        vb.dispose();\n"
        "        ib.dispose();\n"
        "        p.dispose();\n"
        "        attempt('own dispose', function():void {\n"
        "          vb.uploadFromVector(Vector.<Number>([0, 0, 1, 0, 0, 1]), 0, 3);\n"
        "          ib.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);\n"
        "          ib.uploadFromByteArray(new ByteArray(), 0, 0, 0);\n"
        "          p.upload(vp, fp);\n"
        "          vb.dispose(); ib.dispose(); p.dispose();\n"
        "        });\n"
        "        attempt('own dispose, no data', function():void { ib.uploadFromVector(null, 0, 0); });\n"
        "        s3d.removeEventListener('context3DCreate', baseline);\n"
        "        c.dispose(false);\n"
        "        attempt('context disposed', function():void { kept.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3); });\n"
        "        attempt('context disposed, disposing', function():void { kept.dispose(); kept.dispose(); });\n"
        "        s3d.addEventListener('context3DCreate', standard);\n"
        "        s3d.requestContext3DMatchingProfiles(Vector.<String>(['standard']));\n"
        "      };\n"
        "      s3d.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
        "      s3d.addEventListener('context3DCreate', baseline);\n"
        "      s3d.requestContext3D('auto', 'baseline');\n",
        kRenderDirect, 30, 5);
    // Several calls carry two faults, so the id tells which check comes first. No vertices with 65
    // words each gives the 3670 of the width, not 3671; an empty vertex program with a big-endian
    // fragment program gives 3615, not 3612; -3 vertices for 0 instances gives 2004, not 3784. On
    // the standard context the profile is refused before the usage 'bad' is looked at. The
    // disposed context answers 3787, since it has no profile left that would allow instances, and
    // null data is refused with 2007 even on a disposed handle.
    EXPECT_EQ(trace, (Lines{"video textures true",
                            "baseline",
                            "instances Error 3787",
                            "negative indices Error 2004",
                            "no indices ArgumentError 3671",
                            "negative vertices Error 2004",
                            "negative words Error 2004",
                            "no vertices ArgumentError 3671",
                            "no vertices, too wide ArgumentError 3670",
                            "big-endian ArgumentError 3612",
                            "empty big-endian ArgumentError 3615",
                            "no vertex program TypeError 2007",
                            "no fragment program TypeError 2007",
                            "little-endian ok",
                            "own dispose ok",
                            "own dispose, no data TypeError 2007",
                            "context disposed Error 3694",
                            "context disposed, disposing ok",
                            "standard",
                            "instances Error 3787",
                            "standardExtended",
                            "instances ok",
                            "no instances Error 3784",
                            "negative instanced Error 2004",
                            "null Disposed 2048",
                            "disposed instances Error 3787"}));
}

// A context lost (disposed with recreate) comes back with a new
// "context3DCreate"; one disposed without recreate does not.
TEST(Stage3DScript, ALostContextIsRestored) {
    // The first listener call keeps the context in `first` before disposing it, so the second can
    // compare identities: `c === first` must be false, which means a new object and not the old
    // one revived. The second call passes false to dispose. With the default it would ask for yet
    // another context and the trace would go on with a third "create".
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      var count:int = 0;\n"
        "      var first:Context3D = null;\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        count++;\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        trace('create', count, c === first, c.driverInfo == 'Disposed');\n"
        "        if (count == 1) { first = c; c.dispose(); trace(first.driverInfo, s3d.context3D); }\n"
        "        else c.dispose(false);\n"
        "      });\n"
        "      s3d.requestContext3D();\n");
    // "Disposed null" stands between the two creations: dispose takes effect at once, on the
    // context and on the Stage3D's property, while the replacement comes with a later event.
    EXPECT_EQ(trace, (Lines{"create 1 false false", "Disposed null", "create 2 false false"}));
}

// A 4 x 4 BitmapData uploaded to a texture and drawn over the whole back
// buffer with nearest sampling: each texel fills an 8 x 8 block of the
// readback, which drawToBitmapData also places at a point and crops to a
// rectangle (content of SWF version 36, API version 61, on). The texture
// comes by an asynchronous upload, drawn once "textureReady" told it at the
// next frame.
TEST(Stage3DScript, ABitmapTextureDrawsAndReadsBack) {
    // drawAll is assigned after the upload starts but before the listener ends, and "textureReady"
    // comes at a later frame, so the variable is set when the event calls it. Each texel's colour
    // encodes its place, with green 60 times the row and blue 60 times the column over a red of
    // 0xc8, so a flipped or shifted picture gives other numbers. Both bitmaps read into start as
    // 0x123456 to show which pixels were written.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.enableErrorChecking = true;\n"
        "        c.configureBackBuffer(32, 32, 0, false);\n"
        "        var bits:BitmapData = new BitmapData(4, 4, false, 0);\n"
        "        for (var j:int = 0; j < 4; j++) for (var i:int = 0; i < 4; i++)\n"
        "          bits.setPixel(i, j, 0xc80000 | (j * 60) << 8 | i * 60);\n"
        "        var t:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);\n"
        "        t.addEventListener('textureReady', function(e:Event):void { trace('ready', e.target === t); drawAll(); });\n"
        "        t.uploadFromBitmapDataAsync(bits);\n"
        "        trace('uploading');\n"
        "        // Drawn once the texture is ready.\n"
        "        var drawAll:Function = function():void {\n"
        "        var vb:VertexBuffer3D = c.createVertexBuffer(4, 4);\n"
        "        vb.uploadFromVector(Vector.<Number>([-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1]), 0, 4);\n"
        "        var ib:IndexBuffer3D = c.createIndexBuffer(6);\n"
        "        ib.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);\n"
        "        var p:Program3D = c.createProgram();\n"
        "        // mov op, va0; mov v0, va1 / tex ft0, v0, fs0 <2d,nearest>; mov oc, ft0\n"
        "        p.upload(kgal(0, [0, 0x030f0000, 0xe4000000, 0, 0, 0, 0, 0x040f0000, 0xe4000001, 0, 0, 0]),\n"
        "                 kgal(1, [40, 0x020f0000, 0xe4000000, 4, 0, 5, 0, 0x030f0000, 0xe4000000, 2, 0, 0]));\n"
        "        c.setProgram(p);\n"
        "        c.setVertexBufferAt(0, vb, 0, 'float2');\n"
        "        c.setVertexBufferAt(1, vb, 2, 'float2');\n"
        "        c.setTextureAt(0, t);\n"
        "        c.clear(0, 0, 0, 1);\n"
        "        c.drawTriangles(ib);\n"
        "        var b:BitmapData = new BitmapData(32, 32, false, 0x123456);\n"
        "        c.drawToBitmapData(b);\n"
        "        trace(b.getPixel(3, 3).toString(16), b.getPixel(12, 3).toString(16), b.getPixel(28, 28).toString(16));\n"
        "        var part:BitmapData = new BitmapData(10, 10, false, 0x123456);\n"
        "        c.drawToBitmapData(part, new Rectangle(8, 16, 4, 4), new Point(2, 3));\n"
        "        trace(part.getPixel(0, 0).toString(16), part.getPixel(2, 3).toString(16), part.getPixel(5, 6).toString(16),\n"
        "              part.getPixel(6, 7).toString(16));\n"
        "        try { c.drawToBitmapData(part, new Rectangle(-1, 0, 4, 4)); } catch (err:Error) { trace(err.errorID); }\n"
        "        try { t.uploadFromBitmapData(new BitmapData(2, 2)); } catch (err:Error) { trace(err.errorID); }\n"
        "        try { c.createTexture(3, 4, 'bgra', false); } catch (err:Error) { trace(err.errorID); }\n"
        "        // Packed 16-bit texels, widened to eight bits a channel.\n"
        "        var packed:ByteArray = new ByteArray();\n"
        "        packed.endian = 'littleEndian';\n"
        "        for each (var v:int in [0x801f, 0xffff, 0x07e0, 0xf800]) packed.writeShort(v);\n"
        "        var t565:Texture = c.createTexture(2, 2, Context3DTextureFormat.BGR_PACKED, false);\n"
        "        t565.uploadFromByteArray(packed, 0);\n"
        "        var p4444:ByteArray = new ByteArray();\n"
        "        p4444.endian = 'littleEndian';\n"
        "        for each (var q:int in [0x8f0c, 0xf0f0, 0x1234, 0xffff]) p4444.writeShort(q);\n"
        "        var t4444:Texture = c.createTexture(2, 2, Context3DTextureFormat.BGRA_PACKED, false);\n"
        "        t4444.uploadFromByteArray(p4444, 0);\n"
        "        for each (var packedTexture:Texture in [t565, t4444]) {\n"
        "          c.setTextureAt(0, packedTexture);\n"
        "          c.clear(0, 0, 0, 1);\n"
        "          c.drawTriangles(ib);\n"
        "          c.drawToBitmapData(b);\n"
        "          trace(b.getPixel(8, 8).toString(16), b.getPixel(24, 8).toString(16), b.getPixel(8, 24).toString(16),\n"
        "                b.getPixel(24, 24).toString(16));\n"
        "        }\n"
        "        c.present();\n"
        "        };\n"
        "      });\n"
        "      s3d.requestContext3D();\n",
        kRenderDirect, 36);
    // Pixel (12, 3) lies in texel (1, 0), blue 60, so c8003c; (28, 28) lies in texel (3, 3), 180
    // for both, so c8b4b4. The crop from (8, 16) shows texel (1, 2), c8783c, and fills (2, 3) to
    // (5, 6) of the small bitmap; (0, 0) and (6, 7) keep 123456. The packed texel 0x801f has red
    // 16 of 31, which widens to 0x84, and full blue, so 8400ff. In 0x1234 the top digit is alpha
    // and the others are multiplied by 16, so 203040.
    EXPECT_EQ(trace, (Lines{"uploading", "ready true", "c80000 c8003c c8b4b4", "123456 c8783c c8783c 123456", "3802",
                            "3679", "3682", "8400ff ffffff ff00 ff0000", "f000c0 f000 203040 f0f0f0"}));
}

// Asynchronous uploads run on the context's loader thread and are told at
// the next frame, each once, the 2D textures' in the order of the calls
// before the rectangle texture's: two uploads of one
// texture give two events (by then both ran: each shows the second's
// green), a disposed BitmapData an "error" event with 2015, a texture
// disposed while its upload runs still hears "textureReady". An upload
// takes a copy: the bitmap changed after the call does not reach it (the
// rectangle shows blue, not white). What the call is refused for is thrown at once
// (3791 before the null check, 2007, 3669). A synchronous upload after an
// asynchronous one of the same texture wins.
TEST(Stage3DScript, AsynchronousUploadsAreToldAtTheNextFrameInTheOrderOfTheCalls) {
    // `tell` has a parameter named shown, which hides the static helper of that name inside it, so
    // the drawing goes through the closure `show` made outside. The textures "bad" and "gone" pass
    // false and are not drawn when told, since one got no pixels and the other is disposed. The
    // byte array starts with four bytes to be skipped, followed by 16 bytes of texels. Offset 4
    // leaves exactly enough for 2 x 2 pixels, while offset 8 leaves 12 and is refused with 3669.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.enableErrorChecking = true;\n"
        "        c.configureBackBuffer(32, 32, 0, false);\n"
        "        var ib:IndexBuffer3D = texturedQuad(c);\n"
        "        var show:Function = function(t:TextureBase):String { return shown(c, ib, t, [1, 1, 30, 30]); };\n"
        "        var tell:Function = function(name:String, t:TextureBase, shown:Boolean):void {\n"
        "          t.addEventListener('textureReady', function(e:Event):void {\n"
        "            trace(name, 'ready', shown ? show(t) : '');\n"
        "          });\n"
        "          t.addEventListener('error', function(e:ErrorEvent):void { trace(name, 'error', e.errorID, e.text); });\n"
        "        };\n"
        "        var bits:BitmapData = new BitmapData(4, 4, false, 0xff0000);\n"
        "        var a:Texture = c.createTexture(4, 4, 'bgra', false);\n"
        "        tell('a', a, true);\n"
        "        a.uploadFromBitmapDataAsync(bits);\n"
        "        bits.fillRect(bits.rect, 0x00ff00);\n"
        "        var r:RectangleTexture = c.createRectangleTexture(5, 3, 'bgra', false);\n"
        "        tell('r', r, true);\n"
        "        var blue:BitmapData = new BitmapData(5, 3, false, 0x0000ff);\n"
        "        r.uploadFromBitmapDataAsync(blue);\n"
        "        blue.fillRect(blue.rect, 0xffffff);\n"
        "        var fromBytes:Texture = c.createTexture(2, 2, 'bgra', false);\n"
        "        tell('bytes', fromBytes, true);\n"
        "        var bytes:ByteArray = new ByteArray();\n"
        "        bytes.writeUnsignedInt(0);\n"
        "        for (var i:int = 0; i < 4; i++) bytes.writeUnsignedInt(0x00ffffff);\n"
        "        fromBytes.uploadFromByteArrayAsync(bytes, 4);\n"
        "        a.uploadFromBitmapDataAsync(bits);\n"
        "        var bad:Texture = c.createTexture(4, 4, 'bgra', false);\n"
        "        tell('bad', bad, false);\n"
        "        var disposed:BitmapData = new BitmapData(4, 4);\n"
        "        disposed.dispose();\n"
        "        bad.uploadFromBitmapDataAsync(disposed);\n"
        "        var gone:Texture = c.createTexture(4, 4, 'bgra', false);\n"
        "        tell('gone', gone, false);\n"
        "        gone.uploadFromBitmapDataAsync(bits);\n"
        "        gone.dispose();\n"
        "        var later:Texture = c.createTexture(4, 4, 'bgra', false);\n"
        "        tell('sync after', later, true);\n"
        "        later.uploadFromBitmapDataAsync(bits);\n"
        "        later.uploadFromBitmapData(new BitmapData(4, 4, false, 0x808080));\n"
        "        var fail:Function = function(f:Function):void {\n"
        "          try { f(); trace('no error'); } catch (err:Error) { trace(err.errorID); }\n"
        "        };\n"
        "        fail(function():void { a.uploadFromBitmapDataAsync(null, 1); });\n"
        "        fail(function():void { a.uploadFromBitmapDataAsync(null); });\n"
        "        fail(function():void { a.uploadFromByteArrayAsync(null, 0); });\n"
        "        fail(function():void { fromBytes.uploadFromByteArrayAsync(bytes, 8); });\n"
        "        fail(function():void { a.uploadFromBitmapDataAsync(new BitmapData(2, 2)); });\n"
        "        trace('called');\n"
        "      });\n"
        "      s3d.requestContext3D();\n",
        kRenderDirect, 36);
    // The five ids and "called" come first because refusals are thrown inside the listener, while
    // events wait for the next frame. The bytes 00 ff ff ff are blue, green, red and alpha, so the
    // texture is ffff00. "r" was uploaded second and is told last. "sync after" shows the grey of
    // the synchronous upload, not the green of the asynchronous one before it. "gone ready " ends
    // in a space because trace puts one before its empty last argument.
    EXPECT_EQ(trace, (Lines{"3791", "2007", "2007", "3669", "3679", "called", "a ready ff00 ff00",
                            "bytes ready ffff00 ffff00", "a ready ff00 ff00", "bad error 2015 Error #2015",
                            "gone ready ", "sync after ready 808080 808080", "r ready ff ff"}));
}

// KTF files uploaded into compressed textures and drawn: the GPU (llvmpipe)
// takes the DXT1 blocks of a file that carries solid red DXT1, green PVRTC
// and blue ETC1 blocks, and the yellow ETC2 blocks of a version-3 file; a
// file whose DXT1 levels are absent is decoded from its PVRTC blocks (the GPU
// takes neither PVRTC nor ETC1); a texture keeps the codec of its first
// upload. Errors are thrown with their ids, or told by the "error" event of
// an asynchronous upload, whose success is "textureReady".
TEST(Stage3DScript, CompressedTexturesDrawAndReadBack) {
    // `ktf` builds a file with one level, the two bytes of 3 giving a side of 2 to the power 3 = 8
    // texels. Each sub-block has its length before it, three bytes in the short form and four in
    // the extended one, and a length of 0 marks a codec as absent. `four` repeats one 8-byte block
    // to the 32 bytes of an 8 x 8 level, 2 x 2 blocks of 4 x 4 texels. Each codec carries a colour
    // of its own, so the drawn colour tells which one was used.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.enableErrorChecking = true;\n"
        "        c.configureBackBuffer(32, 32, 0, false);\n"
        "        // A KTF file of one 8 x 8 level: the short header (version -1)\n"
        "        // or the extended one; each sub-block with its length.\n"
        "        var ktf:Function = function(version:int, format:int, subBlocks:Array):ByteArray {\n"
        "          var body:ByteArray = new ByteArray();\n"
        "          body.writeByte(format); body.writeByte(3); body.writeByte(3); body.writeByte(1);\n"
        "          for each (var block:ByteArray in subBlocks) {\n"
        "            if (version > 0) body.writeByte(block.length >>> 24);\n"
        "            body.writeByte(block.length >> 16); body.writeByte(block.length >> 8); body.writeByte(block.length);\n"
        "            body.writeBytes(block);\n"
        "          }\n"
        "          var f:ByteArray = new ByteArray();\n"
        "          f.writeUTFBytes('KTF');\n"
        "          if (version < 0) {\n"
        "            f.writeByte(body.length >> 16); f.writeByte(body.length >> 8); f.writeByte(body.length);\n"
        "          } else {\n"
        "            f.writeByte(0); f.writeByte(0); f.writeByte(0); f.writeByte(0xff); f.writeByte(version);\n"
        "            f.writeUnsignedInt(body.length);\n"
        "          }\n"
        "          f.writeBytes(body);\n"
        "          return f;\n"
        "        };\n"
        "        var four:Function = function(block:Array):ByteArray {\n"
        "          var b:ByteArray = new ByteArray();\n"
        "          for (var i:int = 0; i < 4; i++) for each (var v:int in block) b.writeByte(v);\n"
        "          return b;\n"
        "        };\n"
        "        var red:ByteArray = four([0, 0xf8, 0, 0, 0, 0, 0, 0]);\n"
        "        var green:ByteArray = four([0, 0, 0, 0, 0xe0, 0x83, 0xe0, 0x83]);\n"
        "        var blue:ByteArray = four([0, 0, 0xff, 0, 0, 0, 0, 0]);\n"
        "        var yellow:ByteArray = four([0xff, 0xff, 0, 0, 0, 0, 0, 0]);\n"
        "        var none:ByteArray = new ByteArray();\n"
        "        // The program declares the compressed read mode.\n"
        "        var ib:IndexBuffer3D = texturedQuad(c, 1);\n"
        "        var show:Function = function(t:TextureBase):String { return shown(c, ib, t, [5, 5, 26, 20]); };\n"
        "        var dxt:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        var file:ByteArray = new ByteArray();\n"
        "        file.writeUTFBytes('abc');\n"
        "        file.writeBytes(ktf(-1, 3, [red, green, blue]));\n"
        "        dxt.uploadCompressedTextureFromByteArray(file, 3);\n"
        "        trace('dxt', show(dxt));\n"
        "        dxt.uploadCompressedTextureFromByteArray(ktf(3, 3, [none, green, blue, yellow]), 0);\n"
        "        trace('kept', show(dxt));\n"
        "        var etc2:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        etc2.uploadCompressedTextureFromByteArray(ktf(3, 3, [none, green, blue, yellow]), 0);\n"
        "        trace('etc2', show(etc2));\n"
        "        var decoded:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        decoded.uploadCompressedTextureFromByteArray(ktf(-1, 3, [none, green, blue]), 0);\n"
        "        trace('decoded', show(decoded));\n"
        "        var fail:Function = function(f:Function):void {\n"
        "          try { f(); trace('no error'); } catch (err:Error) { trace(err.errorID, err is RangeError, err is ArgumentError); }\n"
        "        };\n"
        "        fail(function():void { dxt.uploadCompressedTextureFromByteArray(null, 0); });\n"
        "        fail(function():void { dxt.uploadCompressedTextureFromByteArray(file, file.length - 5); });\n"
        "        fail(function():void { dxt.uploadCompressedTextureFromByteArray(file, 0); });\n"
        "        var big:Texture = c.createTexture(16, 16, 'compressed', false);\n"
        "        fail(function():void { big.uploadCompressedTextureFromByteArray(file, 3); });\n"
        "        var plain:Texture = c.createTexture(8, 8, 'bgra', false);\n"
        "        fail(function():void { plain.uploadCompressedTextureFromByteArray(file, 3); });\n"
        "        var cube:CubeTexture = c.createCubeTexture(8, 'compressed', false);\n"
        "        fail(function():void { cube.uploadCompressedTextureFromByteArray(file, 3); });\n"
        "        var cubeFile:Array = [];\n"
        "        for (var f:int = 0; f < 6; f++) cubeFile.push(red, green, blue);\n"
        "        fail(function():void { cube.uploadCompressedTextureFromByteArray(ktf(-1, 0x83, cubeFile), 0); });\n"
        "        // Asynchronous: the header's faults at once, the rest by event.\n"
        "        var later:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        later.addEventListener('textureReady', function(e:Event):void { trace('ready', show(later)); });\n"
        "        later.uploadCompressedTextureFromByteArray(ktf(-1, 3, [red, green, blue]), 0, true);\n"
        "        var broken:Texture = c.createTexture(16, 16, 'compressed', false);\n"
        "        broken.addEventListener('error', function(e:ErrorEvent):void { trace('error event', e.errorID); });\n"
        "        broken.uploadCompressedTextureFromByteArray(file, 3, true);\n"
        "        fail(function():void { broken.uploadCompressedTextureFromByteArray(file, file.length - 6, true); });\n"
        "        // Parsed on the loader thread: a texture disposed before its\n"
        "        // levels went to the GPU hears 3677; a cube hears of its own.\n"
        "        var doomed:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        doomed.addEventListener('error', function(e:ErrorEvent):void { trace('doomed', e.errorID); });\n"
        "        doomed.uploadCompressedTextureFromByteArray(ktf(-1, 3, [red, green, blue]), 0, true);\n"
        "        doomed.dispose();\n"
        "        var cubeLater:CubeTexture = c.createCubeTexture(8, 'compressed', false);\n"
        "        cubeLater.addEventListener('textureReady', function(e:Event):void { trace('cube ready'); });\n"
        "        cubeLater.uploadCompressedTextureFromByteArray(ktf(-1, 0x83, cubeFile), 0, true);\n"
        "        trace('uploading');\n"
        "      });\n"
        "      s3d.requestContext3D();\n",
        kRenderDirect, 51);
    // "kept" is still red because the second file has no DXT1 level for a texture that already
    // uses DXT1. The null upload traces two falses, its error being neither a RangeError nor an
    // ArgumentError. Offset 0 gives 3677 because the file begins with three bytes of other text. A
    // size that differs from the texture's gives 3679, thrown by the synchronous call and told by
    // the "error" event for the asynchronous one. Format 3 is refused by a cube texture, which
    // takes 0x83 with three sub-blocks for each of six faces.
    EXPECT_EQ(trace, (Lines{"dxt ff0000 ff0000", "kept ff0000 ff0000", "etc2 ffff02 ffff02", "decoded ff00 ff00",
                            "2007 false false", "3669 true false", "3677 false true", "3679 false true",
                            "3675 false true", "3675 false true", "no error", "3669 true false", "uploading",
                            "ready ff0000 ff0000", "error event 3679", "doomed 3677", "cube ready"}));
}

// Pixels uploaded to a compressed texture go into DXT blocks when the GPU
// takes DXT (llvmpipe does): a block of one colour reads back as that colour
// cut to 5-6-5 (0a0b0c as 080808), one half black and half white exactly;
// a "bgra" texture keeps the colour. "compressedAlpha" takes DXT5 blocks,
// an asynchronous upload is encoded as well, and a texture whose KTF upload
// chose another codec takes no pixels (3675).
TEST(Stage3DScript, PixelsUploadedToACompressedTextureAreEncodedIntoItsBlocks) {
    // The two rectangles fill the top right 4 x 4 block, its upper half black and its lower half
    // white, so that block needs both colours while the other three have one. A texel covers 4 x 4
    // pixels of the back buffer: the points (1, 1) and (30, 30) fall on the plain colour, (17, 1)
    // on texel (4, 0), black, and (17, 13) on texel (4, 3), white. The program's read mode has to
    // match the texture's format, so texturedQuad is called with 0, 1 or 2.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.enableErrorChecking = true;\n"
        "        c.configureBackBuffer(32, 32, 0, false);\n"
        "        var bm:BitmapData = new BitmapData(8, 8, false, 0x0a0b0c);\n"
        "        bm.fillRect(new Rectangle(4, 0, 4, 2), 0x000000);\n"
        "        bm.fillRect(new Rectangle(4, 2, 4, 2), 0xffffff);\n"
        "        var points:Array = [1, 1, 17, 1, 17, 13, 30, 30];\n"
        "        var plain:Texture = c.createTexture(8, 8, 'bgra', false);\n"
        "        plain.uploadFromBitmapData(bm);\n"
        "        trace('bgra', shown(c, texturedQuad(c, 0), plain, points));\n"
        "        var dxt1:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        dxt1.uploadFromBitmapData(bm);\n"
        "        var opaque:IndexBuffer3D = texturedQuad(c, 1);\n"
        "        trace('compressed', shown(c, opaque, dxt1, points));\n"
        "        var dxt5:Texture = c.createTexture(8, 8, 'compressedAlpha', false);\n"
        "        dxt5.uploadFromBitmapData(bm);\n"
        "        trace('compressedAlpha', shown(c, texturedQuad(c, 2), dxt5, points));\n"
        "        // ETC2 blocks from a version-3 KTF file fix that codec.\n"
        "        var f:ByteArray = new ByteArray();\n"
        "        f.writeUTFBytes('KTF'); f.writeByte(0); f.writeByte(0); f.writeByte(0); f.writeByte(0xff); f.writeByte(3);\n"
        "        var body:ByteArray = new ByteArray();\n"
        "        body.writeByte(3); body.writeByte(3); body.writeByte(3); body.writeByte(1);\n"
        "        for (var sub:int = 0; sub < 3; sub++) body.writeUnsignedInt(0);\n"
        "        body.writeUnsignedInt(32);\n"
        "        for (var k:int = 0; k < 4; k++) { body.writeUnsignedInt(0xffff0000); body.writeUnsignedInt(0); }\n"
        "        f.writeUnsignedInt(body.length); f.writeBytes(body);\n"
        "        var etc2:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        etc2.uploadCompressedTextureFromByteArray(f, 0);\n"
        "        try { etc2.uploadFromBitmapData(bm); trace('no error'); } catch (err:Error) { trace(err.errorID); }\n"
        "        var later:Texture = c.createTexture(8, 8, 'compressed', false);\n"
        "        later.addEventListener('textureReady', function(e:Event):void {\n"
        "          trace('ready', shown(c, texturedQuad(c, 1), later, points)); });\n"
        "        later.uploadFromBitmapDataAsync(bm);\n"
        "      });\n"
        "      s3d.requestContext3D();\n",
        kRenderDirect, 51);
    // Colours print without leading zeros, so a0b0c is 0a0b0c. Cut to 5-6-5, red 10 becomes 10 >>
    // 3 = 1 of 31, green 11 becomes 11 >> 2 = 2 of 63 and blue 12 becomes 1 of 31, each of which
    // widens back to 8. The 3675 is the texture whose ETC2 upload came first; its file leaves the
    // other three sub-blocks empty, so no other codec could be chosen.
    EXPECT_EQ(trace, (Lines{"bgra a0b0c 0 ffffff a0b0c", "compressed 80808 0 ffffff 80808",
                            "compressedAlpha 80808 0 ffffff 80808", "3675", "ready 80808 0 ffffff 80808"}));
}

// The texture formats as a script meets them: a baseline context refuses
// the formats of the higher profiles (3759) and rectangle textures of a
// format that cannot be drawn into (3762); on the strongest context a
// half-float texture takes a ByteArray of half floats (0.5 grey), a
// "bgraSRGB" one a BitmapData, a "rgbaFloat" one has no storage here
// (3675), and drawing into "bgraSRGB" is refused (3746). The back-buffer
// maxima: set below 32 they read 32, never below the configured width, and
// a wider back buffer is refused (3780);
// ignoreResourceLimits is the context's, and lifts the index count limit.
TEST(Stage3DScript, TextureFormatsAndLimitsFollowTheProfile) {
    // The baseline listener removes itself and disposes its context before it asks for a stronger
    // one, so `strong` alone hears of the second context. The texture is unbound with
    // setTextureAt(0, null) before it becomes the render target, and the target is cleared before
    // the draw, so that neither a texture bound on both sides nor a missing clear can be what the
    // draw is refused for. The float data is full length, 16 bytes for each of 16 texels, which
    // rules out an error about missing bytes.
    Lines trace = run(
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      var fail:Function = function(f:Function):void {\n"
        "        try { f(); trace('ok'); } catch (err:Error) { trace(err.errorID); }\n"
        "      };\n"
        "      var strong:Function = function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.enableErrorChecking = true;\n"
        "        c.configureBackBuffer(32, 32, 0, false);\n"
        "        var ib:IndexBuffer3D = texturedQuad(c);\n"
        "        var show:Function = function(t:TextureBase):String { return shown(c, ib, t, [8, 8]); };\n"
        "        var halves:ByteArray = new ByteArray();\n"
        "        halves.endian = 'littleEndian';\n"
        "        for (var i:int = 0; i < 4 * 4 * 4; i++) halves.writeShort(i % 4 == 3 ? 0x3c00 : 0x3800);\n"
        "        var half:Texture = c.createTexture(4, 4, 'rgbaHalfFloat', false);\n"
        "        half.uploadFromByteArray(halves, 0);\n"
        "        trace('half', show(half));\n"
        "        var srgb:Texture = c.createTexture(4, 4, 'bgraSRGB', true);\n"
        "        srgb.uploadFromBitmapData(new BitmapData(4, 4, false, 0x336699));\n"
        "        trace('srgb', show(srgb));\n"
        "        var floats:ByteArray = new ByteArray();\n"
        "        floats.length = 4 * 4 * 16;\n"
        "        fail(function():void { c.createTexture(4, 4, 'rgbaFloat', false).uploadFromByteArray(floats, 0); });\n"
        "        c.setTextureAt(0, null);\n"
        "        c.setRenderToTexture(srgb);\n"
        "        c.clear();\n"
        "        fail(function():void { c.drawTriangles(ib); });\n"
        "        c.setRenderToBackBuffer();\n"
        "        c.maxBackBufferWidth = 10;\n"
        "        trace('max', c.maxBackBufferWidth);\n"
        "        fail(function():void { c.configureBackBuffer(64, 32, 0, false); });\n"
        "        c.maxBackBufferWidth = 100;\n"
        "        c.configureBackBuffer(64, 32, 0, false);\n"
        "        c.maxBackBufferWidth = 40;\n"
        "        trace('max', c.maxBackBufferWidth);\n"
        "        fail(function():void { c.configureBackBuffer(65, 32, 0, false); });\n"
        "        fail(function():void { c.createIndexBuffer(983040); });\n"
        "        c.ignoreResourceLimits = true;\n"
        "        fail(function():void { c.createIndexBuffer(983040); });\n"
        "        trace('ignoring', c.ignoreResourceLimits);\n"
        "      };\n"
        "      var baseline:Function = function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        trace(c.profile);\n"
        "        for each (var format:String in ['rgbaHalfFloat', 'rgbaFloat', 'bgraSRGB', 'compressedSRGB'])\n"
        "          fail(function():void { c.createTexture(4, 4, format, false); });\n"
        "        fail(function():void { c.createRectangleTexture(4, 4, 'compressed', false); });\n"
        "        s3d.removeEventListener('context3DCreate', baseline);\n"
        "        c.dispose(false);\n"
        "        s3d.addEventListener('context3DCreate', strong);\n"
        "        s3d.requestContext3DMatchingProfiles(Vector.<String>(['enhanced', 'standard']));\n"
        "      };\n"
        "      s3d.addEventListener('context3DCreate', baseline);\n"
        "      s3d.requestContext3D('auto', 'baseline');\n",
        kRenderDirect, 36);
    // Half grey is 0.5 * 255 = 127.5, shown as 80. The width maximum set to 10 reads 32, and 64 is
    // then refused; set to 40 while the back buffer is 64 wide it reads 64, and 65 is refused. The
    // same index count of 983040 is tried twice, refused with 3670 and then accepted, with
    // ignoreResourceLimits as the one change between the two.
    EXPECT_EQ(trace, (Lines{"baseline", "3759", "3759", "3759", "3759", "3762", "half 808080", "srgb 336699", "3675",
                            "3746", "max 32", "3780", "max 64", "3780", "3670", "ok", "ignoring true"}));
}

// A presented frame shows on the stage under the display list: the stage
// drawn on the GPU (the headless player's picture) has the clear colour
// where the Stage3D lies and no shape covers it, the shape over it, and the
// stage colour around it.
TEST(Stage3DScript, APresentedFrameShowsUnderTheDisplayList) {
    // The frame lies at (10, 8) and is 64 x 48, so it covers x from 10 to 73 and y from 8 to 55.
    // The red square from (30, 20) to (39, 29) is wholly inside it. A context that drew over the
    // display list would therefore hide the square, and one that was not composited would leave
    // the stage colour in its place.
    testing::MovieFile file(
        program("      var s:Shape = new Shape();\n"
                "      s.graphics.beginFill(0xff0000);\n"
                "      s.graphics.drawRect(30, 20, 10, 10);\n"
                "      addChild(s);\n"
                "      var s3d:Stage3D = stage.stage3Ds[0];\n"
                "      s3d.x = 10; s3d.y = 8;\n"
                "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                "        var c:Context3D = s3d.context3D;\n"
                "        c.configureBackBuffer(64, 48, 0, false);\n"
                "        c.clear(0, 0.5, 1, 1);\n"
                "        c.present();\n"
                "        trace('presented');\n"
                "      });\n"
                "      s3d.requestContext3D();\n"),
        kStageMovie);
    std::unique_ptr<PlayerDriver> started = startOnGpu(file);
    ASSERT_TRUE(started);
    PlayerDriver& driver = *started;
    driver.frames(3);
    // Compared with the whole trace, so an error line or a second creation fails here before the
    // pixels are looked at.
    EXPECT_EQ(driver.takeTrace(), Lines{"presented"});
    // The device drew on the GPU display's context: the frame is
    // composited from its back buffer's texture, never read back.
    const Stage3DFrame& shown = driver.player()->presentedStage3D();
    // Both are checked because the picture alone cannot tell the two ways apart: a frame read back
    // into pixels and drawn from there could show the same colours.
    EXPECT_TRUE(shown.onDisplay);
    EXPECT_TRUE(shown.pixels.empty());
    PixelFrame picture = driver.captureStage();
    // The size is asserted because `at` multiplies y by a fixed 100; with another width it would
    // read the wrong pixels or run past the end.
    ASSERT_EQ(picture.width, 100);
    ASSERT_EQ(picture.height, 80);
    // Reads a pixel of the captured stage, stored row by row from the top, and drops the highest
    // byte so that the comparisons see the colour alone.
    auto at = [&](int x, int y) { return picture.pixels[size_t(y) * 100 + size_t(x)] & 0xffffffu; };
    // The clear colour: 0 red, half green, full blue.
    const int cleared[4][2] = {{11, 9}, {72, 54}, {20, 40}, {60, 12}};
    for (const auto& c : cleared) {
        // The first two points lie one pixel inside opposite corners of the frame, so a frame that
        // is shifted by more than a pixel or scaled down fails as well as a missing one.
        uint32_t px = at(c[0], c[1]);
        EXPECT_EQ(px >> 16, 0u) << c[0] << "," << c[1];
        // Green was cleared to 0.5, which is 127.5 of 255 and may round either way; the other two
        // channels have exact values.
        EXPECT_NEAR(int((px >> 8) & 255), 128, 1) << c[0] << "," << c[1];
        EXPECT_EQ(px & 255, 255u) << c[0] << "," << c[1];
    }
    // The shape over it.
    EXPECT_EQ(at(35, 25), 0xff0000u);
    // Near the square's corner at (30, 20), so a square moved along with the Stage3D's offset
    // would be noticed.
    EXPECT_EQ(at(31, 21), 0xff0000u);
    // The stage colour outside the Stage3D's rectangle.
    const int outside[4][2] = {{5, 4}, {9, 30}, {80, 30}, {40, 60}};
    // The point (9, 30) is the last column left of the frame; the others lie above it, to its
    // right and below it.
    for (const auto& c : outside)
        EXPECT_EQ(at(c[0], c[1]), 0xffffffu) << c[0] << "," << c[1];
}

// Later frames that repaint only a moving shape keep the shapes over the
// Stage3D frame; a disposed context's frame leaves the stage.
TEST(Stage3DScript, LaterFramesKeepTheShapesOverThePresentedFrame) {
    // The moving square stays in the rows 66 to 71, below the 64 x 48 frame at the stage's origin,
    // so what it repaints touches neither the frame nor the red square. The counter stays at -1
    // until the context has presented once, and the context is disposed at the sixth enterFrame
    // after that. As the counter keeps rising, the comparison with 6 holds a single time.
    testing::MovieFile file(
        program("      var s:Shape = new Shape();\n"
                "      s.graphics.beginFill(0xff0000);\n"
                "      s.graphics.drawRect(30, 20, 10, 10);\n"
                "      addChild(s);\n"
                "      var moving:Shape = new Shape();\n"
                "      moving.graphics.beginFill(0x00ff00);\n"
                "      moving.graphics.drawRect(0, 0, 6, 6);\n"
                "      moving.y = 66;\n"
                "      addChild(moving);\n"
                "      var s3d:Stage3D = stage.stage3Ds[0];\n"
                "      var frames:int = -1;\n"
                "      addEventListener('enterFrame', function(e:Event):void {\n"
                "        moving.x = (moving.x + 7) % 90;\n"
                "        if (frames >= 0 && ++frames == 6) { s3d.context3D.dispose(false); trace('disposed'); }\n"
                "      });\n"
                "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                "        var c:Context3D = s3d.context3D;\n"
                "        c.configureBackBuffer(64, 48, 0, false);\n"
                "        c.clear(0, 0, 1, 1);\n"
                "        c.present();\n"
                "        frames = 0;\n"
                "      });\n"
                "      s3d.requestContext3D();\n"),
        kStageMovie);
    std::unique_ptr<PlayerDriver> started = startOnGpu(file);
    ASSERT_TRUE(started);
    PlayerDriver& driver = *started;
    // Enough frames for the context to arrive and for the green square to move, but fewer than the
    // six counted ones that lead to the disposal. The frame is presented a single time, so the
    // blue seen now has been kept through the later repaints.
    driver.frames(4);
    PixelFrame picture = driver.captureStage();
    ASSERT_EQ(picture.width, 100);
    auto at = [&](int x, int y) { return picture.pixels[size_t(y) * 100 + size_t(x)] & 0xffffffu; };
    EXPECT_EQ(at(35, 25), 0xff0000u);
    EXPECT_EQ(at(12, 10), 0x0000ffu);
    EXPECT_EQ(at(50, 40), 0x0000ffu);
    EXPECT_EQ(at(80, 30), 0xffffffu);
    // Takes the counter past 6. The two points that were blue must then be white, which needs the
    // stage to draw the whole area of the frame again although no shape there changed.
    driver.frames(6);
    EXPECT_EQ(driver.takeTrace(), Lines{"disposed"});
    picture = driver.captureStage();
    // The red square lies where the frame was, so it has to be drawn again over the restored stage
    // colour.
    EXPECT_EQ(at(35, 25), 0xff0000u);
    EXPECT_EQ(at(12, 10), 0xffffffu);
    EXPECT_EQ(at(50, 40), 0xffffffu);
}

// A Stage3D that moves between presents: the stage draws again where its
// frame was and where it is; a present that changes only the frame's
// pixels has the stage draw its area again too.
TEST(Stage3DScript, AMovedFrameLeavesTheStageWhereItWas) {
    // The counter starts when the context has presented. From then on each enterFrame clears and
    // presents, moves the Stage3D at 5 and changes the colour at 8. The frame is 32 x 32, first
    // over x and y from 4 to 35 and then over x 60 to 91 and y 40 to 71. The two places do not
    // overlap, so a trace of the old one cannot be hidden by the new one.
    testing::MovieFile file(
        program("      var s3d:Stage3D = stage.stage3Ds[0];\n"
                "      s3d.x = 4; s3d.y = 4;\n"
                "      var frames:int = -1;\n"
                "      addEventListener('enterFrame', function(e:Event):void {\n"
                "        if (frames < 0) return;\n"
                "        if (++frames == 5) { s3d.x = 60; s3d.y = 40; trace('moved'); }\n"
                "        if (frames == 8) trace('green');\n"
                "        s3d.context3D.clear(0, frames >= 8 ? 1 : 0, frames >= 8 ? 0 : 1, 1);\n"
                "        s3d.context3D.present();\n"
                "      });\n"
                "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                "        var c:Context3D = s3d.context3D;\n"
                "        c.configureBackBuffer(32, 32, 0, false);\n"
                "        c.clear(0, 0, 1, 1);\n"
                "        c.present();\n"
                "        frames = 0;\n"
                "      });\n"
                "      s3d.requestContext3D();\n"),
        kStageMovie);
    std::unique_ptr<PlayerDriver> started = startOnGpu(file);
    ASSERT_TRUE(started);
    PlayerDriver& driver = *started;
    driver.frames(3);
    PixelFrame picture = driver.captureStage();
    ASSERT_EQ(picture.width, 100);
    auto at = [&](int x, int y) { return picture.pixels[size_t(y) * 100 + size_t(x)] & 0xffffffu; };
    EXPECT_EQ(at(10, 10), 0x0000ffu);
    EXPECT_EQ(at(70, 50), 0xffffffu);
    // An empty trace shows that the picture above was taken before the move. The three captures
    // depend on the numbers of frames given to the driver, and the trace checks tie each of them
    // to its stage of the script.
    EXPECT_EQ(driver.takeTrace(), Lines{});
    driver.frames(5);
    // takeTrace returns the lines since the last call, so "moved" without "green" places this
    // capture between the counts of 5 and 8, while the frame is still blue.
    EXPECT_EQ(driver.takeTrace(), Lines{"moved"});
    EXPECT_TRUE(driver.player()->presentedStage3D().onDisplay);
    picture = driver.captureStage();
    EXPECT_EQ(at(10, 10), 0xffffffu);
    // Just inside the lower right corner of the old place, which ended at 35. With (10, 10) it
    // shows that the old area was restored from end to end.
    EXPECT_EQ(at(34, 34), 0xffffffu);
    EXPECT_EQ(at(61, 41), 0x0000ffu);
    EXPECT_EQ(at(90, 70), 0x0000ffu);
    // Beyond the new place's last column 91 and last row 71, so the frame has kept its size in the
    // move.
    EXPECT_EQ(at(95, 75), 0xffffffu);
    driver.frames(4);
    // From here on the position stays the same and the pixels alone differ, so the green below
    // shows that a present without a move still makes the stage draw the area again.
    EXPECT_EQ(driver.takeTrace(), Lines{"green"});
    picture = driver.captureStage();
    EXPECT_EQ(at(61, 41), 0x00ff00u);
    EXPECT_EQ(at(90, 70), 0x00ff00u);
    EXPECT_EQ(at(10, 10), 0xffffffu);
}

// A descriptor that fixed depthAndStencil (render mode direct) refuses a
// back buffer that asks otherwise with 3709, before a disposed context's
// 3694; one that asks the same is configured.
TEST(Stage3DScript, TheDescriptorsDepthAndStencilMustBeAskedFor) {
    // Each configuration is tried before and after the disposal. Before it, asking without depth
    // fails and asking with depth works. After it, both fail, and the ids show which check comes
    // first. If the first call were accepted, the trace would begin with "configured".
    testing::MovieFile file(
        program("      var s3d:Stage3D = stage.stage3Ds[0];\n"
                "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                "        var c:Context3D = s3d.context3D;\n"
                "        try { c.configureBackBuffer(64, 48, 0, false); trace('configured'); }\n"
                "        catch (err:Error) { trace('without', err.errorID); }\n"
                "        c.configureBackBuffer(64, 48, 0, true);\n"
                "        trace('with', c.backBufferWidth);\n"
                "        c.dispose(false);\n"
                "        try { c.configureBackBuffer(64, 48, 0, false); } catch (err:Error) { trace('without', err.errorID); }\n"
                "        try { c.configureBackBuffer(64, 48, 0, true); } catch (err:Error) { trace('with', err.errorID); }\n"
                "      });\n"
                "      s3d.requestContext3D();\n"),
        kStageMovie);
    // The flag is set on the player after the launch and before it runs to the ready movie, so it
    // is in force when the script configures its first back buffer.
    std::unique_ptr<PlayerDriver> started = startOnGpu(file, true);
    ASSERT_TRUE(started);
    PlayerDriver& driver = *started;
    driver.frames(3);
    EXPECT_EQ(driver.takeTrace(), (Lines{"without 3709", "with 64", "without 3709", "with 3694"}));
}

// The GPU display loses its GL context: the device drawing on it loses its
// own, the next present disposes the Context3D, and the Stage3D makes a new
// one, again on the display's (new) context.
TEST(Stage3DScript, AContextOnALostDisplayIsMadeAgain) {
    // The enterFrame listener takes the context into a local, so it can still ask for its driver
    // name after the present has disposed it and the Stage3D's own property is null. The null test
    // covers the frames before the first context and those between the loss and the replacement.
    // The creation listener just configures the back buffer; the blue is drawn by the next
    // enterFrame.
    testing::MovieFile file(
        program("      var s3d:Stage3D = stage.stage3Ds[0];\n"
                "      var count:int = 0;\n"
                "      s3d.x = 10; s3d.y = 8;\n"
                "      addEventListener('enterFrame', function(e:Event):void {\n"
                "        var c:Context3D = s3d.context3D;\n"
                "        if (c == null) return;\n"
                "        c.clear(0, 0, 1, 1);\n"
                "        c.present();\n"
                "        if (c.driverInfo == 'Disposed') trace('lost', s3d.context3D);\n"
                "      });\n"
                "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                "        s3d.context3D.configureBackBuffer(32, 32, 0, false);\n"
                "        trace('create', ++count);\n"
                "      });\n"
                "      s3d.requestContext3D();\n"),
        kStageMovie);
    std::unique_ptr<PlayerDriver> started = startOnGpu(file);
    ASSERT_TRUE(started);
    PlayerDriver& driver = *started;
    driver.frames(3);
    // One creation and no "lost" line: presenting each frame works as long as the display's
    // context is there, so what follows is the effect of marking it lost.
    EXPECT_EQ(driver.takeTrace(), Lines{"create 1"});
    // The loss reaches the Stage3D through the display's context, so the frame must be on that
    // display before the step below can test anything.
    ASSERT_TRUE(driver.player()->presentedStage3D().onDisplay);
    DisplaySurface* shown = driver.player()->frameContent()->stageDisplay();
    // Checked before the static_cast below, which converts without a check at run time; on a
    // surface of another kind the call to context() would be undefined behaviour.
    ASSERT_TRUE(shown && shown->kind() == kDisplayWindowGl);
    static_cast<GlDisplaySurface*>(shown)->context()->markLost();
    // The frames have to cover three steps: a present that finds the loss, the event with the new
    // context, and a later enterFrame that draws into it.
    driver.frames(3);
    EXPECT_EQ(driver.takeTrace(), (Lines{"lost null", "create 2"}));
    // The flag was true before the loss too. Together with the blue pixel below it shows that the
    // new context also draws on the display and did not fall back to a frame that is read back.
    EXPECT_TRUE(driver.player()->presentedStage3D().onDisplay);
    PixelFrame picture = driver.captureStage();
    ASSERT_EQ(picture.width, 100);
    auto at = [&](int x, int y) { return picture.pixels[size_t(y) * 100 + size_t(x)] & 0xffffffu; };
    // The frame at (10, 8) covers x from 10 to 41 and y from 8 to 39. This point is inside it and
    // (60, 60) outside, where the stage colour has to be intact after the display was set up
    // again.
    EXPECT_EQ(at(20, 20), 0x0000ffu);
    EXPECT_EQ(at(60, 60), 0xffffffu);
}

}  // namespace
}  // namespace tuvo
