// What the Stage3D script tests' movies share: the document class's
// static helpers that make KGAL programs from tokens and a quad that
// covers the back buffer with a texture sampled from fs0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo::testing {

// kgal(type, tokens): a KGAL program, the header and then tokens of six
// words (opcode, destination, source 1 low and high, source 2 low and
// high). texturedQuad(c): the quad of texture coordinates 0..1 over
// clip space, its program set (mov op, va0; mov v0, va1 / tex ft0, v0,
// fs0 <2d, clamp, nearest, mipnone> of the given read mode (0 colour, 1
// compressed, 2 compressed with alpha); mov oc, ft0) and its index buffer
// returned; nearest sampling puts texel centres on pixel centres.
// shown(c, ib, t, points): t drawn through that quad over a cleared 32 x 32
// back buffer, the hex colours read back at the points (x, y, x, y, ...).
inline constexpr char kStage3DScriptHelpers[] =
    "    public static function kgal(type:int, tokens:Array):ByteArray {\n"
    "      var b:ByteArray = new ByteArray();\n"
    "      b.endian = 'littleEndian';\n"
    "      b.writeByte(0xa0); b.writeUnsignedInt(1); b.writeByte(0xa1); b.writeByte(type);\n"
    "      for (var i:int = 0; i < tokens.length; i++) b.writeUnsignedInt(tokens[i]);\n"
    "      return b;\n"
    "    }\n"
    "    public static function texturedQuad(c:Context3D, readMode:int = 0):IndexBuffer3D {\n"
    "      var vb:VertexBuffer3D = c.createVertexBuffer(4, 4);\n"
    "      vb.uploadFromVector(Vector.<Number>([-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1]), 0, 4);\n"
    "      var ib:IndexBuffer3D = c.createIndexBuffer(6);\n"
    "      ib.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);\n"
    "      var p:Program3D = c.createProgram();\n"
    "      p.upload(kgal(0, [0, 0x030f0000, 0xe4000000, 0, 0, 0, 0, 0x040f0000, 0xe4000001, 0, 0, 0]),\n"
    "               kgal(1, [40, 0x020f0000, 0xe4000000, 4, 0, 5 | readMode << 8, 0, 0x030f0000, 0xe4000000, 2,\n"
    "                        0, 0]));\n"
    "      c.setProgram(p);\n"
    "      c.setVertexBufferAt(0, vb, 0, 'float2');\n"
    "      c.setVertexBufferAt(1, vb, 2, 'float2');\n"
    "      return ib;\n"
    "    }\n"
    "    public static function shown(c:Context3D, ib:IndexBuffer3D, t:TextureBase, points:Array):String {\n"
    "      var b:BitmapData = new BitmapData(32, 32, false, 0);\n"
    "      c.setTextureAt(0, t);\n"
    "      c.clear(0, 0, 0, 1);\n"
    "      c.drawTriangles(ib);\n"
    "      c.drawToBitmapData(b);\n"
    "      var out:Array = [];\n"
    "      for (var i:int = 0; i + 1 < points.length; i += 2) out.push(b.getPixel(points[i], points[i + 1]).toString(16));\n"
    "      return out.join(' ');\n"
    "    }\n";

// The program of a document class Main, with the helpers above, whose
// constructor runs `body` (the display, display3D, events, geom and utils
// packages imported).
inline std::string stage3DProgram(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.display3D.*;\n  import zarvel.display3D.textures.*;\n"
           "  import zarvel.events.*;\n  import zarvel.geom.*;\n  import zarvel.utils.*;\n"
           "  public class Main extends MovieClip {\n" +
           std::string(kStage3DScriptHelpers) + "    public function Main() {\n" + body +
           "\n    }\n"
           "  }\n"
           "}\n";
}

// The description of the movies: 100 x 80 at 10 frames a second.
inline std::string stage3DMovie(int32_t version) {
    return "movie width=100 height=80 rate=10 version=" + std::to_string(version) + " class=Main\nframe count=4\n";
}

// A player of the movie on a stage drawn in the render mode (direct: on
// the GPU), the movie ready; null when it could not start.
// `descriptorDepthAndStencil` fixes the descriptor's depthAndStencil to
// true.
inline std::unique_ptr<PlayerDriver> startStage3DMovie(const MovieFile& file, int32_t renderMode = kRenderDirect,
                                                       bool descriptorDepthAndStencil = false) {
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    if (!file.compiled->record)
        return nullptr;
    DriverOptions options;
    options.target = file.moviePath;
    auto driver = std::make_unique<PlayerDriver>(options);
    if (!driver->launch()) {
        ADD_FAILURE() << driver->error();
        return nullptr;
    }
    driver->player()->setRenderMode(renderMode);
    if (descriptorDepthAndStencil)
        driver->player()->setDescriptorDepthAndStencil(true);
    if (!driver->runUntilMovieReady()) {
        ADD_FAILURE() << "the movie did not start";
        return nullptr;
    }
    return driver;
}

}  // namespace tuvo::testing
