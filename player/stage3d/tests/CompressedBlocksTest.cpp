// The software block decoders against Mesa's: random ETC2 RGB and ETC2 RGBA
// blocks (and DXT1 and DXT5 where the GL context takes S3TC) are uploaded as
// they are to the OpenGL ES device, drawn sampled nearest and read back; the
// pixels must equal what the software decoder makes of the same blocks.
// Random bytes reach every ETC2 mode (individual, differential, T, H and
// planar) and every EAC table and multiplier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "player/image/EtcBlockDecoder.h"
#include "player/image/TextureBlockDecoder.h"
#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"

namespace tuvo {
namespace {

using testing::KgalAssembler;

// The texture covers the 32 x 32 back buffer, each texel 2 x 2 pixels:
// every pixel centre lies a quarter texel from a texel's edge, so nearest
// sampling reads exactly one texel.
constexpr int32_t kBuffer = 32, kTexture = 16;

struct Codec {
    const char* name;
    uint32_t encoding;
    int32_t format;
    size_t blockBytes;
    void (*decode)(const uint8_t*, uint8_t*, int32_t, int32_t);
    // The published S3TC rules give the interpolated colours and alphas as
    // fractions and leave their rounding to the decoder: Mesa's and ours
    // may be two steps apart there. ETC2 fixes every value: exact.
    int tolerance;
};
void PrintTo(const Codec& codec, std::ostream* os) { *os << codec.name; }

void etc2(const uint8_t* b, uint8_t* o, int32_t w, int32_t h) { decodeEtc2Image(b, o, w, h, false); }
void etc2Alpha(const uint8_t* b, uint8_t* o, int32_t w, int32_t h) { decodeEtc2Image(b, o, w, h, true); }

class CompressedBlocks : public ::testing::TestWithParam<Codec> {};

TEST_P(CompressedBlocks, DecodeAsTheGpuDriverDoes) {
    const Codec& codec = GetParam();
    std::unique_ptr<Context3DDevice> device = createGLContext3DDevice(-1);
    if (!device)
        GTEST_SKIP() << "no EGL context";
    if (!(device->compressedTextureSupport() & codec.encoding))
        GTEST_SKIP() << "the GL context takes no " << codec.name;
    ASSERT_TRUE(device->configureBackBuffer(kBuffer, kBuffer, 0, false));
    Stage3DError e;
    Context3DTextureBase* t = device->createTexture(kResourceTexture, kTexture, kTexture, codec.format, false, 0, e);
    ASSERT_TRUE(t);
    size_t blockCount = size_t(kTexture / 4) * (kTexture / 4);
    std::vector<uint8_t> blocks(blockCount * codec.blockBytes);
    for (int round = 0; round < 8; ++round) {
        std::mt19937 random(uint32_t(1229 + round));
        for (uint8_t& b : blocks)
            b = uint8_t(random());
        ASSERT_FALSE(device->uploadCompressedLevel(t, 0, 0, codec.encoding, blocks.data(), blocks.size()));

        KgalAssembler v(kKgalVertex), f(kKgalFragment);
        v.op(kKgalMov, "op", "va0").op(kKgalMov, "v0", "va1");
        // The sampler declares the compressed read mode (1, or 2 with alpha).
        uint8_t readMode = codec.format == kFormatCompressedAlpha ? 2 : 1;
        f.tex("ft0", "v0", KgalAssembler::sampler(0, 0, 0, 0, 0, 0, 0, readMode)).op(kKgalMov, "oc", "ft0");
        Context3DProgram* p = device->createProgram(e);
        KgalErrorContext kgal;
        ASSERT_FALSE(device->uploadProgram(p, v.bytes().data(), v.bytes().size(), f.bytes().data(), f.bytes().size(),
                                           kgal));
        device->state().program = p->id;
        // x, y, z, w, u, v; v grows downwards.
        const float vertices[] = {-1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, -1, -1, 0, 1, 0, 1, 1, -1, 0, 1, 1, 1};
        Context3DVertexBuffer* vb = device->createVertexBuffer(4, 6, 0, e);
        device->uploadVertices(vb, reinterpret_cast<const uint8_t*>(vertices), 0, 4);
        device->setVertexBufferAt(0, vb->id, 0, 64);
        device->setVertexBufferAt(1, vb->id, 4, 32);
        const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
        Context3DIndexBuffer* ib = device->createIndexBuffer(6, e);
        device->uploadIndices(ib, reinterpret_cast<const uint8_t*>(indices), 0, 6);
        device->setTextureAt(0, t->id);
        device->clear(0, 0, 0, 0, 1, 0, kClearAll);
        ASSERT_FALSE(device->drawTriangles(ib, 0, -1));
        std::vector<uint8_t> frame(size_t(kBuffer) * kBuffer * 4);
        ASSERT_TRUE(device->readBackBuffer(frame.data(), kBuffer, kBuffer, kBuffer * 4));

        std::vector<uint8_t> decoded(size_t(kTexture) * kTexture * 4);
        codec.decode(blocks.data(), decoded.data(), kTexture, kTexture);
        int wrong = 0;
        for (int32_t y = 0; y < kBuffer; ++y)
            for (int32_t x = 0; x < kBuffer; ++x)
                for (int c = 0; c < 4; ++c) {
                    int got = frame[(size_t(y) * kBuffer + x) * 4 + c];
                    int want = decoded[(size_t(y / 2) * kTexture + x / 2) * 4 + c];
                    if (std::abs(got - want) > codec.tolerance && wrong++ < 8)
                        ADD_FAILURE() << "round " << round << " texel " << x / 2 << "," << y / 2 << " channel " << c
                                      << ": driver " << got << ", ours " << want;
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressedBlocks,
                         ::testing::Values(Codec{"Etc2", kBlocksEtc2, kFormatCompressed, 8, etc2, 0},
                                           Codec{"Etc2Alpha", kBlocksEtc2Alpha, kFormatCompressedAlpha, 16, etc2Alpha, 0},
                                           Codec{"Dxt1", kBlocksDxt1, kFormatCompressed, 8, decodeDxt1Image, 2},
                                           Codec{"Dxt5", kBlocksDxt5, kFormatCompressedAlpha, 16, decodeDxt5Image, 2}),
                         [](const ::testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
