// What Stage3D does for the drivers of other GPUs, on llvmpipe whose GL
// strings this program reports as those drivers do: GL_VENDOR, GL_RENDERER
// and, for an OpenGL ES 2 device, GL_VERSION and the uniform limits. The
// GL functions below take the place of the driver's for the whole program
// and pass every call on while no driver is faked. Each records what the
// Stage3D device sent (the draws of programs it translated, told by their
// "yflip" uniform) for the tests to compare with what the driver needs.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/render/gl/GlHeaders.h"
#include "player/stage3d/tests/Stage3DScriptSupport.h"

namespace {

// The driver the GL strings name; empty strings: the real one.
struct FakedDriver {
    std::string vendor, renderer;
    // Non-empty: an OpenGL ES 2 device with these uniform vectors and the
    // extensions a standardConstrained context needs.
    std::string version;
    GLint vertexUniforms = 0, fragmentUniforms = 0;
};

// One draw of a Stage3D program: where its indices and its first
// attribute came from (0: client memory).
struct RecordedDraw {
    GLint elementBuffer = -1, attributeBuffer = -1;
};

std::mutex gLock;
bool gFaking = false;
FakedDriver gDriver;
std::string gExtensions;
std::set<GLuint> gStage3DShaders, gStage3DPrograms;
GLuint gProgramInUse = 0;
std::vector<RecordedDraw> gDraws;
std::vector<GLenum> gEmptyCopies;

template <class F>
F realGl(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void recordDraw() {
    static auto getIntegerv = realGl<void (*)(GLenum, GLint*)>("glGetIntegerv");
    static auto getVertexAttribiv = realGl<void (*)(GLuint, GLenum, GLint*)>("glGetVertexAttribiv");
    std::lock_guard<std::mutex> hold(gLock);
    if (!gStage3DPrograms.count(gProgramInUse))
        return;
    RecordedDraw d;
    getIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &d.elementBuffer);
    getVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &d.attributeBuffer);
    gDraws.push_back(d);
}

}  // namespace

extern "C" {

const GLubyte* glGetString(GLenum name) {
    static auto real = realGl<const GLubyte* (*)(GLenum)>("glGetString");
    std::lock_guard<std::mutex> hold(gLock);
    if (gFaking) {
        const std::string* text = name == GL_VENDOR     ? &gDriver.vendor
                                  : name == GL_RENDERER ? &gDriver.renderer
                                  : name == GL_VERSION  ? &gDriver.version
                                                        : nullptr;
        if (text && !text->empty())
            return reinterpret_cast<const GLubyte*>(text->c_str());
        if (name == GL_EXTENSIONS && !gDriver.version.empty()) {
            const char* all = reinterpret_cast<const char*>(real(name));
            gExtensions = std::string(all ? all : "") +
                          " GL_OES_texture_half_float GL_OES_texture_half_float_linear GL_OES_standard_derivatives";
            return reinterpret_cast<const GLubyte*>(gExtensions.c_str());
        }
    }
    return real(name);
}

void glGetIntegerv(GLenum name, GLint* data) {
    static auto real = realGl<void (*)(GLenum, GLint*)>("glGetIntegerv");
    real(name, data);
    std::lock_guard<std::mutex> hold(gLock);
    if (gFaking && !gDriver.version.empty()) {
        if (name == GL_MAX_VERTEX_UNIFORM_VECTORS)
            *data = gDriver.vertexUniforms;
        if (name == GL_MAX_FRAGMENT_UNIFORM_VECTORS)
            *data = gDriver.fragmentUniforms;
    }
}

void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    static auto real = realGl<void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*)>("glShaderSource");
    bool stage3D = false;
    for (GLsizei i = 0; i < count; ++i) {
        std::string text = lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i])) : strings[i];
        stage3D = stage3D || text.find("yflip") != std::string::npos;
    }
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (stage3D)
            gStage3DShaders.insert(shader);
        else
            gStage3DShaders.erase(shader);
    }
    real(shader, count, strings, lengths);
}

void glAttachShader(GLuint program, GLuint shader) {
    static auto real = realGl<void (*)(GLuint, GLuint)>("glAttachShader");
    {
        std::lock_guard<std::mutex> hold(gLock);
        if (gStage3DShaders.count(shader))
            gStage3DPrograms.insert(program);
    }
    real(program, shader);
}

void glDeleteProgram(GLuint program) {
    static auto real = realGl<void (*)(GLuint)>("glDeleteProgram");
    {
        std::lock_guard<std::mutex> hold(gLock);
        gStage3DPrograms.erase(program);
    }
    real(program);
}

void glUseProgram(GLuint program) {
    static auto real = realGl<void (*)(GLuint)>("glUseProgram");
    {
        std::lock_guard<std::mutex> hold(gLock);
        gProgramInUse = program;
    }
    real(program);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static auto real = realGl<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    recordDraw();
    real(mode, count, type, indices);
}

void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                         GLsizei height) {
    static auto real =
        realGl<void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)>("glCopyTexSubImage2D");
    if (width == 0 && height == 0) {
        std::lock_guard<std::mutex> hold(gLock);
        gEmptyCopies.push_back(target);
    }
    real(target, level, xoffset, yoffset, x, y, width, height);
}

}  // extern "C"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

struct Recorded {
    Lines trace;
    std::vector<RecordedDraw> draws;
    std::vector<GLenum> emptyCopies;
};

// Plays the main class's body on a stage drawn on the GPU, the driver
// faked from the first frame on (the display itself started on the real
// strings).
Recorded play(const std::string& body, const FakedDriver& driver, int frames = 3) {
    testing::MovieFile file(testing::stage3DProgram(body), testing::stage3DMovie(30));
    std::unique_ptr<PlayerDriver> player = testing::startStage3DMovie(file);
    if (!player)
        return {};
    {
        std::lock_guard<std::mutex> hold(gLock);
        gFaking = !driver.vendor.empty();
        gDriver = driver;
        gDraws.clear();
        gEmptyCopies.clear();
    }
    player->frames(frames);
    Recorded out;
    out.trace = player->takeTrace();
    std::lock_guard<std::mutex> hold(gLock);
    gFaking = false;
    out.draws = gDraws;
    out.emptyCopies = gEmptyCopies;
    return out;
}

// A quad over the back buffer sampling fs0 as a cube by the direction of
// va1 (x, y of clip space, then the direction): the +X face spans the
// quad, u from the left edge to the right, v from the top down.
const char kCubeHelpers[] =
    "      var cubeQuad:Function = function(c:Context3D, mip:int):IndexBuffer3D {\n"
    "        var vb:VertexBuffer3D = c.createVertexBuffer(4, 5);\n"
    "        vb.uploadFromVector(Vector.<Number>([-1, 1, 1, 1, 1,  1, 1, 1, 1, -1,  -1, -1, 1, -1, 1,\n"
    "                                             1, -1, 1, -1, -1]), 0, 4);\n"
    "        var ib:IndexBuffer3D = c.createIndexBuffer(6);\n"
    "        ib.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);\n"
    "        var p:Program3D = c.createProgram();\n"
    "        p.upload(kgal(0, [0, 0x030f0000, 0xe4000000, 0, 0, 0, 0, 0x040f0000, 0xe4000001, 0, 0, 0]),\n"
    "                 kgal(1, [40, 0x020f0000, 0xe4000000, 4, 0, 5 | 1 << 12 | mip << 24, 0, 0x030f0000,\n"
    "                          0xe4000000, 2, 0, 0]));\n"
    "        c.setProgram(p);\n"
    "        c.setVertexBufferAt(0, vb, 0, 'float2');\n"
    "        c.setVertexBufferAt(1, vb, 2, 'float3');\n"
    "        return ib;\n"
    "      };\n";

// The same movie for every driver: a 2D texture drawn through a vertex and
// an index buffer; a cube whose faces were drawn into, sampled; and a cube of
// 256 texels a side whose nine levels have colours of their own, sampled
// without a mip filter where 8 texels fall on a pixel (level 3 with one).
const char kQuirkMovie[] =
    "      var s3d:Stage3D = stage.stage3Ds[0];\n"
    "      s3d.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
    "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
    "        var c:Context3D = s3d.context3D;\n"
    "        c.enableErrorChecking = true;\n"
    "        c.configureBackBuffer(32, 32, 0, false);\n"
    "        var bits:BitmapData = new BitmapData(4, 4, false, 0);\n"
    "        for (var j:int = 0; j < 4; j++) for (var i:int = 0; i < 4; i++)\n"
    "          bits.setPixel(i, j, 0xc80000 | (j * 60) << 8 | i * 60);\n"
    "        var t:Texture = c.createTexture(4, 4, 'bgra', false);\n"
    "        t.uploadFromBitmapData(bits);\n"
    "        trace('quad', shown(c, texturedQuad(c), t, [3, 3, 28, 3, 3, 28, 28, 28]));\n"
    "        var drawn:CubeTexture = c.createCubeTexture(8, 'bgra', true);\n"
    "        for (var face:int = 0; face < 6; face++) {\n"
    "          c.setRenderToTexture(drawn, false, 0, face);\n"
    "          c.clear(0, 1, 0, 1);\n"
    "        }\n"
    "        c.setRenderToBackBuffer();\n"
    "        var b:BitmapData = new BitmapData(32, 32, false, 0);\n"
    "        var ib:IndexBuffer3D = cubeQuad(c, 0);\n"
    "        c.setTextureAt(0, drawn);\n"
    "        c.clear(0, 0, 0, 1);\n"
    "        c.drawTriangles(ib);\n"
    "        c.drawToBitmapData(b);\n"
    "        trace('drawn cube', b.getPixel(16, 16).toString(16));\n"
    "        var colours:Array = [0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0xff00ff, 0x00ffff, 0xffffff, 0x808080,\n"
    "                             0x404040];\n"
    "        var levels:CubeTexture = c.createCubeTexture(256, 'bgra', false);\n"
    "        for (var level:int = 0; level < 9; level++)\n"
    "          for (var side:int = 0; side < 6; side++)\n"
    "            levels.uploadFromBitmapData(new BitmapData(256 >> level, 256 >> level, false, colours[level]),\n"
    "                                        side, level);\n"
    "        c.setTextureAt(0, levels);\n"
    "        c.clear(0, 0, 0, 1);\n"
    "        c.drawTriangles(ib);\n"
    "        c.drawToBitmapData(b);\n"
    "        trace('levels cube', b.getPixel(16, 16).toString(16));\n"
    "      });\n"
    "      s3d.requestContext3D();\n";

int clientDraws(const std::vector<RecordedDraw>& draws) {
    int n = 0;
    for (const RecordedDraw& d : draws)
        n += d.elementBuffer == 0 && d.attributeBuffer == 0;
    return n;
}

// Qualcomm's Adreno driver draws from client memory (Mesa's driver for the
// Adreno is not Qualcomm's); the PowerVR SGX 540 has each cube face drawn
// into handed to its texture by an empty copy;
// a renderer whose name holds "PowerVR SGX 543" samples cubes through the
// nearest level. The pictures are those of the real driver otherwise.
TEST(GpuQuirks, EachDriverGetsWhatItNeeds) {
    struct Case {
        const char* name;
        FakedDriver driver;
        bool clientMemory;
        int emptyCopies;
        const char* levelsCube;
    } cases[] = {
        {"llvmpipe", {}, false, 0, "ff0000"},
        {"adreno", {"Qualcomm", "Adreno (TM) 330", "", 0, 0}, true, 0, "ff0000"},
        {"freedreno", {"freedreno", "FD330", "", 0, 0}, false, 0, "ff0000"},
        {"sgx540", {"Imagination Technologies", "PowerVR SGX 540", "", 0, 0}, false, 6, "ff0000"},
        {"sgx543", {"Imagination Technologies", "PowerVR SGX 543MP3", "", 0, 0}, false, 0, "ffff00"},
        {"sgx543 of another vendor", {"Apple", "PowerVR SGX 543", "", 0, 0}, false, 0, "ff0000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorded r = play(std::string(kCubeHelpers) + kQuirkMovie, k.driver);
        EXPECT_EQ(r.trace, (Lines{"quad c80000 c800b4 c8b400 c8b4b4", "drawn cube ff00", std::string("levels cube ") +
                                                                                               k.levelsCube}));
        ASSERT_GE(r.draws.size(), 3u);
        EXPECT_EQ(clientDraws(r.draws), k.clientMemory ? int(r.draws.size()) : 0);
        // One for each face, in the order they were drawn.
        ASSERT_EQ(int(r.emptyCopies.size()), k.emptyCopies);
        for (size_t face = 0; face < r.emptyCopies.size(); ++face)
            EXPECT_EQ(r.emptyCopies[face], GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
    }
}

// On OpenGL ES 2 a standardConstrained context needs room for 251 vertex
// and 65 fragment uniform vectors, which the PowerVR SGX 543 and 554 have
// whatever their drivers report: their names must be exact.
TEST(GpuQuirks, TheSgx543And554HoldTheConstantsOfStandardConstrained) {
    struct Case {
        const char* renderer;
        GLint vertexUniforms, fragmentUniforms;
        const char* outcome;
    } cases[] = {
        {"PowerVR SGX 543", 128, 64, "created standardConstrained"},
        {"PowerVR SGX 554", 128, 64, "created standardConstrained"},
        {"PowerVR SGX 543MP3", 128, 64, "error 3702"},
        {"PowerVR SGX 535", 128, 64, "error 3702"},
        {"PowerVR SGX 535", 251, 65, "created standardConstrained"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.renderer);
        FakedDriver driver{"Imagination Technologies", k.renderer, "OpenGL ES 2.0 faked", k.vertexUniforms,
                           k.fragmentUniforms};
        Recorded r = play("      var s3d:Stage3D = stage.stage3Ds[0];\n"
                          "      s3d.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
                          "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                          "        trace('created', s3d.context3D.profile);\n"
                          "      });\n"
                          "      s3d.requestContext3D('auto', 'standardConstrained');\n",
                          driver);
        EXPECT_EQ(r.trace, Lines{k.outcome});
    }
}

}  // namespace
}  // namespace tuvo
