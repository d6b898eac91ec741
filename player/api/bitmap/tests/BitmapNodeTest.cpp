// Library bitmaps and Bitmap nodes without script: lossless records that
// moviec writes decoded against python's zlib, palette records made here,
// and a bitmap node painted by the render pass one pixel per pixel.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/api/bitmap/BitmapDataCore.h"
#include "player/api/bitmap/LosslessBitmap.h"
#include "player/display/BitmapNode.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo {
namespace {

// A folder of its own under the temporary directory, removed at the end.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/tuvo-bitmap-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() {
        if (!path.empty())
            std::system(("rm -rf " + path).c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// A 7 x 5 picture with alpha rising across it, as a PNG; its RGBA bytes.
std::vector<uint8_t> makePng(const std::string& png) {
    std::vector<uint8_t> none, rgba;
    EXPECT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i 'testsrc=size=7x5:rate=1,format=rgba,"
                               "geq=r=r(X\\,Y):g=g(X\\,Y):b=b(X\\,Y):a=40*X+5*Y' -frames:v 1 -y " + png,
                               {}, none),
              0);
    EXPECT_EQ(test::runCommand("ffmpeg -v error -i " + png + " -f rawvideo -pix_fmt rgba -", {}, rgba), 0);
    return rgba;
}

// The whole record (header included) of the first tag with the code.
std::vector<uint8_t> recordOf(const std::vector<uint8_t>& swf, int code) {
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    const test::TagRecord* tag = test::findTag(tags, code);
    if (!tag)
        return {};
    size_t header = tag->longHeader ? 6 : 2;
    return std::vector<uint8_t>(swf.begin() + tag->bodyStart - header, swf.begin() + tag->bodyStart + tag->length);
}

TEST(LosslessBitmap, MoviecRecordDecodesAsZlibUnpacksIt) {
    TempFolder folder;
    std::string png = folder.file("p.png");
    std::vector<uint8_t> rgba = makePng(png);
    ASSERT_EQ(rgba.size(), 7u * 5 * 4);
    std::vector<uint8_t> swf = test::compileDescription("movie version=10\nbitmap Pic file=" + png + "\n");
    std::vector<uint8_t> record = recordOf(swf, kTagDefineBitsLossless2);
    ASSERT_FALSE(record.empty());
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(decodeLosslessBitmap(record.data(), int32_t(record.size()), *core));
    EXPECT_EQ(core->width(), 7);
    EXPECT_EQ(core->height(), 5);
    EXPECT_TRUE(core->transparent());
    // python's zlib unpacks the ARGB words of the record (after its id,
    // format and size: 7 bytes of body, 6 of header).
    bool ok = false;
    std::vector<uint8_t> packed(record.begin() + 6 + 7, record.end());
    std::vector<uint8_t> argb = test::runPython(
        "import sys, zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))\n", packed, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(argb.size(), 7u * 5 * 4);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            const uint8_t* p = &argb[size_t(y * 7 + x) * 4];
            uint32_t expected = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            EXPECT_EQ(core->row(y)[x], expected) << x << "," << y;
            // The straight colour comes back near the picture's.
            uint32_t straight = core->getPixel32(x, y);
            EXPECT_EQ(straight >> 24, rgba[size_t(y * 7 + x) * 4 + 3]);
        }
    }
    core->release();
}

// A lossless record of the given code, format and body (palette, then
// padded rows), packed with zlib.
std::vector<uint8_t> losslessRecord(int code, uint8_t format, uint16_t width, uint16_t height, int paletteSize,
                                    const std::vector<uint8_t>& unpacked) {
    uLongf packedLength = compressBound(uLong(unpacked.size()));
    std::vector<uint8_t> packed(packedLength);
    EXPECT_EQ(compress(packed.data(), &packedLength, unpacked.data(), uLong(unpacked.size())), Z_OK);
    packed.resize(packedLength);
    std::vector<uint8_t> body = {1, 0, format, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                 uint8_t(height >> 8)};
    if (format == 3)
        body.push_back(uint8_t(paletteSize - 1));
    body.insert(body.end(), packed.begin(), packed.end());
    uint32_t length = uint32_t(body.size());
    std::vector<uint8_t> record = {uint8_t((code << 6) | 0x3f), uint8_t(code >> 2), uint8_t(length),
                                   uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

TEST(LosslessBitmap, PaletteAndFifteenBitForms) {
    struct Case {
        const char* name;
        int code;
        uint8_t format;
        int paletteSize;
        std::vector<uint8_t> unpacked;  // 3 x 2 pixels
        uint32_t expected[6];           // stored words
    } cases[] = {
        {"opaque palette", kTagDefineBitsLossless, 3, 2,
         {255, 0, 0, 0, 0, 255, /* rows: */ 0, 1, 0, 0, 1, 1, 0, 0},
         {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}},
        {"palette with alpha", kTagDefineBitsLossless2, 3, 2,
         {255, 0, 0, 128, 0, 0, 255, 255, /* rows: */ 0, 1, 1, 0, 1, 0, 0, 0},
         {0x80800000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x80800000, 0x80800000}},
        {"15-bit", kTagDefineBitsLossless, 4, 0,
         {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0, 0x00, 0x00, 0x7F, 0xFF, 0x42, 0x10, 0, 0},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF848484}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = losslessRecord(c.code, c.format, 3, 2, c.paletteSize, c.unpacked);
        auto* core = new BitmapDataCore();
        ASSERT_TRUE(decodeLosslessBitmap(record.data(), int32_t(record.size()), *core));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(core->row(i / 3)[i % 3], c.expected[i]) << i;
        core->release();
        // Cut short, the stream is refused.
        auto* cut = new BitmapDataCore();
        EXPECT_FALSE(decodeLosslessBitmap(record.data(), int32_t(record.size()) - 4, *cut));
        cut->release();
    }
}

TEST(BitmapNode, PaintsOnePixelPerPixelOverTheStage) {
    test::MoviePlayer p;
    constexpr int32_t kWidth = 40, kHeight = 30, kFactor = 4;
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(9, 6, true, 0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            core->setPixel32(x, y, uint32_t(0x20 + 0x18 * x) << 24 | uint32_t(x * 28) << 16 | uint32_t(y * 40) << 8 | 0x90);
    BitmapNodeSource* source = nullptr;
    CharacterDef* wrapper = nullptr;
    DisplayNode* node = nullptr;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible;
        source = new BitmapNodeSource(node, core);
        wrapper = makeBitmapWrapper(nullptr, source);
        node->setDefinition(wrapper);
        node->matrix.tx = 10 * 20;
        node->matrix.ty = 5 * 20;
        insertChild(p.player, node, list->root, 0, TreeEvents::Skip);
        list->aaFactor = kFactor;
        SMATRIX stage{};
        stage.setFloats(kFactor / 20.0f, 0, 0, kFactor / 20.0f);
        stage.mode = kMatrixFloat;
        list->stageMatrix = stage;
        list->backgroundColor = 0xffffffff;
        list->setStageSize(kWidth, kHeight);
        list->root->markDirty(DisplayNode::kDirty);
        std::unique_ptr<CgOwnedBitmapSurface> surface(
            CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32, kSurfaceCreatable));
        ASSERT_NE(surface, nullptr);
        RasterPlayerLink link;
        RasterGlobals globals;
        RasterContext context(&globals, &link);
        renderDisplayList(list, &context, surface.get());
        surface->lock(nullptr, 0);
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&out[size_t(y) * kWidth], surface->pixels() + y * surface->rowBytes(), kWidth * 4);
        surface->unlock(kUnlockNoUpload);
    });
    // Inside: each premultiplied pixel over white (p + 255 - a per channel);
    // outside: white.
    int32_t worst = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t expected = 0xFFFFFFFF;
            if (x >= 10 && x < 19 && y >= 5 && y < 11) {
                uint32_t s = core->row(y - 5)[x - 10], a = s >> 24;
                expected = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8)
                    expected |= (((s >> shift) & 0xFF) + 255 - a) << shift;
            }
            uint32_t got = out[size_t(y) * kWidth + x];
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int32_t((got >> shift) & 0xFF) - int32_t((expected >> shift) & 0xFF)));
        }
    }
    EXPECT_LE(worst, 1);
    p.enter([&] {
        node->setDefinition(nullptr);
        node->freeRenderCache();
        destroyBitmapWrapper(wrapper);
    });
    core->release();
}

}  // namespace
}  // namespace tuvo
