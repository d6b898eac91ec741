// YUV 4:2:0 and 4:2:2 input to the encoder: the host delivers each
// macroblock's chroma at its own resolution (8 x 8 or 8 x 16 values, in the
// first places of its channel), and the codestream codes the planes as
// they are. Our decoder gives them back exactly from a lossless file; the
// reference decoder, told the codestream is RGB, turns them into the same
// RGB as our decoder does, so the coded planes are a 4:2:0 or 4:2:2
// codestream as the standard has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"
#include "player/image/jpegxr/tests/JxrOracle.h"

namespace tuvo::jxrtest {
namespace {

// Y at full resolution, U and V at the chroma's, each 0-255.
struct Planes {
    uint32_t width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
    std::vector<uint32_t> y, u, v;
};

Planes smoothPlanes(uint32_t width, uint32_t height, int format, uint32_t seed) {
    Planes p;
    p.width = width, p.height = height;
    p.chromaWidth = width / 2, p.chromaHeight = format == 1 ? height / 2 : height;
    std::mt19937 random(seed);
    auto ramp = [&](uint32_t x, uint32_t y, uint32_t a, uint32_t b) {
        return (a * x + b * y + random() % 9) % 200 + 28;
    };
    for (uint32_t j = 0; j < height; j++)
        for (uint32_t i = 0; i < width; i++)
            p.y.push_back(ramp(i, j, 3, 2));
    for (uint32_t j = 0; j < p.chromaHeight; j++)
        for (uint32_t i = 0; i < p.chromaWidth; i++) {
            // Chroma near the middle: the colours stay inside RGB.
            p.u.push_back(118 + ramp(i, j, 1, 2) % 20);
            p.v.push_back(118 + ramp(i, j, 2, 1) % 20);
        }
    return p;
}

struct PlaneSupply {
    const Planes* planes;
    int format;
};

void supplyPlanes(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    auto* s = static_cast<const PlaneSupply*>(codec->hostData());
    const Planes& p = *s->planes;
    uint32_t chromaLines = s->format == 1 ? 8 : 16;
    for (uint32_t j = 0; j < 16; j++)
        for (uint32_t i = 0; i < 16; i++) {
            uint32_t x = std::min(uint32_t(column) * 16 + i, p.width - 1), y = std::min(uint32_t(row) * 16 + j, p.height - 1);
            block[(j * 16 + i) * 3] = int32_t(p.y[y * p.width + x]);
        }
    for (uint32_t j = 0; j < chromaLines; j++)
        for (uint32_t i = 0; i < 8; i++) {
            uint32_t x = std::min(uint32_t(column) * 8 + i, p.chromaWidth - 1);
            uint32_t y = std::min(uint32_t(row) * chromaLines + j, p.chromaHeight - 1);
            block[(j * 8 + i) * 3 + 1] = int32_t(p.u[y * p.chromaWidth + x]);
            block[(j * 8 + i) * 3 + 2] = int32_t(p.v[y * p.chromaWidth + x]);
        }
}

int32_t encodePlanes(const Planes& planes, int format, const EncodeOptions& coding, std::vector<uint8_t>& file) {
    EncodeOptions options = coding;
    options.internalFormat = format;
    options.pixelFormat = format == 1 ? 63 : 64;  // 12bppYUV420, 16bppYUV422
    PlaneSupply s{&planes, format};
    return encodeWithSupply(planes.width, planes.height, options, supplyPlanes, &s, file);
}

// Our decoder's planes (planar blocks: channel c at 256 c, chroma in the
// raster of its coded size).
struct CollectedPlanes {
    Planes* planes;
    int format;
};

void collectPlanes(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    auto* c = static_cast<CollectedPlanes*>(codec->hostData());
    Planes& p = *c->planes;
    uint32_t chromaLines = c->format == 1 ? 8 : 16;
    for (uint32_t j = 0; j < 16; j++)
        for (uint32_t i = 0; i < 16; i++) {
            uint32_t x = uint32_t(column) * 16 + i, y = uint32_t(row) * 16 + j;
            if (x < p.width && y < p.height)
                p.y[y * p.width + x] = uint32_t(block[j * 16 + i]);
        }
    for (uint32_t j = 0; j < chromaLines; j++)
        for (uint32_t i = 0; i < 8; i++) {
            uint32_t x = uint32_t(column) * 8 + i, y = uint32_t(row) * chromaLines + j;
            if (x < p.chromaWidth && y < p.chromaHeight) {
                p.u[y * p.chromaWidth + x] = uint32_t(block[256 + j * 8 + i]);
                p.v[y * p.chromaWidth + x] = uint32_t(block[512 + j * 8 + i]);
            }
        }
}

bool decodePlanes(const std::vector<uint8_t>& file, int format, Planes& out) {
    JxrContainer* container = JxrContainer::create();
    bool ok = container->readFromMemory(file.data(), int32_t(file.size())) == 0;
    uint32_t offset = container->imageOffset(0), bytes = container->imageByteCount(0);
    int pixelFormat = container->pixelFormat(0);
    JxrContainer::destroy(container);
    if (!ok)
        return false;
    CollectedPlanes c{&out, format};
    JxrCodec* codec = JxrCodec::create();
    codec->setHostData(&c);
    codec->setOutputCallback(collectPlanes);
    codec->setup(pixelFormat, out.width, out.height, false, 255, 255, false);
    ok = codec->decode(file.data() + offset, int32_t(bytes), 0) == 0 && codec->errorCode() == 0;
    JxrCodec::destroy(codec);
    return ok;
}

TEST(JxrSubsampledInput, ThePlanesAreCodedAsTheyAre) {
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    struct Case {
        const char* name;
        int format;
        uint32_t width, height;
        int quantizer, overlap;
        bool frequency;
        uint32_t tiles;
        bool hardTiling;
    } cases[] = {
        {"420", 1, 48, 32, 0, 0, false, 1, true},
        {"422", 2, 48, 32, 0, 0, false, 1, true},
        {"420 of an uneven size in macroblocks", 1, 38, 22, 0, 0, false, 1, true},
        {"422 of an uneven size in macroblocks", 2, 38, 22, 0, 0, false, 1, true},
        {"420 overlapped", 1, 64, 48, 0, 1, false, 1, true},
        {"422 overlapped", 2, 64, 48, 0, 1, false, 1, true},
        {"420 overlapped twice", 1, 64, 48, 0, 2, false, 1, true},
        {"422 overlapped twice", 2, 64, 48, 0, 2, false, 1, true},
        {"422 overlapped twice, frequency order", 2, 64, 48, 0, 2, true, 1, true},
        {"420 in the frequency order", 1, 64, 48, 0, 1, true, 1, true},
        // The reference decoder ignores hard tiling in places: tiled files
        // with overlap are checked with soft tiles.
        {"422 in tiles", 2, 96, 64, 0, 1, false, 2, false},
        {"420 in hard tiles", 1, 96, 64, 0, 0, false, 3, true},
        {"420 quantised", 1, 64, 48, 10, 1, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planes planes = smoothPlanes(c.width, c.height, c.format, 5);
        EncodeOptions coding;
        coding.quantizer = c.quantizer;
        coding.overlap = c.overlap;
        coding.frequency = c.frequency;
        coding.tileColumns = coding.tileRows = int(c.tiles);
        coding.hardTiling = c.hardTiling;
        std::vector<uint8_t> file;
        ASSERT_EQ(encodePlanes(planes, c.format, coding, file), 0);
        Planes ours = planes;
        ASSERT_TRUE(decodePlanes(file, c.format, ours));
        if (!c.quantizer) {
            EXPECT_EQ(ours.y, planes.y);
            EXPECT_EQ(ours.u, planes.u);
            EXPECT_EQ(ours.v, planes.v);
        }
        // The RGB of the codestream: ours and the reference decoder's.
        // 24bppRGB, output colour format RGB.
        std::vector<uint8_t> rgbFile = file;
        redeclareFormat(rgbFile, 0x0D, 7);
        Image mine;
        ASSERT_EQ(decodeWithCodec(rgbFile, mine), 0);
        std::string dir = scratchDirectory("subsampled-input");
        ASSERT_TRUE(writeFile(dir + "/in.jxr", rgbFile));
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i in.jxr -o ref.pnm -c 9 > /dev/null"));
        Image reference;
        ASSERT_TRUE(readPnm(dir + "/ref.pnm", reference));
        ASSERT_EQ(reference.width, c.width);
        ASSERT_EQ(reference.height, c.height);
        EXPECT_EQ(mine.samples, reference.samples);
    }
}

// Chroma of another subsampling than the codestream's is refused, as is
// subsampled chroma from gray or full-resolution YUV; odd sizes too.
TEST(JxrSubsampledInput, InputOfAnotherSubsamplingIsRefused) {
    struct Case {
        int external, internal;
        uint32_t width, height;
        int32_t result;
    } cases[] = {
        {1, 1, 48, 32, 0},
        {2, 2, 48, 32, 0},
        {2, 1, 48, 32, kJxrUnsupported},
        {1, 2, 48, 32, kJxrUnsupported},
        {3, 1, 48, 32, kJxrUnsupported},
        {3, 2, 48, 32, kJxrUnsupported},
        {0, 1, 48, 32, kJxrUnsupported},
        {1, 1, 47, 32, kJxrUnsupported},
        {1, 1, 48, 31, kJxrUnsupported},
        {2, 2, 48, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.external) + " to " + std::to_string(c.internal));
        JxrContainer* container = JxrContainer::create();
        container->beginWrite();
        container->addImage();
        container->setPixelFormat(64);
        container->setImageSize(c.width, c.height);
        container->writeDirectory();
        int32_t length = container->fileLength();
        JxrMargins margins = {};
        JxrCodec* codec = JxrCodec::createForEncoding(c.width, c.height, &margins);
        codec->setInternalColorFormat(c.internal, 3);
        codec->setExternalColorFormat(c.external);
        codec->setOutputBitDepth(1);
        codec->setOverlapMode(1);
        codec->setLossless();
        EXPECT_EQ(codec->encode(container), c.result);
        if (c.result) {
            EXPECT_EQ(container->fileLength(), length);
        }
        JxrCodec::destroy(codec);
        JxrContainer::destroy(container);
    }
}

}  // namespace
}  // namespace tuvo::jxrtest
