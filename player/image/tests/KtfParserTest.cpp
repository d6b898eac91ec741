// KTF files made here byte by byte: the header rules (sizes, level counts,
// versions and API versions, lengths that run past the end) refuse what
// they should, each parse mode takes its own codec's blocks out of a level
// that carries all four, the decode modes give what the block decoders make
// of the same blocks, and mutated files never read outside their data (the
// data lies in a buffer of its exact size, for the address sanitizer).
// Coded DXT, PVRTC, ETC1 and ETC2 sub-blocks and JPEG XR levels come from
// the LZMA library's encoder and the JPEG XR reference encoder.
#include "player/image/KtfParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/base/BackgroundThreadPool.h"
#include "player/image/EtcBlockDecoder.h"
#include "player/image/KtfCodedParts.h"
#include "player/image/TextureBlockDecoder.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/image/tests/KtfCodedFixtures.h"
#include "player/image/tests/KtfFixtures.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

using testing::Bytes;
using testing::Ktf;
using testing::randomBytes;

// Parses a copy held in a buffer of its exact size.
bool parses(const Bytes& file, uint32_t mode, int32_t api = 50, bool strict = true,
            std::unique_ptr<KtfParser>* keep = nullptr, std::unique_ptr<uint8_t[]>* data = nullptr) {
    auto copy = std::make_unique<uint8_t[]>(file.size());
    std::memcpy(copy.get(), file.data(), file.size());
    auto parser = std::make_unique<KtfParser>(copy.get(), file.size(), api, strict);
    bool ok = parser->parse(mode);
    if (keep) {
        *keep = std::move(parser);
        *data = std::move(copy);
    }
    return ok;
}

uint32_t word(const uint8_t* p, int i) {
    return uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
}

// An 8 x 8 raw block file of two levels (8 x 8 and 4 x 4) carrying all four
// codecs in each, from version 3.
struct FourCodecs {
    Bytes dxt[2], pvrtc[2], etc1[2], etc2[2];
    Ktf file;
    explicit FourCodecs(bool alpha = false) {
        file.version = 3;
        file.format = alpha ? 5 : 3;
        file.levels = 2;
        size_t block = alpha ? 16 : 8;
        for (int level = 0; level < 2; ++level) {
            size_t blocks = level == 0 ? 4 : 1;
            dxt[level] = randomBytes(blocks * block, 10u + level);
            pvrtc[level] = randomBytes(2 * 2 * 8, 20u + level);  // PVRTC levels have 2 x 2 blocks at least
            etc1[level] = randomBytes(blocks * block, 30u + level);
            etc2[level] = randomBytes(blocks * block, 40u + level);
            file.field(dxt[level]).field(pvrtc[level]).field(etc1[level]).field(etc2[level]);
        }
    }
};

TEST(KtfParser, HeadersAreCheckedAsTheFormatSays) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t mode;
        int32_t api;
        bool accepted;
    };
    // Every level absent: one length field per raw sub-block; coded lossy
    // blocks (code 12) have 2 + 3 + 3 + 4 parts of their own.
    auto empty = [](Ktf k) {
        int fields = k.format == 12 ? 12 : k.version >= 3 ? 4 : 3;
        for (int level = 0; level < k.levels; ++level)
            for (int f = 0; f < fields; ++f)
                k.field({});
        return k.bytes();
    };
    Ktf plain;
    plain.version = -1;
    Ktf extended;
    extended.version = 2;
    Ktf three;
    three.version = 3;
    auto with = [](Ktf k, int l2w, int l2h, int levels, uint32_t format = 3) {
        k.log2Width = l2w, k.log2Height = l2h, k.levels = levels, k.format = format;
        return k;
    };
    Bytes seven = {'K', 'T', 'F', 0, 0, 0, 0};
    Bytes notKtf = empty(plain);
    notKtf[0] = 'X';
    std::vector<Case> cases = {
        {"seven bytes", seven, 4, 50, false},
        {"no signature", notKtf, 4, 50, false},
        {"short header", empty(plain), 4, 50, true},
        {"extended header, API 29", empty(extended), 4, 29, false},
        {"extended header, API 30", empty(extended), 4, 30, true},
        {"version 3, API 45", empty(three), 4, 45, false},
        {"version 3, API 46", empty(three), 4, 46, true},
        {"level count 0", empty(with(plain, 3, 3, 0)), 4, 50, false},
        {"level count 14", empty(with(plain, 12, 12, 14)), 4, 50, false},
        {"level count 5 for 8 x 8", empty(with(plain, 3, 3, 5)), 4, 50, false},
        {"log2 width 13", empty(with(plain, 13, 0, 1)), 4, 50, false},
        {"4096 x 1 blocks, one level", empty(with(plain, 12, 0, 1)), 4, 50, false},
        {"4096 x 1 blocks, two levels", empty(with(plain, 12, 0, 2)), 4, 50, true},
        {"4096 x 1 blocks, thirteen levels", empty(with(plain, 12, 0, 13)), 4, 50, true},
        {"code 12, version 2", empty(with(extended, 3, 3, 1, 12)), 4, 50, false},
        {"code 12, version 3", empty(with(three, 3, 3, 1, 12)), 4, 50, true},
        {"code 14, version 3", empty(with(three, 3, 3, 1, 14)), 4, 50, false},
        {"ETC2 blocks of version 2", empty(extended), 3, 50, false},
        {"ETC2 blocks of version 3", empty(three), 3, 50, true},
        {"a level missing", Ktf(plain).field({}).field({}).bytes(), 4, 50, false},
    };
    // The header's length beyond the file.
    Bytes longer = empty(plain);
    longer[5] += 1;
    cases.push_back({"payload length past the end", longer, 4, 50, false});
    // A level's length field past the end.
    Ktf pastEnd = plain;
    pastEnd.field({}).field({});
    Bytes runsOver = pastEnd.bytes();
    runsOver.insert(runsOver.end(), {0, 0, 9, 1, 2, 3});
    runsOver[5] = uint8_t(runsOver.size() - 6);
    cases.push_back({"a sub-block past the end", runsOver, 4, 50, false});
    for (const Case& c : cases)
        EXPECT_EQ(parses(c.file, c.mode, c.api), c.accepted) << c.what;
    // The formats with alpha in raw blocks need the strict texture checks.
    Ktf alpha = plain;
    alpha.format = 5;
    EXPECT_TRUE(parses(empty(alpha), 4, 50, true));
    EXPECT_FALSE(parses(empty(alpha), 4, 50, false));
}

TEST(KtfParser, EachModeTakesItsOwnCodec) {
    FourCodecs four;
    Bytes file = four.file.bytes();
    const Bytes* wanted[4] = {four.dxt, four.pvrtc, four.etc1, four.etc2};
    const uint32_t types[4] = {kKtfPixelsDxt1, kKtfPixelsPvrtc, kKtfPixelsEtc1, kKtfPixelsEtc2};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::unique_ptr<KtfParser> parser;
        std::unique_ptr<uint8_t[]> data;
        ASSERT_TRUE(parses(file, mode, 50, true, &parser, &data));
        const uint8_t* header = parser->output();
        EXPECT_EQ(word(header, 0), 52u);
        EXPECT_EQ(word(header, 1), 8u);
        EXPECT_EQ(word(header, 2), 8u);
        EXPECT_EQ(word(header, 3), 1u);
        EXPECT_EQ(word(header, 4) & 0xFF, types[mode]);
        EXPECT_TRUE(word(header, 4) & kKtfFlagMipmaps);
        EXPECT_EQ(word(header, 5), parser->outputSize() - 52);
        EXPECT_EQ(std::memcmp(header + 44, "PVR!", 4), 0);
        for (int level = 0; level < 2; ++level) {
            const Bytes& blocks = wanted[mode][level];
            ASSERT_EQ(parser->levelSize(level), blocks.size());
            EXPECT_EQ(Bytes(parser->levelData(level, 0), parser->levelData(level, 0) + blocks.size()), blocks);
            EXPECT_FALSE(parser->levelEmpty(level));
        }
        EXPECT_EQ(parser->levelData(2, 0), nullptr);
    }
    // The decode modes: the first codec (DXT), then each named one.
    using Decode = void (*)(const Bytes&, uint8_t*, int32_t);
    const std::pair<uint32_t, Decode> decodes[] = {
        {kKtfDecoded, [](const Bytes& b, uint8_t* o, int32_t s) { decodeDxt1Image(b.data(), o, s, s); }},
        {kKtfDecodedDxt, [](const Bytes& b, uint8_t* o, int32_t s) { decodeDxt1Image(b.data(), o, s, s); }},
        {kKtfDecodedPvrtc,
         [](const Bytes& b, uint8_t* o, int32_t s) { decodePvrtc4Image(b.data(), o, s, s, false, b.size()); }},
        {kKtfDecodedEtc1,
         [](const Bytes& b, uint8_t* o, int32_t s) { decodeEtc1Image(b.data(), o, s, s, Etc1Target::Pixels); }},
    };
    for (const auto& [mode, decode] : decodes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::unique_ptr<KtfParser> parser;
        std::unique_ptr<uint8_t[]> data;
        ASSERT_TRUE(parses(file, mode, 50, true, &parser, &data));
        EXPECT_EQ(parser->pixelType(), kKtfPixelsBgra);
        const Bytes* source = mode == kKtfDecodedPvrtc ? four.pvrtc : mode == kKtfDecodedEtc1 ? four.etc1 : four.dxt;
        for (int level = 0; level < 2; ++level) {
            int32_t side = 8 >> level;
            Bytes expected(size_t(side) * side * 4);
            decode(source[level], expected.data(), side);
            ASSERT_EQ(parser->levelSize(level), expected.size());
            EXPECT_EQ(Bytes(parser->levelData(level, 0), parser->levelData(level, 0) + expected.size()), expected);
        }
    }
}

TEST(KtfParser, AbsentBlocksLeaveEmptyLevelsAndTheDecodeTakesTheNextCodec) {
    Ktf k;
    k.version = -1;
    k.levels = 2;
    Bytes pvrtc0 = randomBytes(32, 1), pvrtc1 = randomBytes(32, 2), dxt0 = randomBytes(32, 3);
    // Level 0 has DXT1 and PVRTC, level 1 PVRTC only.
    k.field(dxt0).field(pvrtc0).field({}).field({}).field(pvrtc1).field({});
    Bytes file = k.bytes();
    std::unique_ptr<KtfParser> parser;
    std::unique_ptr<uint8_t[]> data;
    ASSERT_TRUE(parses(file, kKtfDxtBlocks, 50, true, &parser, &data));
    EXPECT_FALSE(parser->levelEmpty(0));
    EXPECT_TRUE(parser->levelEmpty(1));
    EXPECT_TRUE(parser->anyLevelPresent());
    EXPECT_EQ(Bytes(parser->levelData(1, 0), parser->levelData(1, 0) + 8), Bytes(8, 0));
    ASSERT_TRUE(parses(file, kKtfEtc1Blocks, 50, true, &parser, &data));
    EXPECT_FALSE(parser->anyLevelPresent());
    ASSERT_TRUE(parses(file, kKtfDecoded, 50, true, &parser, &data));
    Bytes expected(4 * 4 * 4);
    decodePvrtc4Image(pvrtc1.data(), expected.data(), 4, 4, false, pvrtc1.size());
    EXPECT_EQ(Bytes(parser->levelData(1, 0), parser->levelData(1, 0) + expected.size()), expected);
}

TEST(KtfParser, RawSubBlocksMustHaveTheirExactLength) {
    Ktf k;
    k.version = 3;
    // A DXT1 sub-block one byte short, then good PVRTC, ETC1 and ETC2 ones.
    k.field(randomBytes(31, 1)).field(randomBytes(32, 2)).field(randomBytes(32, 3)).field(randomBytes(32, 4));
    Bytes file = k.bytes();
    EXPECT_FALSE(parses(file, kKtfDxtBlocks));
    EXPECT_FALSE(parses(file, kKtfDecoded));
    EXPECT_FALSE(parses(file, kKtfDecodedDxt));
    EXPECT_TRUE(parses(file, kKtfPvrtcBlocks));
    EXPECT_TRUE(parses(file, kKtfEtc1Blocks));
    EXPECT_TRUE(parses(file, kKtfEtc2Blocks));
    EXPECT_TRUE(parses(file, kKtfDecodedEtc1));
}

TEST(KtfParser, AlphaFormatsAndSixteenBitPixels) {
    // ETC1 colour then ETC1 alpha: the decode takes the alpha from the
    // second image's green; ETC2 RGBA decodes with its EAC alpha.
    FourCodecs four(true);
    Bytes file = four.file.bytes();
    std::unique_ptr<KtfParser> parser;
    std::unique_ptr<uint8_t[]> data;
    ASSERT_TRUE(parses(file, kKtfDecodedEtc1, 50, true, &parser, &data));
    Bytes expected(8 * 8 * 4);
    decodeEtc1Image(four.etc1[0].data(), expected.data(), 8, 8, Etc1Target::Pixels);
    decodeEtc1Image(four.etc1[0].data() + 32, expected.data(), 8, 8, Etc1Target::AlphaOnly);
    EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + expected.size()), expected);
    ASSERT_TRUE(parses(file, kKtfEtc2Blocks, 50, true, &parser, &data));
    EXPECT_EQ(parser->pixelType(), kKtfPixelsEtc2Alpha);
    EXPECT_EQ(parser->levelSize(0), 64u);
    ASSERT_TRUE(parses(file, kKtfDxtBlocks, 50, true, &parser, &data));
    EXPECT_EQ(parser->pixelType(), kKtfPixelsDxt5);
    EXPECT_EQ(word(parser->output(), 6), 8u);

    // A 565 cube map of raw pixels: six faces, face after face.
    Ktf cube;
    cube.version = -1;
    cube.format = 0x80 | 9;
    cube.log2Width = cube.log2Height = 1;
    cube.levels = 2;
    std::vector<Bytes> faces;
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level) {
            faces.push_back(randomBytes(level == 0 ? 8 : 2, uint32_t(100 + face * 2 + level)));
            cube.field(faces.back());
        }
    ASSERT_TRUE(parses(cube.bytes(), kKtfDecoded, 50, true, &parser, &data));
    EXPECT_EQ(parser->pixelType(), kKtfPixels565);
    EXPECT_TRUE(parser->flags() & kKtfFlagCube);
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level) {
            const Bytes& want = faces[size_t(face * 2 + level)];
            EXPECT_EQ(Bytes(parser->levelData(level, face), parser->levelData(level, face) + want.size()), want);
        }
    // Raw 16-bit pixels of the wrong length refuse the file.
    Ktf wrong = cube;
    wrong.format = 9;
    wrong.body.clear();
    wrong.field(randomBytes(7, 1)).field(randomBytes(2, 2));
    EXPECT_FALSE(parses(wrong.bytes(), kKtfDecoded));
}

TEST(KtfParser, MutatedFilesAreReadWithinTheirData) {
    std::vector<Bytes> seeds = {FourCodecs().file.bytes(), FourCodecs(true).file.bytes()};
    std::mt19937 random(77);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes file = seeds[size_t(round) % seeds.size()];
        int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 3) {
            case 0: file[random() % file.size()] = uint8_t(random()); break;
            case 1: file.resize(random() % (file.size() + 1)); break;
            default: file.insert(file.begin() + long(random() % (file.size() + 1)), uint8_t(random())); break;
            }
            if (file.empty())
                file.push_back('K');
        }
        for (uint32_t mode = 0; mode <= kKtfDecodedEtc1; ++mode)
            accepted += parses(file, mode) ? 1 : 0;
    }
    // Some survive (edits inside block data), most do not.
    EXPECT_GT(accepted, 0);
}


// Coded DXT sub-blocks and JPEG XR levels, made here from known blocks and
// pixels: the index planes packed by the LZMA library, the endpoints and
// pixels encoded losslessly by the JPEG XR reference encoder. A parse gives
// back exactly the blocks the parts were made from, and the decode what the
// block decoder makes of them.
namespace coded = testing::coded;

TEST(KtfParser, CodedDxtSubBlocksGiveBackTheirBlocks) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const size_t bw = 4, bh = 2;  // 16 x 8
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "DXT5" : "DXT1");
        size_t blockBytes = alpha ? 16 : 8, colourAt = alpha ? 8 : 0;
        Bytes blocks = randomBytes(bw * bh * blockBytes, alpha ? 7u : 8u);
        Ktf k;
        k.version = -1;
        k.format = alpha ? 4 : 2;
        k.log2Width = 4, k.log2Height = 3;
        if (alpha) {
            Bytes grey(bw * 2 * bh);
            for (size_t i = 0; i < bw * bh; ++i) {
                grey[i] = blocks[i * 16];
                grey[bw * bh + i] = blocks[i * 16 + 1];
            }
            Bytes greyFile;
            ASSERT_TRUE(test::jxrReferenceEncode("ktf-grey", int32_t(bw), int32_t(2 * bh), test::JxrSamples::Gray,
                                                 grey, "-c 2 -q 1", greyFile));
            k.field(coded::lzmaPlane(coded::bytesOfEachBlock(blocks, 16, 2, 6))).field(greyFile);
        }
        Bytes colourFile;
        ASSERT_TRUE(test::jxrReferenceEncode("ktf-565", int32_t(bw), int32_t(2 * bh), test::JxrSamples::Rgb,
                                             coded::endpointImage(blocks, blockBytes, colourAt, bw, bh),
                                             "-c 30 -q 1", colourFile));
        k.field(coded::lzmaPlane(coded::bytesOfEachBlock(blocks, blockBytes, colourAt + 4, 4))).field(colourFile);
        // No PVRTC or ETC1: three empty parts each.
        for (int part = 0; part < 6; ++part)
            k.field({});
        std::unique_ptr<KtfParser> parser;
        std::unique_ptr<uint8_t[]> data;
        ASSERT_TRUE(parses(k.bytes(), kKtfDxtBlocks, 50, true, &parser, &data));
        EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + blocks.size()), blocks);
        ASSERT_TRUE(parses(k.bytes(), kKtfDecoded, 50, true, &parser, &data));
        Bytes expected(16 * 8 * 4);
        (alpha ? decodeDxt5Image : decodeDxt1Image)(blocks.data(), expected.data(), 16, 8);
        EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + expected.size()), expected);
        // A damaged LZMA plane refuses the file.
        Bytes damaged = k.bytes();
        damaged[18] ^= 0xFF;  // the first byte of the first plane's LZMA data
        EXPECT_FALSE(parses(damaged, kKtfDxtBlocks));
    }
}

TEST(KtfParser, CodedPvrtcAndEtc1SubBlocksGiveBackTheirBlocks) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const size_t bw = 4, bh = 2;  // 16 x 8: PVRTC 4 x 2 blocks too
    // PVRTC: opaque colours (the file has no alpha), random flags otherwise.
    Bytes pvrtc = randomBytes(bw * bh * 8, 11);
    Bytes flags(bw * bh), pvrtcColours(bw * 2 * bh * 3);
    for (uint32_t y = 0; y < bh; ++y)
        for (uint32_t x = 0; x < bw; ++x) {
            uint8_t* b = pvrtc.data() + 8 * pvrtcBlockNumber(bw, bh, x, y);
            b[5] |= 0x80, b[7] |= 0x80;
            flags[y * bw + x] = uint8_t((b[4] & 1) | (b[5] >> 7) << 1 | (b[7] >> 7) << 2);
            uint32_t a = uint32_t(b[4] | b[5] << 8), c = uint32_t(b[6] | b[7] << 8);
            uint8_t* pa = pvrtcColours.data() + (y * bw + x) * 3;
            uint8_t* pc = pvrtcColours.data() + ((y + bh) * bw + x) * 3;
            pa[0] = coded::expand5((a >> 10) & 31), pa[1] = coded::expand5((a >> 5) & 31),
            pa[2] = coded::expand5(a & 0x1e);
            pc[0] = coded::expand5((c >> 10) & 31), pc[1] = coded::expand5((c >> 5) & 31),
            pc[2] = coded::expand5(c & 31);
        }
    Bytes pvrtcFile;
    ASSERT_TRUE(test::jxrReferenceEncode("ktf-555p", int32_t(bw), int32_t(2 * bh), test::JxrSamples::Rgb, pvrtcColours,
                                         "-c 29 -q 1", pvrtcFile));
    // ETC1: both modes; differential second colours inside 0..31.
    Bytes etc1 = randomBytes(bw * bh * 8, 12);
    Bytes etc1Colours(bw * 2 * bh * 3);
    for (size_t i = 0; i < bw * bh; ++i) {
        uint8_t* b = etc1.data() + 8 * i;
        bool differential = b[3] & 2;
        uint8_t* first = etc1Colours.data() + i * 3;
        uint8_t* second = etc1Colours.data() + (bw * bh + i) * 3;
        for (int c = 0; c < 3; ++c) {
            if (differential) {
                int32_t base = b[c] >> 3, delta = int32_t(b[c] & 7) - ((b[c] & 4) ? 8 : 0);
                if (base + delta < 0 || base + delta > 31)
                    b[c] &= 0xF8, delta = 0;
                first[c] = coded::expand5(uint32_t(base)), second[c] = coded::expand5(uint32_t(base + delta));
            } else {
                first[c] = coded::expand5(uint32_t(b[c] >> 4) << 1), second[c] = coded::expand5(uint32_t(b[c] & 15) << 1);
            }
        }
    }
    Bytes etc1File;
    ASSERT_TRUE(test::jxrReferenceEncode("ktf-555e", int32_t(bw), int32_t(2 * bh), test::JxrSamples::Rgb, etc1Colours,
                                         "-c 29 -q 1", etc1File));
    Ktf k;
    k.version = -1;
    k.format = 2;
    k.log2Width = 4, k.log2Height = 3;
    k.field({}).field({});  // no DXT1
    k.field(coded::lzmaPlane(flags)).field(coded::lzmaPlane(coded::bytesOfEachBlock(pvrtc, 8, 0, 4))).field(pvrtcFile);
    k.field(coded::lzmaPlane(coded::bytesOfEachBlock(etc1, 8, 3, 1)))
        .field(coded::lzmaPlane(coded::bytesOfEachBlock(etc1, 8, 4, 4)))
        .field(etc1File);
    std::unique_ptr<KtfParser> parser;
    std::unique_ptr<uint8_t[]> data;
    ASSERT_TRUE(parses(k.bytes(), kKtfPvrtcBlocks, 50, true, &parser, &data));
    EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + pvrtc.size()), pvrtc);
    ASSERT_TRUE(parses(k.bytes(), kKtfEtc1Blocks, 50, true, &parser, &data));
    EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + etc1.size()), etc1);
    // The decode takes the first codec present: PVRTC.
    ASSERT_TRUE(parses(k.bytes(), kKtfDecoded, 50, true, &parser, &data));
    Bytes expected(16 * 8 * 4);
    decodePvrtc4Image(pvrtc.data(), expected.data(), 16, 8, false, pvrtc.size());
    EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + expected.size()), expected);
}

namespace etc2 = testing::etc2;

// Coded ETC2 sub-blocks of 64 x 32 textures whose blocks take every mode
// (individual, differential, T, H, planar), with and without EAC alpha.
// The exact coding gives back the very blocks; the lossy one blocks that
// decode to the same pixels (only the bits no mode reads may differ), and
// the decode mode what the ETC2 decoder makes of the blocks.
TEST(KtfParser, CodedEtc2SubBlocksGiveBackTheirBlocks) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const size_t bw = 16, bh = 8;
    struct Case {
        uint32_t format;
        bool alpha, lossy;
    } cases[] = {{2, false, false}, {4, true, false}, {10, true, false}, {12, false, true}, {13, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Bytes blocks = etc2::blocksOfEveryMode(bw, bh, c.alpha, 50u + c.format);
        Ktf k;
        k.version = 3;
        k.format = c.format;
        k.log2Width = 6, k.log2Height = 5;
        // No DXT, PVRTC or ETC1 blocks: their parts are empty.
        int before = (c.alpha ? 4 : 2) + 3 + 3;
        for (int part = 0; part < before; ++part)
            k.field({});
        ASSERT_TRUE(etc2::code(blocks, bw, bh, c.alpha, c.lossy, k));
        std::unique_ptr<KtfParser> parser;
        std::unique_ptr<uint8_t[]> data;
        ASSERT_TRUE(parses(k.bytes(), kKtfEtc2Blocks, 50, true, &parser, &data));
        EXPECT_EQ(parser->pixelType(), c.alpha ? kKtfPixelsEtc2Alpha : kKtfPixelsEtc2);
        Bytes parsed(parser->levelData(0, 0), parser->levelData(0, 0) + blocks.size());
        Bytes expected(64 * 32 * 4), got(64 * 32 * 4);
        decodeEtc2Image(blocks.data(), expected.data(), 64, 32, c.alpha);
        decodeEtc2Image(parsed.data(), got.data(), 64, 32, c.alpha);
        EXPECT_EQ(got, expected);
        if (!c.lossy) {
            EXPECT_EQ(parsed, blocks);
        }
        for (size_t i = 0; i < bw * bh; ++i)
            EXPECT_EQ(etc2::modeOf(parsed.data() + i * blocks.size() / (bw * bh) + (c.alpha ? 8 : 0)),
                      etc2::modeOf(blocks.data() + i * blocks.size() / (bw * bh) + (c.alpha ? 8 : 0)))
                << "block " << i;
        // The lossy blocks are followed by the level's reserved bytes.
        EXPECT_EQ(parser->levelSize(0), blocks.size() + (c.lossy ? bw * bh / 4 : 0));
        ASSERT_TRUE(parses(k.bytes(), kKtfDecoded, 50, true, &parser, &data));
        if (c.format == 10)
            convertYCoCgToRgb(expected.data(), expected.data(), 64, 32);
        EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + expected.size()), expected);
        // Other codecs' modes find no blocks there.
        ASSERT_TRUE(parses(k.bytes(), kKtfDxtBlocks, 50, true, &parser, &data));
        EXPECT_TRUE(parser->levelEmpty(0));
        if (c.format != 2)
            continue;
        // A colour image of another pixel format refuses the file.
        Ktf wrong = k;
        wrong.body.clear();
        for (int part = 0; part < before; ++part)
            wrong.field({});
        ASSERT_TRUE(etc2::code(blocks, bw, bh, c.alpha, c.lossy, wrong, "-c 30 -q 1"));
        EXPECT_FALSE(parses(wrong.bytes(), kKtfEtc2Blocks));
    }
}

TEST(KtfParser, JpegXrLevelsDecodeToPixels) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    Bytes rgb = randomBytes(8 * 4 * 3, 9);
    Bytes file;
    ASSERT_TRUE(test::jxrReferenceEncode("ktf-rgb", 8, 4, test::JxrSamples::Rgb, rgb, "-c 0 -q 1", file));
    Ktf k;
    k.version = -1;
    k.format = 0;
    k.log2Width = 3, k.log2Height = 2;
    k.field(file);
    std::unique_ptr<KtfParser> parser;
    std::unique_ptr<uint8_t[]> data;
    ASSERT_TRUE(parses(k.bytes(), kKtfDecoded, 50, true, &parser, &data));
    EXPECT_EQ(parser->pixelType(), kKtfPixelsBgra);
    Bytes expected;
    for (size_t i = 0; i < rgb.size(); i += 3)
        expected.insert(expected.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
    EXPECT_EQ(Bytes(parser->levelData(0, 0), parser->levelData(0, 0) + expected.size()), expected);
    // A larger image than the level refuses the file; a 565 one is no RGB
    // image.
    Ktf small = k;
    small.log2Width = 2;
    small.body.clear();
    small.field(file);
    EXPECT_FALSE(parses(small.bytes(), kKtfDecoded));
    Bytes other;
    ASSERT_TRUE(test::jxrReferenceEncode("ktf-rgb565", 8, 4, test::JxrSamples::Rgb, rgb, "-c 30 -q 1", other));
    Ktf wrongFormat = k;
    wrongFormat.body.clear();
    wrongFormat.field(other);
    EXPECT_FALSE(parses(wrongFormat.bytes(), kKtfDecoded));
}

// A level stored as a JPEG XR image cut into four tile rows: with a pool
// the rows after the first are decoded on idle threads, each by a codec of
// its own, and the samples and the parsed level are those of one thread's
// decode (the reference decoder's pixels).
TEST(KtfParser, TileRowsOfAJpegXrLevelDecodeOnBackgroundThreads) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const int32_t w = 32, h = 64;
    Bytes rgb = randomBytes(size_t(w * h * 3), 21);
    Bytes file;
    ASSERT_TRUE(test::jxrReferenceEncode("ktf-tiled", w, h, test::JxrSamples::Rgb, rgb, "-c 0 -q 1 -H 1 1 1 1", file));
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    ASSERT_GE(pool.workerCount(), 2);
    KtfJxrSamples alone, shared;
    int32_t bands = 0;
    ASSERT_TRUE(decodeKtfJxrPlane({file.data(), file.size()}, kKtfJxrBgr24, w, h, alone, nullptr, &bands));
    EXPECT_EQ(bands, 1);
    ASSERT_TRUE(decodeKtfJxrPlane({file.data(), file.size()}, kKtfJxrBgr24, w, h, shared, &pool, &bands));
    EXPECT_GT(bands, 1) << "the image must be tiled in rows";
    EXPECT_EQ(shared.channels, alone.channels);
    EXPECT_EQ(shared.samples, alone.samples);

    Ktf k;
    k.version = -1;
    k.format = 0;
    k.log2Width = 5, k.log2Height = 6;
    k.field(file);
    auto copy = std::make_unique<uint8_t[]>(k.bytes().size());
    Bytes bytes = k.bytes();
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    KtfParser threaded(copy.get(), bytes.size(), 50, true);
    threaded.setThreadPool(&pool);
    ASSERT_TRUE(threaded.parse(kKtfDecoded));
    Bytes expected;
    for (size_t i = 0; i < rgb.size(); i += 3)
        expected.insert(expected.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 255});
    EXPECT_EQ(Bytes(threaded.levelData(0, 0), threaded.levelData(0, 0) + expected.size()), expected);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A plane is decoded only below 65536 samples each way, whatever size the
// caller allows; JxrEncApp makes the one-row images.
TEST(KtfParser, AJpegXrPlaneIsRefusedFrom65536SamplesOn) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    for (int32_t w : {65535, 65536}) {
        SCOPED_TRACE(w);
        Bytes grey(size_t(w), 0x40);
        Bytes file;
        ASSERT_TRUE(test::jxrReferenceEncode("ktf-wide-" + std::to_string(w), w, 1, test::JxrSamples::Gray, grey,
                                             "-c 2 -q 1", file));
        KtfJxrSamples plane;
        EXPECT_EQ(decodeKtfJxrPlane({file.data(), file.size()}, kKtfJxrGray8, 70000, 1, plane), w < 65536);
    }
}

}  // namespace
}  // namespace tuvo
