// KTF files uploaded into textures of devices that take chosen sets of block
// codecs (a device here records what reaches it): the codec tried first by
// the texture's format wins when the GPU takes it and the file carries it,
// a codec whose levels are all absent is passed over, PVRTC never goes to a
// non-square 2D texture, a file no codec fits is decoded to pixels and the
// texture turns "bgra", a texture keeps its first upload's codec, cube faces
// go to their sides, and the errors come with their ids.
#include "player/stage3d/CompressedTextureUpload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "player/image/TextureBlockDecoder.h"
#include "player/image/tests/KtfFixtures.h"
#include "player/stage3d/gl/tests/RecordingDevice.h"

namespace tuvo {
namespace {

using testing::Bytes;
using testing::Ktf;
using testing::randomBytes;
using testing::RecordingDevice;

constexpr uint32_t kEtc2AndPvrtc = kBlocksEtc2 | kBlocksEtc2Alpha | kBlocksPvrtc | kBlocksPvrtcAlpha;
constexpr uint32_t kDxtAndEtc2 = kBlocksDxt1 | kBlocksDxt5 | kBlocksEtc2 | kBlocksEtc2Alpha;

// A one-level raw block file of w x h carrying the codecs given (empty:
// absent), version 3 when ETC2 is given.
struct BlockFile {
    Bytes dxt, pvrtc, etc1, etc2;
    Bytes bytes;
    BlockFile(int log2Width, int log2Height, bool withDxt, bool withPvrtc, bool withEtc1, int etc2Mode,
              uint32_t format = 3, int faces = 1) {
        // etc2Mode: -1 no ETC2 sub-block (version 2), 0 an absent one, 1 blocks.
        int w = 1 << log2Width, h = 1 << log2Height;
        size_t blocks = size_t(std::max(1, w / 4)) * size_t(std::max(1, h / 4));
        size_t pvrtcBlocks = size_t(std::max(w, 8) / 4) * size_t(std::max(h, 8) / 4);
        if (withDxt)
            dxt = randomBytes(blocks * 8, 1);
        if (withPvrtc)
            pvrtc = randomBytes(pvrtcBlocks * 8, 2);
        if (withEtc1)
            etc1 = randomBytes(blocks * 8, 3);
        if (etc2Mode > 0)
            etc2 = randomBytes(blocks * 8, 4);
        Ktf k;
        k.version = etc2Mode < 0 ? 2 : 3;
        k.format = format;
        k.log2Width = log2Width, k.log2Height = log2Height, k.levels = 1;
        for (int face = 0; face < faces; ++face) {
            k.field(dxt).field(pvrtc).field(etc1);
            if (etc2Mode >= 0)
                k.field(etc2);
        }
        bytes = k.bytes();
    }
};

Stage3DError upload(Context3DDevice& device, Context3DTextureBase* t, const Bytes& file) {
    return uploadCompressedTexture(device, t, file.data(), file.size(), 50);
}

TEST(CompressedTextureUpload, TheGpuGetsTheFirstCodecItTakesThatTheFileCarries) {
    struct Case {
        const char* what;
        uint32_t formats;
        int32_t width, height;
        BlockFile file;
        uint32_t encoding;  // 0: decoded to pixels
    };
    const Case cases[] = {
        {"ETC2 of a version-3 file", kEtc2AndPvrtc, 8, 8, BlockFile(3, 3, true, true, true, 1), kBlocksEtc2},
        {"PVRTC of a version-2 file", kEtc2AndPvrtc, 8, 8, BlockFile(3, 3, true, true, true, -1), kBlocksPvrtc},
        {"no PVRTC for 256 x 128", kEtc2AndPvrtc, 256, 128, BlockFile(8, 7, true, true, true, -1), 0},
        {"ETC2 before DXT1", kDxtAndEtc2, 8, 8, BlockFile(3, 3, true, true, true, 1), kBlocksEtc2},
        {"absent ETC2 levels pass to DXT1", kDxtAndEtc2, 8, 8, BlockFile(3, 3, true, false, true, 0), kBlocksDxt1},
        {"ETC1 never", kDxtAndEtc2, 8, 8, BlockFile(3, 3, false, false, true, 0), 0},
        {"no codecs on the device", 0, 8, 8, BlockFile(3, 3, true, true, true, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDevice device(c.formats);
        Stage3DError e;
        Context3DTextureBase* t = device.createTexture(kResourceTexture, c.width, c.height, kFormatCompressed, false, 0, e);
        ASSERT_TRUE(t);
        ASSERT_FALSE(upload(device, t, c.file.bytes));
        EXPECT_EQ(t->compressedEncodings, c.encoding);
        ASSERT_EQ(device.stores.size(), 1u);
        const RecordingDevice::Store& store = device.stores[0];
        EXPECT_EQ(store.encoding, c.encoding);
        if (c.encoding) {
            EXPECT_EQ(t->format, kFormatCompressed);
            const Bytes& expected = c.encoding == kBlocksEtc2 ? c.file.etc2
                                    : c.encoding == kBlocksPvrtc ? c.file.pvrtc
                                                                 : c.file.dxt;
            EXPECT_EQ(store.bytes, expected);
        } else {
            // Decoded from the first codec present, the texture now "bgra";
            // the stored level is red, green, blue, alpha.
            EXPECT_EQ(t->format, kFormatBgra);
            Bytes bgra(size_t(c.width) * c.height * 4);
            if (!c.file.dxt.empty())
                decodeDxt1Image(c.file.dxt.data(), bgra.data(), c.width, c.height);
            else
                decodePvrtc4Image(c.file.pvrtc.data(), bgra.data(), c.width, c.height, false, c.file.pvrtc.size());
            for (size_t i = 0; i < bgra.size(); i += 4)
                std::swap(bgra[i], bgra[i + 2]);
            if (!c.file.dxt.empty() || !c.file.pvrtc.empty()) {
                EXPECT_EQ(store.bytes, bgra);
            }
        }
    }
}

TEST(CompressedTextureUpload, ATextureKeepsItsFirstCodec) {
    RecordingDevice device(kDxtAndEtc2);
    Stage3DError e;
    Context3DTextureBase* t = device.createTexture(kResourceTexture, 8, 8, kFormatCompressed, false, 0, e);
    // The first file has no ETC2: DXT1. The second one's ETC2 goes unused.
    ASSERT_FALSE(upload(device, t, BlockFile(3, 3, true, false, false, 0).bytes));
    BlockFile second(3, 3, true, false, false, 1);
    ASSERT_FALSE(upload(device, t, second.bytes));
    ASSERT_EQ(device.stores.size(), 2u);
    EXPECT_EQ(device.stores[1].encoding, kBlocksDxt1);
    EXPECT_EQ(device.stores[1].bytes, second.dxt);
    // One without DXT1 blocks uploads nothing.
    ASSERT_FALSE(upload(device, t, BlockFile(3, 3, false, false, false, 1).bytes));
    EXPECT_EQ(device.stores.size(), 2u);
}

TEST(CompressedTextureUpload, CubeFacesGoToTheirSides) {
    RecordingDevice device(kBlocksDxt1);
    Stage3DError e;
    Context3DTextureBase* cube = device.createTexture(kResourceCubeTexture, 8, 8, kFormatCompressed, false, 0, e);
    ASSERT_TRUE(cube);
    BlockFile file(3, 3, true, false, false, -1, 0x80 | 3, 6);
    ASSERT_FALSE(upload(device, cube, file.bytes));
    std::vector<int32_t> sides;
    for (const auto& s : device.stores)
        sides.push_back(s.side);
    EXPECT_EQ(sides, (std::vector<int32_t>{1, 0, 3, 2, 5, 4}));
    EXPECT_TRUE(cube->complete(false));
}

TEST(CompressedTextureUpload, FailuresHaveTheirIds) {
    RecordingDevice device(kDxtAndEtc2);
    Stage3DError e;
    auto texture = [&](ResourceKind kind, int32_t w, int32_t h, int32_t format) {
        return device.createTexture(kind, w, h, format, false, 0, e);
    };
    BlockFile square(3, 3, true, false, false, -1);
    EXPECT_EQ(upload(device, texture(kResourceTexture, 16, 16, kFormatCompressed), square.bytes).id, 3679);
    EXPECT_EQ(upload(device, texture(kResourceTexture, 8, 8, kFormatBgra), square.bytes).id, 3675);
    EXPECT_EQ(upload(device, texture(kResourceTexture, 8, 8, kFormatCompressedAlpha), square.bytes).id, 3675);
    EXPECT_EQ(upload(device, texture(kResourceCubeTexture, 8, 8, kFormatCompressed), square.bytes).id, 3675);
    EXPECT_EQ(upload(device, texture(kResourceCubeTexture, 8, 8, kFormatCompressed),
                     BlockFile(3, 2, true, false, false, -1, 0x83, 6).bytes)
                  .id,
              3678);
    EXPECT_EQ(upload(device, texture(kResourceTexture, 8, 8, kFormatCompressed),
                     BlockFile(3, 3, true, false, false, -1, 0x83, 6).bytes)
                  .id,
              3675);
    // A sub-block one byte short: the DXT1 parse fails, and so does the
    // decode that reaches it.
    Ktf k;
    k.version = 2;
    k.field(randomBytes(31, 1)).field({}).field({});
    EXPECT_EQ(upload(device, texture(kResourceTexture, 8, 8, kFormatCompressed), k.bytes()).id, 3677);
    // A version-0 extended header reads its marker as the format: refused.
    Ktf zero;
    zero.version = 0;
    zero.field(randomBytes(32, 1)).field({}).field({});
    EXPECT_EQ(upload(device, texture(kResourceTexture, 8, 8, kFormatCompressed), zero.bytes()).id, 3677);
    // The header checks.
    size_t length = 0;
    EXPECT_EQ(checkCompressedTextureHeader(square.bytes.data(), 6, 50, length).id, 3669);
    EXPECT_TRUE(checkCompressedTextureHeader(square.bytes.data(), 6, 50, length).range);
    EXPECT_EQ(checkCompressedTextureHeader(square.bytes.data(), square.bytes.size() - 1, 50, length).id, 3669);
    EXPECT_EQ(checkCompressedTextureHeader(square.bytes.data(), square.bytes.size(), 29, length).id, 3677);
    EXPECT_FALSE(checkCompressedTextureHeader(square.bytes.data(), square.bytes.size() + 0, 30, length));
    EXPECT_EQ(length, square.bytes.size());
    BlockFile three(3, 3, true, false, false, 1);
    EXPECT_EQ(checkCompressedTextureHeader(three.bytes.data(), three.bytes.size(), 45, length).id, 3677);
    EXPECT_FALSE(checkCompressedTextureHeader(three.bytes.data(), three.bytes.size(), 46, length));
    Bytes notKtf = square.bytes;
    notKtf[1] = 'X';
    EXPECT_EQ(checkCompressedTextureHeader(notKtf.data(), notKtf.size(), 50, length).id, 3677);
}

TEST(CompressedTextureUpload, SixteenBitPixelsNeedAPackedTextureAndLaxChecks) {
    RecordingDevice device(0);
    Stage3DError e;
    Context3DTextureBase* t = device.createTexture(kResourceTexture, 2, 2, kFormatBgrPacked565, false, 0, e);
    Ktf k;
    k.version = -1;
    k.format = 9;
    k.log2Width = k.log2Height = 1;
    k.field({0x1f, 0x80, 0xff, 0xff, 0xe0, 0x07, 0x00, 0xf8});
    // With the strict checks a 565 texture takes no KTF code.
    EXPECT_EQ(upload(device, t, k.bytes()).id, 3675);
    device.strictTextureChecks = false;
    // The first upload decides for decoding, which makes the texture
    // "bgra": the 565 pixels no longer suit it.
    EXPECT_EQ(upload(device, t, k.bytes()).id, 3675);
    // A 565 texture that already has pixels keeps its format.
    Context3DTextureBase* stored = device.createTexture(kResourceTexture, 2, 2, kFormatBgrPacked565, false, 0, e);
    const uint8_t zeros[8] = {};
    ASSERT_FALSE(device.uploadTextureLevel(stored, 0, 0, zeros, 4, kFormatBgrPacked565));
    ASSERT_FALSE(upload(device, stored, k.bytes()));
    // Stored as red, green, blue, alpha.
    EXPECT_EQ(device.stores.back().bytes, (Bytes{0x84, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0x00,
                                                 0xff, 0xff, 0x00, 0x00, 0xff}));
}

TEST(CompressedTextureUpload, TheNullDeviceDecodesToPixels) {
    std::unique_ptr<Context3DDevice> device = createNullContext3DDevice();
    Stage3DError e;
    Context3DTextureBase* t = device->createTexture(kResourceTexture, 8, 8, kFormatCompressed, false, 0, e);
    ASSERT_FALSE(upload(*device, t, BlockFile(3, 3, true, true, true, 1).bytes));
    EXPECT_EQ(t->compressedEncodings, 0u);
    EXPECT_EQ(t->format, kFormatBgra);
    EXPECT_TRUE(t->complete(false));
}

// The KTF format codes each texture format takes under the strict checks.
TEST(CompressedTextureUpload, EachFormatTakesItsKtfCodes) {
    for (int32_t format = 1; format <= 15; ++format)
        for (uint32_t code = 0; code <= 13; ++code) {
            bool want = ((format == kFormatBgra || format == kFormatBgraSrgb) && code <= 1) ||
                        ((format == kFormatCompressed || format == kFormatCompressedSrgb) &&
                         (code == 2 || code == 3 || code == 12)) ||
                        ((format == kFormatCompressedAlpha || format == kFormatCompressedAlphaSrgb) &&
                         (code == 4 || code == 5 || code == 13));
            EXPECT_EQ(textureAcceptsKtfFormat(format, code), want) << format << " " << code;
        }
}

}  // namespace
}  // namespace tuvo
