// A KTF file whose ETC2 blocks are coded (LZMA planes and a JPEG XR colour
// image, exactly or lossily) drawn by a script on llvmpipe: its texture
// takes the ETC2 blocks to the GPU, whose own ETC2 decoder then shows the
// same pixels as for the file of the raw blocks, and as the player's ETC2
// decoder makes of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/image/EtcBlockDecoder.h"
#include "player/image/tests/KtfCodedFixtures.h"
#include "player/stage3d/tests/Stage3DScriptSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;
using testing::Bytes;
using testing::Ktf;

std::string hexOf(const Bytes& bytes) {
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// A one-level 64 x 32 block file of version 3 whose only codec is ETC2: raw
// (code 3), coded exactly (2) or lossily (12).
Bytes etc2File(const Bytes& blocks, uint32_t format) {
    Ktf k;
    k.version = 3;
    k.format = format;
    k.log2Width = 6, k.log2Height = 5;
    if (format == 3) {
        k.field({}).field({}).field({}).field(blocks);
        return k.bytes();
    }
    for (int part = 0; part < 8; ++part)
        k.field({});
    EXPECT_TRUE(testing::etc2::code(blocks, 16, 8, false, format == 12, k));
    return k.bytes();
}

TEST(CodedKtfScript, CodedEtc2BlocksDrawAsTheirRawBlocks) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    Bytes blocks = testing::etc2::blocksOfEveryMode(16, 8, false, 77);
    std::string files;
    for (uint32_t format : {3u, 2u, 12u})
        files += std::string(files.empty() ? "" : ", ") + "'" + hexOf(etc2File(blocks, format)) + "'";
    std::string body =
        "      var s3d:Stage3D = stage.stage3Ds[0];\n"
        "      s3d.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); });\n"
        "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
        "        var c:Context3D = s3d.context3D;\n"
        "        c.enableErrorChecking = true;\n"
        "        c.configureBackBuffer(64, 32, 0, false);\n"
        "        var ib:IndexBuffer3D = texturedQuad(c, 1);\n"
        "        for each (var hex:String in [" + files + "]) {\n"
        "          var file:ByteArray = new ByteArray();\n"
        "          for (var i:int = 0; i < hex.length; i += 2) file.writeByte(parseInt(hex.substr(i, 2), 16));\n"
        "          var t:Texture = c.createTexture(64, 32, 'compressed', false);\n"
        "          t.uploadCompressedTextureFromByteArray(file, 0);\n"
        "          c.setTextureAt(0, t);\n"
        "          c.clear(0, 0, 0, 1);\n"
        "          c.drawTriangles(ib);\n"
        "          var b:BitmapData = new BitmapData(64, 32, false, 0);\n"
        "          c.drawToBitmapData(b);\n"
        "          var pixels:Array = [];\n"
        "          for (var y:int = 0; y < 32; y++) for (var x:int = 0; x < 64; x++) pixels.push(b.getPixel(x, y));\n"
        "          trace(pixels.join(' '));\n"
        "        }\n"
        "      });\n"
        "      s3d.requestContext3D();\n";
    testing::MovieFile movie(testing::stage3DProgram(body), testing::stage3DMovie(51));
    std::unique_ptr<PlayerDriver> driver = testing::startStage3DMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(3);
    Lines trace = driver->takeTrace();
    // The player's decoder of the raw blocks, as the readback's RGB words.
    Bytes bgra(64 * 32 * 4);
    decodeEtc2Image(blocks.data(), bgra.data(), 64, 32, false);
    std::string expected;
    for (size_t i = 0; i < bgra.size(); i += 4)
        expected += (i ? " " : "") + std::to_string(uint32_t(bgra[i + 2]) << 16 | uint32_t(bgra[i + 1]) << 8 | bgra[i]);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], expected) << "the raw blocks";
    EXPECT_EQ(trace[1], expected) << "the exactly coded blocks";
    EXPECT_EQ(trace[2], expected) << "the lossily coded blocks";
}

}  // namespace
}  // namespace tuvo
