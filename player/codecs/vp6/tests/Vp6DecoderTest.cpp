/*
 * Checks the VP6 decoder against FFmpeg by feeding both the same randomly generated streams and
 * comparing the decoded planes sample by sample. The encoder, our handle and the oracle each carry
 * state from frame to frame, so a stream has to reach them in order and begin with a key frame.
 * Within a frame the tests decode, then convert, then fetch the planes. The last test leaves the
 * oracle out and looks at cropping, damaged input and a change of size on one handle.
 */
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/vp6/Vp6Decoder.h"
#include "player/codecs/vp6/tests/Vp6TestEncoder.h"

#include <gtest/gtest.h>

using namespace tuvo;

namespace {

struct Plane {
    const uint8_t* data;
    int stride;
};

// Compares our picture with FFmpeg's plane by plane; answers the number of
// differing samples and reports the first.
int comparePictures(VideoCodecHandle* h, const OraclePicture& expected, bool alpha, const char* what, int frame)
{
    FramePlanes planes;
    int32_t lumaStride, chromaStride, alphaStride;
    vp6GetFrame(h, &planes, &lumaStride, &chromaStride, &alphaStride);
    int w = expected.width, ht = expected.height;
    struct Check {
        const uint8_t* ours;
        int stride;
        const std::vector<uint8_t>* theirs;
        int width, height;
        const char* name;
    } checks[4] = {
        {planes.luma, lumaStride, &expected.y, w, ht, "Y"},
        {planes.cb, chromaStride, &expected.u, w / 2, ht / 2, "U"},
        {planes.cr, chromaStride, &expected.v, w / 2, ht / 2, "V"},
        {planes.alpha, alphaStride, &expected.a, w, ht, "A"},
    };
    int differences = 0;
    for (int i = 0; i < (alpha ? 4 : 3); i++) {
        const Check& c = checks[i];
        for (int r = 0; r < c.height; r++) {
            for (int x = 0; x < c.width; x++) {
                // Our rows lie a stride apart, while the oracle's are packed at exactly the plane
                // width, so the two need different offsets.
                int ours = c.ours[static_cast<ptrdiff_t>(r) * c.stride + x];
                int theirs = (*c.theirs)[static_cast<size_t>(r) * c.width + x];
                // The counter rises only when the samples differ, as && skips its right side
                // otherwise, so a call prints one failure however many samples are wrong.
                if (ours != theirs && differences++ == 0) {
                    ADD_FAILURE() << what << " frame " << frame << " plane " << c.name << " at (" << x << ", " << r
                                  << "): " << ours << " vs " << theirs;
                }
            }
        }
    }
    return differences;
}

// Frame f is a key frame when f % keyEvery is 0: 8 frames with keyEvery 4 have keys at 0 and 4,
// and keyEvery 1 leaves inter unused.
struct StreamCase {
    const char* name;
    int mbColumns, mbRows;
    int frames;
    uint32_t seed;
    Vp6FrameSettings key;
    Vp6FrameSettings inter;
    int keyEvery;
};

Vp6FrameSettings keySettings(int version, int profile, bool separated, bool huffman, int quantizer)
{
    Vp6FrameSettings s;
    s.key = true;
    s.version = version;
    s.profile = profile;
    s.separated = separated;
    s.huffman = huffman;
    s.quantizer = quantizer;
    return s;
}

// Leaves version and profile alone, because the encoder takes them from a key frame and keeps them
// for the inter frames that follow.
Vp6FrameSettings interSettings(bool huffman, int quantizer, std::vector<int> types)
{
    Vp6FrameSettings s;
    s.key = false;
    s.huffman = huffman;
    s.quantizer = quantizer;
    s.types = std::move(types);
    return s;
}

// Returns void because gtest's ASSERT macros need it. A failed assertion leaves only this
// function, so a caller looping over cases goes on with the next one.
void runStream(const StreamCase& c)
{
    Vp6TestEncoder encoder(c.mbColumns, c.mbRows, c.seed);
    FfmpegVideoDecoder oracle("vp6f", {0});
    ASSERT_TRUE(oracle.valid());
    VideoCodecHandle* h = createVp6Decoder(nullptr);
    for (int f = 0; f < c.frames; f++) {
        bool key = f % c.keyEvery == 0;
        Vp6FrameSettings s = key ? c.key : c.inter;
        // Moves the quantizer through its six-bit range: a start of 55 gives 55, 62, then 69 % 64
        // = 5.
        s.quantizer = (s.quantizer + 7 * f) % 64;
        std::vector<uint8_t> frame = encoder.encodeFrame(s);
        int w = 0, ht = 0;
        if (key) {
            ASSERT_EQ(vp6ParseFrameHeader(h, frame.data(), static_cast<uint32_t>(frame.size()), &w, &ht), 0);
            ASSERT_EQ(w, 16 * c.mbColumns);
            ASSERT_EQ(ht, 16 * c.mbRows);
        }
        ASSERT_EQ(vp6DecodeFrame(h, frame.data(), static_cast<uint32_t>(frame.size())), 0) << c.name << " " << f;
        ASSERT_EQ(vp6ConvertFrame(h, nullptr, 16 * c.mbColumns, 16 * c.mbRows, nullptr, nullptr), 0);
        OraclePicture expected;
        ASSERT_TRUE(oracle.decode(frame.data(), static_cast<int>(frame.size()), expected)) << c.name << " " << f;
        ASSERT_EQ(expected.width, 16 * c.mbColumns);
        // Later inter frames predict from this picture and would only repeat its error, so the
        // stream ends at the first frame that differs.
        if (comparePictures(h, expected, false, c.name, f) != 0) {
            break;
        }
    }
    destroyVp6Decoder(h);
}

}  // namespace

TEST(Vp6Decoder, KeyFramesMatchFfmpeg)
{
    // With keyEvery 1 the inter settings merely fill the struct. The cases differ in how data is
    // partitioned: v7p1_single puts everything into one partition, while v6p0 gets a second one
    // although separated is false, because the encoder writes it for profile 0.
    const StreamCase cases[] = {
        {"v8p3_separated", 4, 3, 6, 11, keySettings(8, 3, true, false, 10), interSettings(false, 10, {0}), 1},
        {"v6p0", 3, 2, 6, 12, keySettings(6, 0, false, false, 30), interSettings(false, 10, {0}), 1},
        {"v7p1_single", 5, 2, 6, 13, keySettings(7, 1, false, false, 55), interSettings(false, 10, {0}), 1},
        {"huffman", 4, 4, 6, 14, keySettings(8, 3, true, true, 20), interSettings(false, 10, {0}), 1},
    };
    for (const StreamCase& c : cases) {
        runStream(c);
    }
}

TEST(Vp6Decoder, InterFramesMatchFfmpeg)
{
    Vp6FrameSettings loop = interSettings(false, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    loop.loopFilter = 1;
    // An inter frame carries filter fields only when sendFilterInfo is set, the version is 8 and
    // the profile is not 0; the encoder ignores them otherwise.
    Vp6FrameSettings bilinear = interSettings(false, 25, {2, 3, 7});
    bilinear.filterMode = 0;
    Vp6FrameSettings variance = interSettings(false, 40, {2, 6, 7});
    variance.filterMode = 2;
    variance.varianceThreshold = 9;
    variance.maxVectorLengthCode = 2;
    Vp6FrameSettings extreme = interSettings(false, 30, {2, 3, 4, 6, 7});
    // Centres new vectors on the predictor instead of on zero, so they can grow from neighbour to
    // neighbour toward the reach limits.
    extreme.extremeVectors = true;
    extreme.goldenRefresh = true;
    Vp6FrameSettings huffman = interSettings(true, 18, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Run lengths from 0 to 12 touch all four forms of the encoder's count code, which change at
    // 2, 6 and 10.
    huffman.zeroBlockRuns = 12;
    const StreamCase cases[] = {
        {"all_types_loop_filter", 5, 4, 8, 21, keySettings(8, 3, true, false, 12), loop, 8},
        {"bilinear", 4, 3, 8, 22, keySettings(8, 3, true, false, 25), bilinear, 8},
        {"variance", 4, 3, 8, 23, keySettings(8, 3, true, false, 40), variance, 4},
        {"extreme_vectors", 6, 4, 10, 24, keySettings(8, 1, true, false, 30), extreme, 10},
        {"profile0", 4, 3, 8, 25, keySettings(6, 0, false, false, 20), interSettings(false, 20, {0, 2, 3, 7, 9}), 8},
        {"huffman", 4, 3, 8, 26, keySettings(8, 3, true, true, 18), huffman, 8},
    };
    for (const StreamCase& c : cases) {
        runStream(c);
    }
}

TEST(Vp6Decoder, AlphaPairMatchesFfmpeg)
{
    // A frame with alpha: a 24-bit big-endian size of the colour frame, the
    // colour frame, then the alpha frame (whose luma is the alpha plane).
    Vp6TestEncoder colour(4, 3, 31), alpha(4, 3, 32);
    FfmpegVideoDecoder oracle("vp6a", {0});
    ASSERT_TRUE(oracle.valid());
    VideoCodecHandle* h = createVp6Decoder(nullptr);
    VideoCodecHandle* a = createVp6Decoder(nullptr);
    for (int f = 0; f < 6; f++) {
        // Frames 0 and 3 are key frames, the second of them Huffman coded, so the entropy coder
        // changes in the middle of the stream.
        Vp6FrameSettings s = f % 3 == 0 ? keySettings(8, 3, true, f == 3, 15)
                                        : interSettings(false, 15 + f, {0, 2, 3, 5, 7});
        std::vector<uint8_t> c = colour.encodeFrame(s);
        std::vector<uint8_t> m = alpha.encodeFrame(s);
        std::vector<uint8_t> packet = {static_cast<uint8_t>(c.size() >> 16), static_cast<uint8_t>(c.size() >> 8),
                                       static_cast<uint8_t>(c.size())};
        packet.insert(packet.end(), c.begin(), c.end());
        packet.insert(packet.end(), m.begin(), m.end());
        // The alpha handle goes first, so that its picture for this frame is ready when it is
        // attached to the colour handle, which is converted after that.
        ASSERT_EQ(vp6DecodeFrame(a, m.data(), static_cast<uint32_t>(m.size())), 0);
        ASSERT_EQ(vp6ConvertFrame(a, nullptr, 64, 48, nullptr, nullptr), 0);
        ASSERT_EQ(vp6DecodeFrame(h, c.data(), static_cast<uint32_t>(c.size())), 0);
        ASSERT_EQ(vp6SetAlphaPlane(h, a), 0);
        ASSERT_EQ(vp6ConvertFrame(h, nullptr, 64, 48, nullptr, nullptr), 0);
        OraclePicture expected;
        ASSERT_TRUE(oracle.decode(packet.data(), static_cast<int>(packet.size()), expected));
        ASSERT_EQ(expected.a.size(), 64u * 48u);
        EXPECT_EQ(comparePictures(h, expected, true, "alpha", f), 0);
        // Converted pixels carry the alpha plane.
        std::vector<uint32_t> pixels(64 * 48);
        PixelTarget t;
        t.width = 64;
        t.rows = 48;
        t.stride = 256;
        t.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        ASSERT_EQ(vp6ConvertFrame(h, &t, 64, 48, nullptr, nullptr), 0);
        EXPECT_EQ(pixels[5] >> 24, expected.a[5]);
    }
    // An alpha handle of another size is refused.
    VideoCodecHandle* other = createVp6Decoder(nullptr);
    Vp6TestEncoder small(2, 2, 33);
    std::vector<uint8_t> k = small.encodeFrame(keySettings(8, 3, true, false, 20));
    ASSERT_EQ(vp6DecodeFrame(other, k.data(), static_cast<uint32_t>(k.size())), 0);
    ASSERT_EQ(vp6ConvertFrame(other, nullptr, 32, 32, nullptr, nullptr), 0);
    EXPECT_EQ(vp6SetAlphaPlane(h, other), kVp6SizeMismatch);
    // The same size check applies to a crop: h last took an alpha picture converted at 64 by 48,
    // so asking it for 32 by 32 is expected to fail too.
    EXPECT_EQ(vp6ConvertFrame(h, nullptr, 32, 32, nullptr, nullptr), kVp6SizeMismatch);
    destroyVp6Decoder(other);
    destroyVp6Decoder(a);
    destroyVp6Decoder(h);
}

TEST(Vp6Decoder, CropResizeAndDamagedData)
{
    Vp6TestEncoder encoder(4, 3, 41);
    VideoCodecHandle* h = createVp6Decoder(nullptr);
    std::vector<uint8_t> key = encoder.encodeFrame(keySettings(8, 3, true, false, 20));
    ASSERT_EQ(vp6DecodeFrame(h, key.data(), static_cast<uint32_t>(key.size())), 0);
    // The coded picture is 64 by 48, so one column more is refused, while a smaller crop is
    // accepted. The stride still follows the coded width of 64, not the crop width of 60.
    EXPECT_EQ(vp6ConvertFrame(h, nullptr, 65, 48, nullptr, nullptr), kVp6NoFrame);
    ASSERT_EQ(vp6ConvertFrame(h, nullptr, 60, 45, nullptr, nullptr), 0);
    EXPECT_EQ(h->width, 60);
    EXPECT_EQ(h->height, 45);
    EXPECT_GE(h->lumaStride, 64 + 96);
    // Damaged and cut frames decode to something (or are refused) without
    // reading outside their data or the frame buffers; the suite also runs
    // under AddressSanitizer.
    uint32_t x = 7;
    std::vector<uint8_t> inter = encoder.encodeFrame(interSettings(false, 20, {0, 2, 3, 4, 6, 7, 8, 9}));
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> damaged = round % 2 ? inter : key;
        for (int k = 0; k < 1 + round % 6; k++) {
            x = x * 1664525 + 1013904223;
            damaged[(x >> 8) % damaged.size()] ^= static_cast<uint8_t>(1 << ((x >> 4) & 7));
        }
        // Cuts off at most size - 1 bytes, so at least one byte is left. The fixed start value of
        // x makes each run damage the same bits.
        damaged.resize(damaged.size() - (x >> 20) % damaged.size());
        // Keep frames small: a damaged key frame may announce any size.
        if (!damaged.empty() && !(damaged[0] & 0x80) && damaged.size() > 1) {
            continue;
        }
        vp6DecodeFrame(h, damaged.data(), static_cast<uint32_t>(damaged.size()));
        vp6ConvertFrame(h, nullptr, 64, 48, nullptr, nullptr);
    }
    // A new key frame of another size re-sizes; the retired buffers stay
    // readable until the next fetch.
    Vp6TestEncoder bigger(6, 5, 42);
    std::vector<uint8_t> big = bigger.encodeFrame(keySettings(8, 3, true, false, 20));
    int w = 0, ht = 0;
    ASSERT_EQ(vp6ParseFrameHeader(h, big.data(), static_cast<uint32_t>(big.size()), &w, &ht), 0);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(ht, 80);
    // Parsing the header has announced the new size, but no picture of that size exists until the
    // frame is decoded.
    EXPECT_EQ(vp6ConvertFrame(h, nullptr, 96, 80, nullptr, nullptr), kVp6NoFrame);
    ASSERT_EQ(vp6DecodeFrame(h, big.data(), static_cast<uint32_t>(big.size())), 0);
    EXPECT_EQ(vp6ConvertFrame(h, nullptr, 96, 80, nullptr, nullptr), 0);
    destroyVp6Decoder(h);
}
